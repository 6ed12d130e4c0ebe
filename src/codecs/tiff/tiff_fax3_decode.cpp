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
#include <array>
#include <cstring>

#include "codecs/tiff/tiff_fax3.h"
#include "codecs/tiff/tiff_fax3_coders.h"
#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

enum class RowEnd { Done, Bad, Eol, Eof, Uncompressed };

// A row's changing elements as the decoder writes them: `n` of them at the
// front of `at`, whose size is the room there is (grown before each step).
struct ChangeRow {
    std::vector<uint32_t> at;
    size_t n = 0;

    // Room for `more` entries after the n there are.
    void room(size_t more) {
        if (at.size() < n + more) at.resize(std::max<size_t>(n + more, at.size() * 2 + 64));
    }
    // As the reference for the next row: three entries at the width after
    // the changes.
    void endWith(uint32_t width) {
        room(3);
        at[n] = at[n + 1] = at[n + 2] = width;
    }
};

// What one peek at the next seven bits means for a 2-D row: a vertical
// mode with its a1 - b1, pass, horizontal, or something to look at further
// (extension, end of line).
enum class Step : uint8_t { Vertical, Pass, Horizontal, Other };
struct StepEntry {
    Step step = Step::Other;
    uint8_t bits = 0;
    int8_t delta = 0;
    FaxMode mode = FaxMode::Invalid;
};

const StepEntry* stepTable() {
    static const auto table = [] {
        std::array<StepEntry, size_t(1) << kFaxModePeek> t{};
        const FaxModeEntry* modes = tiffFaxModeTable();
        for (size_t i = 0; i < t.size(); ++i) {
            const FaxModeEntry& e = modes[i];
            StepEntry& s = t[i];
            s.bits = e.bits;
            s.mode = e.mode;
            if (e.mode == FaxMode::Pass) {
                s.step = Step::Pass;
            } else if (e.mode == FaxMode::Horizontal) {
                s.step = Step::Horizontal;
            } else if (e.mode >= FaxMode::V0 && e.mode <= FaxMode::VL3) {
                const int k = int(e.mode) - int(FaxMode::V0);  // V0 0, VR1..3 1..3, VL1..3 4..6
                s.step = Step::Vertical;
                s.delta = int8_t(k <= 3 ? k : -(k - 3));
            }
        }
        return t;
    }();
    return table.data();
}

class RowDecoder {
public:
    RowDecoder(FaxBitReader& bits, uint32_t width)
        : bits_(bits), width_(width), white_(tiffFaxRunTable(false)), black_(tiffFaxRunTable(true)),
          steps_(stepTable()) {}

    uint32_t width() const { return width_; }
    // Where decoding stopped in the row, for messages.
    uint32_t x() const { return a0_ < 0 ? 0 : uint32_t(std::min<int64_t>(a0_, width_)); }
    // Set when the runs added up to more than the width (then clamped).
    uint64_t overrun() const { return overrun_; }

    RowEnd decode1D(ChangeRow& cur) {
        start(cur);
        FaxBitReader bits = bits_;  // in a register while the row lasts (see decode2D)
        const int64_t width = width_;
        int64_t a0 = 0;
        unsigned colour = 0;
        RowEnd why = RowEnd::Done;
        while (a0 < width) {
            uint64_t run = 0;
            why = readRun(bits, colour != 0, run);
            if (why != RowEnd::Done) break;
            const int64_t next = a0 + int64_t(run);
            if (next > width) overrun_ = uint64_t(next);
            a0 = std::min<int64_t>(next, width);
            cur.room(1);
            change(cur.at.data(), cur.n, a0);
            colour ^= 1u;
        }
        bits_ = bits;
        a0_ = a0;
        return why == RowEnd::Done ? why : finish(cur, why);
    }

