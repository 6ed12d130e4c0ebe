// Strips read from where they really are: an LZW or Deflate strip whose
// bytes do not start as the scheme's streams start (after bytes dropped or
// inserted before it) is looked for within 4 KiB of its stated offset, the
// shift of the strip before it first, and read from the first place where
// it decodes whole. Strips that start right are decoded as they are.
#include <algorithm>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

constexpr int64_t kWindow = 4096;
// Candidates that start like a stream but are decoded in vain, per strip.
constexpr unsigned kMaxTrials = 64;
constexpr size_t kMaxShiftRecords = 16;

bool resyncable(uint16_t scheme) {
    return scheme == COMPRESSION_LZW || scheme == COMPRESSION_ADOBE_DEFLATE || scheme == COMPRESSION_DEFLATE;
}

bool decodeHere(TIFF& tif, uint32_t index, size_t length, uint8_t* out, size_t size, size_t& produced) {
    TiffDecodeInput in;
    in.data = tif.rawdata.data();
    in.size = length;
    in.row = (index % std::max<uint32_t>(tif.dir.stripsPerImage, 1)) * tif.dir.rowsPerStrip;
    return tif.codec->decode(tif, in, out, size, produced);
}

void noteShift(TIFF& tif, uint32_t index, int64_t shift) {
    if (shift == tif.stripShift) return;
    tif.stripShift = shift;
    if (tif.stripShifts.size() < kMaxShiftRecords) tif.stripShifts.push_back({index, shift});
}

// Whether offset is where another strip is stated to start (a strip found
// there would be that one, read twice).
bool anotherStripsOffset(TIFF& tif, uint32_t index, uint64_t offset) {
    const TiffDirectory& td = tif.dir;
    if (tif.sortedStripOffsets.empty()) {
        tif.sortedStripOffsets.assign(td.stripOffset.begin(), td.stripOffset.end());
        std::sort(tif.sortedStripOffsets.begin(), tif.sortedStripOffsets.end());
    }
    return offset != td.stripOffset[index] &&
           std::binary_search(tif.sortedStripOffsets.begin(), tif.sortedStripOffsets.end(), offset);
}

}  // namespace

int TIFFStreamStarts(uint16_t scheme, const uint8_t* data, size_t size) {
    if (data == nullptr || size < 2) return 0;
    if (scheme == COMPRESSION_LZW) {
        // Code 256 in 9 bits: 1000 0000 0 most significant bit first, or
        // 0000 0000 1 least significant bit first (the old style).
        return (data[0] == 0x80 && (data[1] & 0x80) == 0) || (data[0] == 0 && (data[1] & 1)) ? 1 : 0;
    }
    if (scheme == COMPRESSION_ADOBE_DEFLATE || scheme == COMPRESSION_DEFLATE) {
        const unsigned cmf = data[0], flg = data[1];
        return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && (flg & 0x20) == 0 ? 1 : 0;
    }
    return 0;
}

int TIFFDecodeStream(uint16_t scheme, const uint8_t* data, size_t size, uint8_t* out, size_t room,
                     size_t& produced, size_t& consumed) {
    produced = 0;
    consumed = 0;
    if (data == nullptr || out == nullptr) return 0;
    TiffStreamEnd end;
    if (scheme == COMPRESSION_LZW)
        end = tiffLzwDecodeStream(data, size, out, room, produced, consumed);
    else if (scheme == COMPRESSION_ADOBE_DEFLATE || scheme == COMPRESSION_DEFLATE)
        end = tiffDeflateDecodeStream(data, size, out, room, produced, consumed);
    else
        return 0;
    switch (end) {
        case TiffStreamEnd::Ended: return 1;
        case TiffStreamEnd::Full: return 2;
        case TiffStreamEnd::DataOut: return 3;
        default: return 0;
    }
}

const std::vector<TIFFStripShift>& TIFFStripShifts(TIFF* tif) {
    static const std::vector<TIFFStripShift> none;
    return tif ? tif->stripShifts : none;
}

bool tiffDecodeStrip(TIFF& tif, uint32_t index, size_t length, uint8_t* out, size_t size, size_t& produced) {
    const TiffDirectory& td = tif.dir;
    const uint16_t scheme = td.compression;
    if (!resyncable(scheme) || index >= td.stripOffset.size()) return decodeHere(tif, index, length, out, size, produced);
    const bool starts = TIFFStreamStarts(scheme, tif.rawdata.data(), length) != 0;
    if (starts) {
        // Where it starts right it is read as it is, unless it fails to
        // decode after strips that had moved.
        const bool ok = decodeHere(tif, index, length, out, size, produced);
        if (ok) noteShift(tif, index, 0);
        if (ok || tif.stripShift == 0) return ok;
    }

    // The bytes around the stated offset, read once.
    const uint64_t stated = td.stripOffset[index];
    const uint64_t lo = stated > uint64_t(kWindow) ? stated - uint64_t(kWindow) : 0;
    const uint64_t hi = std::min<uint64_t>(stated + uint64_t(kWindow) + 2, tif.fileSize);
    std::vector<uint8_t> window;
    if (lo < hi && tiffSeek(tif, lo)) {
        window.resize(size_t(hi - lo));
        window.resize(tiffReadSome(tif, window.data(), window.size()));
    }
    auto startsAt = [&](int64_t shift) {
        if (shift == 0 || shift < -int64_t(stated)) return false;
        const uint64_t at = stated + uint64_t(shift);
        if (at < lo || at + 2 > lo + window.size()) return false;
        uint8_t head[2] = {window[size_t(at - lo)], window[size_t(at - lo) + 1]};
        if (td.fillOrder == FILLORDER_LSB2MSB) tiffReverseBits(head, 2);
        return TIFFStreamStarts(scheme, head, 2) != 0 && !anotherStripsOffset(tif, index, at);
    };
    unsigned trials = 0;
    auto tryShift = [&](int64_t shift) {
        if (trials >= kMaxTrials || !startsAt(shift)) return false;
        ++trials;
        size_t shiftedLength = 0;
        if (!tiffFillRaw(tif, index, false, shiftedLength, shift)) return false;
        if (!decodeHere(tif, index, shiftedLength, out, size, produced)) return false;
        noteShift(tif, index, shift);
        return true;
    };
    const int64_t previous = tif.stripShift;
    if (previous != 0 && previous >= -kWindow && previous <= kWindow && tryShift(previous)) return true;
    for (int64_t d = 1; d <= kWindow && trials < kMaxTrials; ++d) {
        if (-d != previous && tryShift(-d)) return true;
        if (d != previous && tryShift(d)) return true;
    }
    // Found nowhere: the strip is what its stated bytes give.
    size_t again = 0;
    if (!tiffFillRaw(tif, index, false, again, 0)) return false;
    const bool ok = decodeHere(tif, index, again, out, size, produced);
    if (ok) noteShift(tif, index, 0);
    return ok;
}

}  // namespace zol
