#!/usr/bin/python3
"""Makes the fixtures of the TIFF reader's bilevel and small-sample schemes
in tests/data/tiff/fax/ and their manifest, tests/data/tiff/fax/manifest.txt,
and seeds the fuzz target fuzz/tiff_fax_fuzzer.cpp (fuzz/corpus/tiff_fax/:
six bytes of scheme, options, width and rows, then the first strip).

The pictures are drawn here (shapes, lines, text-like blobs, a noise patch,
and a wide picture with runs longer than 2560 pixels) and written
uncompressed by the scripts' small TIFF writer (scripts/tiffwriter.py). Then:

* Debian's tiffcp (libtiff-tools) makes the CCITT files: "-c g3:1d",
  "-c g3:1d:fill", "-c g3:2d", "-c g3:2d:fill", "-c g4", in strips, one
  strip and tiles, fill order 2 ("-f lsb2msb"), min-is-white and
  min-is-black;
* fax2tiff turns a raw Group 3 stream into a Class F file (2-D, EOL-aligned,
  fill order 2);
* this script writes the schemes no tool writes: "CCITT RLE" (2) and
  "CCITT RLE/W" (32771) with its own Modified Huffman coder, "ThunderScan"
  (32809) 4-bit and "NeXT" (32766) 2-bit with their simple byte codes, and
  "SGILog" (34676) LogL and LogLuv files (byte planes, runs and literals)
  sweeping the luminance codes and the u'v' indices.

The reference is what tiff2rgba (libtiff 4.5) reads from each file: its
RGBA picture (R G B A per pixel, top row first), digested in the manifest.

    /usr/bin/python3 scripts/make-tiff-fax-fixtures.py

Manifest line: file width height rgba-sha256 source
where source is the uncompressed file the picture was made from (the
Group 4 encoder's output is compared with tiffcp's for it), or -.
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

import tiffwriter
import xorshift

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
OUT = os.path.join(ROOT, "tests", "data", "tiff", "fax")
SEEDS = os.path.join(ROOT, "fuzz", "corpus", "tiff_fax")


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ------------------------------------------------------------------ pictures
def bilevel_picture(w, h, seed):
    """Black (1) on white (0) as rows of 0/1 values."""
    img = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(img)
    d.ellipse((w // 8, h // 8, w // 2, h * 7 // 8), outline=255, width=3)
    d.rectangle((w * 5 // 8, h // 6, w - 6, h // 2), fill=255)
    d.line((0, h - 1, w - 1, 0), fill=255, width=1)
    d.line((0, 0, w - 1, h - 1), fill=255, width=2)
    for i in range(8):
        x = 4 + i * (w // 9)
        d.rectangle((x, h - 14, x + 2 + i, h - 6), fill=255)
    rnd = xorshift.XorShift(seed)
    px = img.load()
    for y in range(h * 2 // 3, h * 2 // 3 + 8):
        for x in range(w // 2, w // 2 + 40):
            if x < w and y < h:
                px[x, y] = 255 if rnd.next() & 1 else 0
    # the first and the last column black on some rows
    for y in range(0, h, 5):
        px[0, y] = 255
        px[w - 1, y] = 255
    return [[1 if px[x, y] else 0 for x in range(w)] for y in range(h)]


def wide_picture(w, h):
    rows = []
    for y in range(h):
        r = [0] * w
        if y % 2 == 1:
            for x in range(5, w - 7):  # a black run of w - 12
                r[x] = 1
        if y == 2:
            r[w // 2] = 1
        rows.append(r)
    return rows


pack_bits = tiffwriter.pack_rows


# ------------------------------------------------------------------ TIFF writer
SHORT, LONG = tiffwriter.SHORT, tiffwriter.LONG


def write_tiff(path, width, height, bits, photometric, compression, strips, rows_per_strip, extra=None,
               fill_order=1):
    """A little-endian TIFF with one directory; strips are the stored bytes."""
    entries = {
        256: (LONG, [width]),
        257: (LONG, [height]),
        258: (SHORT, [bits]),
        259: (SHORT, [compression]),
        262: (SHORT, [photometric]),
        266: (SHORT, [fill_order]),
        277: (SHORT, [1]),
        278: (LONG, [rows_per_strip]),
        284: (SHORT, [1]),
    }
    entries.update(extra or {})
    with open(path, "wb") as f:
        f.write(tiffwriter.pieces_first([(t, typ, vals) for t, (typ, vals) in entries.items()], strips))


def strips_of(rows, rows_per_strip):
    return [rows[i:i + rows_per_strip] for i in range(0, len(rows), rows_per_strip)]


# ------------------------------------------------------------------ Modified Huffman
W_T = ("00110101 000111 0111 1000 1011 1100 1110 1111 10011 10100 00111 01000 001000 000011 110100 110101 "
       "101010 101011 0100111 0001100 0001000 0010111 0000011 0000100 0101000 0101011 0010011 0100100 0011000 "
       "00000010 00000011 00011010 00011011 00010010 00010011 00010100 00010101 00010110 00010111 00101000 "
       "00101001 00101010 00101011 00101100 00101101 00000100 00000101 00001010 00001011 01010010 01010011 "
       "01010100 01010101 00100100 00100101 01011000 01011001 01011010 01011011 01001010 01001011 00110010 "
       "00110011 00110100").split()
W_M = ("11011 10010 010111 0110111 00110110 00110111 01100100 01100101 01101000 01100111 011001100 011001101 "
       "011010010 011010011 011010100 011010101 011010110 011010111 011011000 011011001 011011010 011011011 "
       "010011000 010011001 010011010 011000 010011011").split()
B_T = ("0000110111 010 11 10 011 0011 0010 00011 000101 000100 0000100 0000101 0000111 00000100 00000111 "
       "000011000 0000010111 0000011000 0000001000 00001100111 00001101000 00001101100 00000110111 "
       "00000101000 00000010111 00000011000 000011001010 000011001011 000011001100 000011001101 000001101000 "
       "000001101001 000001101010 000001101011 000011010010 000011010011 000011010100 000011010101 "
       "000011010110 000011010111 000001101100 000001101101 000011011010 000011011011 000001010100 "
       "000001010101 000001010110 000001010111 000001100100 000001100101 000001010010 000001010011 "
       "000000100100 000000110111 000000111000 000000100111 000000101000 000001011000 000001011001 "
       "000000101011 000000101100 000001011010 000001100110 000001100111").split()
B_M = ("0000001111 000011001000 000011001001 000001011011 000000110011 000000110100 000000110101 "
       "0000001101100 0000001101101 0000001001010 0000001001011 0000001001100 0000001001101 0000001110010 "
       "0000001110011 0000001110100 0000001110101 0000001110110 0000001110111 0000001010010 0000001010011 "
       "0000001010100 0000001010101 0000001011010 0000001011011 0000001100100 0000001100101").split()
S_M = ("00000001000 00000001100 00000001101 000000010010 000000010011 000000010100 000000010101 "
       "000000010110 000000010111 000000011100 000000011101 000000011110 000000011111").split()


def mh_run(black, run):
    t, m = (B_T, B_M) if black else (W_T, W_M)
    out = ""
    while run >= 2624:
        out += S_M[12]
        run -= 2560
    if run >= 64:
        i = run // 64
        out += m[i - 1] if i <= 27 else S_M[i - 28]
        run %= 64
    return out + t[run]


def mh_row(row):
    out, colour, x = "", 0, 0
    while x < len(row):
        n = 0
        while x + n < len(row) and row[x + n] == colour:
            n += 1
        out += mh_run(colour == 1, n)
        x += n
        colour ^= 1
    if not row or row[-1] == 0:
        pass
    return out


def rle_strip(rows, word):
    bits = ""
    for r in rows:
        bits += mh_row(r)
        unit = 16 if word else 8
        bits += "0" * ((-len(bits)) % unit)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


# ------------------------------------------------------------------ ThunderScan, NeXT
def thunder_row(row):
    """4-bit pixels: raw values, runs of the last value and 2/3-bit deltas."""
    out = bytearray()
    last = 0
    i = 0
    n = len(row)
    while i < n:
        run = 0
        while i + run < n and row[i + run] == last and run < 63:
            run += 1
        if run >= 2:
            out.append(0x00 | run)
            i += run
            continue
        d = [(row[j] - (row[j - 1] if j > 0 else last)) for j in range(i, min(i + 3, n))]
        d2 = {0: 0, 1: 1, -1: 3}
        if len(d) == 3 and all(v in d2 for v in d) and i + 3 <= n:
            # three 2-bit deltas from the last value
            cur = last
            ok = True
            for k in range(3):
                if row[i + k] - cur not in d2:
                    ok = False
                cur = row[i + k]
            if ok:
                cur = last
                b = 0x40
                for k in range(3):
                    b |= d2[row[i + k] - cur] << (4 - 2 * k)
                    cur = row[i + k]
                out.append(b)
                last = cur
                i += 3
                continue
        d3 = {0: 0, 1: 1, 2: 2, 3: 3, -3: 5, -2: 6, -1: 7}
        if i + 2 <= n and row[i] - last in d3 and row[i + 1] - row[i] in d3:
            out.append(0x80 | (d3[row[i] - last] << 3) | d3[row[i + 1] - row[i]])
            last = row[i + 1]
            i += 2
            continue
        out.append(0xC0 | row[i])
        last = row[i]
        i += 1
    return bytes(out)


def thunder_strip(rows):
    return b"".join(thunder_row(r) for r in rows)


def next_strip(rows, width):
    """2-bit pixels: a literal row, a literal span in a white row, or runs
    (a byte of value << 6 | count each)."""
    out = bytearray()
    for y, r in enumerate(rows):
        packed = pack_bits([r], 2)
        kind = y % 3
        if kind == 0:
            out += b"\x00" + packed
        elif kind == 1:
            # the bytes that are not all white (3) as a span (offset and
            # count in bytes), the rest of the row white
            inner = [i for i in range(len(packed)) if packed[i] != 0xFF] or [0]
            first, last = inner[0], inner[-1]
            out += b"\x40" + struct.pack(">HH", first, last + 1 - first) + packed[first:last + 1]
        else:
            x = 0
            while x < width:
                v = r[x]
                n = 1
                while x + n < width and r[x + n] == v and n < 63:
                    n += 1
                code = (v << 6) | n
                if x == 0 and code in (0x00, 0x40):
                    raise ValueError("a first run that reads as a literal code")
                out.append(code)
                x += n
    return bytes(out)


def sgilog_planes(values, planes):
    """One row of words as `planes` byte planes, most significant first, each
    as runs (n >= 128: n - 126 copies) and literals (n < 128 bytes)."""
    out = bytearray()
    for k in range(planes):
        shift = 8 * (planes - 1 - k)
        b = [(v >> shift) & 0xFF for v in values]
        i = 0
        while i < len(b):
            run = 1
            while i + run < len(b) and b[i + run] == b[i] and run < 129:
                run += 1
            if run >= 2:
                out += bytes([run + 126, b[i]])
                i += run
                continue
            j = i
            while j < len(b) and j - i < 127 and not (j + 1 < len(b) and b[j + 1] == b[j]):
                j += 1
            j = max(j, i + 1)
            out.append(j - i)
            out += bytes(b[i:j])
            i = j
    return bytes(out)


def logl_rows(w, h):
    rows = []
    for y in range(h):
        r = []
        for x in range(w):
            le = (y * w + x) * 13 % 32768  # every part of the range
            if x < 4:
                le = 16000 + y * 40        # runs in the high plane
            if y == h - 1 and x % 7 == 0:
                le |= 0x8000               # negative luminance
            if y == 0 and x == 5:
                le = 0
            r.append(le)
        rows.append(r)
    return rows


def logluv_rows(w, h):
    rows = []
    for y in range(h):
        r = []
        for x in range(w):
            le = 12000 + ((x + y) % 9) * 700
            if y == h - 1 and x % 5 == 0:
                le |= 0x8000
            ue, ve = (x * 4 + y // 16) % 256, (y * 4 + x // 16) % 256
            r.append(le << 16 | ue << 8 | ve)
        rows.append(r)
    return rows


def grey_picture(w, h, levels, seed):
    rnd = xorshift.XorShift(seed)
    rows = []
    for y in range(h):
        r = []
        for x in range(w):
            v = ((x // 3) + y // 4) % levels
            if w // 3 < x < w // 2:
                v = levels - 1
            if y > h * 2 // 3 and x < w // 4:
                v = rnd.next() % levels
            r.append(v)
        rows.append(r)
    return rows


# ------------------------------------------------------------------ references
def rgba_digest(path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "rgba.tif")
        run("tiff2rgba", "-c", "none", path, out)
        # tiff2rgba keeps the fill order field; tiffcp puts the bits in the
        # order Pillow reads.
        msb = os.path.join(tmp, "msb.tif")
        run("tiffcp", "-f", "msb2lsb", "-c", "none", out, msb)
        img = Image.open(msb).convert("RGBA")
        return img.size, hashlib.sha256(img.tobytes()).hexdigest()


def single_strip_bytes(path):
    data = open(path, "rb").read()
    ifd = struct.unpack_from("<I", data, 4)[0]
    n = struct.unpack_from("<H", data, ifd)[0]
    vals = {}
    for i in range(n):
        tag, typ, count, v = struct.unpack_from("<HHII", data, ifd + 2 + 12 * i)
        if typ == SHORT and count == 1:
            v &= 0xFFFF
        vals[tag] = (count, v)
    assert vals[273][0] == 1
    return data[vals[273][1]:vals[273][1] + vals[279][1]]


def main():
    os.makedirs(OUT, exist_ok=True)
    for f in os.listdir(OUT):
        os.remove(os.path.join(OUT, f))
    made = []  # (file, source)

    W, H = 203, 67
    pic = bilevel_picture(W, H, 7)
    write_tiff(os.path.join(OUT, "bilevel-none.tif"), W, H, 1, 0, 1, [pack_bits(s, 1) for s in strips_of(pic, 16)], 16)
    write_tiff(os.path.join(OUT, "bilevel-onestrip-none.tif"), W, H, 1, 0, 1, [pack_bits(pic, 1)], H)
    write_tiff(os.path.join(OUT, "bilevelb-none.tif"), W, H, 1, 1, 1, [pack_bits(s, 1) for s in strips_of(pic, 16)], 16)
    made += [("bilevel-none.tif", "-"), ("bilevel-onestrip-none.tif", "-"), ("bilevelb-none.tif", "-")]

    src = os.path.join(OUT, "bilevel-none.tif")
    for name, args in [
        ("bilevel-g3-1d.tif", ["-c", "g3:1d"]),
        ("bilevel-g3-1d-fill.tif", ["-c", "g3:1d:fill"]),
        ("bilevel-g3-2d.tif", ["-c", "g3:2d"]),
        ("bilevel-g3-2d-fill.tif", ["-c", "g3:2d:fill"]),
        ("bilevel-g3-2d-lsb2msb.tif", ["-f", "lsb2msb", "-c", "g3:2d"]),
        ("bilevel-g4.tif", ["-c", "g4"]),
        ("bilevel-g4-lsb2msb.tif", ["-f", "lsb2msb", "-c", "g4"]),
        ("bilevel-g4-rows1.tif", ["-r", "1", "-c", "g4"]),
        ("bilevel-g4-tiles.tif", ["-t", "-w", "64", "-l", "32", "-c", "g4"]),
    ]:
        run("tiffcp", *args, src, os.path.join(OUT, name))
        made.append((name, "bilevel-none.tif"))
    run("tiffcp", "-c", "g4", os.path.join(OUT, "bilevel-onestrip-none.tif"), os.path.join(OUT, "bilevel-g4-onestrip.tif"))
    made.append(("bilevel-g4-onestrip.tif", "bilevel-onestrip-none.tif"))
    run("tiffcp", "-c", "g4", os.path.join(OUT, "bilevelb-none.tif"), os.path.join(OUT, "bilevelb-g4.tif"))
    made.append(("bilevelb-g4.tif", "bilevelb-none.tif"))
    run("tiffcp", "-c", "g3:2d", os.path.join(OUT, "bilevelb-none.tif"), os.path.join(OUT, "bilevelb-g3-2d.tif"))
    made.append(("bilevelb-g3-2d.tif", "bilevelb-none.tif"))

    # wide rows: make-up codes past 1728 and repeated 2560 codes
    WW, WH = 5300, 6
    wide = wide_picture(WW, WH)
    wsrc = os.path.join(OUT, "wide-none.tif")
    write_tiff(wsrc, WW, WH, 1, 0, 1, [pack_bits(wide, 1)], WH)
    made.append(("wide-none.tif", "-"))
    for name, args in [("wide-g3-1d.tif", ["-c", "g3:1d"]), ("wide-g3-2d.tif", ["-c", "g3:2d"]),
                       ("wide-g4.tif", ["-c", "g4"])]:
        run("tiffcp", *args, wsrc, os.path.join(OUT, name))
        made.append((name, "wide-none.tif"))

    # fax2tiff: a raw 1-D stream (EOL before each row) to a Class F file
    with tempfile.TemporaryDirectory() as tmp:
        g3 = os.path.join(tmp, "g3.tif")
        run("tiffcp", "-c", "g3:1d", os.path.join(OUT, "bilevel-onestrip-none.tif"), g3)
        raw = os.path.join(tmp, "page.g3")
        with open(raw, "wb") as f:
            f.write(single_strip_bytes(g3))
        run("fax2tiff", "-M", "-1", "-X", str(W), "-o", os.path.join(OUT, "bilevel-fax2tiff.tif"), raw)
        made.append(("bilevel-fax2tiff.tif", "-"))

    # Modified Huffman without end-of-line codes, byte and word aligned
    write_tiff(os.path.join(OUT, "bilevel-rle.tif"), W, H, 1, 0, 2, [rle_strip(s, False) for s in strips_of(pic, 16)], 16)
    write_tiff(os.path.join(OUT, "bilevel-rlew.tif"), W, H, 1, 0, 32771, [rle_strip(s, True) for s in strips_of(pic, 16)], 16)
    write_tiff(os.path.join(OUT, "bilevelb-rle-lsb2msb.tif"), W, H, 1, 1, 2,
               [bytes(int(f"{b:08b}"[::-1], 2) for b in rle_strip(s, False)) for s in strips_of(pic, 16)], 16,
               fill_order=2)
    write_tiff(os.path.join(OUT, "wide-rle.tif"), WW, WH, 1, 0, 2, [rle_strip(wide, False)], WH)
    made += [("bilevel-rle.tif", "bilevel-none.tif"), ("bilevelb-rle-lsb2msb.tif", "bilevelb-none.tif"),
             ("wide-rle.tif", "wide-none.tif")]
    # libtiff 4.5 does not find the rows of this file where 16-bit alignment
    # from the strip's start puts them (where it resumes depends on how far it
    # has read ahead), so its reference is the picture the file was made from.
    made.append(("bilevel-rlew.tif", "bilevel-none.tif", "bilevel-none.tif"))

    # ThunderScan 4-bit and NeXT 2-bit
    GW, GH = 57, 23
    g4 = grey_picture(GW, GH, 16, 3)
    write_tiff(os.path.join(OUT, "grey4-none.tif"), GW, GH, 4, 1, 1, [pack_bits(g4, 4)], GH)
    write_tiff(os.path.join(OUT, "grey4-thunderscan.tif"), GW, GH, 4, 1, 32809,
               [thunder_strip(s) for s in strips_of(g4, 8)], 8)
    g2 = grey_picture(GW, GH, 4, 5)
    write_tiff(os.path.join(OUT, "grey2-none.tif"), GW, GH, 2, 1, 1, [pack_bits(g2, 2)], GH)
    write_tiff(os.path.join(OUT, "grey2-next.tif"), GW, GH, 2, 1, 32766, [next_strip(s, GW) for s in strips_of(g2, 8)], 8)
    made += [("grey4-none.tif", "-"), ("grey2-none.tif", "-"), ("grey4-thunderscan.tif", "grey4-none.tif"),
             ("grey2-next.tif", "grey2-none.tif")]

    # SGILog: LogL and LogLuv (two strips each; tiff2rgba draws them 8-bit)
    LW, LH = 64, 48
    logl = logl_rows(LW, LH)
    write_tiff(os.path.join(OUT, "logl-sgilog.tif"), LW, LH, 16, 32844, 34676,
               [b"".join(sgilog_planes(r, 2) for r in s) for s in strips_of(logl, 24)], 24)
    luv = logluv_rows(LW, LH * 2)
    write_tiff(os.path.join(OUT, "logluv-sgilog.tif"), LW, LH * 2, 16, 32845, 34676,
               [b"".join(sgilog_planes(r, 4) for r in s) for s in strips_of(luv, 48)], 48, extra={277: (SHORT, [3])})
    made += [("logl-sgilog.tif", "-"), ("logluv-sgilog.tif", "-")]

    lines = ["# Made by scripts/make-tiff-fax-fixtures.py: file width height rgba-sha256 source.",
             "# rgba: R G B A per pixel, top row first, as tiff2rgba (libtiff 4.5) reads the file;",
             "# source: the uncompressed file the CCITT file was made from by tiffcp, or -."]
    digests = {}
    for entry in made:
        name, source = entry[0], entry[1]
        reference = entry[2] if len(entry) > 2 else name
        path = os.path.join(OUT, name)
        size = os.path.getsize(path)
        if size > 30000:
            sys.exit(f"{name} is {size} bytes")
        (w, h), digest = rgba_digest(os.path.join(OUT, reference))
        # Every scheme here is lossless: libtiff must read the picture the
        # file was made from (this checks the script's own coders too).
        if source != "-" and digests.get(source) != digest:
            sys.exit(f"{name}: tiff2rgba does not read the picture of {source}")
        digests[name] = digest
        lines.append(f"{name} {w} {h} {digest} {source}")
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    write_seeds(made)


SEED_SCHEMES = {2: 0, 32771: 1, 3: 2, 4: 3, 32809: 4, 32766: 5, 34676: 6}


def write_seeds(made):
    os.makedirs(SEEDS, exist_ok=True)
    for f in os.listdir(SEEDS):
        os.remove(os.path.join(SEEDS, f))
    for entry in made:
        name = entry[0]
        data = open(os.path.join(OUT, name), "rb").read()
        if data[:2] != b"II":
            continue
        ifd = struct.unpack_from("<I", data, 4)[0]
        fields = {}
        for i in range(struct.unpack_from("<H", data, ifd)[0]):
            tag, typ, count, v = struct.unpack_from("<HHII", data, ifd + 2 + 12 * i)
            if typ == SHORT:
                v &= 0xFFFF
            if count > 1 and tag in (273, 279, 324, 325):
                v = struct.unpack_from("<I", data, v)[0]
            fields[tag] = v
        scheme = fields.get(259, 1)
        if scheme not in SEED_SCHEMES or 273 not in fields:
            continue
        width, rows = fields[256], min(fields.get(278, fields[257]), fields[257], 1024)
        head = bytes([SEED_SCHEMES[scheme], (fields.get(292, 0) & 7) | (8 if fields.get(266, 1) == 2 else 0)
                      | (16 if fields.get(262, 0) in (1, 32845) else 0), (width - 1) & 0xFF, (width - 1) >> 8, (rows - 1) & 0xFF,
                      (rows - 1) >> 8])
        strip = data[fields[273]:fields[273] + fields[279]]
        with open(os.path.join(SEEDS, name.replace(".tif", ".seed")), "wb") as f:
            f.write(head + strip)


if __name__ == "__main__":
    main()
