// The resynchronisation search of jpeg_resync.h: trial decodes from each
// candidate bit, scored against the DC values of the row above.
#include "codecs/jpeg/jpeg_resync.h"

#include <cmath>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

namespace {

// Reads the bit copy; running past its end is a failure of its own kind
// (the trial then keeps the MCUs it completed).
struct BitCursor {
    const std::vector<uint8_t>& bits;
    size_t pos;
    bool ended = false;

    int bit() {
        if (pos >= bits.size()) {
            ended = true;
            return 0;
        }
        return bits[pos++];
    }
    int take(int n) {
        int v = 0;
        for (int i = 0; i < n; i++) v = (v << 1) | bit();
        return v;
    }
    // A symbol of the table, -1 for a code the table lacks.
    int symbol(const d_derived_tbl* t) {
        INT32 code = bit();
        int l = 1;
        while (l <= 16 && code > t->maxcode[l]) {
            code = (code << 1) | bit();
            l++;
        }
        if (l > 16 || !t->pub) return -1;
        const INT32 index = code + t->valoffset[l];
        if (index < 0 || index > 255) return -1;
        return t->pub->huffval[index];
    }
};

int extend(int v, int s) { return s == 0 ? 0 : (v < (1 << (s - 1)) ? v - (1 << s) + 1 : v); }

// Decodes one block (of the layout's block b) from bit pos: its DC
// difference, and where the next block starts. False for a fault, or when
// the block ran past the data.
// With coefficients, the AC coefficients go there in natural order (the
// caller zeroes them first).
bool decodeBlock(const ResyncLayout& L, const std::vector<uint8_t>& bits, size_t pos, int b, int& diff,
                 size_t& next, JCOEF* coefficients = nullptr) {
    BitCursor c{bits, pos};
    const int s = c.symbol(L.dc[b]);
    if (s < 0 || s > L.maxDcSize) return false;
    diff = extend(c.take(s), s);
    for (int k = 1; k < DCTSIZE2; k++) {
        const int rs = c.symbol(L.ac[b]);
        if (rs < 0) return false;
        const int r = rs >> 4;
        const int size = rs & 15;
        if (size == 0) {
            if (r != 15) break;
            k += 15;
            if (k > DCTSIZE2 - 1) return false;
            continue;
        }
        if (size > L.maxAcSize) return false;
        k += r;
        if (k > DCTSIZE2 - 1) return false;
        const int value = extend(c.take(size), size);
        if (coefficients) coefficients[jpeg_natural_order[k]] = static_cast<JCOEF>(value);
    }
    if (c.ended) return false;
    next = c.pos;
    return true;
}

// The trial decodes of one search. Decodes from neighbouring start bits
// fall into step with each other after a few codes (a Huffman code
// resynchronises by itself), so each block, known by its start bit and its
// place in the MCU, is decoded once and remembered.
class TrialDecoder {
public:
    TrialDecoder(const ResyncLayout& L, const std::vector<uint8_t>& bits) : L_(L), bits_(bits) {}

    // Decodes up to count MCUs from bit start; the DC of each block
    // (predicted from zero) goes to dc. Returns the MCUs decoded before a
    // fault, or before the data ran out.
    int decode(size_t start, int count, std::vector<int>& dc) {
        int pred[MAX_COMPS_IN_SCAN] = {};
        size_t pos = start;
        for (int m = 0; m < count; m++) {
            for (int b = 0; b < L_.blocks; b++) {
                const Block& block = at(pos, b);
                if (block.next == kFault) return m;
                const int ci = L_.component[b];
                pred[ci] += block.diff;
                dc[size_t(m) * size_t(L_.blocks) + size_t(b)] = pred[ci];
                pos = block.next;
            }
        }
        return count;
    }

private:
    static constexpr uint32_t kUnknown = 0xFFFFFFFF, kFault = 0xFFFFFFFE;
    struct Block {
        uint32_t next = kUnknown;  // start bit of the next block, or kFault
        int32_t diff = 0;
    };

    const Block& at(size_t pos, int b) {
        const size_t index = pos * size_t(L_.blocks) + size_t(b);
        if (index >= blocks_.size()) blocks_.resize(std::max(index + 1, blocks_.size() * 2));
        Block& block = blocks_[index];
        if (block.next == kUnknown) {
            int diff = 0;
            size_t next = 0;
            if (decodeBlock(L_, bits_, pos, b, diff, next) && next < kFault) {
                block.next = uint32_t(next);
                block.diff = diff;
            } else {
                block.next = kFault;
            }
        }
        return block;
    }

