#!/usr/bin/python3
"""Writes tests/data/png/chunks/: small, intact PNG pictures that carry chunks
the PNG reader does not know before (and after) their image data, as
ImageMagick, Pillow and other writers put them there. The recovery tests
recover each through the engine and compare the pixels with Pillow's decode
of the same file.

    /usr/bin/python3 scripts/make-png-chunk-fixtures.py

Needs ImageMagick's `convert` and Pillow for /usr/bin/python3. Chunks no
Debian tool writes (vpAg, sTER, private chunks, a bad CRC) are put in by
splice() below, into a picture Pillow wrote. Two runs give identical files.
"""
import io
import os
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image, PngImagePlugin

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "png", "chunks")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def chunks_of(png):
    pos, out = 8, []
    while pos + 8 <= len(png):
        (length,) = struct.unpack(">I", png[pos:pos + 4])
        out.append((png[pos + 4:pos + 8], png[pos:pos + 12 + length]))
        pos += 12 + length
    return out


def splice(png, extra, before=b"IDAT"):
    """The picture with `extra` (whole chunks) just before its first `before` chunk."""
    out = png[:8]
    done = False
    for kind, raw in chunks_of(png):
        if kind == before and not done:
            out += extra
            done = True
        out += raw
    return out


def picture(mode="RGB", size=(23, 15)):
    """A small picture with many colours, the same on every run."""
    w, h = size
    im = Image.new("RGB", size)
    im.putdata([((x * 11 + y * 3) & 255, (y * 17) & 255, (x * y * 5 + 40) & 255) for y in range(h) for x in range(w)])
    if mode == "P":
        return im.quantize(colors=16, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    return im.convert(mode)


def pillow_png(im, **options):
    buf = io.BytesIO()
    im.save(buf, "PNG", optimize=False, **options)
    return buf.getvalue()


def magick_canvas():
    # ImageMagick writes the page geometry as a caNv chunk (older releases: vpAg).
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "x.png")
        subprocess.run(["convert", "-size", "24x16", "gradient:red-blue", "-page", "100x100+5+5",
                        "+set", "date:create", "+set", "date:modify", "-define", "png:exclude-chunks=date,time",
                        path], check=True)
        with open(path, "rb") as f:
            return f.read()


def itxt():
    info = PngImagePlugin.PngInfo()
    xmp = '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta>'
    info.add_itxt("XML:com.adobe.xmp", xmp, lang="", tkey="", zip=False)
    info.add_itxt("Title", "zol " * 20, lang="en", tkey="Title", zip=True)
    return pillow_png(picture("L"), pnginfo=info)


def exif():
    data = Image.Exif()
    data[0x0110] = "zol test camera"  # Model
    data[0x0131] = "zol"  # Software
    return pillow_png(picture("RGB"), exif=data.tobytes())


def apng():
    frames = [picture("RGB")] + [picture("RGB").rotate(90 * k, expand=False) for k in (1, 2)]
    buf = io.BytesIO()
    frames[0].save(buf, "PNG", save_all=True, append_images=frames[1:], duration=100, loop=0, optimize=False)
    return buf.getvalue()


def main():
    os.makedirs(OUT, exist_ok=True)
    rgb = pillow_png(picture("RGB"))
    palette = pillow_png(picture("P"))
    files = {
        # The twins the damaged variants are checked against.
        "plain-rgb.png": rgb,
        "plain-palette.png": palette,
        "canv-magick.png": magick_canvas(),
        "vpag.png": splice(palette, chunk(b"vpAg", struct.pack(">IIB", 100, 100, 0))),
        "itxt-pillow.png": itxt(),
        "exif-pillow.png": exif(),
        "ster.png": splice(rgb, chunk(b"sTER", b"\x00")),
        "apng-pillow.png": apng(),
        # A private chunk whose data looks like a CRC and a chunk header.
        "private.png": splice(rgb, chunk(b"prVt", struct.pack(">II", 0, 3) + b"IDAT" + b"zol" * 9)),
        # Pillow refuses a chunk whose CRC is wrong: its pixels are plain-palette.png's.
        "bad-crc.png": splice(palette, chunk(b"zoLb", b"damaged")[:-1] + b"\x00"),
    }
    for name, data in files.items():
        if name == "bad-crc.png":
            data_ok = splice(palette, b"")
            assert data_ok == palette and data != palette
            with open(os.path.join(OUT, name), "wb") as f:
                f.write(data)
            continue
        if name == "apng-pillow.png":
            kinds = [k for k, _ in chunks_of(data)]
            assert b"acTL" in kinds and b"fcTL" in kinds and b"fdAT" in kinds, kinds
        im = Image.open(io.BytesIO(data))
        assert "transparency" not in im.info and im.mode in ("RGB", "L", "P"), (name, im.mode)
        assert len(set(im.convert("RGB").getdata())) > 1, name
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
