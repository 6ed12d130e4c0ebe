// Scheme 5, "LZW", decoding (encoding in tiff_lzw_encode.cpp). Codes start at
// 9 bits and grow to 12; 256 clears the table and 257 ends the data. Two code
// streams exist: the usual one, codes packed most significant bit first and
// the code width growing one code early; and the old-style one of early
// writers, codes packed least significant bit first and the width growing when
// the table reaches the next power of two. An old-style stream is recognised
// by its first bytes (a clear code packed LSB-first starts 0x00, then a byte
// with bit 0 set).
#include <array>
#include <cstring>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEoi = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kMaxBits = 12;
constexpr unsigned kTableSize = 1u << kMaxBits;

// Copies n bytes that do not overlap. Strings are mostly short: up to 16
// bytes go as two (possibly overlapping) moves of a fixed size, which
// stay inside the n bytes.
template <typename T>
void copyEnds(uint8_t* to, const uint8_t* from, size_t n) {
    T head, tail;
    std::memcpy(&head, from, sizeof(T));
    std::memcpy(&tail, from + n - sizeof(T), sizeof(T));
    std::memcpy(to, &head, sizeof(T));
    std::memcpy(to + n - sizeof(T), &tail, sizeof(T));
}

inline void copyString(uint8_t* to, const uint8_t* from, size_t n) {
    if (n > 16)
        std::memcpy(to, from, n);
    else if (n >= 8)
        copyEnds<uint64_t>(to, from, n);
    else if (n >= 4)
        copyEnds<uint32_t>(to, from, n);
    else if (n >= 2)
        copyEnds<uint16_t>(to, from, n);
    else if (n == 1)
        to[0] = from[0];
}

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size, bool lsbFirst) : data_(data), size_(size), lsb_(lsbFirst) {}

    // The next code of `bits` bits; false when the data has fewer left.
    bool next(unsigned bits, unsigned& code) {
        if (count_ < bits) refill();
        if (count_ < bits) return false;
        if (lsb_) {
            code = unsigned(acc_ & ((1u << bits) - 1));
            acc_ >>= bits;
        } else {
            // Bits above count_ are stale; the mask drops them.
            code = unsigned(acc_ >> (count_ - bits)) & ((1u << bits) - 1);
        }
        count_ -= bits;
        return true;
    }

    // The bytes read up to the last bit taken.
    size_t consumed() const { return pos_ - count_ / 8; }

private:
    // Tops the accumulator up to at least 56 bits, or to what is left.
    void refill() {
        while (count_ <= 56 && pos_ < size_) {
            if (lsb_)
                acc_ |= uint64_t(data_[pos_++]) << count_;
            else
                acc_ = (acc_ << 8) | data_[pos_++];
            count_ += 8;
        }
    }

    const uint8_t* data_;
    size_t size_;
    bool lsb_;
    size_t pos_ = 0;
    uint64_t acc_ = 0;
    unsigned count_ = 0;
};

// One code stream decoded into a buffer of known size. How it ended tells
// a strip's decode what to report, and a stream found without a directory
// where the next one starts.
class LzwStream {
public:
    enum class End { Eoi, Full, DataOut, Corrupt };

