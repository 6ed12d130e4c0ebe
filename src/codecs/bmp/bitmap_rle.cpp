#include "codecs/bmp/bitmap_rle.h"

namespace zol {

namespace {

// The write position: a row and a pixel in it. Pixels past the row's end
// run on into the following bytes; only the end of the memory stops them.
class Cursor {
public:
    Cursor(const RleTarget& target, bool nibbles) : t_(target), nibbles_(nibbles) {}

    void put(uint8_t value) {
        const uint64_t offset = rowStart_ + (nibbles_ ? x_ / 2 : x_);
        if (offset < t_.size) {
            uint8_t& byte = t_.bits[offset];
            if (!nibbles_) {
                byte = value;
            } else if (x_ % 2 == 0) {
                byte = static_cast<uint8_t>((byte & 0x0F) | (value << 4));
            } else {
                byte = static_cast<uint8_t>((byte & 0xF0) | (value & 0x0F));
            }
        }
        ++x_;
    }
    void endOfLine() {
        selectRow(row_ + 1);
        x_ = 0;
    }
    void delta(uint8_t right, uint8_t up) {
        x_ += right;
        if (up) selectRow(row_ + up);
    }

private:
    // A row beyond the last keeps the row selected before; the row just
    // past the last selects the end of memory, where nothing is written.
    void selectRow(uint64_t row) {
        row_ = row;
        if (row < t_.height) {
            rowStart_ = row * t_.rowBytes;
        } else if (row == t_.height) {
            rowStart_ = t_.size;
        }
    }

    const RleTarget& t_;
    bool nibbles_;
    uint64_t row_ = 0;
    uint64_t rowStart_ = 0;
    uint64_t x_ = 0;
};

void expand(const uint8_t* data, size_t length, const RleTarget& target, bool nibbles) {
    Cursor cursor(target, nibbles);
    size_t i = 0;
    while (i + 1 < length) {
        const uint8_t count = data[i];
        const uint8_t value = data[i + 1];
        i += 2;
        if (count != 0) {
            for (unsigned k = 0; k < count; ++k) {
                cursor.put(nibbles ? static_cast<uint8_t>(k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            }
            continue;
        }
        switch (value) {
            case 0: cursor.endOfLine(); break;
            case 1: return;
            case 2:
                if (i + 1 >= length) return;
                cursor.delta(data[i], data[i + 1]);
                i += 2;
                break;
            default: {
                // An absolute run of value pixels, padded to a 16-bit boundary.
                const size_t bytes = nibbles ? (value + 1u) / 2 : value;
                for (unsigned k = 0; k < value; ++k) {
                    const size_t at = i + (nibbles ? k / 2 : k);
                    if (at >= length) return;
                    cursor.put(nibbles ? static_cast<uint8_t>(k % 2 == 0 ? data[at] >> 4 : data[at] & 0x0F) : data[at]);
                }
                i += bytes + (bytes & 1);
                break;
            }
        }
    }
}

}  // namespace

void expandRle8(const uint8_t* data, size_t length, const RleTarget& target) { expand(data, length, target, false); }

void expandRle4(const uint8_t* data, size_t length, const RleTarget& target) { expand(data, length, target, true); }

}  // namespace zol
