// Decoding the CCITT schemes row by row into packed bilevel rows (1 bits
// black; the photometric only changes how the rows are drawn):
//
// - "CCITT RLE" (2): Modified Huffman rows without end-of-line codes, each
//   row starting on a byte boundary; "CCITT RLE/W" (32771): the same on
//   16-bit boundaries (counted from the strip's start).
// - "CCITT Group 3" (3): every row after an end-of-line code (any number of
//   fill bits before it); with 2-D coding (T4Options bit 0) a tag bit after
//   the code says whether the row is 1-D or coded against the row above.
// - "CCITT Group 4" (4): every row coded against the row above, the first
//   against an all-white row; an end-of-line code (the end-of-block) or the
//   end of the data ends the strip.
//
// Damage never takes a row past its width or the decoder past the strip:
// - a bad code word, a run that goes past the width, or the entry code of
//   uncompressed mode (which this decoder refuses) ends the row: the pixels
//   decoded so far stay, the rest of the row is white. Group 3 then looks
//   for the next end-of-line code (resynchronising); RLE goes on at the next
//   byte or word; Group 4 cannot resynchronise, so its remaining rows are
//   white and the strip counts as read.
// - an end-of-line code inside a row ends that row (premature EOL); Group 3
//   takes it as the next row's code.
// - the end of the data inside a Group 3 or RLE row fails the strip with the
//   rows decoded so far (the cut row filled as above); Group 4 keeps what it
//   decoded and succeeds when at least one row was complete.
#include <algorithm>
#include <cstring>

#include "codecs/tiff/tiff_fax3.h"
#include "codecs/tiff/tiff_fax3_coders.h"
#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

enum class RowEnd { Done, Bad, Eol, Eof, Uncompressed };

class RowDecoder {
public:
    RowDecoder(FaxBitReader& bits, uint32_t width)
        : bits_(bits), width_(width), white_(tiffFaxRunTable(false)), black_(tiffFaxRunTable(true)),
          modes_(tiffFaxModeTable()) {}

    uint32_t width() const { return width_; }
    // Where decoding stopped in the row, for messages.
    uint32_t x() const { return a0_ < 0 ? 0 : uint32_t(std::min<int64_t>(a0_, width_)); }
    // Set when the runs added up to more than the width (then clamped).
    uint64_t overrun() const { return overrun_; }

    RowEnd decode1D(FaxChanges& cur) {
        start(cur);
        a0_ = 0;
        unsigned colour = 0;
        while (a0_ < int64_t(width_)) {
            uint64_t run = 0;
            const RowEnd r = readRun(colour != 0, run);
            if (r != RowEnd::Done) return finish(cur, r);
            const int64_t next = a0_ + int64_t(run);
            if (next > int64_t(width_)) overrun_ = uint64_t(next);
            a0_ = std::min<int64_t>(next, width_);
            change(cur, a0_);
            colour ^= 1u;
        }
        return RowEnd::Done;
    }

