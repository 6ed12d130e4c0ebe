#!/usr/bin/python3
"""Writes the seed corpus of the bitmap decoder's fuzz target into
fuzz/corpus/bmp_decode/: tiny bitmaps of every depth and compression the
decoder reads, and a few damaged ones. Deterministic; standard library only."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "bmp_decode")


def row_bytes(width, bpp):
    return (width * bpp + 31) // 32 * 4


def bitmap(width, height, bpp, pixels, *, compression=0, palette=b"", masks=b"",
           header_size=40, size_image=None, magic=b"BM", offset=None):
    """A file header, an info header of header_size bytes (the fields past
    the first 40 zero, or the masks for the longer versions), optional
    colour masks after a 40-byte header, the colour table and the pixels."""
    extra = b""
    if header_size > 40:
        extra = (masks + bytes(header_size - 40))[: header_size - 40]
        masks = b""
    colours = len(palette) // 4
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bpp, compression,
                       len(pixels) if size_image is None else size_image, 2835, 2835, colours, 0)
    body = info + extra + masks + palette
    if offset is None:
        offset = 14 + len(body)
    head = magic + struct.pack("<IHHI", 14 + len(body) + len(pixels), 0, 0, offset)
    return head + body + pixels


def os2_core(width, height, bpp, pixels, colours):
    """An OS/2 1.x bitmap: a 12-byte header and 3-byte colour entries."""
    table = b"".join(bytes(((i * 53) & 255, (i * 97) & 255, (i * 151) & 255)) for i in range(colours))
    body = struct.pack("<IHHHH", 12, width, height, 1, bpp) + table
    return b"BM" + struct.pack("<IHHI", 14 + len(body) + len(pixels), 0, 0, 14 + len(body)) + body + pixels


def os2_short(width, height, bpp, pixels, table):
    """An OS/2 2.x bitmap with the shortest header, 16 bytes, and 4-byte colour entries."""
    body = struct.pack("<IiiHH", 16, width, height, 1, bpp) + table
    return b"BM" + struct.pack("<IHHI", 14 + len(body) + len(pixels), 0, 0, 14 + len(body)) + body + pixels


def palette(count):
    return b"".join(bytes(((i * 53) & 255, (i * 97) & 255, (i * 151) & 255, 0)) for i in range(count))


def packed_rows(width, height, bpp, value):
    """Uncompressed rows of indices value(x, y), padded to 4 bytes."""
    out = bytearray()
    for y in range(height):
        bits = 0
        nbits = 0
        row = bytearray()
        for x in range(width):
            bits = (bits << bpp) | (value(x, y) & ((1 << bpp) - 1))
            nbits += bpp
            while nbits >= 8:
                nbits -= 8
                row.append((bits >> nbits) & 255)
        if nbits:
            row.append((bits << (8 - nbits)) & 255)
        row += bytes(row_bytes(width, bpp) - len(row))
        out += row
    return bytes(out)


def rgb_rows(width, height, bpp, value):
    """Uncompressed 16-, 24- or 32-bit rows of value(x, y) as little-endian words."""
    size = bpp // 8
    out = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += value(x, y).to_bytes(4, "little")[:size]
        row += bytes(row_bytes(width, bpp) - len(row))
        out += row
    return bytes(out)


def rle8():
    # Runs, an absolute run, a delta, end of line and end of bitmap.
    data = bytearray()
    data += bytes((4, 1, 3, 2, 0, 5, 9, 8, 7, 6, 5, 0)) + bytes((0, 0))
    data += bytes((16, 3, 0, 0))
    data += bytes((0, 2, 4, 1, 6, 4, 0, 0))
    data += bytes((2, 7, 0, 3, 1, 2, 3, 0, 0, 0))
    data += bytes((0, 1))
    return bytes(data)


def rle4():
    data = bytearray()
    data += bytes((6, 0x12, 0, 5, 0x34, 0x56, 0x70, 0)) + bytes((0, 0))
    data += bytes((16, 0xAB, 0, 0))
    data += bytes((0, 2, 3, 1, 5, 0xCD, 0, 0))
    data += bytes((0, 3, 0x11, 0x20, 0, 0, 0, 1))
    return bytes(data)


def seeds():
    gradient = lambda x, y: (x * 7 + y * 13) & 255
    yield "1bit.bmp", bitmap(16, 8, 1, packed_rows(16, 8, 1, lambda x, y: (x ^ y) & 1), palette=palette(2))
    yield "4bit.bmp", bitmap(13, 7, 4, packed_rows(13, 7, 4, gradient), palette=palette(16))
    yield "8bit.bmp", bitmap(16, 16, 8, packed_rows(16, 16, 8, gradient), palette=palette(256))
    yield "8bit-short-palette.bmp", bitmap(9, 5, 8, packed_rows(9, 5, 8, lambda x, y: (x + y) % 12),
                                           palette=palette(12))
    yield "16bit-555.bmp", bitmap(11, 6, 16, rgb_rows(11, 6, 16, lambda x, y: (x * 2371 + y * 911) & 0x7FFF))
    yield "16bit-565-bitfields.bmp", bitmap(10, 6, 16, rgb_rows(10, 6, 16, lambda x, y: (x * 4099 + y * 77) & 0xFFFF),
                                            compression=3, masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F))
    yield "24bit.bmp", bitmap(15, 10, 24, rgb_rows(15, 10, 24, lambda x, y: (x * 17) | (y * 23) << 8 | (x * y) << 16))
    yield "32bit.bmp", bitmap(8, 8, 32, rgb_rows(8, 8, 32, lambda x, y: (x * 31) | (y * 29) << 8 | 0xFF000000))
    yield "32bit-bitfields-v4.bmp", bitmap(6, 5, 32, rgb_rows(6, 5, 32, lambda x, y: (x * 40) << 16 | (y * 50) << 8),
                                           compression=3, header_size=108,
                                           masks=struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000))
    yield "8bit-v5-header.bmp", bitmap(7, 4, 8, packed_rows(7, 4, 8, gradient), palette=palette(256)[:64 * 4],
                                       header_size=124)
    yield "rle8.bmp", bitmap(16, 8, 8, rle8(), compression=1, palette=palette(256))
    yield "rle4.bmp", bitmap(16, 8, 4, rle4(), compression=2, palette=palette(16))
    # Damaged ones.
    full = bitmap(20, 12, 24, rgb_rows(20, 12, 24, lambda x, y: (x * 11) | (y * 19) << 8 | 0x400000))
    yield "24bit-truncated.bmp", full[: len(full) * 3 // 5]
    yield "24bit-bad-magic-size.bmp", b"\0\0" + bitmap(12, 9, 24, rgb_rows(12, 9, 24, lambda x, y: x * y * 999),
                                                       size_image=123456)[2:]
    yield "24bit-zero-offset.bmp", bitmap(5, 5, 24, rgb_rows(5, 5, 24, lambda x, y: (x + y) * 0x102030), offset=0)
    yield "8bit-tall-inconsistent.bmp", bitmap(8, 70000, 8, packed_rows(8, 6, 8, gradient), palette=palette(256),
                                               size_image=48)
    yield "rle8-truncated.bmp", bitmap(16, 8, 8, rle8(), compression=1, palette=palette(256))[:-9]
    # A tall header whose image size leaves no row: the decoder once sized a
    # row buffer from the huge width all the same.
    for bpp in (16, 32):
        yield f"{bpp}bit-no-rows.bmp", bitmap(0x40000000, 5000, bpp, b"", size_image=1)
    yield "4bit-top-down.bmp", bitmap(8, -4, 4, packed_rows(8, 4, 4, gradient), palette=palette(16))
    yield "24bit-top-down.bmp", bitmap(6, -4, 24, rgb_rows(6, 4, 24, lambda x, y: (x * 40) | (y * 60) << 16))
    # Found by the fuzzer: 2^26 top-down rows of which the file fills none
    # once took seconds to turn the right way up.
    yield "1bit-top-down-tall.bmp", bitmap(6, -(1 << 26), 1, bytes(16), palette=palette(2), size_image=0)
    yield "2bit.bmp", bitmap(11, 5, 2, packed_rows(11, 5, 2, lambda x, y: x + y), palette=palette(4))
    yield "8bit-os2-core.bmp", os2_core(9, 5, 8, packed_rows(9, 5, 8, gradient), 200)
    yield "24bit-os2-core.bmp", os2_core(7, 3, 24, rgb_rows(7, 3, 24, lambda x, y: x * 0x10203 + y * 0x302010), 0)
    yield "8bit-os2-short-header.bmp", os2_short(9, 5, 8, packed_rows(9, 5, 8, gradient), palette(256))
    yield "16bit-alpha-bitfields.bmp", bitmap(7, 3, 16, rgb_rows(7, 3, 16, lambda x, y: (x * 4099 + y * 77) & 0xFFFF),
                                              compression=6,
                                              masks=struct.pack("<IIII", 0x0F00, 0x00F0, 0x000F, 0xF000))
    yield "32bit-bitfields-v5.bmp", bitmap(5, 4, 32, rgb_rows(5, 4, 32, lambda x, y: ((x * 0x1357) << 20 | y * 999) & 0xFFFFFFFF),
                                           compression=3, header_size=124,
                                           masks=struct.pack("<IIII", 0xFFE00000, 0x001FFC00, 0x3FF, 0))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds():
        assert len(data) < 2048, name
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


main()
