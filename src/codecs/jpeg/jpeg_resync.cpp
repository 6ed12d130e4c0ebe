// The resynchronisation search of jpeg_resync.h: trial decodes from each
// candidate bit, scored against the DC values of the row above.
#include "codecs/jpeg/jpeg_resync.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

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

// Decodes up to count MCUs from bit start; the DC of each block (predicted
// from zero) goes to dc. Returns the MCUs decoded before a fault, or
// before the data ran out.
int trialDecode(const ResyncLayout& L, const std::vector<uint8_t>& bits, size_t start, int count,
                std::vector<int>& dc) {
    BitCursor c{bits, start};
    int pred[MAX_COMPS_IN_SCAN] = {};
    for (int m = 0; m < count; m++) {
        for (int b = 0; b < L.blocks; b++) {
            int s = c.symbol(L.dc[b]);
            if (s < 0 || s > L.maxDcSize) return m;
            const int diff = extend(c.take(s), s);
            const int ci = L.component[b];
            pred[ci] += diff;
            dc[size_t(m) * size_t(L.blocks) + size_t(b)] = pred[ci];
            for (int k = 1; k < DCTSIZE2; k++) {
                const int rs = c.symbol(L.ac[b]);
                if (rs < 0) return m;
                const int r = rs >> 4;
                const int size = rs & 15;
                if (size == 0) {
                    if (r != 15) break;
                    k += 15;
                    if (k > DCTSIZE2 - 1) return m;
                    continue;
                }
                if (size > L.maxAcSize) return m;
                k += r;
                if (k > DCTSIZE2 - 1) return m;
                c.take(size);
            }
            if (c.ended) return m;
        }
    }
    return count;
}

int median(std::vector<int>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace

ResyncChoice findResync(const ResyncLayout& L, const std::vector<uint8_t>& bits, size_t candidateBits,
                        const std::vector<int>& above, int maxSkip, int trialMcus) {
    ResyncChoice best;
    if (L.blocks < 1 || L.components < 1 || trialMcus < 2 || maxSkip < 0) return best;
    if (above.size() < size_t(maxSkip + trialMcus) * size_t(L.blocks)) return best;
    for (int b = 0; b < L.blocks; b++) {
        if (!L.dc[b] || !L.ac[b] || L.component[b] < 0 || L.component[b] >= L.components) return best;
    }

    // How far apart neighbouring blocks of the row above are: the scale a
    // good candidate's disagreement with that row is measured on.
    const int width = maxSkip + trialMcus;
    long long natural = 0;
    for (int m = 1; m < width; m++) {
        for (int b = 0; b < L.blocks; b++) {
            natural += std::abs(above[size_t(m) * size_t(L.blocks) + size_t(b)] -
                                above[size_t(m - 1) * size_t(L.blocks) + size_t(b)]);
        }
    }
    const double naturalMean = double(natural) / double(size_t(width - 1) * size_t(L.blocks));

    std::vector<int> dc(size_t(trialMcus) * size_t(L.blocks));
    std::vector<int> diffs;
    double bestCost = std::numeric_limits<double>::max();
    const size_t last = std::min(candidateBits, bits.size());
    for (size_t start = 0; start < last; start++) {
        if (trialDecode(L, bits, start, trialMcus, dc) < trialMcus) continue;
        for (int skip = 0; skip <= maxSkip; skip++) {
            int prediction[MAX_COMPS_IN_SCAN] = {};
            for (int ci = 0; ci < L.components; ci++) {
                diffs.clear();
                for (int m = 0; m < trialMcus; m++) {
                    for (int b = 0; b < L.blocks; b++) {
                        if (L.component[b] != ci) continue;
                        const size_t i = size_t(m) * size_t(L.blocks) + size_t(b);
                        diffs.push_back(above[size_t(skip) * size_t(L.blocks) + i] - dc[i]);
                    }
                }
                if (!diffs.empty()) prediction[ci] = median(diffs);
            }
            long long cost = 0;
            for (int m = 0; m < trialMcus; m++) {
                for (int b = 0; b < L.blocks; b++) {
                    const size_t i = size_t(m) * size_t(L.blocks) + size_t(b);
                    cost += std::abs(dc[i] + prediction[L.component[b]] - above[size_t(skip) * size_t(L.blocks) + i]);
                }
            }
            const double mean = double(cost) / double(size_t(trialMcus) * size_t(L.blocks));
            if (mean < bestCost) {
                bestCost = mean;
                best.bit = start;
                best.skip = skip;
                std::copy(prediction, prediction + MAX_COMPS_IN_SCAN, best.dcPrediction);
            }
        }
    }
    // Vertical neighbours of a picture differ about as much as horizontal
    // ones; data read from a wrong place differs far more.
    best.found = bestCost <= std::max(2.0, 1.5 * naturalMean);
    return best;
}

}  // namespace zol