    RowEnd decode2D(FaxChanges& cur, const FaxChanges& ref) {
        start(cur);
        a0_ = -1;
        unsigned colour = 0;
        size_t b = 0;
        while (a0_ < int64_t(width_)) {
            const FaxModeEntry& e = modes_[bits_.peek(kFaxModePeek)];
            if (e.mode == FaxMode::Eol || e.mode == FaxMode::Invalid) {
                if (bits_.left() < kFaxEolBits) return finish(cur, RowEnd::Eof);
                if (e.mode == FaxMode::Eol) {
                    const uint32_t twelve = bits_.peek(kFaxEolBits);
                    if (twelve == kFaxEol || twelve == 0) return finish(cur, RowEnd::Eol);
                }
                return finish(cur, RowEnd::Bad);
            }
            if (e.bits > bits_.left()) return finish(cur, RowEnd::Eof);
            bits_.skip(e.bits);
            switch (e.mode) {
                case FaxMode::Pass: {
                    b = tiffFaxFindB1(ref, b, a0_, colour);
                    a0_ = std::min<int64_t>(ref[b + 1], width_);
                    break;
                }
                case FaxMode::Horizontal: {
                    uint64_t run1 = 0, run2 = 0;
                    RowEnd r = readRun(colour != 0, run1);
                    if (r != RowEnd::Done) return finish(cur, r);
                    const int64_t from = std::max<int64_t>(a0_, 0);
                    const int64_t a1 = std::min<int64_t>(from + int64_t(run1), width_);
                    if (from + int64_t(run1) > int64_t(width_)) overrun_ = uint64_t(from) + run1;
                    // The first run is decoded; the second may still fail.
                    a0_ = a1;
                    change(cur, a1);
                    r = readRun(colour == 0, run2);
                    if (r != RowEnd::Done) return finish(cur, r);
                    const int64_t a2 = std::min<int64_t>(a1 + int64_t(run2), width_);
                    if (a1 + int64_t(run2) > int64_t(width_)) overrun_ = uint64_t(a1) + run2;
                    a0_ = a2;
                    change(cur, a2);
                    break;
                }
                case FaxMode::Extension:
                    return finish(cur, RowEnd::Uncompressed);
                default: {
                    const int k = int(e.mode) - int(FaxMode::V0);  // V0 0, VR1..3 1..3, VL1..3 4..6
                    const int delta = k <= 3 ? k : -(k - 3);
                    b = tiffFaxFindB1(ref, b, a0_, colour);
                    int64_t a1 = int64_t(ref[b]) + delta;
                    if (a1 <= a0_ || a1 < 0) return finish(cur, RowEnd::Bad);
                    if (a1 > int64_t(width_)) {
                        overrun_ = uint64_t(a1);
                        a1 = width_;
                    }
                    a0_ = a1;
                    change(cur, a1);
                    colour ^= 1u;
                    break;
                }
            }
        }
        return RowEnd::Done;
    }

    // Looks for the next end-of-line code: eleven zero bits or more and a 1.
    bool findEol() {
        unsigned zeros = 0;
        while (bits_.left() > 0) {
            // Whole bytes of fill go at once.
            if (bits_.left() >= 8 && bits_.peek(8) == 0) {
                zeros += 8;
                bits_.skip(8);
                continue;
            }
            const uint32_t bit = bits_.peek(1);
            bits_.skip(1);
            if (bit == 0) {
                ++zeros;
            } else {
                if (zeros >= kFaxEolBits - 1) return true;
                zeros = 0;
            }
        }
        return false;
    }

    bool tagBit(unsigned& bit) {
        if (bits_.left() == 0) return false;
        bit = bits_.peek(1);
        bits_.skip(1);
        return true;
    }

private:
    void start(FaxChanges& cur) {
        cur.clear();
        overrun_ = 0;
    }

    // A change at x; one at the place of the last change undoes it (a run
    // of no pixels). None at or past the width.
    void change(FaxChanges& cur, int64_t x) {
        if (x >= int64_t(width_)) return;
        if (!cur.empty() && int64_t(cur.back()) == x)
            cur.pop_back();
        else
            cur.push_back(uint32_t(x));
    }

    // The row stops at a0: what follows is white.
    RowEnd finish(FaxChanges& cur, RowEnd why) {
        if ((cur.size() & 1u) && a0_ >= 0) change(cur, a0_);
        return why;
    }

    RowEnd readRun(bool black, uint64_t& run) {
        const FaxRunEntry* table = black ? black_ : white_;
        run = 0;
        for (;;) {
            const FaxRunEntry& e = table[bits_.peek(kFaxRunPeek)];
            switch (e.kind) {
                case FaxRunKind::Terminating:
                case FaxRunKind::MakeUp:
                    if (e.bits > bits_.left()) return RowEnd::Eof;
                    bits_.skip(e.bits);
                    run += e.run;
                    if (e.kind == FaxRunKind::Terminating) return RowEnd::Done;
                    break;
                case FaxRunKind::Eol:
                    return bits_.left() < kFaxEolBits ? RowEnd::Eof : RowEnd::Eol;
                case FaxRunKind::Uncompressed:
                    if (bits_.left() < e.bits) return RowEnd::Eof;
                    bits_.skip(e.bits);
                    return RowEnd::Uncompressed;
                case FaxRunKind::Invalid:
                    return bits_.left() < kFaxEolBits ? RowEnd::Eof : RowEnd::Bad;
            }
        }
    }

