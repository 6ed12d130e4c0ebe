// What the CCITT schemes (2, 3, 4, 32771) share between their tables, their
// decoder and their encoder: the run-length and mode code tables of ITU-T
// T.4 and T.6, a bit reader over a strip's bytes (most significant bit
// first; fill order 2 is undone before the codec sees the bytes), and rows
// held as their changing elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zol {

// ------------------------------------------------------------- code tables
// One code of the run-length tables: `bits` long, `code` right-aligned.
struct FaxCode {
    uint16_t code;
    uint8_t bits;
    uint16_t run;
};

// Terminating codes (run 0..63), make-up codes (64..1728) of one colour and
// the make-up codes both colours share (1792..2560).
extern const FaxCode kFaxWhiteTerminating[64];
extern const FaxCode kFaxBlackTerminating[64];
extern const FaxCode kFaxWhiteMakeUp[27];
extern const FaxCode kFaxBlackMakeUp[27];
extern const FaxCode kFaxSharedMakeUp[13];

inline constexpr uint16_t kFaxEol = 0x001;  // 000000000001
inline constexpr unsigned kFaxEolBits = 12;

// What a peek at the next bits of a run-length code means.
enum class FaxRunKind : uint8_t { Invalid, Terminating, MakeUp, Eol, Uncompressed };
struct FaxRunEntry {
    FaxRunKind kind = FaxRunKind::Invalid;
    uint8_t bits = 0;
    uint16_t run = 0;
};
// Indexed by the next kFaxRunPeek bits.
inline constexpr unsigned kFaxRunPeek = 13;
const FaxRunEntry* tiffFaxRunTable(bool black);

// The two-dimensional modes.
enum class FaxMode : uint8_t { Invalid, Pass, Horizontal, V0, VR1, VR2, VR3, VL1, VL2, VL3, Extension, Eol };
struct FaxModeEntry {
    FaxMode mode = FaxMode::Invalid;
    uint8_t bits = 0;
};
// Indexed by the next kFaxModePeek bits. Extension is the 7-bit prefix (the
// 3 bits after it say which one); Eol stands for seven zero bits, which begin
// an end-of-line code or the fill before one.
inline constexpr unsigned kFaxModePeek = 7;
const FaxModeEntry* tiffFaxModeTable();

// The codes of the vertical modes for a1 - b1 = -3..3, and pass/horizontal.
struct FaxBits {
    uint16_t code;
    uint8_t bits;
};
extern const FaxBits kFaxVertical[7];
inline constexpr FaxBits kFaxPass = {0x1, 4};        // 0001
inline constexpr FaxBits kFaxHorizontal = {0x1, 3};  // 001

// ------------------------------------------------------------- bits in
class FaxBitReader {
public:
    FaxBitReader(const uint8_t* data, size_t size) : start_(data), p_(data), end_(data + size) { refill(); }