    // The bit reader, a0 and the count of changes live in locals here, so
    // that they stay in registers (the stores of changes could otherwise be
    // taken to alias them); they go back to the members on the way out.
    RowEnd decode2D(ChangeRow& cur, const uint32_t* ref) {
        start(cur);
        FaxBitReader bits = bits_;
        int64_t a0 = -1;
        size_t n = 0;
        uint32_t* at = cur.at.data();
        size_t room = cur.at.size();
        unsigned colour = 0;
        size_t b = 0;
        const int64_t width = width_;
        auto leave = [&](RowEnd why) {
            bits_ = bits;
            a0_ = a0;
            cur.n = n;
            return finish(cur, why);
        };
        while (a0 < width) {
            if (n + 2 > room) {
                cur.n = n;
                cur.room(2);
                at = cur.at.data();
                room = cur.at.size();
            }
            const StepEntry e = steps_[bits.peek(kFaxModePeek)];
            if (e.step == Step::Other) {
                a0_ = a0;
                cur.n = n;
                const RowEnd why = other(bits, cur, e);
                bits_ = bits;
                return why;
            }
            if (!bits.has(e.bits)) return leave(RowEnd::Eof);
            bits.skip(e.bits);
            if (e.step == Step::Vertical) {
                b = tiffFaxFindB1(ref, b, a0, colour);
                int64_t a1 = int64_t(ref[b]) + e.delta;
                if (a1 <= a0) return leave(RowEnd::Bad);
                if (a1 > width) {
                    overrun_ = uint64_t(a1);
                    a1 = width;
                }
                a0 = a1;
                // A vertical change lies right of every change so far.
                if (a1 < width) at[n++] = uint32_t(a1);
                colour ^= 1u;
                continue;
            }
            if (e.step == Step::Pass) {
                b = tiffFaxFindB1(ref, b, a0, colour);
                a0 = std::min<int64_t>(ref[b + 1], width);
                continue;
            }
            uint64_t run1 = 0, run2 = 0;
            RowEnd r = readRun(bits, colour != 0, run1);
            if (r != RowEnd::Done) return leave(r);
            const int64_t from = std::max<int64_t>(a0, 0);
            const int64_t a1 = std::min<int64_t>(from + int64_t(run1), width);
            if (from + int64_t(run1) > width) overrun_ = uint64_t(from) + run1;
            // The first run is decoded; the second may still fail.
            a0 = a1;
            change(at, n, a1);
            r = readRun(bits, colour == 0, run2);
            if (r != RowEnd::Done) return leave(r);
            const int64_t a2 = std::min<int64_t>(a1 + int64_t(run2), width);
            if (a1 + int64_t(run2) > width) overrun_ = uint64_t(a1) + run2;
            a0 = a2;
            change(at, n, a2);
        }
        bits_ = bits;
        a0_ = a0;
        cur.n = n;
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
    void start(ChangeRow& cur) {
        cur.n = 0;
        overrun_ = 0;
    }

    // An extension code or seven zero bits in a 2-D row.
    RowEnd other(FaxBitReader& bits, ChangeRow& cur, const StepEntry& e) {
        if (e.mode == FaxMode::Eol || e.mode == FaxMode::Invalid) {
            if (bits.left() < kFaxEolBits) return finish(cur, RowEnd::Eof);
            if (e.mode == FaxMode::Eol) {
                const uint32_t twelve = bits.peek(kFaxEolBits);
                if (twelve == kFaxEol || twelve == 0) return finish(cur, RowEnd::Eol);
            }
            return finish(cur, RowEnd::Bad);
        }
        // Uncompressed mode.
        if (e.bits > bits.left()) return finish(cur, RowEnd::Eof);
        bits.skip(e.bits);
        return finish(cur, RowEnd::Uncompressed);
    }

    // A change at x after the n in `at`; one at the place of the last change
    // undoes it (a run of no pixels). None at or past the width. There is
    // room for one.
    void change(uint32_t* at, size_t& n, int64_t x) const {
        if (x >= int64_t(width_)) return;
        if (n != 0 && int64_t(at[n - 1]) == x)
            --n;
        else
            at[n++] = uint32_t(x);
    }

    // The row stops at a0: what follows is white.
    RowEnd finish(ChangeRow& cur, RowEnd why) {
        if ((cur.n & 1u) && a0_ >= 0) {
            cur.room(1);
            change(cur.at.data(), cur.n, a0_);
        }
        return why;
    }

    RowEnd readRun(FaxBitReader& bits, bool black, uint64_t& run) const {
        const FaxRunEntry* table = black ? black_ : white_;
        run = 0;
        for (;;) {
            const FaxRunEntry e = table[bits.peek(kFaxRunPeek)];
            switch (e.kind) {
                case FaxRunKind::Terminating:
                case FaxRunKind::MakeUp:
                    if (!bits.has(e.bits)) return RowEnd::Eof;
                    bits.skip(e.bits);
                    run += e.run;
                    if (e.kind == FaxRunKind::Terminating) return RowEnd::Done;
                    break;
                case FaxRunKind::Eol:
                    return bits.left() < kFaxEolBits ? RowEnd::Eof : RowEnd::Eol;
                case FaxRunKind::Uncompressed:
                    if (bits.left() < e.bits) return RowEnd::Eof;
                    bits.skip(e.bits);
                    return RowEnd::Uncompressed;
                case FaxRunKind::Invalid:
                    return bits.left() < kFaxEolBits ? RowEnd::Eof : RowEnd::Bad;
            }
        }
    }

    FaxBitReader& bits_;
    uint32_t width_;
    const FaxRunEntry* white_;
    const FaxRunEntry* black_;
    const StepEntry* steps_;
    int64_t a0_ = 0;
    uint64_t overrun_ = 0;
};

// The decoded row becomes the reference for the next one (cur is left to
// be cleared by the next row).
void makeReference(ChangeRow& cur, uint32_t width, ChangeRow& ref) {
    std::swap(cur, ref);
    ref.endWith(width);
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
    ChangeRow cur, ref;
    ref.endWith(width);

    auto message = [&](const char* what, size_t line) {
        TIFFError(module, "%s at line %u of %s %u (x %u)", what, unsigned(line), job.unit, unsigned(job.number),
                  rd.x());
    };
    auto warn = [&](const char* what, size_t line) {
        TIFFWarning(module, "%s at line %u of %s %u (x %u)", what, unsigned(line), job.unit, unsigned(job.number),
                    rd.x());
    };
    auto emit = [&](size_t line) {
        tiffFaxFillRow(out + line * rowBytes, width, cur.at.data(), cur.n);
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
                    cur.n = 0;
                    end = RowEnd::Eof;
                    break;
                }
                unsigned oneD = 1;
                if (job.twoD && !rd.tagBit(oneD)) {
                    cur.n = 0;
                    end = RowEnd::Eof;
                    break;
                }
                end = oneD ? rd.decode1D(cur) : rd.decode2D(cur, ref.at.data());
                break;
            }
            case FaxVariant::Group4:
                end = rd.decode2D(cur, ref.at.data());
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
