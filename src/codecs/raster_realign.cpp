#include "codecs/raster_realign.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "codecs/io/cx_file.h"
#include "diagnostics/logger.h"

namespace zol {

namespace {

// Rows whose differences make the usual level a break is measured against.
constexpr size_t historyLength = 9;
constexpr size_t historyNeeded = 4;
// A row this many times further from the row before than usual starts a search.
constexpr double breakFactor = 1.5;
// Differences (per sample, 0 to 255) below this count as perfect agreement.
constexpr double floorLevel = 1.0;
// A shift is taken when, read with it, every row around the break differs
// from the row before at most this many times as much as usual...
constexpr double acceptFactor = 1.6;
// ...and the worst of them this many times less than the worst read as
// stored; a little less for the shift the stream's length gives.
constexpr double improvementFactor = 2.0;
constexpr double hintedImprovementFactor = 1.6;
// Columns the quick comparison of every shift reads, and the shifts it
// hands on to the full comparison.
constexpr uint32_t quickColumns = 64;
constexpr size_t quickKept = 8;
// Pixel comparisons of all searches together: so many per pixel of the
// picture, and so many more. A full trial of one shift costs about
// trialWork pixel comparisons per pixel of a row.
constexpr uint64_t searchWorkPerPixel = 8;
constexpr uint64_t searchWorkBase = 1 << 20;
constexpr uint64_t trialWork = 20;
// Rows around a break: the row before it and three more.
constexpr uint32_t windowRows = 4;

const double unavailable = std::numeric_limits<double>::infinity();

class Realigner {
public:
    Realigner(const uint8_t* stream, size_t size, const RasterLayout& layout, const RowSampler& sampler)
        : stream_(stream), size_(size), layout_(layout), sampler_(sampler), rowBytes_(layout.rowBytes),
          samples_(sampler.samplesPerPixel()) {}

    Realignment run();

private:
    struct Found {
        int64_t shift;
        size_t at;
    };
    // The rows around a break read with one shift: the worst mean
    // difference of a row from the row before, and where the block starts.
    struct Trial {
        double worst = unavailable;
        size_t at = 0;
    };

    const uint8_t* row(uint32_t y, int64_t offset) const {
        const int64_t pos = static_cast<int64_t>(y) * static_cast<int64_t>(rowBytes_) + offset;
        if (pos < 0 || static_cast<uint64_t>(pos) + rowBytes_ > size_) return nullptr;
        return stream_ + pos;
    }
    unsigned pixelDiff(const uint8_t* a, const uint8_t* b, uint32_t x) const {
        uint8_t sa[4], sb[4];
        sampler_.read(a, x, sa);
        sampler_.read(b, x, sb);
        unsigned sum = 0;
        for (uint32_t i = 0; i < samples_; ++i) sum += static_cast<unsigned>(std::abs(int{sa[i]} - int{sb[i]}));
        return sum;
    }
    // Mean difference per sample of two rows; unavailable when either is missing.
    double rowDiff(const uint8_t* a, const uint8_t* b) const {
        if (!a || !b) return unavailable;
        uint64_t sum = 0;
        for (uint32_t x = 0; x < layout_.width; ++x) sum += pixelDiff(a, b, x);
        return static_cast<double>(sum) / (static_cast<double>(layout_.width) * samples_);
    }
    std::optional<Found> search(uint32_t first, int64_t offset, double level);
    Trial trial(uint32_t first, int64_t offset, int64_t shift) const;
    double worstRow(uint32_t first, int64_t offset, int64_t shift, size_t at) const;

    const uint8_t* stream_;
    size_t size_;
    const RasterLayout& layout_;
    const RowSampler& sampler_;
    size_t rowBytes_;
    uint32_t samples_;
    int64_t lowest_ = 0, highest_ = 0;  // bounds of the net shift
    int64_t expected_ = 0;              // the net shift the stream's length gives
    uint64_t workLeft_ = 0;
};

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

Realignment Realigner::run() {
    const uint32_t height = layout_.rows;
    if (rowBytes_ == 0 || layout_.width == 0 || samples_ == 0 || samples_ > 4 ||
        rowBytes_ > static_cast<size_t>(std::numeric_limits<int32_t>::max()) || height < historyNeeded + windowRows + 2) {
        return {};
    }
    const uint64_t raster = uint64_t{rowBytes_} * height;
    if (raster > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 2) ||
        uint64_t{size_} > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 2)) {
        return {};
    }
    expected_ = static_cast<int64_t>(size_) - static_cast<int64_t>(raster);
    if (expected_ == 0) return {};
    lowest_ = std::min<int64_t>(0, expected_);
    highest_ = std::max<int64_t>(0, expected_);
    workLeft_ = searchWorkPerPixel * layout_.width * height + searchWorkBase;

