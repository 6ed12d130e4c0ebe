#!/usr/bin/python3
"""Makes the TIFF reader's fixture corpus in tests/data/tiff/ and its
manifest, tests/data/tiff/manifest.txt, and seeds the TIFF fuzz target's
corpus (fuzz/corpus/tiff_decode/).

Source pictures come from Pillow (python3-pil for /usr/bin/python3) or, for
the layouts Pillow does not write (2- and 4-bit grey, 1/2/4-bit palettes,
16-bit samples, subsampled YCbCr, min-is-white), from the scripts' small
writer (scripts/tiffwriter.py). Every variant is then made by Debian's
libtiff tools (libtiff-tools): tiffcp for compression (none, lzw, lzw
with predictor, packbits, zip), strips and tiles, byte order, separate
planes, fill order and multi-page files, tiffset for orientation, alpha
kind and scheme number.

The reference pixels of each page come from tiff2rgba -c none, which reads
the whole picture as RGBA (top row first): the manifest holds the SHA-256 of
those bytes (R, G, B, A per pixel, rows from the top). The reader under test
keeps only top-left and bottom-left as file orientations (a top-right file
is drawn as top-left, a bottom-right one as bottom-left, and so on), so the
reference of an oriented fixture is taken from a copy whose orientation was
set to the one the reader maps it to.

    /usr/bin/python3 scripts/make-tiff-fixtures.py

Manifest line: file page width height sha256
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image

import tiffwriter

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
OUT = os.path.join(ROOT, "tests", "data", "tiff")
SEEDS = os.path.join(ROOT, "fuzz", "corpus", "tiff_decode")

W, H = 37, 29  # odd on purpose: partial tiles, partial YCbCr blocks


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ------------------------------------------------------------------ sources
def pattern(x, y):
    return ((x * 7 + y * 3) % 256, (y * 9 + x) % 256, (x * y + 40) % 256)


def write_tiff(path, width, height, bps, spp, photometric, data, extra=None, big=False):
    """An uncompressed TIFF, one strip per plane: data is the samples of a
    contiguous picture, or a list of planes for a separate-plane one.
    extra: list of (tag, type, values)."""
    planes = data if isinstance(data, list) else [data]
    fields = [
        (256, 4, [width]), (257, 4, [height]), (258, 3, [bps] * spp), (259, 3, [1]),
        (262, 3, [photometric]), (277, 3, [spp]), (278, 4, [height]),
        (284, 3, [2 if len(planes) > 1 else 1]),
    ] + (extra or [])
    with open(path, "wb") as f:
        f.write(tiffwriter.directory_first(fields, planes, big))


def pack_bits(values, bits, width):
    return tiffwriter.pack_rows([values[y * width:(y + 1) * width] for y in range(len(values) // width)], bits)


def grey_values(bits):
    top = (1 << bits) - 1
    return [((x * 5 + y * 3) * top // (5 * (W - 1) + 3 * (H - 1))) for y in range(H) for x in range(W)]


def palette_map(entries, sixteen=True):
    r = [(i * 97 + 13) % 256 for i in range(entries)]
    g = [(i * 57 + 101) % 256 for i in range(entries)]
    b = [(255 - i * 31) % 256 for i in range(entries)]
    scale = 257 if sixteen else 1
    return [v * scale for v in r + g + b]


def ycbcr_data(hs, vs):
    """Blocks of hs x vs luma samples then Cb, Cr, from the RGB pattern."""
    out = bytearray()
    for by in range(0, H, vs):
        for bx in range(0, W, hs):
            ys, cbs, crs = [], [], []
            for dy in range(vs):
                for dx in range(hs):
                    x, y = min(bx + dx, W - 1), min(by + dy, H - 1)
                    r, g, b = pattern(x, y)
                    ys.append(round(0.299 * r + 0.587 * g + 0.114 * b))
                    cbs.append(-0.168736 * r - 0.331264 * g + 0.5 * b + 128)
                    crs.append(0.5 * r - 0.418688 * g - 0.081312 * b + 128)
            out += bytes(min(255, max(0, v)) for v in ys)
            out.append(min(255, max(0, round(sum(cbs) / len(cbs)))))
            out.append(min(255, max(0, round(sum(crs) / len(crs)))))
    return bytes(out)


def make_sources(d):
    s = {}
    rgb = Image.new("RGB", (W, H))
    rgb.putdata([pattern(x, y) for y in range(H) for x in range(W)])
    s["rgb8"] = os.path.join(d, "rgb8.tif"); rgb.save(s["rgb8"])
    big = Image.new("RGB", (80, 60))
    big.putdata([pattern(x, y) for y in range(60) for x in range(80)])
    s["rgb8big"] = os.path.join(d, "rgb8big.tif"); big.save(s["rgb8big"])
    rgba = rgb.convert("RGBA")
    rgba.putalpha(Image.linear_gradient("L").resize((W, H)))
    s["rgba8u"] = os.path.join(d, "rgba8u.tif"); rgba.save(s["rgba8u"])
    s["rgba8a"] = os.path.join(d, "rgba8a.tif"); shutil.copy(s["rgba8u"], s["rgba8a"])
    run("tiffset", "-s", "338", "1", "1", s["rgba8a"])
    s["grey8"] = os.path.join(d, "grey8.tif"); rgb.convert("L").save(s["grey8"])
    s["palette8"] = os.path.join(d, "palette8.tif"); rgb.convert("P").save(s["palette8"])
    s["bilevel"] = os.path.join(d, "bilevel.tif"); rgb.convert("1").save(s["bilevel"])
    s["cmyk8"] = os.path.join(d, "cmyk8.tif"); rgb.convert("CMYK").save(s["cmyk8"])

    def own(name, *args, **kw):
        s[name] = os.path.join(d, name + ".tif")
        write_tiff(s[name], *args, **kw)

    for bits in (2, 4):
        own("grey%d" % bits, W, H, bits, 1, 1, pack_bits(grey_values(bits), bits, W))
    own("grey8w", W, H, 8, 1, 0, bytes(grey_values(8)))
    own("bilevelw", W, H, 1, 1, 0, pack_bits([v & 1 for v in grey_values(4)], 1, W))
    g16 = [min(65535, v * 257 + (v * 13) % 200) for v in grey_values(8)]
    own("grey16", W, H, 16, 1, 1, struct.pack("<%dH" % len(g16), *g16))
    ga = [v for y in range(H) for x in range(W) for v in (grey_values(8)[y * W + x], (x * 255) // (W - 1))]
    own("greyalpha8", W, H, 8, 2, 1, bytes(ga), extra=[(338, 3, [2])])
    for bits in (1, 2, 4):
        vals = [(x + y) % (1 << bits) for y in range(H) for x in range(W)]
        own("palette%d" % bits, W, H, bits, 1, 3, pack_bits(vals, bits, W),
            extra=[(320, 3, palette_map(1 << bits))])
    own("palette8s", W, H, 8, 1, 3, bytes((x * 3 + y * 5) % 256 for y in range(H) for x in range(W)),
        extra=[(320, 3, palette_map(256, sixteen=False))])
    rgb16 = [min(65535, c * 257 + ((x + y) % 7)) for y in range(H) for x in range(W) for c in pattern(x, y)]
    own("rgb16", W, H, 16, 3, 2, struct.pack("<%dH" % len(rgb16), *rgb16))
    rgba16 = []
    for y in range(H):
        for x in range(W):
            rgba16 += [c * 257 for c in pattern(x, y)] + [(x * 65535) // (W - 1)]
    own("rgba16u", W, H, 16, 4, 2, struct.pack("<%dH" % len(rgba16), *rgba16), extra=[(338, 3, [2])])
    own("rgb16sep", W, H, 16, 3, 2, [struct.pack(">%dH" % (W * H), *rgb16[c::3]) for c in range(3)], big=True)
    own("rgba16sep", W, H, 16, 4, 2, [struct.pack("<%dH" % (W * H), *rgba16[c::4]) for c in range(4)],
        extra=[(338, 3, [2])])
    for hs, vs in ((1, 1), (2, 1), (2, 2), (4, 2)):
        own("ycbcr%d%d" % (hs, vs), W, H, 8, 3, 6, ycbcr_data(hs, vs),
            extra=[(530, 3, [hs, vs]), (532, 5, [(0, 1), (255, 1), (128, 1), (255, 1), (128, 1), (255, 1)])])
    return s


# ------------------------------------------------------------------ variants
TILES = ["-t", "-w", "16", "-l", "16"]
# name: (source, tiffcp arguments, tiffset changes)
VARIANTS = {
    "rgb8-none-le": ("rgb8", ["-L", "-c", "none"], []),
    "rgb8-none-be": ("rgb8", ["-B", "-c", "none"], []),
    "rgb8-lzw-rows4": ("rgb8", ["-c", "lzw", "-r", "4"], []),
    "rgb8-lzwpred-be": ("rgb8", ["-B", "-c", "lzw:2", "-r", "8"], []),
    "rgb8-packbits": ("rgb8", ["-c", "packbits", "-r", "6"], []),
    "rgb8-zip": ("rgb8", ["-c", "zip", "-r", "10"], []),
    "rgb8-zippred-be": ("rgb8", ["-B", "-c", "zip:2"], []),
    "rgb8-deflate32946": ("rgb8", ["-c", "zip"], [("259", "32946")]),
    "rgb8-tiles-none": ("rgb8", ["-c", "none"] + TILES, []),
    "rgb8-tiles-lzw-be": ("rgb8", ["-B", "-c", "lzw:2"] + TILES, []),
    "rgb8-separate-none": ("rgb8", ["-c", "none", "-p", "separate", "-r", "8"], []),
    "rgb8-separate-lzw": ("rgb8", ["-c", "lzw:2", "-p", "separate"], []),
    "rgb8-tiles-separate": ("rgb8", ["-c", "zip", "-p", "separate"] + TILES, []),
    "rgb8-lzw-lsb2msb": ("rgb8", ["-c", "lzw", "-f", "lsb2msb", "-r", "5"], []),
    "rgb8-onestrip": ("rgb8big", ["-c", "none", "-r", "1000"], []),
    "rgb16-none-le": ("rgb16", ["-L", "-c", "none"], []),
    "rgb16-none-be": ("rgb16", ["-B", "-c", "none", "-r", "7"], []),
    "rgb16-lzwpred-be": ("rgb16", ["-B", "-c", "lzw:2", "-r", "9"], []),
    "rgb16-zippred-le": ("rgb16", ["-L", "-c", "zip:2"], []),
    "rgb16-separate-be": ("rgb16sep", [], []),
    "rgba16u-separate": ("rgba16sep", [], []),
    "rgb16-tiles-be": ("rgb16", ["-B", "-c", "packbits"] + TILES, []),
    "rgba8u-none": ("rgba8u", ["-c", "none"], []),
    "rgba8u-lzw": ("rgba8u", ["-c", "lzw:2", "-r", "5"], []),
    "rgba8u-separate": ("rgba8u", ["-c", "none", "-p", "separate", "-r", "10"], []),
    "rgba8u-tiles": ("rgba8u", ["-c", "zip"] + TILES, []),
    "rgba8a-none": ("rgba8a", ["-c", "none"], []),
    "rgba16u-be": ("rgba16u", ["-B", "-c", "none"], []),
    "grey8-none": ("grey8", ["-c", "none"], []),
    "grey8-packbits": ("grey8", ["-c", "packbits", "-r", "3"], []),
    "grey8-lzwpred-be": ("grey8", ["-B", "-c", "lzw:2"], []),
    "grey8-tiles-zip": ("grey8", ["-c", "zip"] + TILES, []),
    "grey8w-none": ("grey8w", ["-c", "none"], []),
    "greyalpha8-none": ("greyalpha8", ["-c", "none"], []),
    "grey16-none-le": ("grey16", ["-L", "-c", "none"], []),
    "grey16-none-be": ("grey16", ["-B", "-c", "none"], []),
    "grey16-lzwpred-be": ("grey16", ["-B", "-c", "lzw:2", "-r", "4"], []),
    "grey4-none": ("grey4", ["-c", "none"], []),
    "grey4-lzw": ("grey4", ["-c", "lzw", "-r", "4"], []),
    "grey2-none": ("grey2", ["-c", "none"], []),
    "bilevel-none": ("bilevel", ["-c", "none"], []),
    "bilevel-packbits-lsb2msb": ("bilevel", ["-c", "packbits", "-f", "lsb2msb", "-r", "7"], []),
    "bilevelw-none": ("bilevelw", ["-c", "none"], []),
    "palette8-none": ("palette8", ["-c", "none"], []),
    "palette8-lzw": ("palette8", ["-c", "lzw", "-r", "6"], []),
    "palette8s-none": ("palette8s", ["-c", "none"], []),
    "palette4-none": ("palette4", ["-c", "none"], []),
    "palette2-none": ("palette2", ["-c", "none"], []),
    "palette1-none": ("palette1", ["-c", "none"], []),
    "cmyk8-none": ("cmyk8", ["-c", "none"], []),
    "cmyk8-lzw": ("cmyk8", ["-c", "lzw", "-r", "5"], []),
    "cmyk8-separate": ("cmyk8", ["-c", "none", "-p", "separate"], []),
    "ycbcr11-none": ("ycbcr11", [], []),
    "ycbcr21-none": ("ycbcr21", [], []),
    "ycbcr22-none": ("ycbcr22", [], []),
    "ycbcr42-none": ("ycbcr42", [], []),
}
# The reader's file orientation for each tag value.
MAPPED = {1: 1, 2: 1, 3: 4, 4: 4, 5: 1, 6: 1, 7: 4, 8: 4}
ORIENTED = [2, 3, 4, 5, 8]
MULTI = ["rgb8", "grey8", "palette8", "cmyk8"]
SEED_NAMES = ["rgb8-lzwpred-be", "rgb8-tiles-lzw-be", "rgb8-separate-none", "rgb8-zip", "rgb16-lzwpred-be",
              "grey4-lzw", "palette8-lzw", "bilevel-packbits-lsb2msb", "ycbcr22-none", "rgba8u-tiles",
              "cmyk8-separate", "multipage-lzw"]


def copy_source(sources, name, dest):
    """tiffcp with no arguments for hand-written sources keeps them as they are."""
    shutil.copy(sources[name], dest)


def read_rgba_pages(path):
    """The pages of tiff2rgba's output (uncompressed, 8-bit RGBA, contiguous):
    width, height and the pixel bytes, read straight from the directories."""
    data = open(path, "rb").read()
    pages = []
    for tags in tiffwriter.read_directories(data):
        assert tags[259] == [1] and tags[277] == [4] and tags.get(284, [1]) == [1], path
        w, h = tags[256][0], tags[257][0]
        raw = b"".join(data[o:o + c] for o, c in zip(tags[273], tags[279]))
        if tags.get(266) == [2]:  # tiff2rgba keeps the fill order, and stores the bits reversed
            raw = bytes(int("{:08b}".format(b)[::-1], 2) for b in raw)
        assert len(raw) >= w * h * 4, (path, len(raw))
        pages.append((w, h, raw[:w * h * 4]))
    return pages


def reference_pages(path, tmp):
    out = os.path.join(tmp, "ref.tif")
    if os.path.exists(out):
        os.remove(out)
    run("tiff2rgba", "-c", "none", path, out)
    return read_rgba_pages(out)


def main():
    if os.path.isdir(OUT):
        for f in os.listdir(OUT):
            if f.endswith(".tif"):
                os.remove(os.path.join(OUT, f))
    os.makedirs(OUT, exist_ok=True)
    lines = []
    with tempfile.TemporaryDirectory() as tmp:
        sources = make_sources(tmp)
        made = {}
        for name, (src, args, sets) in VARIANTS.items():
            dest = os.path.join(OUT, name + ".tif")
            if args:
                run("tiffcp", *args, sources[src], dest)
            else:
                copy_source(sources, src, dest)
            for tag, value in sets:
                run("tiffset", "-s", tag, value, dest)
            made[name] = dest
        multi = os.path.join(OUT, "multipage-lzw.tif")
        run("tiffcp", "-c", "lzw", *[sources[m] for m in MULTI], multi)
        made["multipage-lzw"] = multi
        refs = {}
        for orientation in ORIENTED:
            name = "orient%d" % orientation
            dest = os.path.join(OUT, name + ".tif")
            run("tiffcp", "-c", "none", "-r", "5", sources["rgb8"], dest)
            run("tiffset", "-s", "274", str(orientation), dest)
            ref = os.path.join(tmp, name + "-ref.tif")
            shutil.copy(dest, ref)
            run("tiffset", "-s", "274", str(MAPPED[orientation]), ref)
            made[name] = dest
            refs[name] = ref
        for name in sorted(made):
            path = made[name]
            size = os.path.getsize(path)
            assert size < 30000, (name, size)
            for page, (w, h, raw) in enumerate(reference_pages(refs.get(name, path), tmp)):
                lines.append("%s %d %d %d %s" % (os.path.basename(path), page, w, h, hashlib.sha256(raw).hexdigest()))
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("# Made by scripts/make-tiff-fixtures.py: file page width height sha256 of the RGBA\n"
                "# bytes (R G B A per pixel, top row first) that tiff2rgba -c none reads.\n")
        f.write("\n".join(lines) + "\n")
    if os.path.isdir(SEEDS):
        shutil.rmtree(SEEDS)
    os.makedirs(SEEDS)
    for name in SEED_NAMES:
        shutil.copy(os.path.join(OUT, name + ".tif"), SEEDS)
    print("%d fixtures, %d pages" % (len(os.listdir(OUT)) - 1, len(lines)))


if __name__ == "__main__":
    sys.exit(main())
