// Packed bilevel rows to and from their changing elements, for the CCITT
// decoder and encoder. 1 bits are black, the first pixel is the most
// significant bit of the first byte.
#include <cstring>

#include "codecs/tiff/tiff_fax3.h"

namespace zol {
namespace {

// Position of the first pixel at or after x whose bit differs from `colour`
// (0 or 1), or width.
uint32_t nextChange(const uint8_t* row, uint32_t width, uint32_t x, unsigned colour) {
    const uint8_t skipByte = colour ? 0xff : 0x00;
    while (x < width) {
        const unsigned bit = x & 7u;
        const uint8_t b = row[x >> 3];
        if (bit == 0 && b == skipByte) {
            x += 8;
            continue;
        }
        // Bits of this byte from `bit` on that differ from the colour.
        uint8_t diff = uint8_t((b ^ skipByte) & (0xffu >> bit));
        if (diff == 0) {
            x = (x | 7u) + 1;
            continue;
        }
        unsigned lead = 0;
        while (!(diff & 0x80u)) {
            diff = uint8_t(diff << 1);
            ++lead;
        }
        const uint32_t at = (x & ~7u) + lead;
        return at < width ? at : width;
    }
    return width;
}

void setBits(uint8_t* row, uint32_t from, uint32_t to) {
    if (from >= to) return;
    uint32_t first = from >> 3, last = (to - 1) >> 3;
    const uint8_t head = uint8_t(0xffu >> (from & 7u));
    const uint8_t tail = uint8_t(0xffu << (7u - ((to - 1) & 7u)));
    if (first == last) {
        row[first] |= uint8_t(head & tail);
        return;
    }
    row[first] |= head;
    if (last > first + 1) std::memset(row + first + 1, 0xff, last - first - 1);
    row[last] |= tail;
}

}  // namespace

void tiffFaxRowChanges(const uint8_t* row, uint32_t width, FaxChanges& out) {
    out.clear();
    uint32_t x = 0;
    unsigned colour = 0;
    while (x < width) {
        x = nextChange(row, width, x, colour);
        if (x >= width) break;
        out.push_back(x);
        colour ^= 1u;
    }
}

void tiffFaxFillRow(uint8_t* row, uint32_t width, const FaxChanges& changes) {
    std::memset(row, 0, tiffFaxRowBytes(width));
    for (size_t i = 0; i < changes.size(); i += 2) {
        const uint32_t from = changes[i];
        const uint32_t to = i + 1 < changes.size() ? changes[i + 1] : width;
        setBits(row, from < width ? from : width, to < width ? to : width);
    }
}

}  // namespace zol
