#!/usr/bin/python3
"""Writes the JPEG reference corpus into tests/data/jpeg/: small synthetic
source pictures, JPEG files made from them with libjpeg-turbo's cjpeg (and a
few CMYK/YCCK ones made through Pillow and the TurboJPEG library), and
tests/data/jpeg/manifest.json with, for every JPEG, the SHA-256 of the samples
our decoder has to produce for it, and for a few baseline files the SHA-256 of
the entropy-coded data our encoder has to produce.

The decoder we build follows the integer-IDCT behaviour of IJG release 6b,
and smooths 4:4:0 chroma (h1v2) as libjpeg-turbo 2.x does, which 6b did not.
libjpeg-turbo 2.x then agrees with it for everything used here except chroma
upsampling for the other sampling factors where 6b has no smooth ("fancy")
path; the reference for those is decoded with `djpeg -nosmooth`, which gives
plain replication. See sixb_upsampling() for the rule and the README beside
the manifest for the evidence.

    /usr/bin/python3 scripts/make-jpeg-fixtures.py             # write the corpus
    /usr/bin/python3 scripts/make-jpeg-fixtures.py --check     # re-derive every digest
    /usr/bin/python3 scripts/make-jpeg-fixtures.py --evidence  # print the rule evidence

Needs: cjpeg, djpeg, jpegtran (libjpeg-turbo-progs), Pillow for
/usr/bin/python3 (python3-pil) and, to write the YCCK files, libturbojpeg.so.0
(libturbojpeg0). Deterministic: fixed seeds, no time stamps."""
import argparse
import ctypes
import hashlib
import io
import json
import os
import subprocess
import sys

import xorshift

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "tests", "data", "jpeg"))
MANIFEST = os.path.join(OUT, "manifest.json")

# Decodes kept as raw samples next to the JPEG, for debugging by eye.
RAW_KEPT = ("ycc-1x1-420-base-q75.jpg", "ycc-17x9-420-base-q75.jpg",
            "gray-17x9-base-q75.jpg", "ycck-17x9-444-q90.jpg")

GENERATED_SUFFIXES = (".jpg", ".ppm", ".pgm", ".rgb", ".gray", ".cmyk")


# ---------------------------------------------------------------- pictures

