#!/usr/bin/python3
"""Makes the fixtures of the TIFF reader's old-style JPEG scheme
(compression 6) in tests/data/tiff/ojpeg/ and their manifest,
tests/data/tiff/ojpeg/manifest.txt.

No Debian tool writes old-style JPEG, so the files are put together here
from JPEG streams that cjpeg (libjpeg-turbo-progs) makes of pictures drawn
by scripts/make-tiff-jpeg-fixtures.py:

* "jif-*": JPEGInterchangeFormat/JPEGInterchangeFormatLength point at the
  complete cjpeg file; the strips point into its entropy-coded data (one
  strip for the whole scan, or strips cut at its restart markers, the
  markers at the cuts left out of both strips);
* "tables-*": no interchange stream; the quantisation tables (64 bytes,
  zigzag order) and the Huffman tables (16 counts and the symbols) are at
  the offsets JPEGQTables, JPEGDCTables and JPEGACTables give, and the strips
  hold only entropy-coded data: one restart interval each (the scan cut at
  its restart markers, JPEGRestartInterval the MCUs of one strip), or a
  single strip with restart markers inside;
* "soi-*": every strip is a complete cjpeg file of its own rows.

YCbCr with 2x2 and 2x1 subsampling and without subsampling, grey, and
Photometric RGB over YCbCr streams (2x2 without a YCbCrSubsampling field,
and 1x1 with one), which libtiff takes as YCbCr with the stream's subsampling, as
such files are. The reference of every file is the
RGBA picture Debian's tiff2rgba reads (libtiff's old-style JPEG codec over
libjpeg-turbo, YCbCr converted by libtiff's RGBA reader), stored as
"<name>.rgba.tif" (Deflate, RGBA, top row first) and digested in the
manifest. Before it is taken, each file is checked against djpeg's own
decode of the streams it was made from (-nosmooth: chroma replicated, as
libtiff's YCbCr drawing does): the two must agree, so that tiff2rgba is
known to read the file as intended.

    /usr/bin/python3 scripts/make-tiff-ojpeg-fixtures.py

Files whose every strip is a stream of its own rows ("soi-own-*") are
refused by tiff2rgba ("JPEG compressed data indicates unexpected height":
libtiff takes the first strip's stream to declare the whole image, as in
"soi-first-*"); their reference is djpeg's decode of the strips' streams,
rows one after the other. So is that of a file of table fields whose strips
hold restart markers inside, which libtiff misreads.

Manifest line: file page width height rgba-reference rgba-sha256 oracle
"""
import hashlib
import io
import os
import re
import runpy
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image

import tiffwriter

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
OUT = os.path.join(ROOT, "tests", "data", "tiff", "ojpeg")

# The JPEG scheme's fixture script: its picture, tool runner and tiff2rgba reference.
jpegfix = runpy.run_path(os.path.join(HERE, "make-tiff-jpeg-fixtures.py"))
run, picture, rgba_reference = jpegfix["run"], jpegfix["picture"], jpegfix["rgba_reference"]

W, H = 61, 50  # partial MCUs across, a short last strip


# ------------------------------------------------------------------ JPEG streams
def cjpeg(img, tmp, *args):
    ppm = os.path.join(tmp, "part.pnm")
    img.save(ppm)
    return run("cjpeg", "-dct", "int", "-quality", "85", *args, ppm)


def segments(stream):
    """The marker segments of a cjpeg stream: (code, offset, payload), and
    ("data", offset, bytes) for the entropy-coded data after SOS."""
    assert stream[:2] == b"\xff\xd8"
    out, i = [], 2
    while True:
        assert stream[i] == 0xFF, i
        code = stream[i + 1]
        if code == 0xD9:
            return out
        length = struct.unpack(">H", stream[i + 2:i + 4])[0]
        out.append((code, i, stream[i + 4:i + 2 + length]))
        i += 2 + length
        if code == 0xDA:
            end = len(stream) - 2
            assert stream[end:] == b"\xff\xd9"
            out.append(("data", i, stream[i:end]))
            i = end


def entropy(stream):
    return [s for s in segments(stream) if s[0] == "data"][0]