    FaxBitReader& bits_;
    uint32_t width_;
    const FaxRunEntry* white_;
    const FaxRunEntry* black_;
    const FaxModeEntry* modes_;
    int64_t a0_ = 0;
    uint64_t overrun_ = 0;
};

// The decoded row becomes the reference for the next one: its changes and
// three entries at the width (cur is left to be cleared by the next row).
void makeReference(FaxChanges& cur, uint32_t width, FaxChanges& ref) {
    cur.swap(ref);
    ref.insert(ref.end(), 3, width);
}

}  // namespace

bool tiffFaxDecode(TIFF& tif, const FaxDecodeJob& job, const uint8_t* data, size_t size, uint8_t* out,
                   size_t rows, size_t& rowsDone) {
    rowsDone = 0;
    const char* module = tif.name.c_str();
    const uint32_t width = job.width;
    const size_t rowBytes = tiffFaxRowBytes(width);
    FaxBitReader bits(data, size);
    RowDecoder rd(bits, width);
    FaxChanges cur, ref(3, width);

    auto message = [&](const char* what, size_t line) {
        TIFFError(module, "%s at line %u of %s %u (x %u)", what, unsigned(line), job.unit, unsigned(job.number),
                  rd.x());
    };
    auto warn = [&](const char* what, size_t line) {
        TIFFWarning(module, "%s at line %u of %s %u (x %u)", what, unsigned(line), job.unit, unsigned(job.number),
                    rd.x());
    };
    auto emit = [&](size_t line) {
        tiffFaxFillRow(out + line * rowBytes, width, cur);
        if (rd.overrun())
            TIFFWarning(module, "Line length mismatch at line %u of %s %u (got %lu, expected %u)", unsigned(line),
                        job.unit, unsigned(job.number), (unsigned long)rd.overrun(), unsigned(width));
        makeReference(cur, width, ref);
    };
    auto whiteFrom = [&](size_t line) {
        if (line < rows) std::memset(out + line * rowBytes, 0, (rows - line) * rowBytes);
    };

    for (size_t line = 0; line < rows; ++line) {
        RowEnd end = RowEnd::Done;
        switch (job.variant) {
            case FaxVariant::Rle:
            case FaxVariant::RleWord: {
                const uint64_t before = bits.consumed();
                end = rd.decode1D(cur);
                if (end == RowEnd::Eol) bits.skip(kFaxEolBits);
                // A row that took nothing still moves on to the next boundary.
                if (bits.consumed() == before) bits.skip(1);
                bits.align(job.variant == FaxVariant::RleWord ? 16 : 8);
                break;
            }
            case FaxVariant::Group3: {
                if (!rd.findEol()) {
                    cur.clear();
                    end = RowEnd::Eof;
                    break;
                }
                unsigned oneD = 1;
                if (job.twoD && !rd.tagBit(oneD)) {
                    cur.clear();
                    end = RowEnd::Eof;
                    break;
                }
                end = oneD ? rd.decode1D(cur) : rd.decode2D(cur, ref);
                break;
            }
            case FaxVariant::Group4:
                end = rd.decode2D(cur, ref);
                break;
        }
        switch (end) {
            case RowEnd::Done:
                emit(line);
                rowsDone = line + 1;
                continue;
            case RowEnd::Bad:
                message("Bad code word", line);
                break;
            case RowEnd::Uncompressed:
                message("Uncompressed data (not supported)", line);
                break;
            case RowEnd::Eol:
                warn("Premature EOL", line);
                break;
            case RowEnd::Eof:
                warn("Premature EOF", line);
                break;
        }
        emit(line);
        rowsDone = line + 1;
        if (job.variant == FaxVariant::Group4) {
            // No way back into step: the strip ends here. It counts as read
            // when a row before this one was whole.
            if (end == RowEnd::Eol || end == RowEnd::Eof || end == RowEnd::Bad || end == RowEnd::Uncompressed) {
                whiteFrom(line + 1);
                rowsDone = rows;
                return line > 0;
            }
        }
        if (end == RowEnd::Eof) return false;
    }
    return true;
}

}  // namespace zol