    Realignment result;
    int64_t offset = 0;
    uint32_t goodSince = 0;  // the first row read in step with `offset`
    std::vector<double> history;
    size_t next = 0;
    for (uint32_t y = 1; y < height; ++y) {
        const double diff = rowDiff(row(y - 1, offset), row(y, offset));
        if (diff == unavailable) break;
        if (history.size() >= historyNeeded && y >= goodSince + 2) {
            const double level = std::max(median(history), floorLevel);
            if (diff > breakFactor * level) {
                if (const std::optional<Found> found = search(y, offset, level)) {
                    result.shifts.push_back({found->at, found->shift});
                    offset += found->shift;
                    // The rows from two below the break on are whole again.
                    goodSince = y + 2;
                    y = goodSince;
                    continue;
                }
            }
        }
        if (history.size() < historyLength) {
            history.push_back(diff);
        } else {
            history[next] = diff;
            next = (next + 1) % historyLength;
        }
    }
    if (result.shifts.empty()) return result;

    // The pieces: the stream as stored up to the first block, then shifted
    // by each block in turn.
    size_t to = 0;
    int64_t shift = 0;
    const auto add = [&](size_t end) {
        const int64_t from = static_cast<int64_t>(to) + shift;
        if (end <= to || from < 0 || static_cast<uint64_t>(from) >= size_) return;
        const size_t length = std::min<size_t>(end - to, size_ - static_cast<size_t>(from));
        result.pieces.push_back({to, static_cast<size_t>(from), length});
    };
    for (const RasterShift& s : result.shifts) {
        add(s.at);
        shift += s.bytes;
        to = s.bytes < 0 ? s.at + static_cast<size_t>(-s.bytes) : s.at;
    }
    add(static_cast<size_t>(raster));
    return result;
}

// The break showed between rows first - 1 and first, both read with
// `offset`. A block of up to one row lost (or come in) there lies in one of
// those two rows; row first - 2 is whole and rows from first + 2 on are out
// of step as a whole.
std::optional<Realigner::Found> Realigner::search(uint32_t first, int64_t offset, double level) {
    if (first < 2 || first + windowRows + 1 > layout_.rows) return std::nullopt;
    const auto spend = [&](uint64_t work) {
        if (work > workLeft_) return false;
        workLeft_ -= work;
        return true;
    };
    if (!spend(uint64_t{windowRows + 1} * layout_.width)) return std::nullopt;
    double storedWorst = 0;
    for (uint32_t y = first - 1; y <= first + windowRows - 1; ++y) {
        storedWorst = std::max(storedWorst, rowDiff(row(y - 1, offset), row(y, offset)));
    }
    if (storedWorst == unavailable) return std::nullopt;
    const uint64_t perTrial = trialWork * layout_.width;
    const auto accepted = [&](const Trial& t, double improvement) {
        return t.worst != unavailable && t.worst <= acceptFactor * level && t.worst * improvement <= storedWorst;
    };
    const int64_t rowLength = static_cast<int64_t>(rowBytes_);
    // A whole row lost or gained leaves the rows in step.
    const int64_t low = std::max(1 - rowLength, lowest_ - offset);
    const int64_t high = std::min(rowLength - 1, highest_ - offset);
    if (low > high) return std::nullopt;

    // The shift the stream's length gives first.
    const int64_t hinted = expected_ - offset;
    if (hinted != 0 && hinted >= low && hinted <= high) {
        if (!spend(perTrial)) return std::nullopt;
        const Trial t = trial(first, offset, hinted);
        if (accepted(t, hintedImprovementFactor)) return Found{hinted, t.at};
    }

    // Every other shift, by a few columns of the rows two and four below the
    // last whole rows; the best few in full. Blocks of more than three
    // quarters of a row are left to the length's shift: most of a row lost
    // could hide a sharp change between rows instead of a break.
    const int64_t lowest = std::max(low, -(3 * rowLength / 4));
    const uint32_t columns = std::min(quickColumns, layout_.width);
    if (lowest > high) return std::nullopt;
    if (!spend(static_cast<uint64_t>(high - lowest + 1) * columns * 2 + quickKept * perTrial)) return std::nullopt;
    const uint8_t* above = row(first - 1, offset);
    const uint8_t* farAbove = row(first - 2, offset);
    std::vector<std::pair<uint64_t, int64_t>> kept;  // quick score, shift; best first
    for (int64_t shift = lowest; shift <= high; ++shift) {
        if (shift == 0 || shift == hinted) continue;
        const uint8_t* below = row(first + 1, offset + shift);
        const uint8_t* farBelow = row(first + 2, offset + shift);
        if (!below || !farBelow) continue;
        uint64_t sum = 0;
        for (uint32_t c = 0; c < columns; ++c) {
            const uint32_t x = static_cast<uint32_t>(uint64_t{c} * layout_.width / columns);
            sum += pixelDiff(above, below, x) + pixelDiff(farAbove, farBelow, x);
        }
        if (kept.size() == quickKept && sum >= kept.back().first) continue;
        if (kept.size() == quickKept) kept.pop_back();
        const auto at = std::upper_bound(kept.begin(), kept.end(), sum,
                                         [](uint64_t v, const std::pair<uint64_t, int64_t>& e) { return v < e.first; });
        kept.insert(at, {sum, shift});
    }
    std::optional<Found> best;
    double bestWorst = unavailable;
    for (const auto& entry : kept) {
        const Trial t = trial(first, offset, entry.second);
        if (accepted(t, improvementFactor) && t.worst < bestWorst) {
            bestWorst = t.worst;
            best = Found{entry.second, t.at};
        }
    }
    return best;
}