    // Decodes data into out (at most size bytes); produced is what went
    // out, consumed the bytes of data read up to the last code taken.
    End run(const uint8_t* data, size_t dataSize, uint8_t* out, size_t size, size_t& produced, size_t& consumed) {
        const bool oldStyle = dataSize >= 2 && data[0] == 0 && (data[1] & 1);
        BitReader bits(data, dataSize, oldStyle);
        const unsigned early = oldStyle ? 0 : 1;
        unsigned width = 9;
        unsigned freeCode = kFirstFree;
        int oldCode = -1;
        size_t o = 0;
        // Where the last string went out, and its length.
        size_t lastAt = 0, lastLength = 0;
        End end = End::Full;
        while (o < size) {
            unsigned code;
            if (!bits.next(width, code)) {
                end = End::DataOut;
                break;
            }
            if (code == kEoi) {
                end = End::Eoi;
                break;
            }
            if (code == kClear) {
                freeCode = kFirstFree;
                width = 9;
                oldCode = -1;
                continue;
            }
            if (oldCode < 0) {
                if (code >= 256) {
                    end = End::Corrupt;
                    break;
                }
            } else if (code < freeCode || (code == freeCode && freeCode < kTableSize)) {
                if (freeCode < kTableSize) {
                    // The new entry is the previous string and the first byte
                    // of this one (of the previous one when this code is the
                    // new entry itself): in the output, the previous string
                    // and the byte after it.
                    at_[freeCode] = lastAt;
                    length_[freeCode] = uint32_t(lastLength + 1);
                    ++freeCode;
                    if (freeCode + early >= (1u << width) && width < kMaxBits) ++width;
                }
            } else {
                end = End::Corrupt;
                break;
            }
            lastAt = o;
            lastLength = code < 256 ? 1 : length_[code];
            o += put(code, out, o, size - o);
            oldCode = int(code);
        }
        produced = o;
        consumed = bits.consumed();
        return end;
    }

private:
    // Writes the string of `code` (as much of it as fits in room) at out + o
    // and returns the bytes written. A string longer than one byte is a
    // copy of output already written: the earlier string it extends and
    // the byte after that.
    size_t put(unsigned code, uint8_t* out, size_t o, size_t room) {
        if (code < 256) {
            out[o] = uint8_t(code);
            return 1;
        }
        const size_t len = length_[code];
        const size_t n = len < room ? len : room;
        const uint8_t* from = out + at_[code];
        uint8_t* to = out + o;
        if (at_[code] + n <= o) {
            copyString(to, from, n);
        } else {
            // The entry made by this very code ends with its own first
            // byte: copied forward, byte by byte, it repeats.
            for (size_t i = 0; i < n; ++i) to[i] = from[i];
        }
        return n;
    }

    // Entries 258 and up: where their string is in the output, its length.
    std::array<size_t, kTableSize> at_{};
    std::array<uint32_t, kTableSize> length_{};
};

class LzwCodec final : public TiffCodec {
public:
    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override {
        const char* module = tif.name.c_str();
        size_t consumed = 0;
        const LzwStream::End end = stream_.run(in.data, in.size, out, size, produced, consumed);
        if (end == LzwStream::End::DataOut)
            TIFFWarning(module, "LZWDecode: Strip %lu not terminated with EOI code", (unsigned long)tif.curstrip);
        if (end == LzwStream::End::Corrupt) {
            TIFFError(module, "LZWDecode: Corrupted LZW table at scanline %lu", (unsigned long)in.row);
            return false;
        }
        if (produced < size) {
            TIFFError(module, "LZWDecode: Not enough data at scanline %lu (short %lu bytes)", (unsigned long)in.row,
                      (unsigned long)(size - produced));
            return false;
        }
        return true;
    }

    bool setupEncode(TIFF&) override { return true; }

    bool encode(TIFF&, const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
        tiffLzwEncode(data, size, out);
        return true;
    }

private:
    LzwStream stream_;
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateLzwCodec() { return std::make_unique<LzwCodec>(); }

TiffStreamEnd tiffLzwDecodeStream(const uint8_t* data, size_t size, uint8_t* out, size_t room, size_t& produced,
                                  size_t& consumed) {
    auto stream = std::make_unique<LzwStream>();
    switch (stream->run(data, size, out, room, produced, consumed)) {
        case LzwStream::End::Eoi: return TiffStreamEnd::Ended;
        case LzwStream::End::Full: return TiffStreamEnd::Full;
        case LzwStream::End::DataOut: return TiffStreamEnd::DataOut;
        default: return TiffStreamEnd::Corrupt;
    }
}

}  // namespace zol
