#!/usr/bin/python3
"""Makes the fixtures of the TIFF reader's "SGILog24" scheme (34677, 24-bit
LogLuv) in tests/data/tiff/sgilog24/ and their manifest,
tests/data/tiff/sgilog24/manifest.txt.

The script writes the files itself (the pixels are stored uncompressed,
three bytes each: a 10-bit log luminance, then a 14-bit u'v' cell index):

* cells.tif: every 14-bit index once, in order (the 16289 cells and the
  indices past them), each at one of five luminances, in strips;
* luminance.tif (big-endian): every 10-bit luminance code, 0 included, at
  four indices (the first and the last cell, one in the middle, one past
  the table);
* tiles.tif: indices and luminances mixed, in 16 x 16 tiles, the image not
  a whole number of tiles;
* float-layout.tif: a file declaring 32-bit float samples (as writers that
  hand libtiff XYZ floats declare them), which tiff2rgba refuses ("Sorry,
  can not handle images with 32-bit samples") and which is not in the
  manifest.

The reference is what tiff2rgba (libtiff 4.5) reads from each file: its
RGBA picture (R G B A per pixel, top row first), digested in the manifest.

sweeps.txt holds, for a few luminance codes, the digest of what tiff2rgba
reads from a 128 x 128 picture whose pixel k (row by row) is index k at that
luminance, one strip: the tests build those files themselves.

    /usr/bin/python3 scripts/make-tiff-sgilog24-fixtures.py

Manifest line: file width height rgba-sha256; sweeps.txt line: le rgba-sha256
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

import tiffwriter

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
OUT = os.path.join(ROOT, "tests", "data", "tiff", "sgilog24")

SHORT, LONG = tiffwriter.SHORT, tiffwriter.LONG
SGILOG24, LOGLUV = 34677, 32845


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def pixel(le, index):
    p = le << 14 | index
    return bytes([p >> 16, (p >> 8) & 0xFF, p & 0xFF])


def write_tiff(path, width, height, pieces, layout, big=False, bits=16, sample_format=1):
    """One directory; pieces are the stored strips or tiles; layout is
    ("strips", rows per strip) or ("tiles", tile width, tile length)."""
    entries = {
        256: (LONG, [width]),
        257: (LONG, [height]),
        258: (SHORT, [bits] * 3),
        259: (SHORT, [SGILOG24]),
        262: (SHORT, [LOGLUV]),
        277: (SHORT, [3]),
        284: (SHORT, [1]),
        339: (SHORT, [sample_format] * 3),
    }
    if layout[0] == "strips":
        entries[278] = (LONG, [layout[1]])
        offsets_tag, counts_tag = 273, 279
    else:
        entries[322] = (LONG, [layout[1]])
        entries[323] = (LONG, [layout[2]])
        offsets_tag, counts_tag = 324, 325
    fields = [(t, typ, vals) for t, (typ, vals) in entries.items()]
    with open(path, "wb") as f:
        f.write(tiffwriter.pieces_first(fields, pieces, big, offsets_tag, counts_tag))


def strips(rows, rows_per_strip):
    return [b"".join(rows[i:i + rows_per_strip]) for i in range(0, len(rows), rows_per_strip)]


def tiles(pixels, width, height, tw, tl):
    """pixels[y][x] as tiles, row of tiles by row of tiles, padded with 0."""
    out = []
    for ty in range(0, height, tl):
        for tx in range(0, width, tw):
            t = bytearray()
            for y in range(ty, ty + tl):
                for x in range(tx, tx + tw):
                    t += pixels[y][x] if y < height and x < width else b"\0\0\0"
            out.append(bytes(t))
    return out


LUMINANCES = (420, 560, 640, 700, 760)
SWEEP_LUMINANCES = (1, 300, 550, 700, 800, 1023)


def rgba_digest(path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "rgba.tif")
        run("tiff2rgba", "-c", "none", path, out)
        img = Image.open(out).convert("RGBA")
        return img.size, hashlib.sha256(img.tobytes()).hexdigest()


def main():
    os.makedirs(OUT, exist_ok=True)
    for f in os.listdir(OUT):
        os.remove(os.path.join(OUT, f))
    made = []

    w = 128
    rows = [b"".join(pixel(LUMINANCES[(y * w + x) % 5], y * w + x) for x in range(w)) for y in range(128)]
    write_tiff(os.path.join(OUT, "cells.tif"), w, 128, strips(rows, 32), ("strips", 32))
    made.append("cells.tif")

    picks = (0, 8144, 16288, 16383)
    rows = []
    for y in range(32):
        rows.append(b"".join(pixel((y * w + x) % 1024, picks[(y * w + x) // 1024]) for x in range(w)))
    write_tiff(os.path.join(OUT, "luminance.tif"), w, 32, strips(rows, 8), ("strips", 8), big=True)
    made.append("luminance.tif")

    tw, th = 40, 37
    pix = [[pixel(LUMINANCES[(x + y) % 5], (y * 997 + x * 131) % 16384) for x in range(tw)] for y in range(th)]
    write_tiff(os.path.join(OUT, "tiles.tif"), tw, th, tiles(pix, tw, th, 16, 16), ("tiles", 16, 16))
    made.append("tiles.tif")

    fw, fh = 24, 10
    rows = [b"".join(pixel(LUMINANCES[y % 5], y * 1500 + x * 61) for x in range(fw)) for y in range(fh)]
    floats = os.path.join(OUT, "float-layout.tif")
    write_tiff(floats, fw, fh, strips(rows, 4), ("strips", 4), bits=32, sample_format=3)
    with tempfile.TemporaryDirectory() as tmp:
        refused = subprocess.run(["tiff2rgba", floats, os.path.join(tmp, "rgba.tif")], capture_output=True, text=True)
    if refused.returncode == 0 or "Sorry, can not handle images with 32-bit samples" not in refused.stderr:
        sys.exit("tiff2rgba was expected to refuse float-layout.tif")

    lines = ["# Made by scripts/make-tiff-sgilog24-fixtures.py: file width height rgba-sha256.",
             "# rgba: R G B A per pixel, top row first, as tiff2rgba (libtiff 4.5) reads the file."]
    for name in made:
        (w, h), digest = rgba_digest(os.path.join(OUT, name))
        lines.append(f"{name} {w} {h} {digest}")
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")

    lines = ["# Made by scripts/make-tiff-sgilog24-fixtures.py: le rgba-sha256 of every index at luminance le."]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "sweep.tif")
        for le in SWEEP_LUMINANCES:
            rows = [b"".join(pixel(le, y * 128 + x) for x in range(128)) for y in range(128)]
            write_tiff(path, 128, 128, strips(rows, 128), ("strips", 128))
            lines.append(f"{le} {rgba_digest(path)[1]}")
    with open(os.path.join(OUT, "sweeps.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
