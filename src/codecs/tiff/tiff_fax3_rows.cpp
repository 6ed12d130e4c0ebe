// Packed bilevel rows to and from their changing elements, for the CCITT
// decoder and encoder. 1 bits are black, the first pixel is the most
// significant bit of the first byte.
#include <bit>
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

// A most-significant-first word as it lies in memory.
uint64_t inMemoryOrder(uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) return v;
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(v);
#else
    v = ((v & 0x00ff00ff00ff00ffull) << 8) | ((v >> 8) & 0x00ff00ff00ff00ffull);
    v = ((v & 0x0000ffff0000ffffull) << 16) | ((v >> 16) & 0x0000ffff0000ffffull);
    return (v << 32) | (v >> 32);
#endif
}

// A row as 64-pixel words, the first pixel in the top bit; the last word
// may be partial (only the row's bytes are touched).
class WordRow {
public:
    WordRow(uint8_t* row, size_t bytes) : row_(row), bytes_(bytes), whole_(bytes / 8) {}

    // ORs bits into a word.
    void put(size_t word, uint64_t bits) const {
        if (word < whole_) {
            uint64_t v;
            std::memcpy(&v, row_ + word * 8, 8);
            v |= inMemoryOrder(bits);
            std::memcpy(row_ + word * 8, &v, 8);
            return;
        }
        for (size_t at = word * 8, shift = 56; at < bytes_; ++at, shift -= 8) row_[at] |= uint8_t(bits >> shift);
    }

private:
    uint8_t* row_;
    size_t bytes_, whole_;
};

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

// The black runs (in increasing order, as the decoder makes them; any order
// gives the same row, only slower) are gathered one word at a time, which
// goes into the row when the runs move past it.
void tiffFaxFillRow(uint8_t* row, uint32_t width, const uint32_t* changes, size_t n) {
    const size_t bytes = tiffFaxRowBytes(width);
    std::memset(row, 0, bytes);
    const WordRow out(row, bytes);
    constexpr uint64_t kAll = ~uint64_t(0);
    size_t word = 0;
    uint64_t bits = 0;
    for (size_t i = 0; i < n; i += 2) {
        uint32_t from = changes[i];
        uint32_t to = i + 1 < n ? changes[i + 1] : width;
        from = from < width ? from : width;
        to = to < width ? to : width;
        if (from >= to) continue;
        const size_t first = from >> 6, last = (to - 1) >> 6;
        if (first != word) {
            out.put(word, bits);
            word = first;
            bits = 0;
        }
        const uint64_t head = kAll >> (from & 63u);
        const uint64_t tail = kAll << (63u - ((to - 1) & 63u));
        if (first == last) {
            bits |= head & tail;
            continue;
        }
        out.put(word, bits | head);
        for (size_t k = first + 1; k < last; ++k) out.put(k, kAll);
        word = last;
        bits = tail;
    }
    out.put(word, bits);
}

void tiffFaxFillRow(uint8_t* row, uint32_t width, const FaxChanges& changes) {
    tiffFaxFillRow(row, width, changes.data(), changes.size());
}

}  // namespace zol