    // The next n (<= 25) bits, zeros past the end of the data.
    uint32_t peek(unsigned n) const { return n == 0 ? 0 : uint32_t(acc_ >> (64 - n)); }
    // Bits not yet consumed.
    uint64_t left() const { return uint64_t(held_) + uint64_t(end_ - p_) * 8; }
    // Whether n more bits are there; the reserve answers almost always.
    bool has(unsigned n) const { return n <= held_ || n <= left(); }
    // Drops n bits; false (dropping what there is) when fewer are left.
    bool skip(unsigned n) {
        if (n <= held_) {
            drop(n);
            if (held_ < 32) refill();
            return true;
        }
        while (n > 0) {
            if (held_ == 0) return false;
            const unsigned take = n < held_ ? n : held_;
            drop(take);
            n -= take;
            refill();
        }
        return true;
    }
    uint64_t consumed() const { return uint64_t(p_ - start_) * 8 - held_; }
    // Moves on to the next multiple of `unit` bits from the strip's start.
    void align(unsigned unit) {
        const unsigned over = unsigned(consumed() % unit);
        if (over) skip(unit - over);
    }

private:
    // Compilers turn this into one load and a byte swap.
    static uint64_t loadBigEndian64(const uint8_t* p) {
        return uint64_t(p[0]) << 56 | uint64_t(p[1]) << 48 | uint64_t(p[2]) << 40 | uint64_t(p[3]) << 32 |
               uint64_t(p[4]) << 24 | uint64_t(p[5]) << 16 | uint64_t(p[6]) << 8 | uint64_t(p[7]);
    }
    void drop(unsigned n) {
        acc_ = n >= 64 ? 0 : acc_ << n;
        held_ -= n;
    }
    // Tops the reserve up to 57 bits or more while there are bytes: eight
    // bytes at a time away from the end. The bits below the reserve are the
    // data's next bits (the bytes after those taken, or zeros past the end
    // of the data), so the next top-up ORs in the same bits again.
    void refill() {
        if (held_ > 56) return;
        if (end_ - p_ >= 8) {
            acc_ |= loadBigEndian64(p_) >> held_;
            const unsigned take = (64 - held_) >> 3;
            held_ += take * 8;
            p_ += take;
            return;
        }
        while (held_ <= 56 && p_ < end_) {
            acc_ |= uint64_t(*p_++) << (56 - held_);
            held_ += 8;
        }
    }

    const uint8_t* start_;
    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t acc_ = 0;  // held_ bits, left-aligned
    unsigned held_ = 0;
};

// ------------------------------------------------------------- bits out
class FaxBitWriter {
public:
    explicit FaxBitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t code, unsigned bits) {
        acc_ = (acc_ << bits) | (code & ((1u << bits) - 1));
        held_ += bits;
        while (held_ >= 8) {
            held_ -= 8;
            out_.push_back(uint8_t(acc_ >> held_));
        }
    }
    // Pads the last byte with zero bits.
    void flush() {
        if (held_) out_.push_back(uint8_t(acc_ << (8 - held_)));
        held_ = 0;
        acc_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    unsigned held_ = 0;
};

// ------------------------------------------------------------- rows
// A row as its changing elements: the positions where a pixel differs from
// the one before it (an imaginary white pixel stands before the row), in
// increasing order, so the runs [c0, c1), [c2, c3)... are black.
using FaxChanges = std::vector<uint32_t>;

// The changing elements of a packed row of `width` pixels (1 bits black).
void tiffFaxRowChanges(const uint8_t* row, uint32_t width, FaxChanges& out);
// Writes the row the changes describe: (width + 7) / 8 bytes, 1 bits black,
// the bits past the width 0. The second form takes n changes from `changes`.
void tiffFaxFillRow(uint8_t* row, uint32_t width, const FaxChanges& changes);
void tiffFaxFillRow(uint8_t* row, uint32_t width, const uint32_t* changes, size_t n);

// The first changing element of `ref` right of a0 whose colour is the
// opposite of `colour` (0 white, 1 black), starting the search at `from`
// (which may move back); ref ends with at least three entries equal to the
// width. Returns the index of b1; b2 is the next entry. The steps stay
// loops: their branches are predicted and the loads after them start early,
// where an index worked out by arithmetic would make every load wait.
inline size_t tiffFaxFindB1(const uint32_t* ref, size_t from, int64_t a0, unsigned colour) {
    size_t i = from;
    while (i > 0 && int64_t(ref[i - 1]) > a0) --i;
    while (int64_t(ref[i]) <= a0 || (i & 1u) != colour) ++i;
    return i;
}
inline size_t tiffFaxFindB1(const FaxChanges& ref, size_t from, int64_t a0, unsigned colour) {
    return tiffFaxFindB1(ref.data(), from, a0, colour);
}

// Bytes of a packed row of `width` pixels.
inline size_t tiffFaxRowBytes(uint32_t width) { return (size_t(width) + 7) / 8; }

}  // namespace zol