def tables(stream):
    """Per table number, the 64 quantisation bytes and the DC and AC
    Huffman tables (counts and symbols) of a cjpeg stream."""
    q, dc, ac = {}, {}, {}
    for code, _, payload in segments(stream):
        if code == 0xDB:
            i = 0
            while i < len(payload):
                assert payload[i] >> 4 == 0
                q[payload[i] & 15] = payload[i + 1:i + 65]
                i += 65
        elif code == 0xC4:
            i = 0
            while i < len(payload):
                cls, n = payload[i] >> 4, payload[i] & 15
                count = sum(payload[i + 1:i + 17])
                (ac if cls else dc)[n] = payload[i + 1:i + 17 + count]
                i += 17 + count
    return q, dc, ac


def cut_at_restarts(data, every):
    """The entropy-coded data cut after every `every`-th restart interval;
    the restart markers at the cuts belong to neither side."""
    marks = [m.start() for m in re.finditer(rb"\xff[\xd0-\xd7]", data)]
    cuts = marks[every - 1::every]
    parts, start = [], 0
    for c in cuts:
        parts.append(data[start:c])
        start = c + 2
    parts.append(data[start:])
    return parts


# ------------------------------------------------------------------ TIFF files
class Ref:
    """The offset of a blob in the file being written (plus add)."""

    def __init__(self, name, add=0):
        self.name, self.add = name, add


def write_tiff(path, tags, blobs):
    """A little-endian TIFF: the header, the blobs (name, bytes) at even
    offsets, then the directory. Tag values may be Refs to blobs."""
    data = bytearray(b"II*\0\0\0\0\0")
    at = {}
    for name, b in blobs:
        at[name] = len(data)
        data += b
        if len(data) % 2:
            data += b"\0"

    def value(v):
        return at[v.name] + v.add if isinstance(v, Ref) else v

    ifd_at = len(data)
    ifd, heap = tiffwriter.directory([(tag, typ, [value(v) for v in values]) for tag, typ, values in tags], ifd_at)
    struct.pack_into("<I", data, 4, ifd_at)
    with open(path, "wb") as f:
        f.write(bytes(data + ifd + heap))


REF_BW_YCC = (532, 5, [(0, 1), (255, 1), (128, 1), (255, 1), (128, 1), (255, 1)])


def base_tags(kind, rows):
    """The fields every file has, for a colour kind."""
    spp = 1 if kind == "grey" else 3
    photometric = {"grey": 1, "rgb22": 2, "rgb11": 2}.get(kind, 6)
    tags = [(256, 4, [W]), (257, 4, [H]), (258, 3, [8] * spp), (259, 3, [6]), (262, 3, [photometric]),
            (277, 3, [spp]), (278, 4, [rows]), (284, 3, [1]), (512, 3, [1])]
    if photometric == 6:
        hs, vs = {"ycbcr22": (2, 2), "ycbcr21": (2, 1), "ycbcr11": (1, 1)}[kind]
        tags += [(530, 3, [hs, vs]), REF_BW_YCC]
    elif kind == "rgb11":
        # Without a frame header to go by, libtiff takes the field's
        # subsampling (or 2x2 without one).
        tags += [(530, 3, [1, 1])]
    return tags, spp


def cjpeg_args(kind):
    return {"grey": ["-grayscale"], "ycbcr22": ["-sample", "2x2"], "ycbcr21": ["-sample", "2x1"],
            "ycbcr11": ["-sample", "1x1"], "rgb22": ["-sample", "2x2"], "rgb11": ["-sample", "1x1"]}[kind]


def mcu_size(kind):
    return {"ycbcr22": (16, 16), "rgb22": (16, 16), "ycbcr21": (16, 8)}.get(kind, (8, 8))


def strip_fields(names, blobs):
    sizes = dict(blobs)
    return [(273, 4, [Ref(n) for n in names]), (279, 4, [len(sizes[n]) for n in names])]


def table_fields(stream, spp):
    """Blobs and fields of the tables of a stream, one table per component
    as its frame header and scan header name them."""
    q, dc, ac = tables(stream)
    blobs = [("q%d" % n, t) for n, t in sorted(q.items())]
    blobs += [("dc%d" % n, t) for n, t in sorted(dc.items())] + [("ac%d" % n, t) for n, t in sorted(ac.items())]
    seg = {code: payload for code, _, payload in segments(stream) if code in (0xC0, 0xDA)}
    tq = [seg[0xC0][6 + 3 * c + 2] for c in range(spp)]
    td = [seg[0xDA][1 + 2 * c + 1] >> 4 for c in range(spp)]
    ta = [seg[0xDA][1 + 2 * c + 1] & 15 for c in range(spp)]
    fields = [(519, 4, [Ref("q%d" % t) for t in tq]), (520, 4, [Ref("dc%d" % t) for t in td]),
              (521, 4, [Ref("ac%d" % t) for t in ta])]
    return blobs, fields


