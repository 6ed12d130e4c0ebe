// Finding a directory the header no longer leads to: what a plausible
// classic directory looks like, and the search for one near the offset the
// header gives, then through the whole file from its end backwards. The
// file is read in windows; every candidate is checked in memory.
#include <algorithm>
#include <cstring>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

constexpr unsigned kMaxEntries = 1000;
constexpr uint64_t kLongestDirectory = 2 + 12 * kMaxEntries + 4;
constexpr uint64_t kNearWindow = 4096;
constexpr uint64_t kScanWindow = 1 << 16;

uint16_t get16(const uint8_t* p, bool swab) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return swab ? tiffSwab16(v) : v;
}

uint32_t get32(const uint8_t* p, bool swab) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return swab ? tiffSwab32(v) : v;
}

// The entry's first value when it is a SHORT or LONG held in the entry.
uint32_t inlineInteger(const uint8_t* e, bool swab) {
    const uint16_t type = get16(e + 2, swab);
    if (get32(e + 4, swab) == 0) return 0;
    if (type == TIFF_SHORT) return get16(e + 8, swab);
    if (type == TIFF_LONG) return get32(e + 8, swab);
    return 0;
}

// Whether the avail bytes at p start a plausible classic directory: 1 to
// 1000 entries, all of them within the bytes, tags ascending, types 1 to
// 12, ImageWidth and ImageLength present with a value other than 0. work
// counts the entries looked at.
bool plausibleAt(const uint8_t* p, size_t avail, bool swab, uint64_t& work) {
    if (avail < 2) return false;
    const unsigned n = get16(p, swab);
    if (n == 0 || n > kMaxEntries || 2 + 12 * uint64_t(n) > avail) return false;
    bool width = false, length = false;
    int previous = -1;
    for (unsigned i = 0; i < n; ++i) {
        ++work;
        const uint8_t* e = p + 2 + 12 * size_t(i);
        const uint16_t tag = get16(e, swab);
        const uint16_t type = get16(e + 2, swab);
        if (int(tag) <= previous || type < 1 || type > 12) return false;
        previous = tag;
        if (tag == TIFFTAG_IMAGEWIDTH) width = inlineInteger(e, swab) != 0;
        if (tag == TIFFTAG_IMAGELENGTH) length = inlineInteger(e, swab) != 0;
        // Past ImageLength without both, no later entry can make it one.
        if (tag >= TIFFTAG_IMAGELENGTH && !(width && length)) return false;
    }
    return width && length;
}

// Bytes [start, start + size) of the file, as many as it has.
std::vector<uint8_t> readWindow(TIFF& tif, uint64_t start, uint64_t size) {
    std::vector<uint8_t> bytes;
    if (start >= tif.fileSize) return bytes;
    size = std::min(size, tif.fileSize - start);
    bytes.resize(size_t(size));
    if (!tiffSeek(tif, start)) return {};
    bytes.resize(tiffReadSome(tif, bytes.data(), bytes.size()));
    return bytes;
}

// The work a whole search may do: a few entries per byte of the file. A
// file made of near-directories ends the search early instead of making it
// quadratic.
uint64_t workBudget(const TIFF& tif) { return 16 * tif.fileSize + (1u << 20); }

}  // namespace

int TIFFIsPlausibleDirectory(TIFF* tif, uint64_t offset) {
    if (tif == nullptr || tif->header.big() || offset < 8 || offset >= tif->fileSize) return 0;
    const std::vector<uint8_t> bytes = readWindow(*tif, offset, kLongestDirectory);
    uint64_t work = 0;
    return plausibleAt(bytes.data(), bytes.size(), tif->isSwabbed(), work) ? 1 : 0;
}

void TIFFSetValueShift(TIFF* tif, int64_t shift) {
    if (tif) tif->valueShift = shift;
}

uint64_t TIFFHeaderDirectoryOffset(TIFF* tif) { return tif ? tif->header.diroff : 0; }

uint64_t tiffSearchNear(TIFF& tif, uint64_t near, uint64_t& work) {
    if (tif.header.big() || tif.fileSize < 10) return 0;
    const uint64_t lo = near > kNearWindow + 8 ? near - kNearWindow : 8;
    const uint64_t hi = std::min<uint64_t>(near > UINT64_MAX - kNearWindow ? UINT64_MAX : near + kNearWindow,
                                           tif.fileSize);
    if (lo >= hi) return 0;
    const std::vector<uint8_t> bytes = readWindow(tif, lo, hi - lo + kLongestDirectory);
    const bool swab = tif.isSwabbed();
    auto at = [&](uint64_t offset) {
        if (offset < lo || offset >= hi || offset - lo >= bytes.size()) return false;
        const size_t i = size_t(offset - lo);
        return plausibleAt(bytes.data() + i, bytes.size() - i, swab, work);
    };
    // Closest first; bytes dropped before the directory move it earlier,
    // so the earlier of two offsets at the same distance goes first.
    for (uint64_t d = 1; d <= kNearWindow; ++d) {
        if (near >= d && at(near - d)) return near - d;
        if (at(near + d)) return near + d;
    }
    return 0;
}

uint64_t TIFFSearchDirectory(TIFF* tif, uint64_t near, int* nearby) {
    if (nearby) *nearby = 0;
    if (tif == nullptr || tif->header.big() || tif->fileSize < 10) return 0;
    uint64_t work = 0;
    if (near >= 8 && near < tif->fileSize + kNearWindow) {
        if (const uint64_t found = tiffSearchNear(*tif, near, work)) {
            if (nearby) *nearby = 1;
            return found;
        }
    }
    const bool swab = tif->isSwabbed();
    const uint64_t budget = workBudget(*tif);
    // Windows from the end of the file backwards, each read with the
    // longest directory's length beyond it, so that a directory starting
    // in a window is whole in its bytes.
    uint64_t end = tif->fileSize;
    while (end > 8 && work < budget) {
        const uint64_t start = end > kScanWindow + 8 ? end - kScanWindow : 8;
        const std::vector<uint8_t> bytes = readWindow(*tif, start, end - start + kLongestDirectory);
        for (uint64_t offset = std::min<uint64_t>(end, start + bytes.size()); offset-- > start && work < budget;) {
            const size_t i = size_t(offset - start);
            if (plausibleAt(bytes.data() + i, bytes.size() - i, swab, work)) return offset;
        }
        end = start;
    }
    return 0;
}

std::vector<uint64_t> TIFFRecoveredDirectoryOffsets(TIFF* tif, uint64_t first) {
    std::vector<uint64_t> chain;
    if (tif == nullptr || first == 0) return chain;
    std::set<uint64_t> seen;
    uint64_t work = 0;
    const uint64_t budget = workBudget(*tif);
    uint64_t offset = first;
    while (offset != 0 && seen.size() < TIFF_MAX_DIRECTORIES && !seen.count(offset)) {
        seen.insert(offset);
        chain.push_back(offset);
        uint64_t next = 0;
        if (!tiffDirectoryLink(*tif, offset, next) || next == 0) break;
        // A link moved by the same damage is looked for near where it points.
        if (!TIFFIsPlausibleDirectory(tif, next)) next = work < budget ? tiffSearchNear(*tif, next, work) : 0;
        offset = next;
    }
    return chain;
}

}  // namespace zol
