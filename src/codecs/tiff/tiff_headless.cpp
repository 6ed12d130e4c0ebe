// A TIFF without its directory. The data from offset 8 is taken as strips
// laid one after the other: LZW or Deflate streams found by their starts
// and decoded in turn, or raw bytes. The layout is then found in the data:
// for 1, 3 or 4 samples of 8 bits, with and without the horizontal
// predictor undone, the row length at which consecutive rows agree best
// (their samples differ least), clearly better than at any row length that
// is not a multiple or divisor of it; the row lengths tried are the
// divisors of a whole strip's decoded length, or, when no strip is whole,
// the lags at which samples agree far better than at the lags beside them.
#include "codecs/tiff/tiff_headless.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "codecs/io/cx_file.h"
#include "codecs/tiff/tiff_lib.h"

namespace zol {
namespace {

constexpr uint64_t kDataStart = 8;
constexpr uint32_t kMinWidth = 8;
constexpr uint32_t kMaxWidth = 30000;
constexpr uint32_t kMinRows = 3;
// Rows a length must give to be measured when no strip is whole.
constexpr uint32_t kMinShortlistRows = 8;
// Row pairs compared per layout, and samples compared per row at most.
constexpr uint32_t kPairs = 48;
constexpr size_t kColumns = 4096;
// Lags the quick scan measures at, per lag, when every row length is a
// candidate; and how many of its best go on to the full comparison.
constexpr uint32_t kLagSamples = 2048;
constexpr size_t kShortlist = 32;
// A layout is taken when its rows differ this much less than those of any
// layout of another family.
constexpr double kClearMargin = 0.67;

bool readData(CxFile& file, uint64_t max, std::vector<uint8_t>& data) {
    const int64_t size = file.Size();
    if (size <= int64_t(kDataStart) || !file.Seek(int64_t(kDataStart), SEEK_SET)) return false;
    const uint64_t want = std::min<uint64_t>(uint64_t(size) - kDataStart, max);
    data.resize(size_t(want));
    data.resize(file.Read(data.data(), 1, data.size()));
    return !data.empty();
}

struct Streams {
    std::vector<uint8_t> out;
    std::vector<size_t> lengths;  // decoded bytes of each stream
    size_t whole = 0;             // how many of them reached their end code
};

// The streams from data[0] on, each after the one before (a few bytes of
// padding between them allowed), until one does not end or none starts.
void decodeStreams(uint16_t scheme, const std::vector<uint8_t>& data, uint64_t maxDecoded, Streams& s) {
    size_t pos = 0;
    size_t room = 1 << 16;
    while (pos + 2 <= data.size() && s.lengths.size() < (1u << 20) && s.out.size() < maxDecoded) {
        size_t skip = 0;
        while (skip <= 8 && pos + skip + 2 <= data.size() &&
               !TIFFStreamStarts(scheme, data.data() + pos + skip, data.size() - pos - skip))
            ++skip;
        if (skip > 8 || pos + skip + 2 > data.size()) break;
        pos += skip;
        const size_t left = size_t(maxDecoded - s.out.size());
        room = std::min(room, left);
        int end;
        size_t produced = 0, consumed = 0;
        for (;;) {
            const size_t base = s.out.size();
            s.out.resize(base + room);
            end = TIFFDecodeStream(scheme, data.data() + pos, data.size() - pos, s.out.data() + base, room, produced,
                                   consumed);
            if (end == 2 && room < left) {
                // Out of room before its end: again with more.
                s.out.resize(base);
                room = std::min(left, room * 4);
                continue;
            }
            s.out.resize(base + produced);
            break;
        }
        if (produced == 0) break;
        s.lengths.push_back(produced);
        if (end != 1) break;
        ++s.whole;
        room = std::max<size_t>(1 << 16, 2 * produced);
        pos += std::max<size_t>(consumed, 1);
    }
}

// Row y of rowBytes bytes into row, with the horizontal predictor undone
// (stride samples) when asked.
void rowAt(const uint8_t* data, size_t rowBytes, size_t y, unsigned stride, bool predictor, std::vector<uint8_t>& row) {
    const uint8_t* in = data + y * rowBytes;
    row.assign(in, in + rowBytes);
    if (!predictor) return;
    for (size_t x = stride; x < rowBytes; ++x) row[x] = uint8_t(row[x] + row[x - stride]);
}

struct Score {
    bool valid = false;
    double vertical = 0;    // mean difference of a sample and the one below
    double horizontal[5] = {0, 0, 0, 0, 0};  // ... and the one k samples on
};

Score scoreLayout(const std::vector<uint8_t>& data, size_t rowBytes, unsigned stride, bool predictor) {
    Score sc;
    const size_t rows = data.size() / rowBytes;
    if (rows < kMinRows || rowBytes <= 4) return sc;
    const size_t pairs = std::min<size_t>(kPairs, rows - 1);
    const size_t span = rowBytes - 4;
    const size_t step = std::max<size_t>(1, span / kColumns);
    double v = 0, h[5] = {0, 0, 0, 0, 0};
    size_t count = 0;
    std::vector<uint8_t> r0, r1;
    for (size_t k = 0; k < pairs; ++k) {
        const size_t y = pairs > 1 ? k * (rows - 2) / (pairs - 1) : 0;
        rowAt(data.data(), rowBytes, y, stride, predictor, r0);
        rowAt(data.data(), rowBytes, y + 1, stride, predictor, r1);
        for (size_t x = 0; x + stride < rowBytes && x < span; x += step) {
            v += std::abs(int(r0[x]) - int(r1[x]));
            for (unsigned j = 1; j <= 4; ++j) h[j] += std::abs(int(r0[x]) - int(r0[x + j]));
            ++count;
        }
    }
    if (count == 0) return sc;
    sc.valid = true;
    sc.vertical = v / double(count);
    for (unsigned j = 1; j <= 4; ++j) sc.horizontal[j] = h[j] / double(count);
    return sc;
}

struct Candidate {
    size_t rowBytes = 0;
    unsigned samples = 0;
    bool predictor = false;
    double vertical = 1e9;   // mean difference between consecutive rows
};

// The samples per pixel of a row length, and how its rows agree. Without
// the predictor the samples show in the rows themselves: a sample is
// closest to the same sample of the next pixel (4 or 3 on) when the pixels
// have several, and to its neighbour when they have one. With it, a wrong
// count undoes it wrongly, and the rows stop agreeing.
Candidate bestForRowLength(const std::vector<uint8_t>& data, size_t rowBytes, bool predictor) {
    Candidate best;
    best.rowBytes = rowBytes;
    best.predictor = predictor;
    if (!predictor) {
        const Score one = scoreLayout(data, rowBytes, 1, false);
        if (!one.valid) return best;
        const double* h = one.horizontal;
        unsigned samples = 1;
        if (rowBytes % 4 == 0 && h[4] < h[2] && h[4] < h[3] && h[4] < h[1]) samples = 4;
        else if (rowBytes % 3 == 0 && h[3] < h[2] && h[3] < h[1]) samples = 3;
        const Score sc = samples == 1 ? one : scoreLayout(data, rowBytes, samples, false);
        if (!sc.valid || rowBytes / samples < kMinWidth || rowBytes / samples > kMaxWidth) return best;
        best.samples = samples;
        best.vertical = sc.vertical;
        return best;
    }
    double bestVertical = 1e9;
    for (unsigned samples : {1u, 3u, 4u}) {
        if (rowBytes % samples || rowBytes / samples < kMinWidth || rowBytes / samples > kMaxWidth) continue;
        const Score sc = scoreLayout(data, rowBytes, samples, true);
        if (!sc.valid || sc.vertical >= bestVertical) continue;
        bestVertical = sc.vertical;
        best.samples = samples;
        best.vertical = sc.vertical;
    }
    return best;
}

// Row lengths worth comparing in full when any length may be the one: the
// lags at which samples agree far better than at the lags beside them.
std::vector<size_t> shortlistOf(const std::vector<uint8_t>& data) {
    const size_t n = data.size();
    const size_t maxLag = std::min<size_t>(n / kMinShortlistRows, size_t(4) * kMaxWidth);
    std::vector<size_t> lags;
    if (maxLag < kMinWidth + 4) return lags;
    std::vector<double> at(maxLag + 5, 0);
    // Fewer for little data, which has fewer rows to tell apart.
    const uint32_t perLag = uint32_t(std::clamp<size_t>(n / 64, 256, kLagSamples));
    for (size_t lag = kMinWidth - 4; lag <= maxLag + 4; ++lag) {
        if (lag >= n) break;
        double sum = 0;
        const size_t range = n - lag;
        for (uint32_t k = 0; k < perLag; ++k) {
            const size_t i = size_t((uint64_t(k) * 2654435761u + lag) % range);
            // Taken round the byte's circle: samples differenced by the
            // predictor wrap (-1 is 255).
            const int d = std::abs(int(data[i]) - int(data[i + lag]));
            sum += std::min(d, 256 - d);
        }
        at[lag] = sum / double(perLag);
    }
    std::vector<std::pair<double, size_t>> ranked;
    for (size_t lag = kMinWidth; lag <= maxLag && lag + 4 < n; ++lag) {
        const double aside = std::min({at[lag - 1], at[lag + 1], at[lag - 3], at[lag + 3], at[lag - 4], at[lag + 4]});
        ranked.push_back({(at[lag] + 0.05) / (aside + 0.05), lag});
    }
    const size_t keep = std::min(kShortlist, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(keep), ranked.end());
    for (size_t i = 0; i < keep; ++i) lags.push_back(ranked[i].second);
    return lags;
}

// The shortlist of data as it is, and, for data that may hold differences
// of the horizontal predictor, of the data summed up as one long row (by 1,
// 3 and 4 samples): wrong at each row's start by what the row before ended
// with, which hardly matters where pictures have dark borders, whose
// differences alone show no rows. Measured on the data's first 16 MiB.
std::vector<size_t> shortlist(const std::vector<uint8_t>& samples, bool mayPredict) {
    std::vector<uint8_t> prefix(samples.begin(),
                                samples.begin() + std::ptrdiff_t(std::min<size_t>(samples.size(), size_t(16) << 20)));
    std::vector<size_t> lags = shortlistOf(prefix);
    if (!mayPredict) return lags;
    for (unsigned stride : {1u, 3u, 4u}) {
        std::vector<uint8_t> summed(prefix);
        for (size_t i = stride; i < summed.size(); ++i) summed[i] = uint8_t(summed[i] + summed[i - stride]);
        for (size_t lag : shortlistOf(summed))
            if (std::find(lags.begin(), lags.end(), lag) == lags.end()) lags.push_back(lag);
    }
    return lags;
}

std::vector<size_t> divisors(size_t length, size_t n) {
    std::vector<size_t> out;
    for (size_t d = kMinWidth; d <= length && d <= size_t(4) * kMaxWidth; ++d)
        if (length % d == 0 && n / d >= kMinRows) out.push_back(d);
    return out;
}

bool sameFamily(size_t a, size_t b) { return a % b == 0 || b % a == 0; }

}  // namespace

bool DecodeHeadlessTiff(CxFile& file, uint64_t maxDecoded, HeadlessTiffLayout& layout, std::vector<uint8_t>& rows) {
    layout = HeadlessTiffLayout();
    rows.clear();
    std::vector<uint8_t> data;
    if (!readData(file, maxDecoded, data) || data.size() < 64) return false;

    // The scheme the first strip's start shows; a start that gives no
    // stream of some length was raw bytes all along.
    std::vector<uint8_t> samples;
    size_t stripLength = 0;
    for (uint16_t scheme : {uint16_t(COMPRESSION_LZW), uint16_t(COMPRESSION_ADOBE_DEFLATE)}) {
        if (!TIFFStreamStarts(scheme, data.data(), data.size())) continue;
        Streams s;
        decodeStreams(scheme, data, maxDecoded, s);
        if (s.out.size() < 256) continue;
        layout.scheme = scheme;
        layout.streams = uint32_t(s.lengths.size());
        if (s.whole > 0) stripLength = s.lengths[0];
        samples = std::move(s.out);
        break;
    }
    if (samples.empty()) {
        layout.scheme = COMPRESSION_NONE;
        samples = std::move(data);
    } else {
        data = std::vector<uint8_t>();
    }

    const bool mayPredict = layout.scheme != COMPRESSION_NONE;
    std::vector<size_t> lengths =
        stripLength ? divisors(stripLength, samples.size()) : shortlist(samples, mayPredict);
    std::vector<Candidate> scored;
    for (size_t rowBytes : lengths) {
        for (bool predictor : {false, true}) {
            if (predictor && !mayPredict) continue;
            const Candidate c = bestForRowLength(samples, rowBytes, predictor);
            if (c.samples) scored.push_back(c);
        }
    }
    // The rows that agree best, clearly better than those of any layout of
    // another family (a multiple of a row length agrees too, only less).
    const Candidate* best = nullptr;
    for (const Candidate& c : scored)
        if (!best || c.vertical < best->vertical) best = &c;
    if (!best) return false;
    double other = 1e9;
    for (const Candidate& c : scored)
        if (!sameFamily(c.rowBytes, best->rowBytes)) other = std::min(other, c.vertical);
    layout.agreement = best->vertical;
    layout.nextBest = other;
    layout.rowBytes = uint32_t(best->rowBytes);
    layout.samples = uint16_t(best->samples);
    layout.predictor = best->predictor;
    layout.width = uint32_t(best->rowBytes / best->samples);
    layout.height = uint32_t(samples.size() / best->rowBytes);
    if ((best->vertical + 0.5) > kClearMargin * (other + 0.5)) return false;

    const size_t rowBytes = best->rowBytes, stride = best->samples;
    samples.resize(size_t(layout.height) * rowBytes);
    if (best->predictor) {
        for (size_t y = 0; y < layout.height; ++y) {
            uint8_t* row = samples.data() + y * rowBytes;
            for (size_t x = stride; x < rowBytes; ++x) row[x] = uint8_t(row[x] + row[x - stride]);
        }
    }
    rows = std::move(samples);
    return true;
}

}  // namespace zol