def make_jif(path, img, kind, tmp, strip_rows=None):
    """JPEGInterchangeFormat over the whole stream; one strip over its
    scan, or strips of strip_rows rows cut at restart markers."""
    mh = mcu_size(kind)[1]
    rows = strip_rows or H
    args = cjpeg_args(kind) + (["-restart", "1"] if strip_rows else [])
    stream = cjpeg(img, tmp, *args)
    tags, _ = base_tags(kind, rows)
    _, offset, data = entropy(stream)
    tags += [(513, 4, [Ref("jif")]), (514, 4, [len(stream)])]
    if strip_rows:
        parts = cut_at_restarts(data, strip_rows // mh)
        offsets, at = [], offset
        for p in parts:
            offsets.append(Ref("jif", at))
            at += len(p) + 2
        tags += [(273, 4, offsets), (279, 4, [len(p) for p in parts])]
        mcus_across = (W + mcu_size(kind)[0] - 1) // mcu_size(kind)[0]
        tags += [(515, 3, [mcus_across])]
    else:
        tags += [(273, 4, [Ref("jif", offset)]), (279, 4, [len(data)])]
    write_tiff(path, tags, [("jif", stream)])
    return [stream]


def make_tables(path, img, kind, tmp, strip_rows=None, restart_rows=None, oracle=None):
    """Tables in the table fields; strips of entropy-coded data only: one
    restart interval per strip (strip_rows), or strips (one, without
    strip_rows) whose intervals are restart_rows rows with their markers
    inside."""
    mw, mh = mcu_size(kind)
    mcus_across = (W + mw - 1) // mw
    rows = strip_rows or H
    restart = restart_rows or strip_rows
    args = cjpeg_args(kind) + (["-restart", str(restart // mh)] if restart else [])
    stream = cjpeg(img, tmp, *args)
    tags, spp = base_tags(kind, rows)
    blobs, fields = table_fields(stream, spp)
    tags += fields
    data = entropy(stream)[2]
    parts = cut_at_restarts(data, rows // restart) if strip_rows else [data]
    names = ["s%d" % i for i in range(len(parts))]
    blobs += list(zip(names, parts))
    tags += strip_fields(names, blobs)
    if restart:
        tags += [(515, 3, [mcus_across * (restart // mh)])]
    write_tiff(path, tags, blobs)
    return [stream]


def make_soi(path, img, kind, tmp, strip_rows):
    """Every strip a complete stream of its own rows."""
    tags, _ = base_tags(kind, strip_rows)
    streams = [cjpeg(img.crop((0, top, W, min(H, top + strip_rows))), tmp, *cjpeg_args(kind))
               for top in range(0, H, strip_rows)]
    names = ["s%d" % i for i in range(len(streams))]
    blobs = list(zip(names, streams))
    tags += strip_fields(names, blobs)
    write_tiff(path, tags, blobs)
    return streams


def make_soi_first(path, img, kind, tmp, strip_rows):
    """No interchange stream: the first strip holds the stream's header and
    first restart interval, the others the intervals after it."""
    mw, mh = mcu_size(kind)
    stream = cjpeg(img, tmp, *cjpeg_args(kind), "-restart", str(strip_rows // mh))
    _, offset, data = entropy(stream)
    parts = cut_at_restarts(data, 1)
    parts[0] = stream[:offset] + parts[0]
    tags, _ = base_tags(kind, strip_rows)
    names = ["s%d" % i for i in range(len(parts))]
    blobs = list(zip(names, parts))
    tags += strip_fields(names, blobs)
    tags += [(515, 3, [((W + mw - 1) // mw) * (strip_rows // mh)])]
    write_tiff(path, tags, blobs)
    return [stream]


FIXTURES = {
    # name: (maker, colour kind, options)
    "jif-ycbcr22-onestrip": (make_jif, "ycbcr22", {}),
    "jif-ycbcr22-strips32-rst": (make_jif, "ycbcr22", {"strip_rows": 32}),
    "jif-ycbcr21-strips16-rst": (make_jif, "ycbcr21", {"strip_rows": 16}),
    "jif-grey-onestrip": (make_jif, "grey", {}),
    "jif-rgb-onestrip": (make_jif, "rgb22", {}),
    "tables-ycbcr22-strips16": (make_tables, "ycbcr22", {"strip_rows": 16}),
    "tables-ycbcr22-onestrip-rst": (make_tables, "ycbcr22", {"restart_rows": 16}),
    "tables-ycbcr21-strips8": (make_tables, "ycbcr21", {"strip_rows": 8}),
    # Restart markers inside strips cut from one scan: libtiff misreads
    # these ("Corrupt JPEG data: premature end of data segment" in every
    # strip), so djpeg is their reference.
    "tables-ycbcr22-strips32-rst16": (make_tables, "ycbcr22", {"strip_rows": 32, "restart_rows": 16,
                                                              "oracle": "djpeg"}),
    "tables-ycbcr11-strips8": (make_tables, "ycbcr11", {"strip_rows": 8}),
    "tables-grey-strips8": (make_tables, "grey", {"strip_rows": 8}),
    "tables-rgb-onestrip": (make_tables, "rgb11", {}),
    "soi-first-ycbcr22-strips16": (make_soi_first, "ycbcr22", {"strip_rows": 16}),
    # tiff2rgba refuses these ("JPEG compressed data indicates unexpected
    # height"): djpeg is their reference.
    "soi-own-ycbcr22-strips16": (make_soi, "ycbcr22", {"strip_rows": 16}),
    "soi-own-grey-strips8": (make_soi, "grey", {"strip_rows": 8}),
}


# ------------------------------------------------------------------ checks
def djpeg_picture(streams, kind):
    """The picture djpeg decodes from the streams a file was made of, their
    rows one after the other, as RGB bytes."""
    rows = []
    for s in streams:
        args = ["-nosmooth"] if kind in ("ycbcr22", "ycbcr21", "rgb22") else []
        out = subprocess.run(["djpeg", "-dct", "int", *args], input=s, check=True, stdout=subprocess.PIPE).stdout
        rows.append(Image.open(io.BytesIO(out)).convert("RGB").tobytes())
    return b"".join(rows)


def largest_difference(rgba, rgb):
    worst = 0
    for i in range(len(rgb) // 3):
        for c in range(3):
            worst = max(worst, abs(rgba[4 * i + c] - rgb[3 * i + c]))
    return worst


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    os.makedirs(OUT)
    img = picture(W, H, 0x2545F491)
    lines = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, (maker, kind, options) in sorted(FIXTURES.items()):
            path = os.path.join(OUT, name + ".tif")
            source = img.convert("L") if kind == "grey" else img
            streams = maker(path, source, kind, tmp, **options)
            ref_name = name + ".rgba.tif"
            decoded = djpeg_picture(streams, kind)
            try:
                refs = None if options.get("oracle") == "djpeg" else rgba_reference(path, os.path.join(OUT, ref_name), tmp)
            except subprocess.CalledProcessError:
                refs = None
            if refs:
                oracle = "tiff2rgba"
                assert len(refs) == 1
                w, h, rgba = refs[0]
                assert (w, h) == (W, H), name
                worst = largest_difference(rgba, decoded)
                print("%-30s tiff2rgba against djpeg: largest difference %d" % (name, worst))
                assert worst <= 2, name
            else:
                oracle = "djpeg"
                print("%-30s tiff2rgba refuses or misreads it: djpeg's decode is the reference" % name)
                picture_rgba = Image.frombytes("RGB", (W, H), decoded).convert("RGBA")
                picture_rgba.save(os.path.join(OUT, ref_name), compression="tiff_adobe_deflate")
                w, h, rgba = W, H, picture_rgba.tobytes()
            lines.append("%s 0 %d %d %s %s %s" % (name + ".tif", w, h, ref_name, hashlib.sha256(rgba).hexdigest(),
                                                   oracle))
    for f in sorted(os.listdir(OUT)):
        assert os.path.getsize(os.path.join(OUT, f)) < 30000, f
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("# Made by scripts/make-tiff-ojpeg-fixtures.py: file page width height rgba-reference\n"
                "# rgba-sha256 oracle. rgba: R G B A per pixel, top row first, as the oracle reads it\n"
                "# (also stored in the reference file): tiff2rgba, or djpeg (-nosmooth for subsampled\n"
                "# YCbCr) for the files tiff2rgba refuses.\n")
        f.write("\n".join(lines) + "\n")
    print("%d fixtures" % len(lines))


if __name__ == "__main__":
    sys.exit(main())