// Rows first - 1 to first + 2 as they read when the block starts at a
// pixel (a byte for pixels of less than 8 bits) of rows first - 1 or
// first: before it the stream as stored, after it (and after the bytes
// lost) the stream shifted. Every start is scored by the differences
// between vertically adjacent pixels of those rows, each pair read as the
// start decides (pairs with a lost pixel left out); the start with the
// lowest mean is taken.
Realigner::Trial Realigner::trial(uint32_t first, int64_t offset, int64_t shift) const {
    const uint32_t bpp = layout_.bitsPerPixel;
    const size_t unitBytes = bpp >= 8 ? bpp / 8 : 1;
    const uint32_t unitPixels = bpp >= 8 ? 1 : 8 / std::max<uint32_t>(bpp, 1);
    const size_t perRow = bpp >= 8 ? layout_.width : (size_t{layout_.width} * bpp + 7) / 8;
    const size_t units = windowRows * perRow;
    const uint32_t top = first - 1;
    const unsigned worstUnit = 255 * samples_ * unitPixels;

    const auto cost = [&](const uint8_t* a, const uint8_t* b, size_t unit) {
        if (!a || !b) return worstUnit;
        unsigned sum = 0;
        const uint32_t x0 = static_cast<uint32_t>(unit * unitPixels);
        for (uint32_t x = x0; x < std::min<uint32_t>(layout_.width, x0 + unitPixels); ++x) sum += pixelDiff(a, b, x);
        return sum;
    };
    // Running sums over the window's units of the pair costs: both read as
    // stored, both shifted, and shifted below stored.
    std::vector<uint64_t> bothStored(units + 1, 0), bothShifted(units + 1, 0), shiftedBelowStored(units + 1, 0);
    for (uint32_t r = 0; r < windowRows; ++r) {
        const uint8_t* storedRow = row(top + r, offset);
        const uint8_t* storedAbove = row(top + r - 1, offset);
        const uint8_t* shiftedRow = row(top + r, offset + shift);
        const uint8_t* shiftedAbove = r == 0 ? nullptr : row(top + r - 1, offset + shift);
        for (size_t u = 0; u < perRow; ++u) {
            const size_t k = r * perRow + u;
            bothStored[k + 1] = bothStored[k] + cost(storedAbove, storedRow, u);
            bothShifted[k + 1] = bothShifted[k] + cost(shiftedAbove, shiftedRow, u);
            shiftedBelowStored[k + 1] = shiftedBelowStored[k] + cost(storedAbove, shiftedRow, u);
        }
    }
    const auto sum = [](const std::vector<uint64_t>& prefix, size_t from, size_t to) {
        return to > from ? prefix[to] - prefix[from] : 0;
    };
    const size_t base = size_t{top} * rowBytes_;
    const auto byteOf = [&](size_t k) { return base + (k / perRow) * rowBytes_ + (k % perRow) * unitBytes; };
    const size_t lost = shift < 0 ? static_cast<size_t>(-shift) : 0;
    // With the block at unit s: units before s read as stored, units from
    // `resume` on shifted. The pairs of units from `lo` to `hi` (a row's,
    // or the whole window's) that this reads: their cost and count.
    const auto pairs = [&](size_t s, size_t resume, size_t lo, size_t hi) {
        const size_t a = std::min(hi, s);                                   // both stored: k < s
        const size_t b = std::max(lo, std::min(units, resume + perRow));    // both shifted: k >= resume + perRow
        const size_t c0 = std::max(lo, resume), c1 = std::min(hi, s + perRow);  // shifted below stored
        const uint64_t total = sum(bothStored, lo, a) + sum(bothShifted, b, hi) + sum(shiftedBelowStored, c0, c1);
        const size_t count = (a > lo ? a - lo : 0) + (hi > b ? hi - b : 0) + (c1 > c0 ? c1 - c0 : 0);
        return std::make_pair(total, count);
    };

    Trial result;
    double bestMean = unavailable;
    size_t resume = 0;
    for (size_t s = 0; s <= 2 * perRow; ++s) {
        const size_t at = byteOf(s);
        resume = std::max(resume, s);
        while (resume < units && byteOf(resume) < at + lost) ++resume;
        const auto [total, count] = pairs(s, resume, 0, units);
        if (count == 0) continue;
        const double mean = static_cast<double>(total) / static_cast<double>(count);
        if (mean < bestMean) {
            bestMean = mean;
            result.at = at;
        }
    }
    if (bestMean == unavailable) return result;
    result.worst = worstRow(first, offset, shift, result.at);
    return result;
}

