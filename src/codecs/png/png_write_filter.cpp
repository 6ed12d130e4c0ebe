// The five row filters of the writer and the per-row choice among them: the
// filtered row whose bytes, taken as signed, have the smallest sum of
// magnitudes. Every filter reads only unfiltered bytes, so each loop runs
// straight through the row and the compiler can vectorise it.
#include <cstdint>
#include <cstring>

#include "codecs/png/png_internal.h"

namespace zol {
namespace {

// The magnitude of a byte taken as signed: min(v, -v) in 8-bit arithmetic.
inline png_byte magnitude(png_byte v) {
    const png_byte negated = png_byte(-v);
    return v < negated ? v : negated;
}

// A block's sum of magnitudes (at most 128 each) stays below 2^32.
constexpr png_size_t kSumBlock = png_size_t(1) << 24;

// Runs filter(i) over the row in blocks, storing each byte and summing
// its magnitude.
template <class Filter>
uint64_t filterRow(png_byte* out, png_size_t rowbytes, Filter filter) {
    uint64_t total = 0;
    for (png_size_t start = 0; start < rowbytes; start += kSumBlock) {
        const png_size_t end = rowbytes - start < kSumBlock ? rowbytes : start + kSumBlock;
        uint32_t sum = 0;
        for (png_size_t i = start; i < end; ++i) {
            const png_byte v = filter(i);
            out[i] = v;
            sum += magnitude(v);
        }
        total += sum;
    }
    return total;
}

inline int absolute(int v) { return v < 0 ? -v : v; }

}  // namespace

const png_byte* png_choose_filtered_row(const png_byte* row, const png_byte* prev, png_size_t rowbytes, unsigned bpp,
                                        unsigned filters, png_byte* const out[5]) {
    const png_byte* left = row - bpp;         // zeros before the first pixel
    const png_byte* upper_left = prev - bpp;  // likewise
    const png_byte* best = nullptr;
    uint64_t best_sum = 0;
    const auto consider = [&](int type, uint64_t sum) {
        out[type][0] = png_byte(type);
        if (best == nullptr || sum < best_sum) {
            best = out[type];
            best_sum = sum;
        }
    };

    if (filters & PNG_FILTER_NONE) consider(0, filterRow(out[0] + 1, rowbytes, [&](png_size_t i) { return row[i]; }));
    if (filters & PNG_FILTER_SUB) {
        consider(1, filterRow(out[1] + 1, rowbytes, [&](png_size_t i) { return png_byte(row[i] - left[i]); }));
    }
    if (filters & PNG_FILTER_UP) {
        consider(2, filterRow(out[2] + 1, rowbytes, [&](png_size_t i) { return png_byte(row[i] - prev[i]); }));
    }
    if (filters & PNG_FILTER_AVG) {
        consider(3, filterRow(out[3] + 1, rowbytes,
                              [&](png_size_t i) { return png_byte(row[i] - ((unsigned(left[i]) + prev[i]) >> 1)); }));
    }
    if (filters & PNG_FILTER_PAETH) {
        consider(4, filterRow(out[4] + 1, rowbytes, [&](png_size_t i) {
                     const int a = left[i], b = prev[i], c = upper_left[i];
                     const int pa = absolute(b - c), pb = absolute(a - c), pc = absolute(a + b - 2 * c);
                     const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                     return png_byte(row[i] - predictor);
                 }));
    }
    if (best == nullptr) {  // an empty mask: the row goes unfiltered
        out[0][0] = 0;
        std::memcpy(out[0] + 1, row, rowbytes);
        best = out[0];
    }
    return best;
}

}  // namespace zol
