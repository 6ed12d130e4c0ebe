#!/usr/bin/python3
"""Writes the GIF fixtures of the GIF tests into tests/data/gif/ and, in
tests/data/gif/manifest.txt, what Pillow decodes from every frame:

    name frame width height left top sha256

where sha256 is the digest of the frame's own pixels as red, green, blue
bytes, rows top to bottom; and, in tests/data/gif/truncated.txt, what
Pillow keeps of each file cut at 30, 60 and 90 % of its size (the first
size * percent // 100 bytes, with truncated images allowed):

    name percent frame rows

one line for every frame Pillow gives at that cut, rows being how many of
the frame's rows equal those of the intact file. Every frame of these files covers the whole
logical screen and none is transparent, so Pillow's picture after seeking to
a frame is that frame's own pixels.

The pictures are deterministic noise and gradients; Pillow (python3-pil for
/usr/bin/python3) writes most of them, ImageMagick's `convert` one (its LZW
encoder differs from Pillow's), gifsicle the animation whose first frame
has a minimum code size below its colour table's depth. Pillow saves
pictures of 16 rows or more interlaced. The LZW encoder below writes the
streams no common writer makes but every reader takes: a minimum code size
other than the colour table's depth, and a dictionary left full (no new
entries, 12-bit codes) until a clear code comes later.

    /usr/bin/python3 scripts/make-gif-fixtures.py           # regenerate
    /usr/bin/python3 scripts/make-gif-fixtures.py --check   # re-derive the manifest from the files

With --seeds the files also become the seeds of the two GIF fuzz targets,
fuzz/corpus/gif_scan/ and fuzz/corpus/gif_decode/ (see fuzz/README.md):
each file of at most 8 KiB as it is, cut in the middle of its data and with
a broken signature; a larger file as its first 8 KiB."""
import argparse
import hashlib
import os
import random
import struct
import subprocess
import sys

import io

from PIL import Image, ImageFile, ImageSequence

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


def lzw_codes(indices, minimum, deferred=0, leading_clear=True):
    """The LZW codes of indices as (code, size) pairs: a clear code first
    (unless leading_clear is false), the end code last. When the dictionary
    is full (entry 4095 made), the clear code follows at once, or, with
    deferred > 0, after that many more 12-bit codes that make no entries."""
    clear, end = 1 << minimum, (1 << minimum) + 1

    def fresh():
        return {(i,): i for i in range(clear)}, clear + 2, minimum + 1

    table, next_code, size = fresh()
    codes = [(clear, size)] if leading_clear else []
    beyond = 0
    current = ()
    for index in indices:
        longer = current + (index,)
        if longer in table:
            current = longer
            continue
        codes.append((table[current], size))
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            # The decoder makes this entry one code later, so the code size
            # grows once the entry beyond the current size exists.
            if next_code > (1 << size) and size < 12:
                size += 1
            if next_code == 4096 and not deferred:
                codes.append((clear, size))
                table, next_code, size = fresh()
        else:
            beyond += 1
            if beyond >= deferred:
                codes.append((clear, size))
                table, next_code, size = fresh()
                beyond = 0
        current = (index,)
    if current:
        codes.append((table[current], size))
    codes.append((end, size))
    return codes


def pack_codes(codes):
    out, value, count = bytearray(), 0, 0
    for code, size in codes:
        value |= code << count
        count += size
        while count >= 8:
            out.append(value & 255)
            value >>= 8
            count -= 8
    if count:
        out.append(value)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        out += bytes([len(data[i:i + 255])]) + data[i:i + 255]
    return bytes(out) + b"\0"


def lzw_gif(width, height, table_bits, indices, minimum, deferred=0, seed=0, leading_clear=True):
    """A one-image GIF of indices on a global table of 2^table_bits colours,
    coded from the LZW minimum code size minimum."""
    rnd = random.Random(seed)
    table = bytes(rnd.randrange(256) for _ in range(3 << table_bits))
    screen = struct.pack("<HHBBB", width, height, 0x80 | (table_bits - 1), 0, 0)
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + bytes([minimum])
    return b"GIF89a" + screen + table + image + sub_blocks(pack_codes(lzw_codes(indices, minimum, deferred, leading_clear))) + b";"


