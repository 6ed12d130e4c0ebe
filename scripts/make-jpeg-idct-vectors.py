#!/usr/bin/python3
"""Prints the reference outputs of the integer IDCT for the coefficient
blocks of tests/codecs/jpeg/jpeg_idct_test.cpp, as C++ table rows.

Each block is written, with its quantization table, as a one-block 8x8 grey
sequential JPEG (our own tiny writer below: fixed-length Huffman codes, so
any coefficient values fit), and decoded by `djpeg -dct int` with
JSIMD_FORCENONE=1 so that libjpeg-turbo runs its plain C integer IDCT, which
computes what release 6b's does, range-limit wraparound included. The
printed samples are pasted into the test; run this again only to re-derive
them.

    /usr/bin/python3 scripts/make-jpeg-idct-vectors.py

Needs djpeg (libjpeg-turbo-progs)."""
import os
import subprocess
import tempfile


def zigzag():
    """natural index of each zigzag position"""
    order = []
    for s in range(15):
        cells = [(r, s - r) for r in range(8) if 0 <= s - r < 8]
        if s % 2 == 0:
            cells.reverse()  # even diagonals run upwards (row decreasing)
        order += [r * 8 + c for r, c in cells]
    return order


ZIGZAG = zigzag()


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = self.n = 0

    def flush(self):
        while self.n:
            self.put(1, 1)
        return bytes(self.out)


def category(v):
    return abs(v).bit_length()


def amplitude(v, size):
    return v if v >= 0 else v + (1 << size) - 1


# DC: the 12 categories as 4-bit codes. AC: EOB, ZRL and every run/size
# symbol with size 1..10 as 8-bit codes, in this order.
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]


def segment(marker, payload):
    return bytes([0xFF, marker]) + (len(payload) + 2).to_bytes(2, "big") + payload


def jpeg_for_block(coefs, quant):
    """coefs and quant in natural order"""
    wide = max(quant) > 255
    q = bytes([0x10 if wide else 0x00])
    for k in range(64):
        q += quant[ZIGZAG[k]].to_bytes(2 if wide else 1, "big")
    sof = bytes([8, 0, 8, 0, 8, 1, 1, 0x11, 0])
    dht = bytes([0x00]) + bytes([0, 0, 0, 12] + [0] * 12) + bytes(DC_SYMBOLS)
    dht += bytes([0x10]) + bytes([0] * 7 + [len(AC_SYMBOLS)] + [0] * 8) + bytes(AC_SYMBOLS)
    sos = bytes([1, 1, 0x00, 0, 63, 0])
    bits = Bits()
    dc = coefs[0]
    size = category(dc)
    assert size <= 11
    bits.put(DC_SYMBOLS.index(size), 4)
    if size:
        bits.put(amplitude(dc, size), size)
    run = 0
    for k in range(1, 64):
        v = coefs[ZIGZAG[k]]
        if v == 0:
            run += 1
            continue
        while run > 15:
            bits.put(AC_SYMBOLS.index(0xF0), 8)
            run -= 16
        size = category(v)
        assert size <= 10
        bits.put(AC_SYMBOLS.index((run << 4) | size), 8)
        bits.put(amplitude(v, size), size)
        run = 0
    if run:
        bits.put(AC_SYMBOLS.index(0x00), 8)
    return (b"\xff\xd8" + segment(0xDB, q) + segment(0xC1 if wide else 0xC0, sof) + segment(0xC4, dht) +
            segment(0xDA, sos) + bits.flush() + b"\xff\xd9")


def decode(data):
    with tempfile.NamedTemporaryFile(suffix=".jpg", delete=False) as f:
        f.write(data)
        name = f.name
    try:
        env = dict(os.environ, JSIMD_FORCENONE="1")
        pgm = subprocess.run(["djpeg", "-dct", "int", "-pnm", name], env=env, check=True,
                             capture_output=True).stdout
    finally:
        os.unlink(name)
    assert pgm.startswith(b"P5\n8 8\n255\n"), pgm[:16]
    return list(pgm[len(b"P5\n8 8\n255\n"):])


# The standard luminance table scaled to quality 75, natural order.
LUMA75 = [8, 6, 5, 8, 12, 20, 26, 31, 6, 6, 7, 10, 13, 29, 30, 28, 7, 7, 8, 12, 20, 29, 35, 28, 7, 9, 11, 15,
          26, 44, 40, 31, 9, 11, 19, 28, 34, 55, 52, 39, 12, 18, 28, 32, 41, 52, 57, 46, 25, 32, 39, 44, 52, 61,
          60, 51, 36, 46, 48, 49, 56, 50, 52, 50]


def sparse(entries):
    c = [0] * 64
    for index, value in entries:
        c[index] = value
    return c


def lcg_block(seed, spread):
    """a dense block whose magnitudes fall off with frequency"""
    s = seed
    c = []
    for i in range(64):
        s = (s * 1103515245 + 12345) & 0x7FFFFFFF
        limit = max(1, spread // (1 + (i // 8) + (i % 8)))
        c.append((s >> 8) % (2 * limit + 1) - limit)
    return c


CASES = [
    ("one horizontal harmonic", sparse([(0, 0), (1, 50)]), [1] * 64),
    ("one vertical harmonic, two-way term", sparse([(0, 3), (8, -40), (9, 12)]), [2] * 64),
    ("first row only (every column short-cut)", sparse([(0, 10), (1, -7), (3, 5), (5, -3), (7, 2)]), LUMA75),
    ("first column only (every row short-cut)", sparse([(0, -5), (8, 9), (24, -6), (40, 4), (56, -2)]), LUMA75),
    ("dense mid-range", lcg_block(7, 24), LUMA75),
    ("saturates at both ends", sparse([(0, 20), (1, 120), (8, -120), (2, 60)]), [4] * 64),
    ("beyond the clamp range wraps", sparse([(0, 600), (1, 300)]), [8] * 64),
    ("16-bit quantizers", sparse([(0, -2), (1, 3), (9, -2), (18, 1), (63, 1)]), [300] * 64),
]


def main():
    for name, coefs, quant in CASES:
        samples = decode(jpeg_for_block(coefs, quant))
        print("// %s" % name)
        print("coefs: {%s}" % ", ".join(str(v) for v in coefs))
        print("quant: {%s}" % ", ".join(str(v) for v in quant))
        print("expected: {%s}" % ", ".join(str(v) for v in samples))


if __name__ == "__main__":
    main()