// Rows first - 1 to first + 3 as they read with the block at `at`: the
// largest mean difference of a row from the row above it, each pixel
// compared with the pixel above or, where that one was lost, half its
// difference from the one above that (so that a lost row cannot hide a
// break); rows mostly lost left out.
double Realigner::worstRow(uint32_t first, int64_t offset, int64_t shift, size_t at) const {
    constexpr uint32_t rows = windowRows + 2;  // from first - 2
    const size_t lost = shift < 0 ? static_cast<size_t>(-shift) : 0;
    std::vector<uint8_t> bytes(rows * rowBytes_), present(rows * rowBytes_, 0);
    for (uint32_t j = 0; j < rows; ++j) {
        for (size_t i = 0; i < rowBytes_; ++i) {
            const size_t q = size_t{first - 2 + j} * rowBytes_ + i;
            if (q >= at && q < at + lost) continue;
            const int64_t from = static_cast<int64_t>(q) + offset + (q < at ? 0 : shift);
            if (from < 0 || static_cast<uint64_t>(from) >= size_) continue;
            bytes[j * rowBytes_ + i] = stream_[from];
            present[j * rowBytes_ + i] = 1;
        }
    }
    const uint32_t bpp = layout_.bitsPerPixel;
    const size_t pixelBytes = bpp >= 8 ? bpp / 8 : 1;
    const auto has = [&](uint32_t j, uint32_t x) {
        const size_t start = j * rowBytes_ + (bpp >= 8 ? size_t{x} * pixelBytes : size_t{x} * bpp / 8);
        for (size_t b = 0; b < pixelBytes; ++b) {
            if (!present[start + b]) return false;
        }
        return true;
    };
    double worst = 0;
    bool any = false;
    for (uint32_t j = 1; j < rows; ++j) {
        const uint8_t* here = &bytes[j * rowBytes_];
        uint64_t total = 0;
        uint32_t count = 0;
        for (uint32_t x = 0; x < layout_.width; ++x) {
            if (!has(j, x)) continue;
            if (has(j - 1, x)) {
                total += 2 * pixelDiff(&bytes[(j - 1) * rowBytes_], here, x);
            } else if (j >= 2 && has(j - 2, x)) {
                total += pixelDiff(&bytes[(j - 2) * rowBytes_], here, x);  // half of it, for twice the distance
            } else {
                continue;
            }
            ++count;
        }
        if (uint64_t{count} * 4 < layout_.width) continue;  // a row mostly lost
        any = true;
        worst = std::max(worst, static_cast<double>(total) / (2.0 * count * samples_));
    }
    return any ? worst : unavailable;
}

}  // namespace

