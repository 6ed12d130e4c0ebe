#!/usr/bin/python3
"""Makes the TIFF recovery fixtures in tests/data/tiff/recovery/ and their
manifest, tests/data/tiff/recovery/manifest.txt, and seeds the page decode
fuzz target's corpus (fuzz/corpus/tiff_page/).

The manifest holds, for every page that recovery should bring back (the
pages of the reader's corpus in tests/data/tiff/ and the files made here),
the SHA-256 of the page's pixels as red, green, blue bytes, rows from the
top, after the decode has turned the page by its Orientation field:

    2 mirror, 3 flip then mirror, 4 flip, 5 clockwise quarter turn then
    mirror, 6 clockwise quarter turn, 7 counter-clockwise quarter turn then
    mirror, 8 counter-clockwise quarter turn

(done here with Pillow's transpose), which is how common readers show the
page. The pixels before turning are the rows as stored: tiff2rgba -c none
(scripts/make-tiff-fixtures.py reads its output) of a copy with
orientation 1.

Files made here:
  pages5-third-broken.tif   five pages, the third one's ImageLength entry
                            renamed to an unknown tag (the directory fails)
  first-directory-broken.tif three pages, the first one's ImageLength entry
                            renamed: the header opens, the first directory
                            does not read, the chain goes on
  chain-loop.tif            two pages, the second linking back to the first
  grey-orientN.tif          8-bit grey, 5 rows a strip, orientation N (2..8)
  greyalpha8-separate.tif   the corpus's grey with alpha in separate planes
                            (compared with the contiguous file, not listed)
  lab8.tif                  8-bit CIE L*a*b* from Pillow; lab8.rgb holds
                            Pillow's (littlecms) sRGB of the same picture,
                            the test's reference within a tolerance
  lab8-separate.tif         the same picture in separate planes, LZW

Files made in tests/data/tiff/damage/ (intact; the tests damage them):
  photo-lzw.tif, photo-none.tif  a 192 x 128 picture of shapes and stripes,
                            RGB, 8 rows a strip, directory after the data
                            (tiffcp -c lzw:2 and -c none)
  photo-grey-lzw.tif        the same picture in grey (tiffcp -c lzw)
  photograph-none.tif       192 x 128 of the rocket photograph
                            (tests/data/jpeg/photo/, public domain) halved,
                            RGB, 8 rows a strip, directory after the data
                            (tiffcp -c none): rows that agree as a
                            photograph's do, for the realignment of rows

Manifest line: file page width height sha256 (file relative to tests/data/tiff).

    /usr/bin/python3 scripts/make-tiff-recovery-fixtures.py
"""
import hashlib
import os
import runpy
import shutil
import struct
import subprocess
import tempfile
import types

from PIL import Image, ImageCms

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
CORPUS = os.path.join(ROOT, "tests", "data", "tiff")
OUT = os.path.join(CORPUS, "recovery")
SEEDS = os.path.join(ROOT, "fuzz", "corpus", "tiff_page")

# The corpus script's helpers (tiff2rgba's output read back), without running it.
corpus = types.SimpleNamespace(**runpy.run_path(os.path.join(HERE, "make-tiff-fixtures.py"), run_name="corpus"))

T = Image.Transpose
TURNS = {
    1: [], 2: [T.FLIP_LEFT_RIGHT], 3: [T.FLIP_TOP_BOTTOM, T.FLIP_LEFT_RIGHT], 4: [T.FLIP_TOP_BOTTOM],
    5: [T.ROTATE_270, T.FLIP_LEFT_RIGHT], 6: [T.ROTATE_270], 7: [T.ROTATE_90, T.FLIP_LEFT_RIGHT],
    8: [T.ROTATE_90],
}


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tags_of(path):
    """Per directory: its offset and {tag: (entry offset, values)} for integer entries."""
    data = open(path, "rb").read()
    e = "<" if data[:2] == b"II" else ">"
    offset = struct.unpack(e + "I", data[4:8])[0]
    dirs, seen = [], set()
    while offset and offset not in seen:
        seen.add(offset)
        n = struct.unpack(e + "H", data[offset:offset + 2])[0]
        entries = {}
        for i in range(n):
            at = offset + 2 + 12 * i
            tag, typ, count, value = struct.unpack(e + "HHII", data[at:at + 12])
            if typ in (3, 4) and count == 1:
                size = 2 if typ == 3 else 4
                entries[tag] = (at, struct.unpack(e + ("H" if typ == 3 else "I"), data[at + 8:at + 8 + size])[0])
        dirs.append((offset, n, entries))
        offset = struct.unpack(e + "I", data[offset + 2 + 12 * n:offset + 6 + 12 * n])[0]
    return e, dirs


def patch(path, at, fmt, value):
    with open(path, "r+b") as f:
        f.seek(at)
        f.write(struct.pack(fmt, value))


def rename_image_length(path, page):
    e, dirs = tags_of(path)
    at = dirs[page][2][257][0]
    patch(path, at, e + "H", 0xFFF0)


