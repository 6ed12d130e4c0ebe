// "CCITT Group 4" (4) encoding, as ITU-T T.6 codes a page: every row against
// the row above it (the first row of a strip against an all-white row), in
// pass, vertical (|a1 - b1| <= 3) or horizontal mode, and the end-of-block
// (two end-of-line codes) after the strip's last row.
#include "codecs/tiff/tiff_fax3.h"
#include "codecs/tiff/tiff_fax3_coders.h"

namespace zol {
namespace {

const FaxCode& terminating(bool black, uint32_t run) {
    return black ? kFaxBlackTerminating[run] : kFaxWhiteTerminating[run];
}

// A run: make-up codes of 2560 while more than 2623 are left, one make-up
// code for the remaining multiple of 64, then the terminating code.
void putRun(FaxBitWriter& w, bool black, uint32_t run) {
    while (run >= 2560 + 64) {
        const FaxCode& c = kFaxSharedMakeUp[12];
        w.put(c.code, c.bits);
        run -= 2560;
    }
    if (run >= 64) {
        const uint32_t index = run / 64;  // 1..40
        const FaxCode& c = index <= 27 ? (black ? kFaxBlackMakeUp[index - 1] : kFaxWhiteMakeUp[index - 1])
                                       : kFaxSharedMakeUp[index - 28];
        w.put(c.code, c.bits);
        run %= 64;
    }
    const FaxCode& c = terminating(black, run);
    w.put(c.code, c.bits);
}

// The first entry of `changes` (which ends with entries at the width) right
// of a0, starting at `from`.
size_t nextAfter(const FaxChanges& changes, size_t from, int64_t a0) {
    size_t i = from;
    while (int64_t(changes[i]) <= a0) ++i;
    return i;
}

void encodeRow(FaxBitWriter& w, const FaxChanges& cur, const FaxChanges& ref, uint32_t width) {
    int64_t a0 = -1;
    unsigned colour = 0;
    size_t ai = 0, bi = 0;
    while (a0 < int64_t(width)) {
        ai = nextAfter(cur, ai, a0);
        const uint32_t a1 = cur[ai];
        bi = tiffFaxFindB1(ref, bi, a0, colour);
        const uint32_t b1 = ref[bi], b2 = ref[bi + 1];
        if (b2 < a1) {
            w.put(kFaxPass.code, kFaxPass.bits);
            a0 = b2;
        } else if (int64_t(a1) - int64_t(b1) >= -3 && int64_t(a1) - int64_t(b1) <= 3) {
            const FaxBits& v = kFaxVertical[int(int64_t(a1) - int64_t(b1)) + 3];
            w.put(v.code, v.bits);
            a0 = a1;
            colour ^= 1u;
        } else {
            const uint32_t a2 = cur[ai + 1];
            const uint32_t from = a0 < 0 ? 0 : uint32_t(a0);
            w.put(kFaxHorizontal.code, kFaxHorizontal.bits);
            putRun(w, colour != 0, a1 - from);
            putRun(w, colour == 0, a2 - a1);
            a0 = a2;
        }
    }
}

}  // namespace

void tiffFax4Encode(const uint8_t* data, size_t rows, uint32_t width, std::vector<uint8_t>& out) {
    const size_t rowBytes = tiffFaxRowBytes(width);
    FaxBitWriter w(out);
    FaxChanges cur, ref(3, width);
    for (size_t r = 0; r < rows; ++r) {
        tiffFaxRowChanges(data + r * rowBytes, width, cur);
        cur.insert(cur.end(), 3, width);
        encodeRow(w, cur, ref, width);
        ref.swap(cur);
    }
    w.put(kFaxEol, kFaxEolBits);
    w.put(kFaxEol, kFaxEolBits);
    w.flush();
}

}  // namespace zol
