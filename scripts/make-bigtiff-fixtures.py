#!/usr/bin/python3
"""Makes the BigTIFF fixtures in tests/data/tiff/bigtiff/ from the classic
fixtures of tests/data/tiff/, and seeds the TIFF fuzz targets with two of
them (fuzz/corpus/tiff_decode/ and fuzz/corpus/tiff_page/).

Every file is made by Debian's tiffcp (libtiff-tools) with -8 (BigTIFF
output): bigtiff/NAME.tif holds the pictures of ../NAME.tif, in the same
byte order (-B for big-endian sources), strips or tiles, planes and
compression kept as they are. The files named after a scheme (rgb8-lzma,
rgb8-zstd, rgb8-webp) are recompressed with a scheme the reader has no
decoder for.

    /usr/bin/python3 scripts/make-bigtiff-fixtures.py
"""
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
SRC = os.path.join(ROOT, "tests", "data", "tiff")
OUT = os.path.join(SRC, "bigtiff")
SEEDS = [os.path.join(ROOT, "fuzz", "corpus", t) for t in ("tiff_decode", "tiff_page")]

# Classic fixtures converted as they are: strips, tiles, separate planes,
# multi-page, LZW (with predictor), Deflate, PackBits, palettes, 1 to 16 bits,
# both byte orders.
SAME = [
    "bilevel-none",
    "grey4-lzw",
    "grey8-packbits",
    "grey8-tiles-zip",
    "grey16-lzwpred-be",
    "palette4-none",
    "palette8-lzw",
    "rgb8-none-be",
    "rgb8-lzw-rows4",
    "rgb8-zip",
    "rgb8-deflate32946",
    "rgb8-packbits",
    "rgb8-separate-lzw",
    "rgb8-tiles-lzw-be",
    "rgb8-tiles-separate",
    "rgb16-zippred-le",
    "cmyk8-lzw",
    "multipage-lzw",
]
# Schemes without a decoder: (name, tiffcp -c value).
UNDECODED = [("rgb8-lzma", "lzma"), ("rgb8-zstd", "zstd"), ("rgb8-webp", "webp")]
SEEDED = ["multipage-lzw", "rgb8-tiles-lzw-be"]


def big_endian(path):
    with open(path, "rb") as f:
        return f.read(2) == b"MM"


def tiffcp(src, dst, *options):
    order = ["-B"] if big_endian(src) else ["-L"]
    subprocess.run(["tiffcp", "-8", *order, *options, src, dst], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(dst, "rb") as f:
        head = f.read(8)
    assert head[:4] in (b"II+\0", b"MM\0+"), dst


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in SAME:
        # tiffcp keeps the source's scheme, planes, strips or tiles.
        src = os.path.join(SRC, name + ".tif")
        tiffcp(src, os.path.join(OUT, name + ".tif"))
    for name, scheme in UNDECODED:
        tiffcp(os.path.join(SRC, "rgb8-none-le.tif"), os.path.join(OUT, name + ".tif"), "-c", scheme)
    for seeds in SEEDS:
        for name in SEEDED:
            shutil.copyfile(os.path.join(OUT, name + ".tif"), os.path.join(seeds, "bigtiff-" + name + ".tif"))


if __name__ == "__main__":
    main()
