// Scheme 5, "LZW", decoding. Codes start at 9 bits and grow to 12; 256 clears
// the table and 257 ends the data. Two code streams exist: the usual one,
// codes packed most significant bit first and the code width growing one
// code early; and the old-style one of early writers, codes packed least
// significant bit first and the width growing when the table reaches the
// next power of two. An old-style stream is recognised by its first bytes
// (a clear code packed LSB-first starts 0x00, then a byte with bit 0 set).
#include <array>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEoi = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kMaxBits = 12;
constexpr unsigned kTableSize = 1u << kMaxBits;

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size, bool lsbFirst) : data_(data), size_(size), lsb_(lsbFirst) {}

    // The next code of `bits` bits; false when the data has fewer left.
    bool next(unsigned bits, unsigned& code) {
        while (count_ < bits) {
            if (pos_ >= size_) return false;
            if (lsb_)
                acc_ |= uint32_t(data_[pos_++]) << count_;
            else
                acc_ = (acc_ << 8) | data_[pos_++];
            count_ += 8;
        }
        if (lsb_) {
            code = acc_ & ((1u << bits) - 1);
            acc_ >>= bits;
        } else {
            code = (acc_ >> (count_ - bits)) & ((1u << bits) - 1);
        }
        count_ -= bits;
        if (!lsb_) acc_ &= (count_ == 0) ? 0 : ((1u << count_) - 1);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    bool lsb_;
    size_t pos_ = 0;
    uint32_t acc_ = 0;
    unsigned count_ = 0;
};

class LzwCodec final : public TiffCodec {
public:
    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override {
        const bool oldStyle = in.size >= 2 && in.data[0] == 0 && (in.data[1] & 1);
        BitReader bits(in.data, in.size, oldStyle);
        const unsigned early = oldStyle ? 0 : 1;
        resetTable();
        unsigned width = 9;
        unsigned freeCode = kFirstFree;
        int oldCode = -1;
        size_t o = 0;
        const char* module = tif.name.c_str();

        while (o < size) {
            unsigned code;
            if (!bits.next(width, code)) {
                TIFFWarning(module, "LZWDecode: Strip %lu not terminated with EOI code", (unsigned long)tif.curstrip);
                break;
            }
            if (code == kEoi) break;
            if (code == kClear) {
                freeCode = kFirstFree;
                width = 9;
                oldCode = -1;
                continue;
            }
            unsigned emit;  // the code whose string goes out
            if (oldCode < 0) {
                if (code >= 256) {
                    TIFFError(module, "LZWDecode: Corrupted LZW table at scanline %lu", (unsigned long)in.row);
                    produced = o;
                    return false;
                }
                emit = code;
            } else if (code < freeCode || (code == freeCode && freeCode < kTableSize)) {
                if (freeCode < kTableSize) {
                    // The new entry: the previous string and the first byte of
                    // this one (of the previous one when this code is new).
                    const unsigned firstOf = code < freeCode ? code : unsigned(oldCode);
                    prefix_[freeCode] = uint16_t(oldCode);
                    suffix_[freeCode] = first_[firstOf];
                    first_[freeCode] = first_[oldCode];
                    length_[freeCode] = uint16_t(length_[oldCode] + 1);
                    ++freeCode;
                    if (freeCode + early >= (1u << width) && width < kMaxBits) ++width;
                }
                emit = code;
            } else {
                TIFFError(module, "LZWDecode: Corrupted LZW table at scanline %lu", (unsigned long)in.row);
                produced = o;
                return false;
            }
            o += put(emit, out + o, size - o);
            oldCode = int(code);
        }
        produced = o;
        if (o < size) {
            TIFFError(module, "LZWDecode: Not enough data at scanline %lu (short %lu bytes)", (unsigned long)in.row,
                      (unsigned long)(size - o));
            return false;
        }
        return true;
    }

private:
    void resetTable() {
        for (unsigned c = 0; c < 256; ++c) {
            prefix_[c] = 0;
            suffix_[c] = uint8_t(c);
            first_[c] = uint8_t(c);
            length_[c] = 1;
        }
    }

    // Writes the string of `code` (as much of it as fits) and returns the
    // bytes written.
    size_t put(unsigned code, uint8_t* out, size_t room) {
        const size_t len = length_[code];
        size_t skip = len > room ? len - room : 0;  // bytes at the end that do not fit
        size_t i = len;
        while (i > 0) {
            --i;
            if (skip > 0)
                --skip;
            else
                out[i] = suffix_[code];
            code = prefix_[code];
        }
        return len > room ? room : len;
    }

    std::array<uint16_t, kTableSize> prefix_{};
    std::array<uint8_t, kTableSize> suffix_{};
    std::array<uint8_t, kTableSize> first_{};
    std::array<uint16_t, kTableSize> length_{};
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateLzwCodec() { return std::make_unique<LzwCodec>(); }

}  // namespace zol