    const ResyncLayout& L_;
    const std::vector<uint8_t>& bits_;
    std::vector<Block> blocks_;
};

int median(std::vector<int>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace

namespace {

struct Scored {
    double cost = 0;
    size_t start = 0;
    int skip = 0;
    int prediction[MAX_COMPS_IN_SCAN] = {};
};

// The DC values of count MCUs (predicted from zero) placed skip MCUs on:
// the correction per component that makes them agree best with the blocks
// above (the median difference), and the mean disagreement left. The sum
// only grows component by component, so the scoring stops, false, as soon
// as the mean reaches bound: such a candidate could not be kept.
bool score(const ResyncLayout& L, const std::vector<int>& dc, int count, int skip, const std::vector<int>& above,
           std::vector<int>& diffs, double bound, Scored& r) {
    r = Scored{};
    r.skip = skip;
    const size_t offset = size_t(skip) * size_t(L.blocks);
    const double blocks = double(size_t(count) * size_t(L.blocks));
    long long cost = 0;
    for (int ci = 0; ci < L.components; ci++) {
        diffs.clear();
        for (int m = 0; m < count; m++) {
            for (int b = 0; b < L.blocks; b++) {
                if (L.component[b] != ci) continue;
                const size_t i = size_t(m) * size_t(L.blocks) + size_t(b);
                diffs.push_back(above[offset + i] - dc[i]);
            }
        }
        if (diffs.empty()) continue;
        const int correction = median(diffs);
        r.prediction[ci] = correction;
        // |dc + correction - above| is |difference - correction|.
        for (const int d : diffs) cost += std::abs(d - correction);
        if (double(cost) / blocks >= bound) return false;
    }
    r.cost = double(cost) / blocks;
    return true;
}

// The pixels of one edge row of a block from its quantised coefficients
// (natural order) and table: the top row (y 0) or the bottom row (y 7).
void edgeRow(const JCOEF* coefficients, const UINT16* quant, bool bottom, double* row) {
    static const struct Basis {
        double column[8][8];  // [x][u]: C(u) cos((2x + 1) u pi / 16)
        double top[8];        // [v]: C(v) cos(v pi / 16)
        double bottom[8];     // [v]: C(v) cos(15 v pi / 16)
        Basis() {
            const double pi = std::acos(-1.0);
            for (int u = 0; u < 8; u++) {
                const double c = u == 0 ? std::sqrt(0.5) : 1.0;
                for (int x = 0; x < 8; x++) column[x][u] = c * std::cos((2 * x + 1) * u * pi / 16);
                top[u] = c * std::cos(u * pi / 16);
                bottom[u] = c * std::cos(15 * u * pi / 16);
            }
        }
    } basis;
    const double* weight = bottom ? basis.bottom : basis.top;
    double perColumn[8];  // for each horizontal frequency u, its vertical frequencies summed at the edge
    for (int u = 0; u < 8; u++) {
        double sum = 0;
        for (int v = 0; v < 8; v++) sum += weight[v] * coefficients[v * 8 + u] * quant[v * 8 + u];
        perColumn[u] = sum;
    }
    for (int x = 0; x < 8; x++) {
        double sum = 0;
        for (int u = 0; u < 8; u++) sum += basis.column[x][u] * perColumn[u];
        row[x] = sum / 4;
    }
}

// The correction per component from the edge between the row above and the
// count MCUs decoded from start, placed skip MCUs on: the median of the
// differences between the pixels above the edge and those below it (the
// latter decoded with DC predicted from zero), in DC units. Returns the mean
// difference left across the edge, in sample values; negative, with the
// corrections as they were, when the MCUs do not decode (they did when they
// were chosen) or no block lies at the edge. A component without a block at
// the edge keeps its correction.
double edgeCorrection(const ResyncLayout& L, const std::vector<uint8_t>& bits, size_t start, int count, int skip,
                      const std::vector<JCOEF>& aboveCoefficients, int* prediction) {
    std::vector<double> differences[MAX_COMPS_IN_SCAN];
    int pred[MAX_COMPS_IN_SCAN] = {};
    size_t pos = start;
    JCOEF block[DCTSIZE2];
    double below[8], overhead[8];
    for (int m = 0; m < count; m++) {
        for (int b = 0; b < L.blocks; b++) {
            std::fill(block, block + DCTSIZE2, JCOEF{0});
            int diff = 0;
            size_t next = 0;
            if (!decodeBlock(L, bits, pos, b, diff, next, block)) return -1;
            pos = next;
            const int ci = L.component[b];
            pred[ci] += diff;
            const int a = L.aboveBlock[b];
            if (a < 0 || !L.quant[b] || L.quant[b][0] == 0) continue;
            const size_t at = (size_t(m + skip) * size_t(L.blocks) + size_t(a)) * DCTSIZE2;
            if (at + DCTSIZE2 > aboveCoefficients.size()) continue;
            block[0] = static_cast<JCOEF>(std::clamp(pred[ci], -32768, 32767));
            edgeRow(block, L.quant[b], false, below);
            edgeRow(aboveCoefficients.data() + at, L.quant[b], true, overhead);
            for (int x = 0; x < 8; x++) differences[ci].push_back(overhead[x] - below[x]);
        }
    }
    double left = 0;
    size_t pixels = 0;
    for (int ci = 0; ci < L.components && ci < MAX_COMPS_IN_SCAN; ci++) {
        std::vector<double>& d = differences[ci];
        if (d.empty()) continue;
        std::nth_element(d.begin(), d.begin() + std::ptrdiff_t(d.size() / 2), d.end());
        const UINT16* quant = nullptr;
        for (int b = 0; b < L.blocks && !quant; b++) {
            if (L.component[b] == ci) quant = L.quant[b];
        }
        // A DC unit moves every pixel of the block by its step over 8.
        prediction[ci] = int(std::lround(d[d.size() / 2] * 8.0 / quant[0]));
        const double shift = prediction[ci] * quant[0] / 8.0;
        for (const double x : d) left += std::abs(x - shift);
        pixels += d.size();
    }
    return pixels ? left / double(pixels) : -1;
}

}  // namespace

ResyncChoice findResync(const ResyncLayout& L, const std::vector<uint8_t>& bits, size_t candidateBits,
                        const std::vector<int>& above, int maxSkip, int trialMcus, int longMcus,
                        const std::vector<JCOEF>& aboveCoefficients) {
    ResyncChoice best;
    if (L.blocks < 1 || L.components < 1 || trialMcus < 2 || maxSkip < 0) return best;
    const int aboveMcus = int(above.size() / size_t(L.blocks));
    if (aboveMcus < maxSkip + trialMcus) return best;
    for (int b = 0; b < L.blocks; b++) {
        if (!L.dc[b] || !L.ac[b] || L.component[b] < 0 || L.component[b] >= L.components) return best;
    }

    // How far apart neighbouring blocks of the row above are: the scale a
    // good candidate's disagreement with that row is measured on.
    long long natural = 0;
    for (int m = 1; m < aboveMcus; m++) {
        for (int b = 0; b < L.blocks; b++) {
            natural += std::abs(above[size_t(m) * size_t(L.blocks) + size_t(b)] -
                                above[size_t(m - 1) * size_t(L.blocks) + size_t(b)]);
        }
    }
    const double naturalMean = double(natural) / double(size_t(aboveMcus - 1) * size_t(L.blocks));

    // Screening: a few MCUs from every candidate bit, the best few kept.
    constexpr size_t kKept = 16;
    std::vector<Scored> kept;
    std::vector<int> dc(size_t(std::max(trialMcus, longMcus)) * size_t(L.blocks));
    std::vector<int> diffs;
    const size_t last = std::min(candidateBits, bits.size());
    TrialDecoder trials(L, bits);
    for (size_t start = 0; start < last; start++) {
        if (trials.decode(start, trialMcus, dc) < trialMcus) continue;
        for (int skip = 0; skip <= maxSkip; skip++) {
            Scored s;
            const double bound = kept.size() == kKept ? kept.back().cost : std::numeric_limits<double>::infinity();
            if (!score(L, dc, trialMcus, skip, above, diffs, bound, s)) continue;
            s.start = start;
            if (kept.size() == kKept) kept.pop_back();
            auto at = std::upper_bound(kept.begin(), kept.end(), s.cost,
                                       [](double c, const Scored& k) { return c < k.cost; });
            kept.insert(at, s);
        }
    }

    // The survivors read on further: the right place goes on decoding
    // legal data and agreeing with the row above.
    // Vertical neighbours of a picture differ about as much as horizontal
    // ones; data read from a wrong place differs far more. Among the places
    // that pass, the pixels at the edge choose when the blocks above are
    // known: the one whose top pixel row, corrected, continues the row above
    // best.
    const double acceptable = std::max(2.0, 1.5 * naturalMean);
    double bestCost = std::numeric_limits<double>::max();
    double bestEdge = std::numeric_limits<double>::max();
    for (const Scored& k : kept) {
        const int count = std::min(longMcus, aboveMcus - k.skip);
        if (count < trialMcus) continue;
        if (trials.decode(k.start, count, dc) < count) continue;
        Scored s;
        if (!score(L, dc, count, k.skip, above, diffs, std::numeric_limits<double>::infinity(), s)) continue;
        double edge = -1;
        if (!aboveCoefficients.empty() && s.cost <= acceptable) {
            edge = edgeCorrection(L, bits, k.start, count, k.skip, aboveCoefficients, s.prediction);
        }
        // Once a place was chosen by its edge, only a better edge replaces it.
        const bool better =
            edge >= 0 ? edge < bestEdge : bestEdge == std::numeric_limits<double>::max() && s.cost < bestCost;
        if (better) {
            bestCost = s.cost;
            if (edge >= 0) bestEdge = edge;
            best.bit = k.start;
            best.skip = k.skip;
            std::copy(s.prediction, s.prediction + MAX_COMPS_IN_SCAN, best.dcPrediction);
        }
    }
    best.found = bestCost <= acceptable;
    return best;
}

}  // namespace zol
