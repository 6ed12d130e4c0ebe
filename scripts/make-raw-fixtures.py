#!/usr/bin/python3
"""Writes the camera RAW fixtures of tests/data/raw/: small uncompressed DNG
files (little-endian TIFF, CFA photometric with a 2x2 repeat, or one
monochrome LinearRaw file; DNG 1.4.0.0) and
manifest.txt with, for each picture LibRaw decodes, the SHA-256 of the
8-bit R, G, B pixels (top row first, no padding) that

    dcraw_emu -q 0 -Z - FILE.dng

writes (a grey PGM counts as R = G = B; bilinear interpolation, otherwise dcraw_emu's defaults: 8 bits,
gamma 2.222 / 4.5, automatic brightness, daylight white balance, the
orientation applied). dcraw_emu is Debian's libraw-bin, LibRaw 0.20.2.

Also written: files LibRaw identifies but has no loader for, a DNG header
claiming 30001 x 20000 pixels with no data, and unknown files that only
automatic recognition decodes (a JPEG and a bitmap of tests/data with their
signatures damaged). The decodable pictures carry a gradient per channel
plus a fine texture, so demosaicing has something to work on.

    /usr/bin/python3 scripts/make-raw-fixtures.py           # write (deterministic)
    /usr/bin/python3 scripts/make-raw-fixtures.py --check   # re-derive every digest with dcraw_emu

Manifest lines: name width height sha256 (width and height of the output,
after the orientation)."""
import argparse
import hashlib
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.normpath(os.path.join(HERE, "..", "tests", "data"))
OUT = os.path.join(DATA, "raw")

# CFAPattern colour codes: 0 red, 1 green, 2 blue.
RGGB = [0, 1, 1, 2]
BGGR = [2, 1, 1, 0]
GRBG = [1, 0, 2, 1]

SHORT, LONG, ASCII, BYTE, RATIONAL, SRATIONAL = 3, 4, 2, 1, 5, 10