def orientation_of(path, page):
    return tags_of(path)[1][page][2].get(274, (0, 1))[1]


def photometric_of(path, page):
    return tags_of(path)[1][page][2].get(262, (0, 1))[1]


def expected(w, h, rgba, orientation):
    # Drop the alpha bytes as they are (no un-premultiplying).
    rgb = b"".join(rgba[i:i + 3] for i in range(0, len(rgba), 4))
    im = Image.frombytes("RGB", (w, h), rgb)
    for t in TURNS.get(orientation, []):
        im = im.transpose(t)
    return im.size[0], im.size[1], im.tobytes()


def rescale_colormaps(path):
    """The decode brings a 16-bit ColorMap down by 255 / 65535 (truncating)
    where tiff2rgba takes the high byte; the two differ by one for values
    such as Pillow's v * 256. Rewrites each ColorMap as the scaled values
    times 257, on which both agree."""
    data = bytearray(open(path, "rb").read())
    e = "<" if data[:2] == b"II" else ">"
    offset = struct.unpack(e + "I", data[4:8])[0]
    seen = set()
    while offset and offset not in seen:
        seen.add(offset)
        n = struct.unpack(e + "H", data[offset:offset + 2])[0]
        for i in range(n):
            at = offset + 2 + 12 * i
            tag, typ, count, value = struct.unpack(e + "HHII", data[at:at + 12])
            if tag == 320 and typ == 3:
                where = value if count * 2 > 4 else at + 8
                values = list(struct.unpack(e + "H" * count, data[where:where + 2 * count]))
                if max(values) > 255:
                    values = [v * 255 // 65535 * 257 for v in values]
                    data[where:where + 2 * count] = struct.pack(e + "H" * count, *values)
        offset = struct.unpack(e + "I", data[offset + 2 + 12 * n:offset + 6 + 12 * n])[0]
    open(path, "wb").write(bytes(data))


def reference_of(path, page, tmp, as_stored):
    """tiff2rgba's pixels of one page; as_stored reads a copy with orientation 1
    (and colormaps as the decode scales them)."""
    src = path
    if as_stored:
        src = os.path.join(tmp, "stored.tif")
        shutil.copy(path, src)
        rescale_colormaps(src)
        if orientation_of(path, page) != 1:
            run("tiffset", "-d", str(page), "-s", "274", "1", src)
    return corpus.reference_pages(src, tmp)[page]


def make_damage_fixtures():
    """An intact picture whose rows agree as a photograph's do, stored as
    tiffcp stores it (strips first, the directory last)."""
    import random
    from PIL import ImageDraw
    out = os.path.join(CORPUS, "damage")
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(22)
    w, h = 192, 128
    img = Image.new("RGB", (w, h))
    img.putdata([(x + y, 128 + (x - y) // 2, 255 - x) for y in range(h) for x in range(w)])
    d = ImageDraw.Draw(img)
    for _ in range(40):
        x0, y0 = rnd.randrange(w), rnd.randrange(h)
        box = [x0, y0, x0 + rnd.randrange(8, 60), y0 + rnd.randrange(8, 60)]
        colour = tuple(rnd.randrange(256) for _ in range(3))
        (d.ellipse if rnd.random() < 0.5 else d.rectangle)(box, fill=colour)
    for x in range(0, w, 6):
        d.line([(x, 90), (x + 20, 127)], fill=(20, 20, 20))
    px = img.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = tuple(max(0, min(255, c + rnd.randrange(-2, 3))) for c in px[x, y])
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "photo.tif")
        img.save(src)
        grey = os.path.join(tmp, "grey.tif")
        img.convert("L").save(grey)
        run("tiffcp", "-c", "lzw:2", "-r", "8", src, os.path.join(out, "photo-lzw.tif"))
        run("tiffcp", "-c", "none", "-r", "8", src, os.path.join(out, "photo-none.tif"))
        run("tiffcp", "-c", "lzw", "-r", "8", grey, os.path.join(out, "photo-grey-lzw.tif"))
        rocket = Image.open(os.path.join(ROOT, "tests", "data", "jpeg", "photo", "rocket-427x640-420-base-q90.jpg"))
        photograph = os.path.join(tmp, "photograph.tif")
        rocket.convert("RGB").reduce(2).crop((10, 100, 10 + w, 100 + h)).save(photograph)
        run("tiffcp", "-c", "none", "-r", "8", photograph, os.path.join(out, "photograph-none.tif"))


def main():
    make_damage_fixtures()
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    os.makedirs(OUT)
    lines = []
    with tempfile.TemporaryDirectory() as tmp:
        c = lambda name: os.path.join(CORPUS, name)
        intact = {}
        five = [c("rgb8-none-le.tif"), c("grey8-none.tif"), c("palette8-none.tif"), c("rgb8-lzw-rows4.tif"),
                c("grey4-none.tif")]
        intact["pages5-third-broken.tif"] = (five, "lzw", [2])
        intact["first-directory-broken.tif"] = ([c("rgb8-none-le.tif"), c("grey8-none.tif"), c("palette4-none.tif")],
                                                "none", [0])
        for name, (sources, scheme, broken) in intact.items():
            whole = os.path.join(tmp, name)
            run("tiffcp", "-c", scheme, *sources, whole)
            dest = os.path.join(OUT, name)
            shutil.copy(whole, dest)
            for page in broken:
                rename_image_length(dest, page)
            for page in range(len(sources)):
                if page not in broken:
                    w, h, raw = reference_of(whole, page, tmp, True)
                    lines.append(("recovery/" + name, page) + expected(w, h, raw, orientation_of(whole, page)))

        loop = os.path.join(OUT, "chain-loop.tif")
        run("tiffcp", "-c", "none", c("rgb8-none-le.tif"), c("grey8-none.tif"), loop)
        e, dirs = tags_of(loop)
        last_offset, last_n, _ = dirs[-1]
        patch(loop, last_offset + 2 + 12 * last_n, e + "I", dirs[0][0])
        for page, src in enumerate([c("rgb8-none-le.tif"), c("grey8-none.tif")]):
            w, h, raw = corpus.reference_pages(src, tmp)[0]
            lines.append(("recovery/chain-loop.tif", page) + expected(w, h, raw, 1))

        for n in range(2, 9):
            name = "grey-orient%d.tif" % n
            dest = os.path.join(OUT, name)
            run("tiffcp", "-c", "none", "-r", "5", c("grey8-none.tif"), dest)
            run("tiffset", "-s", "274", str(n), dest)
            w, h, raw = reference_of(dest, 0, tmp, True)
            lines.append(("recovery/" + name, 0) + expected(w, h, raw, n))

        # Grey with alpha in separate planes: the strip path puts the planes
        # together. Not in the manifest: tiff2rgba draws this layout's grey
        # differently from the contiguous one; the test compares the two files.
        dest = os.path.join(OUT, "greyalpha8-separate.tif")
        run("tiffcp", "-c", "none", "-p", "separate", "-r", "7", c("greyalpha8-none.tif"), dest)

        lab = Image.new("LAB", (32, 24))
        lab.putdata([(110 + 6 * y, (x * 3) % 32 + 112, (y * 5 + x) % 32 + 112) for y in range(24) for x in range(32)])
        lab.save(os.path.join(OUT, "lab8.tif"))
        srgb = ImageCms.applyTransform(lab, ImageCms.buildTransform(ImageCms.createProfile("LAB", 6500),
                                                                     ImageCms.createProfile("sRGB"), "LAB", "RGB"))
        open(os.path.join(OUT, "lab8.rgb"), "wb").write(srgb.tobytes())
        run("tiffcp", "-c", "lzw", "-p", "separate", "-r", "5", os.path.join(OUT, "lab8.tif"),
            os.path.join(OUT, "lab8-separate.tif"))

        # Every page of the reader's corpus.
        for line in open(os.path.join(CORPUS, "manifest.txt")):
            if line.startswith("#") or not line.strip():
                continue
            name, page = line.split()[0], int(line.split()[1])
            path = c(name)
            w, h, raw = reference_of(path, page, tmp, True)
            lines.append((name, page) + expected(w, h, raw, orientation_of(path, page)))

    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("# Made by scripts/make-tiff-recovery-fixtures.py: file (under tests/data/tiff) page width\n"
                "# height sha256 of the recovered page's R G B bytes, top row first, turned upright.\n")
        for name, page, w, h, rgb in lines:
            f.write("%s %d %d %d %s\n" % (name, page, w, h, hashlib.sha256(rgb).hexdigest()))
    # The seeds made here are rewritten; the target's other seeds (BigTIFF,
    # regressions fuzzing found) stay.
    os.makedirs(SEEDS, exist_ok=True)
    for name in ["pages5-third-broken.tif", "first-directory-broken.tif", "chain-loop.tif", "grey-orient6.tif",
                 "lab8.tif", "lab8-separate.tif", "greyalpha8-separate.tif"]:
        shutil.copy(os.path.join(OUT, name), SEEDS)
    for name in ["palette4-none.tif", "grey16-none-le.tif", "greyalpha8-none.tif", "grey8-tiles-zip.tif",
                 "rgb8-lzw-rows4.tif", "bilevelw-none.tif", "rgba8u-none.tif", "orient5.tif"]:
        shutil.copy(c(name), SEEDS)
    # Lost structure: cut before the directory, a block dropped in the strips.
    grey = open(os.path.join(CORPUS, "damage", "photo-grey-lzw.tif"), "rb").read()
    open(os.path.join(SEEDS, "damage-grey-lzw-cut.tif"), "wb").write(grey[:len(grey) * 2 // 5])
    at = len(grey) * 2 // 5
    open(os.path.join(SEEDS, "damage-grey-lzw-drop.tif"), "wb").write(grey[:at] + grey[at + 100:])
    print("%d manifest lines" % len(lines))


if __name__ == "__main__":
    main()
