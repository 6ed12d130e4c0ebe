#!/usr/bin/env python3
"""Small files that declare a great deal of picture: the inputs of the
memory, page-cap, directory-count and free-space tests and benchmarks.
They are written at test time (some are megabytes once decoded, a few
hundred kilobytes or less on disk), by hand, with no library.

    make-memory-fixtures.py gif FRAMES SIDE OUT
        FRAMES frames of SIDE x SIDE pixels, each one colour of its own
        except for a short stripe at the top, LZW-coded by hand.
    make-memory-fixtures.py tiff PAGES SIDE OUT
        PAGES RGB pages of SIDE x SIDE pixels, Deflate, every page's single
        strip the same bytes (stored once).
    make-memory-fixtures.py tiff-gray PAGES SIDE OUT
        the same with 8-bit grey pages (a third of the pixel bytes).
"""
import struct
import sys
import zlib


def lzw_codes_uniform(count, index, min_code_size, stripe):
    """GIF LZW codes, as (code, bits) pairs, for the pixels `stripe` (a list
    of indices, none of them `index`) followed by `index` up to `count`
    pixels, as a standard encoder makes them: every code adds the entry of
    its string plus the next pixel, and a full dictionary is cleared."""
    clear = 1 << min_code_size
    end = clear + 1
    out = []
    st = {}

    def reset():
        st['next'] = clear + 2
        st['bits'] = min_code_size + 1
        st['run'] = {1: index}  # run length of `index` -> code

    def emit(code):
        out.append((code, st['bits']))

    def add(run_length):
        # After a code, with more pixels to come: its string plus the next
        # pixel becomes an entry, or the full dictionary is cleared.
        if st['next'] < 4096:
            if run_length:
                st['run'][run_length] = st['next']
            # The width grows with the code after the one that takes the
            # first entry past the current width.
            if st['next'] > (1 << st['bits']) - 1 and st['bits'] < 12:
                st['bits'] += 1
            st['next'] += 1
        else:
            emit(clear)
            reset()

    reset()
    emit(clear)
    remaining = count - len(stripe)
    for j, p in enumerate(stripe):
        emit(p)
        add(0)
    while remaining > 0:
        # The longest run the dictionary holds that fits (the runs held are
        # 1 to some length, every one of them).
        take = min(len(st['run']), remaining)
        emit(st['run'][take])
        remaining -= take
        if remaining > 0:
            add(take + 1)
    emit(end)
    return out


def pack_codes(codes):
    data = bytearray()
    acc = 0
    nbits = 0
    for code, bits in codes:
        acc |= code << nbits
        nbits += bits
        while nbits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        data.append(acc & 0xFF)
    return bytes(data)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def make_gif(frames, side, path):
    out = bytearray(b'GIF89a')
    out += struct.pack('<HHBBB', side, side, 0xF7, 0, 0)  # 256-entry global table
    for i in range(256):
        out += bytes(((i * 37) & 0xFF, (i * 91) & 0xFF, (255 - i) & 0xFF))
    out += b'\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00'
    for k in range(frames):
        colour = (k * 13 + 5) % 256
        stripe = [(colour + 1 + j) % 256 for j in range(min(side, 64))]
        codes = lzw_codes_uniform(side * side, colour, 8, stripe)
        out += b'\x21\xF9\x04\x04' + struct.pack('<H', 10) + b'\x00\x00'
        out += b'\x2C' + struct.pack('<HHHHB', 0, 0, side, side, 0)
        out += bytes((8,)) + sub_blocks(pack_codes(codes))
    out.append(0x3B)
    with open(path, 'wb') as f:
        f.write(out)


def make_tiff(pages, side, path, samples):
    # One strip: the first row a gradient, the rest one colour, so the
    # page is neither empty nor of a single colour.
    row0 = bytes((x * 255 // max(side - 1, 1)) & 0xFF for x in range(side * samples))
    rest = bytes((90,)) * (side * samples)
    raw = zlib.compressobj(9)
    strip = raw.compress(row0)
    for _ in range(side - 1):
        strip += raw.compress(rest)
    strip += raw.flush()

    header = b'II*\x00'
    strip_at = 8
    out = bytearray(header + struct.pack('<I', 0))
    out += strip
    if len(out) % 2:
        out.append(0)
    bps_at = len(out)
    out += struct.pack('<HHH', 8, 8, 8)
    first_ifd = len(out)
    struct.pack_into('<I', out, 4, first_ifd)

    entries = [
        (256, 4, 1, side),                      # ImageWidth
        (257, 4, 1, side),                      # ImageLength
        (258, 3, samples, 8 if samples == 1 else bps_at),  # BitsPerSample
        (259, 3, 1, 8),                         # Compression: Deflate
        (262, 3, 1, 2 if samples == 3 else 1),  # Photometric
        (273, 4, 1, strip_at),                  # StripOffsets
        (277, 3, 1, samples),                   # SamplesPerPixel
        (278, 4, 1, side),                      # RowsPerStrip
        (279, 4, 1, len(strip)),                # StripByteCounts
        (284, 3, 1, 1),                         # PlanarConfig
    ]
    ifd_size = 2 + 12 * len(entries) + 4
    for p in range(pages):
        at = len(out)
        out += struct.pack('<H', len(entries))
        for tag, typ, count, value in entries:
            if typ == 3 and count == 1:
                out += struct.pack('<HHIHH', tag, typ, count, value, 0)
            else:
                out += struct.pack('<HHII', tag, typ, count, value)
        out += struct.pack('<I', at + ifd_size if p + 1 < pages else 0)
    with open(path, 'wb') as f:
        f.write(out)


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ('gif', 'tiff', 'tiff-gray'):
        sys.exit(__doc__)
    kind, count, side, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    if kind == 'gif':
        make_gif(count, side, path)
    else:
        make_tiff(count, side, path, 3 if kind == 'tiff' else 1)


if __name__ == '__main__':
    main()