void ByteSampler::read(const uint8_t* row, uint32_t x, uint8_t* samples) const {
    std::memcpy(samples, row + size_t{x} * bytes_, bytes_);
}

IndexSampler::IndexSampler(uint32_t bitsPerIndex, const uint8_t (*colours)[3], uint32_t count) : bits_(bitsPerIndex) {
    std::memcpy(table_, colours, size_t{std::min<uint32_t>(count, 256)} * 3);
}

void IndexSampler::read(const uint8_t* row, uint32_t x, uint8_t* samples) const {
    const size_t bit = size_t{x} * bits_;
    const unsigned shift = 8 - bits_ - static_cast<unsigned>(bit % 8);
    const unsigned index = (row[bit / 8] >> shift) & ((1u << bits_) - 1);
    std::memcpy(samples, table_[index], 3);
}

Realignment findRealignment(const uint8_t* stream, size_t size, const RasterLayout& layout, const RowSampler& sampler) {
    if (!stream) return {};
    return Realigner(stream, size, layout, sampler).run();
}

void applyRealignment(uint8_t* buffer, size_t rasterBytes, const Realignment& realignment) {
    const std::vector<RasterPiece>& pieces = realignment.pieces;
    if (pieces.empty()) return;
    // Net shifts keep one sign, so every piece moves the same way: towards
    // the end of the buffer last piece first, towards its start first piece
    // first, and no move overwrites bytes a later one reads.
    const bool towardsEnd = std::any_of(pieces.begin(), pieces.end(), [](const RasterPiece& p) { return p.from < p.to; });
    if (towardsEnd) {
        for (size_t k = pieces.size(); k-- > 0;) std::memmove(buffer + pieces[k].to, buffer + pieces[k].from, pieces[k].length);
    } else {
        for (const RasterPiece& p : pieces) std::memmove(buffer + p.to, buffer + p.from, p.length);
    }
    size_t at = 0;
    for (const RasterPiece& p : pieces) {
        if (p.to > at) std::memset(buffer + at, 0, std::min(p.to, rasterBytes) - at);
        at = std::max(at, p.to + p.length);
        if (at >= rasterBytes) return;
    }
    std::memset(buffer + at, 0, rasterBytes - at);
}

std::vector<uint8_t> readRealignedRows(CxFile& file, uint64_t available, const RasterLayout& layout,
                                       const RowSampler& sampler, std::vector<RasterShift>& shifts) {
    shifts.clear();
    const uint64_t raster = uint64_t{layout.rowBytes} * layout.rows;
    const uint64_t reach = std::max<uint64_t>(uint64_t{16} * layout.rowBytes, 65536);
    std::vector<uint8_t> rows;
    try {
        rows.resize(static_cast<size_t>(std::min(available, raster + reach)));
        rows.resize(file.Read(rows.data(), 1, rows.size()));
        Realignment realignment = findRealignment(rows.data(), rows.size(), layout, sampler);
        if (realignment.shifts.empty()) return {};
        const RasterPiece& last = realignment.pieces.back();
        const size_t end = last.to + last.length;
        rows.resize(std::max(rows.size(), end));
        applyRealignment(rows.data(), end, realignment);
        rows.resize(end);
        shifts = std::move(realignment.shifts);
    } catch (const std::bad_alloc&) {
        shifts.clear();
        return {};
    }
    return rows;
}

void logRealignment(Logger& log, const char* who, const std::vector<RasterShift>& shifts, size_t rowBytes) {
    for (const RasterShift& shift : shifts) {
        const auto row = static_cast<unsigned>(shift.at / rowBytes);
        if (shift.bytes < 0) {
            log.Printf("%s rows from stored row %u on were realigned: %u bytes missing there stay black", who, row,
                       static_cast<unsigned>(-shift.bytes));
        } else {
            log.Printf("%s rows from stored row %u on were realigned: %u inserted bytes there were skipped", who, row,
                       static_cast<unsigned>(shift.bytes));
        }
    }
}

}  // namespace zol