def lumpy_with(rnd, width, height, colours, spread):
    """Indices of soft bands with noise of spread indices."""
    return [((x // 3 + y // 5) + rnd.randrange(spread)) % colours for y in range(height) for x in range(width)]


def lumpy(width, height, colours, seed):
    """Soft bands with a little noise: LZW strings of a few indices."""
    return lumpy_with(random.Random(seed), width, height, colours, 3)


def write_lzw(path):
    def save(name, data):
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)

    # A 256-colour table coded from 11 bits: 2048 literal codes, 12-bit
    # codes from the start, a dictionary that fills after 2046 entries.
    save("lzw11-256-100x100.gif", lzw_gif(100, 100, 8, lumpy(100, 100, 256, 21), 11, seed=21))
    # A 4-colour table coded from 8 bits.
    rnd = random.Random(22)
    save("lzw8-4-40x30.gif", lzw_gif(40, 30, 2, [rnd.randrange(4) for _ in range(40 * 30)], 8, seed=22))
    # A full dictionary kept for 700 codes before each clear.
    rnd = random.Random(23)
    save("deferred-clear-16-110x110.gif",
         lzw_gif(110, 110, 4, [rnd.randrange(16) for _ in range(110 * 110)], 4, deferred=700, seed=23))
    # Data that starts with its first colour instead of a clear code.
    save("no-leading-clear-16-40x30.gif",
         lzw_gif(40, 30, 4, lumpy(40, 30, 16, 25), 4, seed=25, leading_clear=False))


def gifsicle_animation(path):
    """Two full frames of 100 colours each on the one 256-colour table that
    gifsicle builds from both. gifsicle codes the first frame (about 50 KB
    of LZW data) from 7 bits, below the table's depth, and leaves the
    dictionary of the smooth second frame full for a while before its
    clear code."""
    rnd = random.Random(24)
    first = Image.new("P", (245, 245))
    first.putpalette(bytes(rnd.randrange(256) for _ in range(100 * 3)) + bytes(3 * 156))
    first.putdata(lumpy_with(rnd, 245, 245, 100, 12))
    second = Image.new("P", (245, 245))
    second.putpalette(bytes(rnd.randrange(256) for _ in range(100 * 3)) + bytes(3 * 156))
    second.putdata([(x // 2 + y) % 100 for y in range(245) for x in range(245)])
    src = os.path.join(path, "gifsicle-src.gif")
    first.save(src, save_all=True, append_images=[second], duration=50, loop=0, optimize=False)
    subprocess.run(["gifsicle", "--colors", "256", src, "-o", os.path.join(path, "gifsicle-anim2-245x245.gif")],
                   check=True, stderr=subprocess.DEVNULL)
    os.remove(src)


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
    write_lzw(path)
    gifsicle_animation(path)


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


def frame_rows(im):
    """The frames of an open picture as lists of rows of RGB bytes, as far
    as Pillow can read them."""
    frames = []
    try:
        for frame in ImageSequence.Iterator(im):
            rgb = frame.convert("RGB")
            line = rgb.size[0] * 3
            data = rgb.tobytes()
            frames.append([data[y * line:(y + 1) * line] for y in range(rgb.size[1])])
    except (OSError, EOFError, SyntaxError):
        pass
    return frames


def truncated_lines(path):
    ImageFile.LOAD_TRUNCATED_IMAGES = True
    lines = []
    for name in sorted(os.listdir(path)):
        if not name.endswith(".gif"):
            continue
        with open(os.path.join(path, name), "rb") as f:
            data = f.read()
        with Image.open(io.BytesIO(data)) as im:
            intact = frame_rows(im)
        for percent in (30, 60, 90):
            try:
                with Image.open(io.BytesIO(data[: len(data) * percent // 100])) as im:
                    cut = frame_rows(im)
            except (OSError, SyntaxError):
                cut = []
            for index, rows in enumerate(cut):
                same = sum(1 for a, b in zip(rows, intact[index]) if a == b)
                lines.append("%s %d %d %d" % (name, percent, index, same))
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
        with open(os.path.join(OUT, "truncated.txt")) as f:
            recorded += ["truncated " + line for line in f.read().splitlines()]
        derived += ["truncated " + line for line in truncated_lines(OUT)]
        bad = sorted(set(recorded) ^ set(derived))
        for line in bad:
            print("mismatch:", line)
        print("%d passed, %d failed" % (len(recorded) - len(bad), len(bad)))
        return 1 if bad else 0
    os.makedirs(OUT, exist_ok=True)
    write_all(OUT)
    with open(manifest, "w") as f:
        f.write("\n".join(manifest_lines(OUT)) + "\n")
    with open(os.path.join(OUT, "truncated.txt"), "w") as f:
        f.write("\n".join(truncated_lines(OUT)) + "\n")
    if args.seeds:
        write_seeds()
    return 0


def write_seeds():
    for seeds in SEEDS:
        os.makedirs(seeds, exist_ok=True)
        for name in sorted(os.listdir(OUT)):
            path = os.path.join(OUT, name)
            if not name.endswith(".gif"):
                continue
            with open(path, "rb") as f:
                data = f.read()
            stem = name[:-4]
            if len(data) > 8192:
                variants = {stem + "-head": data[:8192]}
            else:
                variants = {stem: data, stem + "-cut": data[: len(data) * 2 // 3],
                            stem + "-signature": b"\x00JUNK!" + data[6:]}
            for variant, payload in variants.items():
                with open(os.path.join(seeds, variant + ".gif"), "wb") as f:
                    f.write(payload)


if __name__ == "__main__":
    sys.exit(main())