class XorShift(xorshift.XorShift):
    """The scripts' xorshift, the seed spread over the 32 bits first."""

    def __init__(self, seed):
        super().__init__((seed * 2654435761) & 0xFFFFFFFF or 1)

    def noise(self, amplitude):
        return (self.next() >> 8) % (2 * amplitude + 1) - amplitude


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def colour_picture(w, h, seed):
    """Interleaved RGB: a diagonal gradient, a hard-edged disc, a band of
    saturated primaries (overshoots the colour conversion's range), thin
    stripes and per-sample noise."""
    rng = XorShift(seed)
    cx, cy, rad = w * 0.62, h * 0.38, max(1.0, min(w, h) * 0.3)
    bars = ((255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255),
            (255, 255, 255), (0, 0, 0))
    out = bytearray()
    for y in range(h):
        for x in range(w):
            fx = x / (w - 1) if w > 1 else 0.5
            fy = y / (h - 1) if h > 1 else 0.5
            r, g, b = 40 + 180 * fx, 30 + 200 * fy, 220 - 150 * (fx + fy) / 2
            if (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad:
                r, g, b = 235, 60, 40
            # the primaries sit in the left or top fifth of the longer side
            if (w >= h and x < max(1, w // 5)) or (h > w and y < max(1, h // 5)):
                along = y if w >= h else x
                r, g, b = bars[(along // 2) % len(bars)]
            elif (x + 2 * y) % 11 < 2:
                r, g, b = r * 0.3, g * 0.3, b * 0.3
            out += bytes((clamp(int(r) + rng.noise(10)), clamp(int(g) + rng.noise(10)),
                          clamp(int(b) + rng.noise(10))))
    return bytes(out)


def grey_picture(w, h, seed):
    """A radial gradient, a black-and-white checker in one quarter, a hard
    edge down the middle and noise."""
    rng = XorShift(seed)
    out = bytearray()
    for y in range(h):
        for x in range(w):
            d = ((x - w / 3) ** 2 + (y - h / 2) ** 2) ** 0.5
            v = 230 - d * 400 / (w + h)
            if x > w // 2:
                v = 255 - v
            if x < w // 4 and y < h // 3:
                v = 255 if (x // 3 + y // 3) % 2 else 0
            out.append(clamp(int(v) + rng.noise(12)))
    return bytes(out)


def cmyk_picture(w, h, seed):
    """Interleaved CMYK built from the colour picture: the inks are the
    complements of R, G, B less some black, black a gradient with a band of
    solid and empty ink."""
    rgb = colour_picture(w, h, seed)
    rng = XorShift(seed + 99)
    out = bytearray()
    for y in range(h):
        for x in range(w):
            i = 3 * (y * w + x)
            k = clamp(int(200 * x / max(w - 1, 1) * y / max(h - 1, 1)) + rng.noise(8))
            if y % 16 < 2:
                k = 255 if x % 2 else 0
            c, m, yy = (clamp(255 - v - k // 3) for v in rgb[i:i + 3])
            out += bytes((c, m, yy, k))
    return bytes(out)


def pnm(kind, w, h, data):
    return b"%s\n%d %d\n255\n" % (kind, w, h) + data


def parse_pnm(blob):
    """(magic, width, height, samples) of a binary PGM/PPM with maxval 255."""
    fields, i = [], 0
    while len(fields) < 4:
        while blob[i:i + 1].isspace():
            i += 1
        if blob[i:i + 1] == b"#":
            while blob[i:i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while not blob[j:j + 1].isspace():
            j += 1
        fields.append(blob[i:j])
        i = j
    magic, w, h, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if maxval != 255 or magic not in (b"P5", b"P6"):
        raise ValueError("unexpected PNM header")
    data = blob[i + 1:]
    if len(data) != w * h * (3 if magic == b"P6" else 1):
        raise ValueError("PNM size does not match its header")
    return magic.decode(), w, h, data


# ---------------------------------------------------------------- markers

ZIGZAG = (0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20,
          13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59,
          52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63)


def parse_jpeg(d):
    """Our own walk over the marker segments: frame, tables, scans, restart
    interval, JFIF and Adobe markers, and where each scan's entropy-coded
    data lies."""
    if d[:2] != b"\xff\xd8":
        raise ValueError("no SOI")
    info = {"jfif": False, "adobe_transform": None, "restart_interval": 0, "scans": [],
            "dqt": [], "dht": [], "sof": None}
    i = 2
    while i < len(d):
        if d[i] != 0xFF:
            raise ValueError("marker expected at %d" % i)
        m = d[i + 1]
        if m == 0xFF:
            i += 1
            continue
        if m == 0xD9:
            info["eoi"] = i
            break
        length = int.from_bytes(d[i + 2:i + 4], "big")
        seg = d[i + 4:i + 2 + length]
        if m == 0xE0 and seg[:5] == b"JFIF\0":
            info["jfif"] = True
        elif m == 0xEE and seg[:5] == b"Adobe":
            info["adobe_transform"] = seg[11]
        elif m == 0xDB:
            j = 0
            while j < len(seg):
                pq, tq = seg[j] >> 4, seg[j] & 15
                n = 128 if pq else 64
                vals = seg[j + 1:j + 1 + n]
                if pq:
                    vals = [int.from_bytes(vals[2 * k:2 * k + 2], "big") for k in range(64)]
                info["dqt"].append((tq, pq, list(vals)))
                j += 1 + n
        elif m == 0xC4:
            j = 0
            while j < len(seg):
                tc, th = seg[j] >> 4, seg[j] & 15
                counts = seg[j + 1:j + 17]
                n = sum(counts)
                info["dht"].append((tc, th, bytes(counts), bytes(seg[j + 17:j + 17 + n])))
                j += 17 + n
        elif m == 0xDD:
            info["restart_interval"] = int.from_bytes(seg[:2], "big")
        elif m in (0xC0, 0xC1, 0xC2):
            comps = [(seg[6 + 3 * k], seg[7 + 3 * k] >> 4, seg[7 + 3 * k] & 15, seg[8 + 3 * k])
                     for k in range(seg[5])]
            info["sof"] = {"marker": m, "precision": seg[0], "height": int.from_bytes(seg[1:3], "big"),
                           "width": int.from_bytes(seg[3:5], "big"), "components": comps}
        elif 0xC3 <= m <= 0xCF and m not in (0xC4, 0xC8, 0xCC):
            raise ValueError("frame type %02x not used in this corpus" % m)
        i += 2 + length
        if m == 0xDA:
            start = i
            while True:
                if d[i] == 0xFF and d[i + 1] != 0 and not 0xD0 <= d[i + 1] <= 0xD7:
                    break
                i += 1
            info["scans"].append((start, i))
    if info["sof"] is None or "eoi" not in info:
        raise ValueError("incomplete JPEG")
    return info


SAMPLING_LABELS = {((1, 1),): "grey", ((1, 1),) * 3: "4:4:4", ((2, 1), (1, 1), (1, 1)): "4:2:2",
                   ((2, 2), (1, 1), (1, 1)): "4:2:0", ((1, 2), (1, 1), (1, 1)): "4:4:0",
                   ((4, 1), (1, 1), (1, 1)): "4:1:1", ((1, 1),) * 4: "4:4:4:4",
                   ((2, 2), (1, 1), (1, 1), (2, 2)): "4:2:0:4"}


def colour_space(info):
    """The colour space a 6b-style decoder assumes for the file. Three
    components: a JFIF marker means YCbCr; else an Adobe marker decides
    (transform 0 = RGB stored as is, anything else YCbCr); else component
    ids 'R', 'G', 'B' mean RGB and anything else YCbCr. Four components: no
    Adobe marker or transform 0 = CMYK, any other transform YCCK."""
    n = len(info["sof"]["components"])
    t = info["adobe_transform"]
    if n == 1:
        return "grey"
    if n == 3:
        if info["jfif"]:
            return "YCbCr"
        if t is not None:
            return "RGB" if t == 0 else "YCbCr"
        return "RGB" if [c[0] for c in info["sof"]["components"]] == [82, 71, 66] else "YCbCr"
    if n == 4:
        if t is not None:
            return "CMYK" if t == 0 else "YCCK"
        return "CMYK"
    raise ValueError("unexpected component count")


def sixb_upsampling(info):
    """How release 6b brings each component to full size, per component,
    with the one change our decoder makes: 'full' when it is not
    subsampled; 'fancy' (the triangular filter) for 2:1 horizontal, or 2:1
    in both directions, only when the component is more than 2 samples
    wide, and for 1:2 vertical (4:4:0, smoothed as libjpeg-turbo does; 6b
    replicates it) at any width; 'replicate' for every other integral
    factor (4x1 = 4:1:1, ...), and for the two horizontal fancy factors when
    the component is 1 or 2 samples wide."""
    sof = info["sof"]
    hmax = max(c[1] for c in sof["components"])
    vmax = max(c[2] for c in sof["components"])
    methods = []
    for _, h, v, _ in sof["components"]:
        hexp, vexp = hmax // h, vmax // v
        width = -(-sof["width"] * h // hmax)
        if (hexp, vexp) == (1, 1):
            methods.append("full")
        elif (hexp, vexp) in ((2, 1), (2, 2)) and width > 2 or (hexp, vexp) == (1, 2):
            methods.append("fancy")
        else:
            methods.append("replicate")
    return methods


# ---------------------------------------------------------------- tools

def run(args, env=None):
    e = dict(os.environ)
    if env:
        e.update(env)
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=e)
    if p.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), p.stderr.decode(errors="replace")))
    return p.stdout


def tool_version(tool):
    p = subprocess.run([tool, "-version"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return p.stdout.decode().strip()


def djpeg(path, nosmooth=False, env=None):
    args = ["djpeg", "-dct", "int"] + (["-nosmooth"] if nosmooth else []) + ["-pnm", path]
    return parse_pnm(run(args, env))


class TurboJPEG:
    """The few TurboJPEG calls we use through ctypes: CMYK to YCCK
    compression, CMYK decompression and the raw (not upsampled) planes."""
    PF_CMYK = 11
    FLAG_ACCURATEDCT = 4096

    def __init__(self):
        c = ctypes
        self.lib = lib = c.CDLL("libturbojpeg.so.0")
        lib.tjInitCompress.restype = c.c_void_p
        lib.tjInitDecompress.restype = c.c_void_p
        lib.tjDestroy.argtypes = [c.c_void_p]
        lib.tjFree.argtypes = [c.c_void_p]
        lib.tjGetErrorStr2.restype = c.c_char_p
        lib.tjGetErrorStr2.argtypes = [c.c_void_p]
        lib.tjCompress2.argtypes = [c.c_void_p, c.c_char_p, c.c_int, c.c_int, c.c_int, c.c_int,
                                    c.POINTER(c.c_void_p), c.POINTER(c.c_ulong), c.c_int, c.c_int, c.c_int]
        lib.tjDecompressHeader3.argtypes = [c.c_void_p, c.c_char_p, c.c_ulong] + [c.POINTER(c.c_int)] * 4
        lib.tjDecompress2.argtypes = [c.c_void_p, c.c_char_p, c.c_ulong, c.c_char_p, c.c_int, c.c_int,
                                      c.c_int, c.c_int, c.c_int]
        lib.tjDecompressToYUV2.argtypes = [c.c_void_p, c.c_char_p, c.c_ulong, c.c_char_p, c.c_int,
                                           c.c_int, c.c_int, c.c_int]
        lib.tjBufSizeYUV2.restype = c.c_ulong
        lib.tjBufSizeYUV2.argtypes = [c.c_int] * 4
        lib.tjPlaneWidth.argtypes = [c.c_int] * 3
        lib.tjPlaneHeight.argtypes = [c.c_int] * 3

    def _check(self, rc, handle):
        if rc != 0:
            msg = self.lib.tjGetErrorStr2(handle)
            self.lib.tjDestroy(handle)
            raise RuntimeError("TurboJPEG: %s" % msg.decode(errors="replace"))

    def compress_cmyk(self, pixels, w, h, subsamp, quality):
        """TurboJPEG always stores CMYK input as YCCK (Adobe transform 2)."""
        handle = self.lib.tjInitCompress()
        buf, size = ctypes.c_void_p(), ctypes.c_ulong(0)
        self._check(self.lib.tjCompress2(handle, pixels, w, 0, h, self.PF_CMYK, ctypes.byref(buf),
                                         ctypes.byref(size), subsamp, quality, self.FLAG_ACCURATEDCT), handle)
        out = ctypes.string_at(buf, size.value)
        self.lib.tjFree(buf)
        self.lib.tjDestroy(handle)
        return out

    def header(self, jpeg):
        handle = self.lib.tjInitDecompress()
        vals = [ctypes.c_int() for _ in range(4)]
        self._check(self.lib.tjDecompressHeader3(handle, jpeg, len(jpeg), *[ctypes.byref(v) for v in vals]),
                    handle)
        self.lib.tjDestroy(handle)
        return [v.value for v in vals]  # width, height, subsamp, colourspace

    def decompress(self, jpeg, pixel_format, channels, flags=FLAG_ACCURATEDCT):
        w, h, _, _ = self.header(jpeg)
        handle = self.lib.tjInitDecompress()
        out = ctypes.create_string_buffer(w * h * channels)
        self._check(self.lib.tjDecompress2(handle, jpeg, len(jpeg), out, w, 0, h, pixel_format, flags), handle)
        self.lib.tjDestroy(handle)
        return out.raw

    def planes(self, jpeg):
        """The decoded component planes before any upsampling, each as
        (width, height, samples); TurboJPEG pads the luma plane to whole
        chroma pairs, the caller crops."""
        w, h, subsamp, _ = self.header(jpeg)
        handle = self.lib.tjInitDecompress()
        out = ctypes.create_string_buffer(self.lib.tjBufSizeYUV2(w, 1, h, subsamp))
        self._check(self.lib.tjDecompressToYUV2(handle, jpeg, len(jpeg), out, w, 1, h, self.FLAG_ACCURATEDCT),
                    handle)
        self.lib.tjDestroy(handle)
        raw, pos, result = out.raw, 0, []
        for comp in range(1 if subsamp == 3 else 3):
            pw, ph = self.lib.tjPlaneWidth(comp, w, subsamp), self.lib.tjPlaneHeight(comp, h, subsamp)
            result.append((pw, ph, raw[pos:pos + pw * ph]))
            pos += pw * ph
        return result


def turbojpeg_or_none():
    try:
        return TurboJPEG()
    except OSError:
        return None


def pillow():
    from PIL import Image  # imported late: only some paths need it
    return Image


def pillow_cmyk_raw(path, info):
    """The CMYK samples as the decoder hands them out. Pillow opens CMYK and
    YCCK files as mode 'CMYK' and, for files with an Adobe marker, inverts
    every sample on load (and on save) to undo the Adobe convention; we undo
    that inversion again so the digest is of the plain decoder output
    (YCCK converted to CMYK, Adobe CMYK as stored)."""
    im = pillow().open(path)
    if im.mode != "CMYK":
        raise ValueError("%s: Pillow opened it as %s" % (path, im.mode))
    data = im.tobytes()
    if info["adobe_transform"] is not None:
        data = bytes(255 - b for b in data)
    return data


# ---------------------------------------------------------------- the corpus

COLOUR_SIZES = ((1, 1), (17, 9), (1000, 3), (3, 1000), (64, 48), (127, 65))
SAMPLINGS = (("444", "1x1"), ("422", "2x1"), ("420", "2x2"), ("440", "1x2"), ("411", "4x1"))
SAMPLE_OPT = dict(SAMPLINGS)


def sources():
    """name -> (PNM bytes, width, height, kind)."""
    out = {}
    for w, h in COLOUR_SIZES:
        out["src-%dx%d.ppm" % (w, h)] = (pnm(b"P6", w, h, colour_picture(w, h, 7 * w + h)), w, h, "rgb")
    out["src-64x48.pgm"] = (pnm(b"P5", 64, 48, grey_picture(64, 48, 4848)), 64, 48, "grey")
    out["src-40x24.pgm"] = (pnm(b"P5", 40, 24, grey_picture(40, 24, 4024)), 40, 24, "grey")
    return out


def cjpeg_cases():
    """(file name, source, cjpeg options, quality, restart option)."""
    cases = []

    def add(name, src, opts, quality=75, restart=None):
        cases.append((name, src, opts, quality, restart))

    # every sampling at every size, baseline, quality 75
    for w, h in COLOUR_SIZES:
        for label, opt in SAMPLINGS:
            add("ycc-%dx%d-%s-base-q75.jpg" % (w, h, label), "src-%dx%d.ppm" % (w, h), ["-sample", opt])
    # progressive: every sampling on the medium picture, a few odd sizes
    for label, opt in SAMPLINGS:
        add("ycc-127x65-%s-prog-q75.jpg" % label, "src-127x65.ppm", ["-sample", opt, "-progressive"])
    for (w, h), label in (((1, 1), "420"), ((17, 9), "420"), ((1000, 3), "422"), ((3, 1000), "440"),
                          ((64, 48), "411")):
        add("ycc-%dx%d-%s-prog-q75.jpg" % (w, h, label), "src-%dx%d.ppm" % (w, h),
            ["-sample", SAMPLE_OPT[label], "-progressive"])
    # qualities
    for q in (50, 95, 100):
        add("ycc-64x48-420-base-q%d.jpg" % q, "src-64x48.ppm", ["-sample", "2x2"], q)
    add("ycc-127x65-444-base-q100.jpg", "src-127x65.ppm", ["-sample", "1x1"], 100)
    add("ycc-127x65-422-base-q50.jpg", "src-127x65.ppm", ["-sample", "2x1"], 50)
    add("ycc-17x9-444-prog-q100.jpg", "src-17x9.ppm", ["-sample", "1x1", "-progressive"], 100)
    add("ycc-64x48-440-prog-q95.jpg", "src-64x48.ppm", ["-sample", "1x2", "-progressive"], 95)
    # restart intervals: in MCU rows (plain number) or in MCUs (B)
    add("ycc-127x65-420-base-q75-rst1.jpg", "src-127x65.ppm", ["-sample", "2x2"], 75, "1")
    add("ycc-127x65-422-base-q75-rst3b.jpg", "src-127x65.ppm", ["-sample", "2x1"], 75, "3B")
    add("ycc-127x65-411-base-q75-rst5b.jpg", "src-127x65.ppm", ["-sample", "4x1"], 75, "5B")
    add("ycc-1000x3-444-base-q75-rst1b.jpg", "src-1000x3.ppm", ["-sample", "1x1"], 75, "1B")
    add("ycc-3x1000-440-base-q75-rst1.jpg", "src-3x1000.ppm", ["-sample", "1x2"], 75, "1")
    add("ycc-64x48-420-prog-q75-rst2b.jpg", "src-64x48.ppm", ["-sample", "2x2", "-progressive"], 75, "2B")
    # optimised Huffman tables in a sequential file
    add("ycc-127x65-420-base-q75-opt.jpg", "src-127x65.ppm", ["-sample", "2x2", "-optimize"])
    add("ycc-64x48-440-base-q75-opt-rst4b.jpg", "src-64x48.ppm", ["-sample", "1x2", "-optimize"], 75, "4B")
    # greyscale: from colour sources (cjpeg converts) and from PGM sources
    for w, h in COLOUR_SIZES:
        add("gray-%dx%d-base-q75.jpg" % (w, h), "src-%dx%d.ppm" % (w, h), ["-grayscale"])
    add("gray-64x48pgm-base-q75.jpg", "src-64x48.pgm", [])
    add("gray-40x24pgm-base-q50.jpg", "src-40x24.pgm", [], 50)
    add("gray-127x65-prog-q75.jpg", "src-127x65.ppm", ["-grayscale", "-progressive"])
    add("gray-17x9-prog-q95.jpg", "src-17x9.ppm", ["-grayscale", "-progressive"], 95)
    add("gray-64x48pgm-base-q100-opt.jpg", "src-64x48.pgm", ["-optimize"], 100)
    add("gray-127x65-base-q75-rst2b.jpg", "src-127x65.ppm", ["-grayscale"], 75, "2B")
    add("gray-40x24pgm-prog-q75-rst1.jpg", "src-40x24.pgm", ["-progressive"], 75, "1")
    # RGB stored without colour transform (Adobe marker, transform 0, no JFIF)
    add("rgb-64x48-444-base-q90.jpg", "src-64x48.ppm", ["-rgb"], 90)
    add("rgb-17x9-444-prog-q75.jpg", "src-17x9.ppm", ["-rgb", "-progressive"])
    return cases


# (file name, source size, quality) for the CMYK files Pillow writes:
# Adobe marker, transform 0, every component 1x1, samples stored inverted.
PILLOW_CMYK = (("cmyk-64x48-444-q75.jpg", (64, 48), 75), ("cmyk-17x9-444-q95.jpg", (17, 9), 95))
# (file name, source size, TurboJPEG subsampling, quality) for YCCK files
# (Adobe transform 2). TurboJPEG subsampling codes: 0 = 4:4:4, 2 = 4:2:0.
TURBO_YCCK = (("ycck-64x48-420-q75.jpg", (64, 48), 2, 75), ("ycck-17x9-444-q90.jpg", (17, 9), 0, 90))

# Encoder references: cjpeg -quality Q -baseline -dct int, default sampling
# (2x2 luma), from these sources.
ENCODER_SOURCES = ("src-17x9.ppm", "src-64x48.ppm", "src-127x65.ppm")
ENCODER_QUALITIES = (100, 75)


def cjpeg_args(opts, quality, restart, src_path):
    args = ["cjpeg", "-dct", "int", "-quality", str(quality)] + list(opts)
    if restart:
        args += ["-restart", restart]
    return args + [src_path]


def reference_decode(path, info, turbo=None):
    """(rule, output kind, samples) for one JPEG, following 6b's behaviour."""
    space = colour_space(info)
    methods = sixb_upsampling(info)
    if space in ("CMYK", "YCCK"):
        if "replicate" in methods:
            raise ValueError("%s: Pillow cannot replicate chroma; pick another sampling" % path)
        data = pillow_cmyk_raw(path, info)
        if turbo is not None:
            with open(path, "rb") as f:
                if turbo.decompress(f.read(), TurboJPEG.PF_CMYK, 4) != data:
                    raise ValueError("%s: Pillow and TurboJPEG disagree on the CMYK samples" % path)
        return "pillow cmyk raw (Pillow's Adobe inversion undone: 255 - sample)", "cmyk", data
    if "fancy" in methods and "replicate" in methods:
        raise ValueError("%s: mixes fancy and replicated components; no djpeg mode matches 6b" % path)
    # Which djpeg mode gives 6b's samples, case by case:
    #   4:4:4 and grey: nothing is upsampled; the default decode.
    #   4:2:2 (h2v1) and 4:2:0 (h2v2), chroma more than 2 samples wide: 6b
    #     uses its triangular filter and libjpeg-turbo's default is the same
    #     filter; -nosmooth would be wrong here (it replicates).
    #   4:2:2 and 4:2:0 with chroma 1 or 2 samples wide (pictures up to 4
    #     wide): 6b replicates; so does libjpeg-turbo either way, -nosmooth
    #     is used to say so.
    #   4:4:0 (h1v2): 6b replicates rows, libjpeg-turbo's default smooths them
    #     with a filter of its own, and so does our decoder: the default
    #     decode.
    #   4:1:1 (h4v1): 6b replicates; libjpeg-turbo replicates in both modes,
    #     -nosmooth is used so the rule is the same for every replicated case.
    if "replicate" in methods:
        sof = info["sof"]
        hmax = max(c[1] for c in sof["components"])
        vmax = max(c[2] for c in sof["components"])
        factors = sorted({(hmax // c[1], vmax // c[2]) for c in sof["components"]} - {(1, 1)})
        why = []
        for hx, vx in factors:
            if (hx, vx) in ((2, 1), (2, 2)):
                why.append("h%dv%d on a component <= 2 wide replicated in 6b" % (hx, vx))
            else:
                why.append("h%dv%d replicated in 6b" % (hx, vx))
        rule = "djpeg -dct int -nosmooth (%s)" % "; ".join(why)
        magic, w, h, data = djpeg(path, nosmooth=True)
    else:
        rule = "djpeg -dct int"
        magic, w, h, data = djpeg(path)
    if (w, h) != (info["sof"]["width"], info["sof"]["height"]):
        raise ValueError("%s: djpeg size differs from the frame" % path)
    return rule, ("gray" if magic == "P5" else "rgb"), data


def describe(name, blob, info):
    sof = info["sof"]
    comps = sof["components"]
    sampling = tuple((c[1], c[2]) for c in comps)
    progressive = sof["marker"] == 0xC2
    return {
        "file": name,
        "file_bytes": len(blob),
        "file_sha256": hashlib.sha256(blob).hexdigest(),
        "width": sof["width"],
        "height": sof["height"],
        "components": len(comps),
        "component_ids": [c[0] for c in comps],
        "colour_space": colour_space(info),
        "jfif": info["jfif"],
        "adobe_transform": info["adobe_transform"],
        "sampling": [list(s) for s in sampling],
        "sampling_label": SAMPLING_LABELS.get(sampling, "other"),
        "upsampling_6b": sixb_upsampling(info),
        "progressive": progressive,
        "scans": len(info["scans"]),
        "restart_interval_mcus": info["restart_interval"],
        "optimised_huffman": None,
        "quality": None,
    }


def make_entry(name, blob, made, turbo):
    """Writes one JPEG (and, for the few in RAW_KEPT, its decode) and
    returns its manifest entry."""
    path = os.path.join(OUT, name)
    with open(path, "wb") as f:
        f.write(blob)
    info = parse_jpeg(blob)
    e = describe(name, blob, info)
    e.update(made)
    rule, kind, data = reference_decode(path, info, turbo)
    channels = {"rgb": 3, "gray": 1, "cmyk": 4}[kind]
    if len(data) != e["width"] * e["height"] * channels:
        raise ValueError("%s: decoded size is off" % name)
    e["reference"] = {"rule": rule, "output": kind, "bytes": len(data),
                      "sha256": hashlib.sha256(data).hexdigest(), "raw_file": None}
    if kind != "cmyk" and any(m != "full" for m in e["upsampling_6b"]):
        # how much the choice between the two djpeg modes matters here
        a, b = djpeg(path)[3], djpeg(path, nosmooth=True)[3]
        e["djpeg_default_vs_nosmooth_differing_bytes"] = sum(x != y for x, y in zip(a, b))
    if name in RAW_KEPT:
        raw_name = os.path.splitext(name)[0] + "." + kind
        e["reference"]["raw_file"] = raw_name
        with open(os.path.join(OUT, raw_name), "wb") as f:
            f.write(data)
    return e


def made_jpegs(turbo):
    """(file name, JPEG bytes, how it was made) for every decoder fixture."""
    for name, src, opts, quality, restart in cjpeg_cases():
        args = cjpeg_args(opts, quality, restart, os.path.join(OUT, src))
        yield name, run(args), {"source": src, "made_with": " ".join(args[:-1] + [src]), "quality": quality,
                                "restart_option": restart,
                                "optimised_huffman": "-optimize" in opts or "-progressive" in opts}
    for name, (w, h), quality in PILLOW_CMYK:
        im = pillow().frombytes("CMYK", (w, h), cmyk_picture(w, h, 7 * w + h))
        buf = io.BytesIO()
        im.save(buf, "JPEG", quality=quality)
        yield name, buf.getvalue(), {
            "source": "cmyk_picture(%d, %d) in this script" % (w, h),
            "made_with": "Pillow Image.save(..., 'JPEG', quality=%d) of a CMYK image" % quality,
            "quality": quality, "restart_option": None, "optimised_huffman": False}
    if turbo is None:
        raise RuntimeError("libturbojpeg.so.0 is needed to write the YCCK files (apt-get install libturbojpeg0)")
    for name, (w, h), subsamp, quality in TURBO_YCCK:
        yield name, turbo.compress_cmyk(cmyk_picture(w, h, 7 * w + h), w, h, subsamp, quality), {
            "source": "cmyk_picture(%d, %d) in this script" % (w, h),
            "made_with": "TurboJPEG tjCompress2(TJPF_CMYK, subsamp=%d, quality=%d, TJFLAG_ACCURATEDCT)"
                         % (subsamp, quality),
            "quality": quality, "restart_option": None, "optimised_huffman": False}


def encoder_references(entries):
    """For each source and quality: the entropy-coded data digest and the
    tables, and the JPEG files to add. When cjpeg's output is byte-identical
    to a file already in the corpus, the reference names that file instead
    of storing a copy."""
    by_digest = {e["file_sha256"]: e["file"] for e in entries}
    refs, extra = [], []
    for src in ENCODER_SOURCES:
        for q in ENCODER_QUALITIES:
            args = ["cjpeg", "-quality", str(q), "-baseline", "-dct", "int", os.path.join(OUT, src)]
            blob = run(args)
            command = " ".join(args[:-1] + [src])
            name = by_digest.get(hashlib.sha256(blob).hexdigest())
            if name is None:
                name = "enc-%s-q%d.jpg" % (src[4:-4], q)
                extra.append((name, blob, {"source": src, "made_with": command, "quality": q,
                                           "restart_option": None, "optimised_huffman": False}))
            refs.append(encoder_entry(name, blob, src, command, q))
    return refs, extra


def encoder_entry(name, blob, src, command, quality):
    info = parse_jpeg(blob)
    if len(info["scans"]) != 1:
        raise ValueError("%s: an encoder reference must have one scan" % name)
    start, end = info["scans"][0]
    if end != info["eoi"]:
        raise ValueError("%s: something between the scan and EOI" % name)
    return {
        "file": name,
        "source": src,
        "command": command,
        "quality": quality,
        "sampling": [[c[1], c[2]] for c in info["sof"]["components"]],
        "scan_data_offset": start,
        "scan_data_bytes": end - start,
        "scan_data_sha256": hashlib.sha256(blob[start:end]).hexdigest(),
        "quant_tables": [{"id": tq, "precision_bits": 16 if pq else 8,
                          "zigzag_hex": bytes(v).hex() if not pq else "".join("%04x" % x for x in v),
                          "natural_hex": bytes(natural(v)).hex() if not pq else
                          "".join("%04x" % x for x in natural(v))}
                         for tq, pq, v in info["dqt"]],
        "huffman_tables": [{"class": "AC" if tc else "DC", "id": th, "counts_hex": counts.hex(),
                            "symbols_hex": symbols.hex()} for tc, th, counts, symbols in info["dht"]],
    }


def natural(zigzag_values):
    out = [0] * 64
    for k, pos in enumerate(ZIGZAG):
        out[pos] = zigzag_values[k]
    return out


def manifest(entries, encoder_refs):
    from PIL import features
    return {
        "generated_by": "/usr/bin/python3 scripts/make-jpeg-fixtures.py",
        "tools": {
            "cjpeg": tool_version("cjpeg"),
            "djpeg": tool_version("djpeg"),
            "pillow": pillow().__version__,
            "pillow_libjpeg": features.version("jpg"),
        },
        "samples": "reference.sha256 is over the decoded samples only: row-major, top row first, "
                   "components interleaved, 8 bits each, no header; rgb = R,G,B; gray = one sample; "
                   "cmyk = C,M,Y,K as the decoder outputs them (YCCK already converted, Adobe CMYK "
                   "not inverted)",
        "rules": {
            "djpeg -dct int": "libjpeg-turbo's default decode: integer IDCT, smooth upsampling, which "
                              "for h2v1 and h2v2 is the same filter as release 6b's",
            "djpeg -dct int -nosmooth (...)": "factors for which release 6b replicates samples "
                                              "(1x2, 4x1, and 2x1/2x2 on components <= 2 samples wide)",
            "pillow cmyk raw (...)": "CMYK/YCCK: Pillow's decode (libjpeg-turbo, integer IDCT, smooth "
                                     "h2v2) with its Adobe inversion undone; cross-checked against "
                                     "TurboJPEG's TJPF_CMYK output",
        },
        "files": entries,
        "encoder_references": encoder_refs,
    }


def dump(obj, depth=0):
    """JSON with sorted keys, one key per line, short lists of numbers and
    strings kept on one line."""
    pad, inner = " " * depth, " " * (depth + 1)
    if isinstance(obj, dict):
        if not obj:
            return "{}"
        items = [inner + json.dumps(k) + ": " + dump(obj[k], depth + 1) for k in sorted(obj)]
        text = "{\n" + ",\n".join(items) + "\n" + pad + "}"
    elif isinstance(obj, list) and any(isinstance(v, dict) for v in obj):
        text = "[\n" + ",\n".join(inner + dump(v, depth + 1) for v in obj) + "\n" + pad + "]"
    else:
        text = json.dumps(obj)
    return text + ("\n" if depth == 0 else "")


def generate():
    os.makedirs(OUT, exist_ok=True)
    turbo = turbojpeg_or_none()
    srcs = sources()
    for name, (blob, _, _, _) in srcs.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(blob)
    entries = [make_entry(name, blob, made, turbo) for name, blob, made in made_jpegs(turbo)]
    refs, extra = encoder_references(entries)
    entries += [make_entry(name, blob, made, turbo) for name, blob, made in extra]
    with open(MANIFEST, "w") as f:
        f.write(dump(manifest(entries, refs)))
    keep = set(srcs) | {e["file"] for e in entries} | {e["reference"]["raw_file"] for e in entries}
    for name in sorted(os.listdir(OUT)):
        if name.endswith(GENERATED_SUFFIXES) and name not in keep:
            os.remove(os.path.join(OUT, name))
            print("removed stale %s" % name)
    total = sum(os.path.getsize(os.path.join(OUT, n)) for n in os.listdir(OUT))
    print("%d JPEG files, %d encoder references, %d bytes in %s" % (len(entries), len(refs), total, OUT))


def check_file(e, turbo, verdict):
    path = os.path.join(OUT, e["file"])
    with open(path, "rb") as f:
        blob = f.read()
    verdict(hashlib.sha256(blob).hexdigest() == e["file_sha256"], "%s: file digest" % e["file"])
    info = parse_jpeg(blob)
    fresh = describe(e["file"], blob, info)
    for key in ("width", "height", "components", "sampling", "progressive", "restart_interval_mcus",
                "colour_space", "adobe_transform", "scans", "upsampling_6b"):
        verdict(fresh[key] == e[key], "%s: %s" % (e["file"], key))
    rule, kind, data = reference_decode(path, info, turbo)
    ref = e["reference"]
    verdict(rule == ref["rule"], "%s: rule %r, manifest says %r" % (e["file"], rule, ref["rule"]))
    verdict(len(data) == ref["bytes"] and hashlib.sha256(data).hexdigest() == ref["sha256"],
            "%s: decoded samples digest" % e["file"])
    if ref["raw_file"]:
        with open(os.path.join(OUT, ref["raw_file"]), "rb") as f:
            verdict(f.read() == data, "%s: raw decode file" % ref["raw_file"])


def check():
    """Re-derives every digest from the committed files with the tools."""
    with open(MANIFEST) as f:
        man = json.load(f)
    turbo = turbojpeg_or_none()
    passed = failed = 0

    def verdict(ok, what):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAIL %s" % what)

    for name, (blob, _, _, _) in sources().items():
        with open(os.path.join(OUT, name), "rb") as f:
            verdict(f.read() == blob, "%s differs from what the script synthesises" % name)
    for e in man["files"]:
        try:
            check_file(e, turbo, verdict)
        except (OSError, ValueError, RuntimeError, IndexError) as err:
            verdict(False, "%s: %s" % (e["file"], err))
    for r in man["encoder_references"]:
        try:
            with open(os.path.join(OUT, r["file"]), "rb") as f:
                committed = f.read()
            fresh = run(r["command"].split()[:-1] + [os.path.join(OUT, r["source"])])
            verdict(fresh == committed, "%s: cjpeg no longer reproduces it" % r["file"])
            verdict(encoder_entry(r["file"], committed, r["source"], r["command"], r["quality"]) == r,
                    "%s: scan digest or tables" % r["file"])
        except (OSError, ValueError, RuntimeError, IndexError) as err:
            verdict(False, "%s: %s" % (r["file"], err))
    print("%d passed, %d failed" % (passed, failed))
    return failed == 0


# ---------------------------------------------------------------- evidence

def model_rgb(planes, w, h, methods, factors, ycc):
    """Our own model of 6b's output stage, applied to the raw planes:
    upsampling by the given method, then (for YCbCr) the fixed-point colour
    conversion. Returns interleaved samples."""
    full = []
    for (pw, ph, data), method, (hx, vx) in zip(planes, methods, factors):
        rows = [data[r * pw:(r + 1) * pw] for r in range(ph)]
        if method == "full":
            up = [row[:w] for row in rows[:h]]
        elif method == "replicate":
            up = [bytes(rows[y // vx][x // hx] for x in range(w)) for y in range(h)]
        else:
            up = [fancy_row(rows, y, vx)[:w] for y in range(h)]
        full.append(up)
    if len(full) == 1:
        return b"".join(full[0])
    out = bytearray()
    for y in range(h):
        for x in range(w):
            yy, cb, cr = full[0][y][x], full[1][y][x], full[2][y][x]
            out += bytes(ycc_to_rgb(yy, cb, cr)) if ycc else bytes((yy, cb, cr))
    return bytes(out)


def fancy_row(rows, y, vx):
    """Triangular upsampling of one output row: 2:1 across, and for vx == 2
    also 2:1 down, weighting the nearer input row 3:1 against the other
    (clamped at the picture's top and bottom)."""
    n = len(rows[0])
    if vx == 1:
        s = rows[y]
        out = [s[0], (3 * s[0] + s[1] + 2) >> 2]
        for i in range(1, n - 1):
            out += [(3 * s[i] + s[i - 1] + 1) >> 2, (3 * s[i] + s[i + 1] + 2) >> 2]
        out += [(3 * s[n - 1] + s[n - 2] + 1) >> 2, s[n - 1]]
        return bytes(out)
    r = y // 2
    other = max(r - 1, 0) if y % 2 == 0 else min(r + 1, len(rows) - 1)
    c = [3 * a + b for a, b in zip(rows[r], rows[other])]
    out = [(4 * c[0] + 8) >> 4, (3 * c[0] + c[1] + 7) >> 4]
    for i in range(1, n - 1):
        out += [(3 * c[i] + c[i - 1] + 8) >> 4, (3 * c[i] + c[i + 1] + 7) >> 4]
    out += [(3 * c[n - 1] + c[n - 2] + 8) >> 4, (4 * c[n - 1] + 7) >> 4]
    return bytes(out)


def fix(x):
    return int(x * 65536 + 0.5)


def ycc_to_rgb(y, cb, cr):
    """The 16-bit fixed-point YCbCr to RGB conversion, rounded as 6b does."""
    cb -= 128
    cr -= 128
    r = y + ((fix(1.40200) * cr + 32768) >> 16)
    g = y + ((-fix(0.34414) * cb + 32768 - fix(0.71414) * cr) >> 16)
    b = y + ((fix(1.77200) * cb + 32768) >> 16)
    return clamp(r), clamp(g), clamp(b)


def evidence():
    """Prints what the reference rules rest on."""
    with open(MANIFEST) as f:
        man = json.load(f)
    turbo = turbojpeg_or_none()
    print("1. djpeg default vs -nosmooth, bytes that differ, by sampling and 6b method:")
    rows = {}
    for e in man["files"]:
        if "djpeg_default_vs_nosmooth_differing_bytes" in e:
            key = (e["sampling_label"], "/".join(sorted(set(e["upsampling_6b"]) - {"full"})))
            rows.setdefault(key, []).append((e["file"], e["djpeg_default_vs_nosmooth_differing_bytes"]))
    for key in sorted(rows):
        print("   %-6s 6b=%-9s %s" % (key[0], key[1], ", ".join("%s:%d" % r for r in rows[key])))
    print("2. SIMD vs plain C (JSIMD_FORCENONE=1), default and -nosmooth decodes:")
    same = differ = 0
    for e in man["files"]:
        if e["colour_space"] in ("CMYK", "YCCK"):
            continue
        path = os.path.join(OUT, e["file"])
        for ns in (False, True):
            if djpeg(path, ns) == djpeg(path, ns, {"JSIMD_FORCENONE": "1"}):
                same += 1
            else:
                differ += 1
                print("   differs: %s nosmooth=%s" % (e["file"], ns))
    enc_same = sum(run(r["command"].split()[:-1] + [os.path.join(OUT, r["source"])]) ==
                   run(r["command"].split()[:-1] + [os.path.join(OUT, r["source"])], {"JSIMD_FORCENONE": "1"})
                   for r in man["encoder_references"])
    print("   decodes equal: %d, different: %d; encoder outputs equal: %d of %d"
          % (same, differ, enc_same, len(man["encoder_references"])))
    print("3. progressive vs sequential decodes of the same coefficients (jpegtran -progressive):")
    equal = total = 0
    for e in man["files"]:
        if e["progressive"] or e["colour_space"] in ("CMYK", "YCCK"):
            continue
        path = os.path.join(OUT, e["file"])
        prog = run(["jpegtran", "-progressive", path])
        nosmooth = e["reference"]["rule"].startswith("djpeg -dct int -nosmooth")
        a = djpeg(path, nosmooth)[3]
        b = parse_pnm(run_stdin(prog, nosmooth))[3]
        total += 1
        equal += a == b
    print("   equal: %d of %d" % (equal, total))
    if turbo is None:
        print("4. skipped: libturbojpeg.so.0 not found")
        return
    print("4. reference vs our model of 6b (raw planes from TurboJPEG, upsampled and converted here):")
    ok = bad = 0
    for e in man["files"]:
        if e["colour_space"] not in ("YCbCr", "grey"):
            continue
        path = os.path.join(OUT, e["file"])
        with open(path, "rb") as f:
            blob = f.read()
        info = parse_jpeg(blob)
        sof = info["sof"]
        hmax = max(c[1] for c in sof["components"])
        vmax = max(c[2] for c in sof["components"])
        factors = [(hmax // c[1], vmax // c[2]) for c in sof["components"]]
        model = model_rgb(turbo.planes(blob), sof["width"], sof["height"], sixb_upsampling(info), factors,
                          e["colour_space"] == "YCbCr")
        if hashlib.sha256(model).hexdigest() == e["reference"]["sha256"]:
            ok += 1
        else:
            bad += 1
            print("   differs: %s" % e["file"])
    print("   equal: %d, different: %d" % (ok, bad))
    print("5. CMYK/YCCK: Pillow's samples vs TurboJPEG's TJPF_CMYK output:")
    for e in man["files"]:
        if e["colour_space"] in ("CMYK", "YCCK"):
            path = os.path.join(OUT, e["file"])
            with open(path, "rb") as f:
                raw = turbo.decompress(f.read(), TurboJPEG.PF_CMYK, 4)
            pil = pillow().open(path).tobytes()
            print("   %s (Adobe transform %s): Pillow == raw: %s, Pillow == 255 - raw: %s"
                  % (e["file"], e["adobe_transform"], pil == raw, pil == bytes(255 - b for b in raw)))


def run_stdin(blob, nosmooth):
    args = ["djpeg", "-dct", "int"] + (["-nosmooth"] if nosmooth else []) + ["-pnm"]
    p = subprocess.run(args, input=blob, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        raise RuntimeError(p.stderr.decode(errors="replace"))
    return p.stdout


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="re-derive every digest and compare with the manifest")
    ap.add_argument("--evidence", action="store_true", help="print the evidence for the reference rules")
    a = ap.parse_args()
    if a.check:
        sys.exit(0 if check() else 1)
    if a.evidence:
        evidence()
        return
    generate()


if __name__ == "__main__":
    main()
