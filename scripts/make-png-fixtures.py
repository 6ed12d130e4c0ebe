#!/usr/bin/python3
"""Copies the PngSuite pictures the PNG reader's tests use into
tests/data/png/pngsuite/ and writes tests/data/png/manifest.txt with, for
each, the SHA-256 of the rows the reader must deliver when driven the way the
recovery client drives it:

  * background: the file's bKGD (not expanded) or grey 192 when the pixel
    depth is not 32, applied to pixels with alpha or matching tRNS;
  * 16-bit samples cut to their high byte;
  * colour type 6, and colour type 4 at 32 bits per pixel: grey to RGB,
    a 0xFF filler after RGB, B-G-R order; four bytes per pixel;
    interlaced, only what the client's single row buffer holds after each
    row of the last pass (see alpha_interlaced);
  * otherwise: colour in B-G-R order, grey and palette indices packed at
    their own bit depth.

Pixels come from Pillow (python3-pil for /usr/bin/python3). For the 16-bit
pictures with alpha, whose full samples Pillow does not hand out, the samples
are decoded here from the zlib stream and checked against Pillow's high bytes.
Interlaced pictures must give the same rows as their non-interlaced twins.

    /usr/bin/python3 scripts/make-png-fixtures.py [--corpus DIR]

Each manifest line: name width height bytes-per-row sha256."""
import argparse
import hashlib
import os
import shutil
import struct
import sys
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "tests", "data", "png"))

BASIC = ["0g01", "0g02", "0g04", "0g08", "0g16", "2c08", "2c16", "3p01", "3p02", "3p04", "3p08",
         "4a08", "4a16", "6a08", "6a16"]
NAMES = (["basn" + b for b in BASIC] + ["basi" + b for b in BASIC] +
         ["f00n2c08", "f01n2c08", "f02n2c08", "f03n2c08", "f04n2c08", "f99n0g04",
          "f00n0g08", "f01n0g08", "f02n0g08", "f03n0g08", "f04n0g08",
          "s01i3p01", "s02i3p01", "s03i3p01", "s04i3p01", "s05i3p02", "s06i3p02", "s07i3p02",
          "s08i3p02", "s09i3p02", "s32i3p04", "s33i3p04", "s35i3p04", "s39i3p04", "s40i3p04",
          "s01n3p01", "s09n3p02", "s35n3p04",
          "tbbn0g04", "tbrn2c08", "tbbn3p08", "tp0n0g08", "tp0n2c08", "tbwn0g16", "tbbn2c16",
          "bgai4a08", "bgan6a16", "bgbn4a08", "bggn4a16", "bgwn6a08", "bgyn6a16",
          "oi1n2c16", "oi2n2c16", "oi4n2c16", "oi9n2c16", "oi9n0g16",
          "z00n2c08", "z09n2c08", "ccwn2c08", "ct1n0g04", "ctzn0g04", "cm9n0g04", "cdun2c08",
          "ps1n0g08", "cs8n2c08", "ch1n3p04"])
# Copied for the tolerance tests only: an unknown chunk (eXIf) before the
# image data makes the reader stop the header there, so its rows differ.
# Copied for the peer check of intact pictures (recovered pixels against
# Pillow's): every other PngSuite picture without transparency and with more
# than one colour.
PEER_ONLY = [
    "ccwn3p08", "cdfn2c08", "cdhn2c08", "cdsn2c08", "ch2n3p08", "cm0n0g04", "cm7n0g04", "cs3n2c16",
    "cs3n3p08", "cs5n2c08", "cs5n3p08", "cs8n3p08", "ct0n0g04", "cten0g04", "ctfn0g04", "ctgn0g04",
    "cthn0g04", "ctjn0g04", "g03n0g16", "g03n2c08", "g03n3p04", "g04n0g16", "g04n2c08", "g04n3p04",
    "g05n0g16", "g05n2c08", "g05n3p04", "g07n0g16", "g07n2c08", "g07n3p04", "g10n0g16", "g10n2c08",
    "g10n3p04", "g25n0g16", "g25n2c08", "g25n3p04", "oi1n0g16", "oi2n0g16", "oi4n0g16", "pp0n2c16",
    "ps1n2c16", "ps2n0g08", "ps2n2c16", "s03n3p01", "s04n3p01", "s05n3p02", "s06n3p02", "s07n3p02",
    "s08n3p02", "s32n3p04", "s33n3p04", "s34i3p04", "s34n3p04", "s36i3p04", "s36n3p04", "s37i3p04",
    "s37n3p04", "s38i3p04", "s38n3p04", "s39n3p04", "s40n3p04", "tp0n3p08", "xcsn0g01", "z03n2c08",
    "z06n2c08"
]
COPY_ONLY = ["exif2c08"] + PEER_ONLY


