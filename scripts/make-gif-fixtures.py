#!/usr/bin/python3
"""Writes the GIF fixtures of the GIF tests into tests/data/gif/ and, in
tests/data/gif/manifest.txt, what Pillow decodes from every frame:

    name frame width height left top sha256

where sha256 is the digest of the frame's own pixels as red, green, blue
bytes, rows top to bottom. Every frame of these files covers the whole
logical screen and none is transparent, so Pillow's picture after seeking to
a frame is that frame's own pixels.

The pictures are deterministic noise and gradients; Pillow (python3-pil for
/usr/bin/python3) writes most of them, ImageMagick's `convert` one (its LZW
encoder differs from Pillow's). Pillow saves pictures of 16 rows or more
interlaced.

    /usr/bin/python3 scripts/make-gif-fixtures.py           # regenerate
    /usr/bin/python3 scripts/make-gif-fixtures.py --check   # re-derive the manifest from the files

With --seeds the files of at most 8 KiB also become the seeds of the two
GIF fuzz targets, fuzz/corpus/gif_scan/ and fuzz/corpus/gif_decode/ (see
fuzz/README.md), each as it is, cut in the middle of its data and with a
broken signature."""
import argparse
import hashlib
import os
import random
import subprocess
import sys

from PIL import Image, ImageSequence

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "tests", "data", "gif"))
SEEDS = [os.path.normpath(os.path.join(HERE, "..", "fuzz", "corpus", name)) for name in ("gif_scan", "gif_decode")]


def noise(width, height, seed):
    rnd = random.Random(seed)
    return Image.frombytes("RGB", (width, height), bytes(rnd.randrange(256) for _ in range(width * height * 3)))


def gradient(width, height):
    data = bytearray()
    for y in range(height):
        for x in range(width):
            data += bytes((x * 255 // max(1, width - 1), y * 255 // max(1, height - 1), (x ^ y) & 255))
    return Image.frombytes("RGB", (width, height), bytes(data))


def write_all(path):
    # 256 colours of noise: the dictionary fills up and is cleared.
    noise(64, 48, 1).quantize(256, dither=Image.Dither.NONE).save(os.path.join(path, "pillow-256-noise-64x48.gif"))
    # Two colours: the 1-bit colour table.
    two = noise(33, 20, 2).convert("L").point(lambda v: 255 if v > 127 else 0).convert("1")
    two.save(os.path.join(path, "pillow-2-33x20.gif"))
    # Sixteen colours, not interlaced.
    gradient(37, 29).quantize(16, dither=Image.Dither.NONE).save(os.path.join(path, "pillow-16-37x29-flat.gif"),
                                                                 interlace=False)
    # Three frames that differ everywhere, so each is written whole.
    frames = [noise(40, 30, 10 + i).quantize(64, dither=Image.Dither.NONE) for i in range(3)]
    frames[0].save(os.path.join(path, "pillow-anim3-40x30.gif"), save_all=True, append_images=frames[1:],
                   duration=[10, 20, 30], loop=0, disposal=1, optimize=False)
    # ImageMagick's encoder, which sizes the colour table to the colours
    # used: tables of 1, 4 and 6 bits.
    src = os.path.join(path, "magick-src.ppm")
    gradient(48, 40).save(src)
    magick(src, ["-colors", "64"], os.path.join(path, "magick-64-48x40.gif"))
    noise(33, 21, 3).save(src)
    magick(src, ["-colors", "2", "-interlace", "GIF"], os.path.join(path, "magick-2-33x21-interlaced.gif"))
    gradient(37, 29).save(src)
    magick(src, ["-colors", "16"], os.path.join(path, "magick-16-37x29.gif"))
    os.remove(src)


def magick(src, options, out):
    subprocess.run(["convert", src, "+dither"] + options + ["-strip", out], check=True)


def manifest_lines(path):
    lines = []
    for name in sorted(os.listdir(path)):
        if not name.endswith(".gif"):
            continue
        with Image.open(os.path.join(path, name)) as im:
            screen = im.size
            for index, frame in enumerate(ImageSequence.Iterator(im)):
                rgb = frame.convert("RGB")
                if rgb.size != screen:
                    sys.exit("%s frame %d does not cover the screen" % (name, index))
                digest = hashlib.sha256(rgb.tobytes()).hexdigest()
                lines.append("%s %d %d %d 0 0 %s" % (name, index, rgb.size[0], rgb.size[1], digest))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--seeds", action="store_true")
    args = parser.parse_args()
    manifest = os.path.join(OUT, "manifest.txt")
    if args.check:
        with open(manifest) as f:
            recorded = f.read().splitlines()
        derived = manifest_lines(OUT)
        bad = sorted(set(recorded) ^ set(derived))
        for line in bad:
            print("mismatch:", line)
        print("%d passed, %d failed" % (len(recorded) - len(bad), len(bad)))
        return 1 if bad else 0
    os.makedirs(OUT, exist_ok=True)
    write_all(OUT)
    with open(manifest, "w") as f:
        f.write("\n".join(manifest_lines(OUT)) + "\n")
    if args.seeds:
        write_seeds()
    return 0


def write_seeds():
    for seeds in SEEDS:
        os.makedirs(seeds, exist_ok=True)
        for name in sorted(os.listdir(OUT)):
            path = os.path.join(OUT, name)
            if not name.endswith(".gif") or os.path.getsize(path) > 8192:
                continue
            with open(path, "rb") as f:
                data = f.read()
            stem = name[:-4]
            variants = {stem: data, stem + "-cut": data[: len(data) * 2 // 3],
                        stem + "-signature": b"\x00JUNK!" + data[6:]}
            for variant, payload in variants.items():
                with open(os.path.join(seeds, variant + ".gif"), "wb") as f:
                    f.write(payload)


if __name__ == "__main__":
    sys.exit(main())
