#!/usr/bin/python3
"""Makes the fixtures of the TIFF reader's JPEG scheme (compression 7) in
tests/data/tiff/jpeg/ and their manifest, tests/data/tiff/jpeg/manifest.txt.

The source pictures are drawn here (gradients, hard-edged shapes, fine
stripes and noise from a fixed-seed xorshift generator) and saved with
Pillow. The JPEG files are made in two ways:

* by Debian's tiffcp (libtiff-tools): "-c jpeg" (RGB input becomes YCbCr
  with 2x2 subsampling, tables in the JPEGTables field, abbreviated strips),
  "-c jpeg:90" (quality 90), "-c jpeg:r" (the colour space kept: RGB stored
  without a colour transform, or YCbCr 1x1 copied as it is), strips ("-r N")
  and tiles ("-t -w -l"), grey and colour, two pages;
* by cjpeg (libjpeg-turbo-progs) for the subsamplings tiffcp cannot make
  (2x1, 4x1) and a restart interval: each strip is a complete JPEG file of
  its own, put together into a TIFF here, without a JPEGTables field.

References, both from libtiff (linked with libjpeg-turbo):

* the RGBA picture tiff2rgba reads (which has libtiff's JPEG codec convert
  YCbCr to RGB itself), stored as "<name>.rgba.tif" (Deflate, RGBA, top row
  first) and digested in the manifest;
* for subsampled YCbCr in strips, the strips as libtiff decodes them when
  nothing asks for RGB: the sampling blocks as stored (tiffinfo -d dumps
  them), digested in the manifest (concatenated in strip order).

    /usr/bin/python3 scripts/make-tiff-jpeg-fixtures.py

Manifest line: file width height rgba-reference rgba-sha256 raw-sha256 (or -)
"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

import tiffwriter
import xorshift

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
OUT = os.path.join(ROOT, "tests", "data", "tiff", "jpeg")

W, H = 61, 50    # stripped pictures: partial MCUs across, a short last strip
TW, TH = 70, 45  # tiled pictures: partial tiles on both edges


def run(*args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw).stdout


# ------------------------------------------------------------------ sources
def picture(w, h, seed):
    """Something with the kinds of detail photographs have: smooth shading,
    hard edges in strong colours, fine stripes and grain."""
    rnd = xorshift.XorShift(seed)
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 255) // max(1, w - 1), (y * 255) // max(1, h - 1), (x * y) % 256)
    d = ImageDraw.Draw(img)
    d.ellipse((w // 6, h // 6, w // 2, h * 3 // 4), fill=(230, 30, 40))
    d.rectangle((w * 2 // 3, h // 8, w - 4, h // 2), fill=(20, 210, 80))
    for x in range(w // 2, w, 3):
        d.line((x, h * 3 // 5, x, h - 2), fill=(10, 10, 10))
    for y in range(h):
        for x in range(w):
            r, g, b = px[x, y]
            n = rnd.next() % 25 - 12
            px[x, y] = (min(255, max(0, r + n)), min(255, max(0, g + n)), min(255, max(0, b - n)))
    return img


def ycbcr_full(img):
    """YCbCr 1x1 samples (JFIF equations), for an uncompressed YCbCr TIFF."""
    out = bytearray()
    for r, g, b in img.getdata():
        y = 0.299 * r + 0.587 * g + 0.114 * b
        cb = -0.168736 * r - 0.331264 * g + 0.5 * b + 128
        cr = 0.5 * r - 0.418688 * g - 0.081312 * b + 128
        out += bytes(min(255, max(0, round(v))) for v in (y, cb, cr))
    return bytes(out)


def write_tiff(path, width, height, spp, photometric, compression, strips, rows_per_strip, extra=()):
    """A little-endian TIFF with 8-bit samples and the given strips."""
    fields = [
        (256, 4, [width]), (257, 4, [height]), (258, 3, [8] * spp), (259, 3, [compression]),
        (262, 3, [photometric]), (277, 3, [spp]), (278, 4, [rows_per_strip]), (284, 3, [1]),
    ] + list(extra)
    with open(path, "wb") as f:
        f.write(tiffwriter.directory_first(fields, strips))


REF_BW_YCC = (532, 5, [(0, 1), (255, 1), (128, 1), (255, 1), (128, 1), (255, 1)])


def cjpeg_strips(path, img, rows, sample, tmp, extra_args=()):
    """A YCbCr TIFF whose strips are complete JPEG files made by cjpeg."""
    w, h = img.size
    strips = []
    for top in range(0, h, rows):
        part = img.crop((0, top, w, min(h, top + rows)))
        ppm = os.path.join(tmp, "strip.ppm")
        part.save(ppm)
        strips.append(run("cjpeg", "-dct", "int", "-quality", "85", "-sample", sample, *extra_args, ppm))
    hs, vs = (int(v) for v in sample.split("x"))
    write_tiff(path, w, h, 3, 6, 7, strips, rows, extra=[(530, 3, [hs, vs]), REF_BW_YCC])


# ------------------------------------------------------------------ variants
def make(tmp):
    """Every fixture: name -> path in OUT."""
    src = {}
    rgb = picture(W, H, 0x2545F491)
    src["rgb"] = os.path.join(tmp, "rgb.tif"); rgb.save(src["rgb"])
    src["grey"] = os.path.join(tmp, "grey.tif"); rgb.convert("L").save(src["grey"])
    rgbt = picture(TW, TH, 0x9E3779B9)
    src["rgbt"] = os.path.join(tmp, "rgbt.tif"); rgbt.save(src["rgbt"])
    src["greyt"] = os.path.join(tmp, "greyt.tif"); rgbt.convert("L").save(src["greyt"])
    src["ycc11"] = os.path.join(tmp, "ycc11.tif")
    write_tiff(src["ycc11"], W, H, 3, 6, 1, [ycbcr_full(rgb)], H, extra=[(530, 3, [1, 1]), REF_BW_YCC])

    tiffcp = {
        "ycbcr22-strips16": ("rgb", ["-c", "jpeg", "-r", "16"]),
        "ycbcr22-q90-strips32": ("rgb", ["-c", "jpeg:90", "-r", "32"]),
        "ycbcr22-onestrip": ("rgb", ["-c", "jpeg", "-r", "64"]),
        "ycbcr22-tiles32": ("rgbt", ["-c", "jpeg", "-t", "-w", "32", "-l", "32"]),
        "ycbcr11-strips16": ("ycc11", ["-c", "jpeg:r", "-r", "16"]),
        "rgb-strips16": ("rgb", ["-c", "jpeg:r", "-r", "16"]),
        "rgb-q90-tiles16": ("rgbt", ["-c", "jpeg:90:r", "-t", "-w", "16", "-l", "16"]),
        "grey-strips8": ("grey", ["-c", "jpeg", "-r", "8"]),
        "grey-q90-tiles32": ("greyt", ["-c", "jpeg:90", "-t", "-w", "32", "-l", "32"]),
    }
    made = {}
    for name, (source, args) in tiffcp.items():
        made[name] = os.path.join(OUT, name + ".tif")
        run("tiffcp", *args, src[source], made[name])
    made["twopage-strips16"] = os.path.join(OUT, "twopage-strips16.tif")
    run("tiffcp", "-c", "jpeg", "-r", "16", src["rgb"], src["grey"], made["twopage-strips16"])
    for name, rows, sample, extra in (("ycbcr21-strips8-cjpeg", 8, "2x1", ()),
                                      ("ycbcr41-strips8-cjpeg", 8, "4x1", ()),
                                      ("ycbcr22-strips16-cjpeg-rst", 16, "2x2", ("-restart", "1"))):
        made[name] = os.path.join(OUT, name + ".tif")
        cjpeg_strips(made[name], rgb, rows, sample, tmp, extra)
    return made


# ------------------------------------------------------------------ references
def directories(path):
    """Per page: the integer fields of the directory."""
    return tiffwriter.read_directories(open(path, "rb").read())


def rgba_reference(path, ref_path, tmp):
    """tiff2rgba's reading, kept as a Deflate TIFF; returns per page the
    width, height and the RGBA bytes (top row first)."""
    run("tiff2rgba", "-c", "zip", path, ref_path)
    plain = os.path.join(tmp, "plain.tif")
    run("tiffcp", "-c", "none", ref_path, plain)
    data = open(plain, "rb").read()
    out = []
    for tags in directories(plain):
        assert tags[277] == [4] and tags[259] == [1], path
        w, h = tags[256][0], tags[257][0]
        raw = b"".join(data[o:o + c] for o, c in zip(tags[273], tags[279]))
        out.append((w, h, raw[:w * h * 4]))
    return out


def raw_reference(path):
    """Per page, the bytes of every strip as libtiff decodes them
    without a colour conversion (tiffinfo -d), concatenated."""
    text = run("tiffinfo", "-d", path).decode()
    pages, current = [], None
    for line in text.splitlines():
        if line.startswith("TIFF Directory"):
            current = bytearray()
            pages.append(current)
        elif re.match(r"^(Strip|Tile) \d+:", line):
            continue
        elif re.match(r"^( [0-9a-f]{2})+$", line):
            current += bytes.fromhex(line.replace(" ", ""))
    return [bytes(p) for p in pages]


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    os.makedirs(OUT)
    lines = []
    with tempfile.TemporaryDirectory() as tmp:
        made = make(tmp)
        for name in sorted(made):
            path = made[name]
            ref_name = name + ".rgba.tif"
            refs = rgba_reference(path, os.path.join(OUT, ref_name), tmp)
            infos = directories(path)
            raws = raw_reference(path)
            for page, (w, h, rgba) in enumerate(refs):
                info = infos[page]
                # tiffinfo shows no subsampled tiles.
                subsampled = info.get(262) == [6] and info.get(530, [2, 2]) != [1, 1] and 322 not in info
                raw = hashlib.sha256(raws[page]).hexdigest() if subsampled else "-"
                lines.append("%s %d %d %d %s %s %s" % (os.path.basename(path), page, w, h, ref_name,
                                                       hashlib.sha256(rgba).hexdigest(), raw))
    for f in sorted(os.listdir(OUT)):
        assert os.path.getsize(os.path.join(OUT, f)) < 30000, f
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("# Made by scripts/make-tiff-jpeg-fixtures.py: file page width height rgba-reference\n"
                "# rgba-sha256 raw-sha256. rgba: R G B A per pixel, top row first, as tiff2rgba reads it\n"
                "# (also stored in the reference file); raw: the strips of subsampled YCbCr as\n"
                "# libtiff decodes them without colour conversion (tiffinfo -d), or - for other pages.\n")
        f.write("\n".join(lines) + "\n")
    print("%d fixtures, %d pages" % (len(made), len(lines)))


if __name__ == "__main__":
    sys.exit(main())