def cfa_samples(width, height, pattern, black, white):
    """One sample per photosite: a gradient per colour (red across, blue
    down, green along the diagonal) with a small ripple, between black and
    white."""
    span = white - black
    samples = []
    for y in range(height):
        for x in range(width):
            colour = pattern[(y % 2) * 2 + (x % 2)]
            if colour == 0:
                level = x * 1000 // max(1, width - 1)
            elif colour == 2:
                level = y * 1000 // max(1, height - 1)
            else:
                level = (x + y) * 1000 // max(1, width + height - 2)
            ripple = ((x * 7 + y * 13) % 11) * 8 - 40
            level = min(1000, max(0, level + ripple))
            samples.append(black + span * level // 1000)
    return samples


def pack(samples, bits):
    if bits == 16:
        return b"".join(struct.pack("<H", v) for v in samples)
    if bits == 8:
        return bytes(samples)
    if bits == 12:  # two samples in three bytes, high bits first
        out = bytearray()
        for i in range(0, len(samples), 2):
            a = samples[i]
            b = samples[i + 1] if i + 1 < len(samples) else 0
            out += bytes([a >> 4, ((a & 15) << 4) | (b >> 8), b & 255])
        return bytes(out)
    raise ValueError(bits)


def encode_value(typ, values):
    if typ == ASCII:
        return values, len(values)
    if typ in (RATIONAL, SRATIONAL):
        code = "<II" if typ == RATIONAL else "<ii"
        return b"".join(struct.pack(code, *v) for v in values), len(values)
    code = {SHORT: "<H", LONG: "<I", BYTE: "<B"}[typ]
    return b"".join(struct.pack(code, v) for v in values), len(values)


MONO = [1, 1, 1, 1]  # one channel: the diagonal gradient everywhere
COLOUR_MATRIX = [(10000, 10000), (-1500, 10000), (-500, 10000),
                 (-3000, 10000), (12000, 10000), (1000, 10000),
                 (-500, 10000), (1500, 10000), (7000, 10000)]


def dng(width, height, bits=16, pattern=RGGB, black=0, white=None, orientation=1, compression=1,
        data=None, declared_bytes=None):
    """A one-IFD DNG; data defaults to the packed test samples. pattern MONO
    makes a monochrome LinearRaw file (no CFA tags). It keeps the 3 x 3
    ColorMatrix1 and three AsShotNeutral values: LibRaw 0.20 reads three
    matrix rows whatever the channel count, and with a 3 x 1 matrix the rest
    is uninitialised stack (valgrind, in cam_xyz_coeff), so the picture would
    depend on what ran before."""
    mono = pattern == MONO
    if white is None:
        white = (1 << bits) - 1
    if data is None:
        data = pack(cfa_samples(width, height, pattern, black, white), bits)
    entries = [
        (254, LONG, [0]),                      # NewSubFileType: main image
        (256, LONG, [width]),
        (257, LONG, [height]),
        (258, SHORT, [bits]),
        (259, SHORT, [compression]),
        (262, SHORT, [34892 if mono else 32803]),  # LinearRaw or CFA
        (271, ASCII, b"Zol\0"),
        (272, ASCII, b"Synthetic DNG\0"),
        (273, LONG, [0]),                      # StripOffsets, patched below
        (274, SHORT, [orientation]),
        (277, SHORT, [1]),
        (278, LONG, [height]),
        (279, LONG, [declared_bytes if declared_bytes is not None else len(data)]),
        (284, SHORT, [1]),
        (33421, SHORT, [2, 2]),                # CFARepeatPatternDim
        (33422, BYTE, pattern),                # CFAPattern
        (50706, BYTE, [1, 4, 0, 0]),           # DNGVersion
        (50707, BYTE, [1, 1, 0, 0]),           # DNGBackwardVersion
        (50708, ASCII, b"Zol Synthetic\0"),    # UniqueCameraModel
        (50714, LONG, [black]),                # BlackLevel
        (50717, LONG, [white]),                # WhiteLevel
        (50721, SRATIONAL, COLOUR_MATRIX),     # ColorMatrix1
        (50728, RATIONAL, [(1, 2), (1, 1), (2, 3)]),  # AsShotNeutral
        (50778, SHORT, [21]),                  # CalibrationIlluminant1: D65
    ]
    if mono:
        entries = [e for e in entries if e[0] not in (33421, 33422)]
    count = len(entries)
    extra_at = 8 + 2 + 12 * count + 4
    extra = bytearray()
    ifd = bytearray(struct.pack("<H", count))
    strip_offset_at = None
    for tag, typ, values in entries:
        raw, n = encode_value(typ, values)
        if len(raw) <= 4:
            field = raw.ljust(4, b"\0")
        else:
            field = struct.pack("<I", extra_at + len(extra))
            extra += raw
            if len(extra) % 2:
                extra += b"\0"
        if tag == 273:
            strip_offset_at = 8 + len(ifd) + 8
        ifd += struct.pack("<HHI", tag, typ, n) + field
    ifd += struct.pack("<I", 0)
    out = bytearray(b"II*\0" + struct.pack("<I", 8)) + ifd + extra
    struct.pack_into("<I", out, strip_offset_at, len(out))
    return bytes(out + data)


# name -> DNG; the decodable ones are in the manifest.
DECODED = {
    "rggb16-64x48.dng": lambda: dng(64, 48),
    "bggr16-65x49.dng": lambda: dng(65, 49, pattern=BGGR),
    "rggb12in16-130x98.dng": lambda: dng(130, 98, black=64, white=4095),
    "rggb12packed-64x48.dng": lambda: dng(64, 48, bits=12),
    "grbg8-31x23.dng": lambda: dng(31, 23, bits=8, pattern=GRBG),
    "rggb16-64x48-rot90.dng": lambda: dng(64, 48, orientation=6),
    "mono16-40x30.dng": lambda: dng(40, 30, pattern=MONO),
}
NO_LOADER = {
    # LZW is a TIFF compression no DNG loader reads.
    "noloader-lzw-64x48.dng": lambda: dng(64, 48, compression=5),
}
SIZED = {
    # The header claims 30001 x 20000 16-bit samples; the data is not there.
    "huge-30001x20000.dng": lambda: dng(30001, 20000, data=b"\0" * 64, declared_bytes=30001 * 20000 * 2),
}


def damaged(path, count):
    """The file with its first count bytes zeroed."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[:count] = b"\0" * count
    return bytes(data)


UNKNOWN = {
    # Signatures gone: format detection knows neither; LibRaw neither.
    "jpeg-nosoi-64x48.nef": lambda: damaged(os.path.join(DATA, "jpeg", "rgb-64x48-444-base-q90.jpg"), 2),
}


def cfa36_alone():
    """A well-formed one-directory TIFF: CFAPattern (33422) of 36 BYTEs with no
    6 x 6 CFARepeatPatternDim before it. LibRaw 0.20.2's directory parser
    overruns its pattern storage on it through every opener (dcraw_emu by
    name too) and crashes."""
    entry = struct.pack("<HHII", 33422, 1, 36, 26)
    return b"II*\0" + struct.pack("<IH", 8, 1) + entry + struct.pack("<I", 0) + bytes([0, 1, 2, 1, 0, 2] * 6) + b"\0" * 64


HOSTILE = {
    # Found by fuzzing: 24 entries declared in 64 bytes, among them a 36-value
    # CFAPattern whose values lie far past the end. LibRaw 0.20.2 crashes on
    # it through libraw_open_buffer (dcraw_emu -mem too); the engine refuses it.
    "libraw-crash-64b.dng": lambda: bytes.fromhex(
        "49492a00080000001800fe0004000100050001000000160100008e8201002400000001000201f17599d3f6f6"
        "02008e8201002400000001000201f17599d3f6f6"),
    "libraw-crash-cfa36.dng": cfa36_alone,
    # 490 bytes declaring 12000 x 12000 lossless-JPEG samples: LibRaw 0.20.2
    # decodes it from nothing, at a peak of about 2 GB; the engine refuses it
    # after identification, for the memory it would take.
    "declared-12000x12000-ljpeg.dng": lambda: dng(12000, 12000, compression=7, data=b"\0" * 64),
    # The same at 2000 x 2000: it fits in memory, but 64 bytes cannot hold its
    # 4 million samples.
    "declared-2000x2000-ljpeg.dng": lambda: dng(2000, 2000, compression=7, data=b"\0" * 64),
}


def reference(path):
    """dcraw_emu's picture as (width, height, R G B pixels); a grey PGM has
    its sample repeated in the three channels, as the decoder delivers it."""
    ppm = subprocess.run(["dcraw_emu", "-q", "0", "-Z", "-", path], check=True, capture_output=True).stdout
    fields = []
    pos = 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic not in (b"P5", b"P6") or maxval != 255:
        raise SystemExit("%s: unexpected dcraw_emu output %r %d" % (path, magic, maxval))
    channels = 3 if magic == b"P6" else 1
    pixels = ppm[pos + 1:pos + 1 + width * height * channels]
    if len(pixels) != width * height * channels:
        raise SystemExit("%s: short dcraw_emu output" % path)
    if channels == 1:
        pixels = bytes(v for g in pixels for v in (g, g, g))
    return width, height, pixels


def refused(path):
    """dcraw_emu says "Cannot open" and writes nothing (its exit status stays 0)."""
    run = subprocess.run(["dcraw_emu", "-q", "0", "-Z", "-", path], capture_output=True)
    return not run.stdout and b"Cannot open" in run.stderr


def manifest_lines():
    lines = ["# name width height sha256-of-rgb-rows (scripts/make-raw-fixtures.py; dcraw_emu -q 0, LibRaw 0.20.2)"]
    for name in DECODED:
        width, height, pixels = reference(os.path.join(OUT, name))
        lines.append("%s %d %d %s" % (name, width, height, hashlib.sha256(pixels).hexdigest()))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    files = {}
    for table in (DECODED, NO_LOADER, SIZED, UNKNOWN, HOSTILE):
        files.update({name: make() for name, make in table.items()})
    manifest = os.path.join(OUT, "manifest.txt")
    if args.check:
        failed = 0
        for name, data in files.items():
            with open(os.path.join(OUT, name), "rb") as f:
                if f.read() != data:
                    print("differs: " + name)
                    failed += 1
        with open(manifest) as f:
            recorded = f.read().splitlines()
        derived = manifest_lines()
        for line in derived:
            if line not in recorded:
                print("manifest line not reproduced: " + line)
                failed += 1
        for name in NO_LOADER:
            if not refused(os.path.join(OUT, name)):
                print("dcraw_emu decodes " + name)
                failed += 1
        print("%d failed" % failed)
        return 1 if failed else 0
    os.makedirs(OUT, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    for name in NO_LOADER:
        if not refused(os.path.join(OUT, name)):
            raise SystemExit("dcraw_emu decodes " + name)
    with open(manifest, "w") as f:
        f.write("\n".join(manifest_lines()) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
