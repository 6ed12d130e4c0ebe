// Scheme 5, "LZW", encoding, in the code style every current reader takes:
// codes packed most significant bit first, a clear code first, 9-bit codes
// widening one code early (when the next free code reaches 512, 1024,
// 2048), a clear code and a fresh table once the table holds 4094 entries,
// and the end-of-information code after the last one. The width of the code
// after the last data code already counts the entry a decoder adds for it.
#include <array>
#include <cstring>
#include <memory>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEoi = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kMinBits = 9;
constexpr unsigned kMaxBits = 12;
constexpr unsigned kFull = (1u << kMaxBits) - 2;  // 4094: the table is full
constexpr unsigned kHashSize = 1u << 13;          // more than twice the table

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(unsigned code, unsigned bits) {
        acc_ = (acc_ << bits) | code;
        count_ += bits;
        while (count_ >= 8) {
            count_ -= 8;
            out_.push_back(uint8_t(acc_ >> count_));
        }
        acc_ &= (1u << count_) - 1;
    }
    void finish() {
        if (count_ > 0) out_.push_back(uint8_t(acc_ << (8 - count_)));
        count_ = 0;
        acc_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t acc_ = 0;
    unsigned count_ = 0;
};

// The strings of the table, found by (prefix code, next byte).
class StringTable {
public:
    StringTable() : keys_(std::make_unique<std::array<uint32_t, kHashSize>>()),
                    codes_(std::make_unique<std::array<uint16_t, kHashSize>>()) {
        clear();
    }
    void clear() { keys_->fill(0); }
    // The code of prefix + byte, or -1; slot is where it is or would go.
    int find(unsigned prefix, uint8_t byte, unsigned& slot) const {
        const uint32_t key = ((uint32_t(prefix) << 8) | byte) + 1;
        slot = (key * 2654435761u) >> (32 - 13);
        while ((*keys_)[slot] != 0) {
            if ((*keys_)[slot] == key) return (*codes_)[slot];
            slot = (slot + 1) & (kHashSize - 1);
        }
        return -1;
    }
    void add(unsigned slot, unsigned prefix, uint8_t byte, unsigned code) {
        (*keys_)[slot] = ((uint32_t(prefix) << 8) | byte) + 1;
        (*codes_)[slot] = uint16_t(code);
    }

private:
    std::unique_ptr<std::array<uint32_t, kHashSize>> keys_;
    std::unique_ptr<std::array<uint16_t, kHashSize>> codes_;
};

}  // namespace

void tiffLzwEncode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    BitWriter bits(out);
    StringTable table;
    unsigned width = kMinBits;
    unsigned next = kFirstFree;
    bits.put(kClear, width);
    if (size == 0) {
        bits.put(kEoi, width);
        bits.finish();
        return;
    }
    unsigned current = data[0];
    for (size_t i = 1; i < size; ++i) {
        const uint8_t byte = data[i];
        unsigned slot;
        const int found = table.find(current, byte, slot);
        if (found >= 0) {
            current = unsigned(found);
            continue;
        }
        bits.put(current, width);
        table.add(slot, current, byte, next);
        ++next;
        if (next == kFull) {
            bits.put(kClear, width);
            table.clear();
            next = kFirstFree;
            width = kMinBits;
        } else if (next >= (1u << width)) {
            ++width;
        }
        current = byte;
    }
    bits.put(current, width);
    // A decoder adds an entry for the last code too before it reads on.
    ++next;
    if (next == kFull) {
        bits.put(kClear, width);
        width = kMinBits;
    } else if (next >= (1u << width) && width < kMaxBits) {
        ++width;
    }
    bits.put(kEoi, width);
    bits.finish();
}

}  // namespace zol