def chunks(data):
    pos = 8
    while pos + 8 <= len(data):
        length, ctype = struct.unpack(">I4s", data[pos:pos + 8])
        yield ctype.decode("latin-1"), data[pos + 8:pos + 8 + length]
        pos += 12 + length


def header(data):
    for t, body in chunks(data):
        if t == "IHDR":
            return struct.unpack(">IIBBBBB", body)
    raise ValueError("no IHDR")


def raw16(data):
    """The 16-bit samples of a non-interlaced picture, one list per row."""
    w, h, bd, ct, _, _, il = header(data)
    assert bd == 16 and il == 0
    ch = {0: 1, 2: 3, 4: 2, 6: 4}[ct]
    bpp = 2 * ch
    stride = w * bpp
    z = zlib.decompress(b"".join(body for t, body in chunks(data) if t == "IDAT"))
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = z[y * (stride + 1)]
        line = bytearray(z[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([line[2 * k] << 8 | line[2 * k + 1] for k in range(w * ch)])
        prev = line
    return rows


def composite8(fg, a, bg):
    t = (fg * a + bg * (255 - a) + 128) & 0xffff
    return ((t + (t >> 8)) >> 8) & 0xff


def composite16(fg, a, bg):
    t = (fg * a + bg * (65535 - a) + 32768) & 0xffffffff
    return ((t + (t >> 16)) >> 16) & 0xffff


def pack(values, depth):
    out = bytearray()
    per = 8 // depth
    for i in range(0, len(values), per):
        byte = 0
        for k in range(per):
            v = values[i + k] if i + k < len(values) else 0
            byte |= v << (8 - depth * (k + 1))
        out.append(byte)
    return bytes(out)


def alpha_interlaced(rows, w, h):
    """What the client keeps of an interlaced picture with alpha: it reads
    every pass into one row buffer that it never refills, and keeps the
    buffer after each row of the last pass. Rows a pass does not touch leave
    the buffer as it was (it starts zeroed in the tests)."""
    starts = [(0, 8, 0, 8), (4, 8, 0, 8), (0, 4, 4, 8), (2, 4, 0, 4), (0, 2, 2, 4), (1, 2, 0, 2), (0, 1, 1, 2)]
    buf = bytearray(4 * w)
    kept = []
    for p, (xs, xi, ys, yi) in enumerate(starts):
        for y in range(h):
            if y % yi == ys and w > xs:
                for x in range(xs, w, xi):
                    buf[4 * x:4 * x + 4] = rows[y][4 * x:4 * x + 4]
            if p == 6:
                kept.append(bytes(buf))
    return kept


def expected(path, twin=None):
    data = open(path, "rb").read()
    w, h, bd, ct, _, _, il = header(data)
    ch = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ct]
    pd = bd * ch
    info = {t: body for t, body in chunks(data)}
    bkgd = info.get("bKGD")
    trns = info.get("tRNS")
    if bkgd is not None and ct in (0, 4):
        bg = [struct.unpack(">H", bkgd)[0]] * 3
    elif bkgd is not None and ct in (2, 6):
        bg = list(struct.unpack(">HHH", bkgd))
    else:
        bg = [192, 192, 192]  # the client's default grey (gray field 192 too)
    src = twin or path
    im = Image.open(src)
    im.load()
    px = list(im.getdata())
    rows = []
    for y in range(h):
        line = px[y * w:(y + 1) * w]
        if ct == 6 or (ct == 4 and pd == 32):
            if ct == 6 and bd == 8:
                r = b"".join(bytes((p[2], p[1], p[0], p[3])) for p in line)
            elif ct == 4:  # 16-bit grey with alpha: high bytes, no background
                r = b"".join(bytes((p[0], p[0], p[0], p[3])) for p in line)
            else:  # 16-bit RGBA: composite at 16 bits, then cut, filler after
                s16 = raw16(open(src.replace("basi", "basn") if "basi" in src else src, "rb").read())[y]
                out = bytearray()
                for x in range(w):
                    rr, gg, bb, a = s16[4 * x:4 * x + 4]
                    assert (rr >> 8, gg >> 8, bb >> 8, a >> 8) == line[x], (src, x, y)
                    if a == 65535:
                        v = (rr, gg, bb)
                    elif a == 0:
                        v = tuple(bg)
                    else:
                        v = tuple(composite16(c, a, g) for c, g in zip((rr, gg, bb), bg))
                    out += bytes((v[2] >> 8, v[1] >> 8, v[0] >> 8, 0xff))
                r = bytes(out)
        elif ct == 0:
            if bd == 1:
                vals = [1 if p else 0 for p in line]
            elif bd in (2, 4):
                vals = [p // (255 // ((1 << bd) - 1)) for p in line]
            else:
                vals = list(line)
            if trns is not None:
                t = struct.unpack(">H", trns)[0]
                g = bg[0]
                vals = [(g if v == t else v) for v in vals]
            if bd == 16:
                r = bytes((v >> 8) & 0xff for v in vals)
            elif bd == 8:
                r = bytes(v & 0xff for v in vals)
            else:
                r = pack(vals, bd)
        elif ct == 2:
            if trns is not None:
                t = struct.unpack(">HHH", trns)
                if bd == 16:
                    s16 = raw16(data)[y]
                    line = [(bg[0] >> 8, bg[1] >> 8, bg[2] >> 8) if tuple(s16[3 * x:3 * x + 3]) == t else line[x]
                            for x in range(w)]
                else:
                    line = [tuple(c & 0xff for c in bg) if p == t else p for p in line]
            r = b"".join(bytes((p[2], p[1], p[0])) for p in line)
        elif ct == 3:
            r = bytes(line) if bd == 8 else pack(list(line), bd)
        elif ct == 4:  # 8-bit grey with alpha: composited over the background
            g = bg[0]
            out = bytearray()
            for v, a in line:
                out.append(v if a == 255 else (g & 0xff) if a == 0 else composite8(v, a, g))
            r = bytes(out)
        rows.append(r)
    if il == 1 and (ct == 6 or (ct == 4 and pd == 32)):
        rows = alpha_interlaced(rows, w, h)
    lens = {len(r) for r in rows}
    assert len(lens) == 1
    return w, h, lens.pop(), hashlib.sha256(b"".join(rows)).hexdigest()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--corpus", default="/work/shared/corpus/pngsuite")
    args = ap.parse_args()
    dst = os.path.join(OUT, "pngsuite")
    os.makedirs(dst, exist_ok=True)
    for extra in ("LICENSE", "PngSuite.README"):
        shutil.copyfile(os.path.join(args.corpus, extra), os.path.join(dst, extra))
    lines = []
    for n in NAMES + COPY_ONLY:
        shutil.copyfile(os.path.join(args.corpus, n + ".png"), os.path.join(dst, n + ".png"))
    for n in NAMES:
        path = os.path.join(dst, n + ".png")
        twin = None
        if n.startswith("basi"):
            twin_path = os.path.join(dst, "basn" + n[4:] + ".png")
            a, b = Image.open(path), Image.open(twin_path)
            assert list(a.getdata()) == list(b.getdata()), n
            twin = twin_path
        w, h, rb, digest = expected(path, twin)
        lines.append("%s %d %d %d %s" % (n, w, h, rb, digest))
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("# name width height bytes-per-row sha256-of-all-rows (scripts/make-png-fixtures.py)\n")
        f.write("\n".join(lines) + "\n")
    print("%d pictures" % len(lines))


if __name__ == "__main__":
    sys.exit(main())
