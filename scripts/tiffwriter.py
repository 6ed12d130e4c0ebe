"""The small TIFF writer (and directory reader) of the fixture scripts.

A file has one directory. Fields are (tag, type, values) with type BYTE,
SHORT, LONG or RATIONAL; a RATIONAL value is a (numerator, denominator)
pair. Entries are sorted by tag; values longer than four bytes go to a heap
right after the directory, each started at an even offset. The writers add
the offsets and byte counts of the stored pieces (strips or tiles) as LONG
fields themselves. Two layouts:

* directory_first: header, directory at 8 and its heap, then the pieces
  back to back;
* pieces_first: header, the pieces at even offsets, then the directory.

    import tiffwriter  # from a script in scripts/
"""
import struct

BYTE, SHORT, LONG, RATIONAL = 1, 3, 4, 5
_FORMAT = {BYTE: "B", SHORT: "H", LONG: "I", RATIONAL: "II"}


def directory(fields, at, big=False):
    """The directory for file offset `at` (entry count, entries, next
    directory 0) and the heap that follows it."""
    e = ">" if big else "<"
    fields = sorted(fields, key=lambda f: f[0])
    heap_at = at + 2 + 12 * len(fields) + 4
    ifd, heap = bytearray(struct.pack(e + "H", len(fields))), bytearray()
    for tag, typ, values in fields:
        flat = []
        for v in values:
            flat.extend(v if isinstance(v, tuple) else [v])
        raw = struct.pack(e + _FORMAT[typ][0] * len(flat), *flat)
        ifd += struct.pack(e + "HHI", tag, typ, len(values))
        if len(raw) <= 4:
            ifd += raw.ljust(4, b"\0")
        else:
            ifd += struct.pack(e + "I", heap_at + len(heap))
            heap += raw
            if len(heap) % 2:
                heap += b"\0"
    ifd += struct.pack(e + "I", 0)
    return ifd, heap


def _header(big, ifd_at):
    return (b"MM" if big else b"II") + struct.pack((">" if big else "<") + "HI", 42, ifd_at)


def directory_first(fields, pieces, big=False, offsets_tag=273, counts_tag=279):
    """The bytes of a file with the directory at 8, then the pieces."""
    def ifd_and_heap(offsets):
        return directory(list(fields) + [(offsets_tag, LONG, offsets), (counts_tag, LONG, [len(p) for p in pieces])],
                         8, big)
    ifd, heap = ifd_and_heap([0] * len(pieces))
    offsets, at = [], 8 + len(ifd) + len(heap)
    for p in pieces:
        offsets.append(at)
        at += len(p)
    ifd, heap = ifd_and_heap(offsets)
    return _header(big, 8) + bytes(ifd) + bytes(heap) + b"".join(bytes(p) for p in pieces)


def pieces_first(fields, pieces, big=False, offsets_tag=273, counts_tag=279):
    """The bytes of a file with the pieces first, each at an even offset,
    then the directory."""
    data = bytearray(_header(big, 0))
    offsets = []
    for p in pieces:
        offsets.append(len(data))
        data += p
        if len(data) % 2:
            data += b"\0"
    ifd_at = len(data)
    ifd, heap = directory(list(fields) + [(offsets_tag, LONG, offsets), (counts_tag, LONG, [len(p) for p in pieces])],
                          ifd_at, big)
    data[:8] = _header(big, ifd_at)
    return bytes(data + ifd + heap)


def pack_rows(rows, bits):
    """Rows of samples of `bits` bits (1, 2 or 4), packed most significant
    first, each row starting on a byte."""
    out = bytearray()
    for r in rows:
        acc, n = 0, 0
        for v in r:
            acc = (acc << bits) | v
            n += bits
            if n == 8:
                out.append(acc)
                acc, n = 0, 0
        if n:
            out.append(acc << (8 - n))
    return bytes(out)


def read_directories(data):
    """Per directory of a classic TIFF: tag -> list of values, for the SHORT
    and LONG fields (the others are left out)."""
    e = "<" if data[:2] == b"II" else ">"
    offset = struct.unpack(e + "I", data[4:8])[0]
    pages = []
    while offset:
        n = struct.unpack(e + "H", data[offset:offset + 2])[0]
        tags = {}
        for i in range(n):
            tag, typ, count, value = struct.unpack(e + "HHII", data[offset + 2 + 12 * i:offset + 14 + 12 * i])
            width = {SHORT: 2, LONG: 4}.get(typ)
            if width is None:
                continue
            if count * width <= 4:
                raw = data[offset + 10 + 12 * i:offset + 10 + 12 * i + count * width]
            else:
                raw = data[value:value + count * width]
            tags[tag] = list(struct.unpack(e + ("H" if width == 2 else "I") * count, raw))
        pages.append(tags)
        offset = struct.unpack(e + "I", data[offset + 2 + 12 * n:offset + 6 + 12 * n])[0]
    return pages
