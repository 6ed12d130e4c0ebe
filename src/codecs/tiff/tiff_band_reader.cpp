#include "codecs/tiff/tiff_band_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/tiff/tiff_lib.h"

namespace zol {

namespace {

// Bands larger than this are not read: no sane strip or tile row needs it,
// and a damaged directory must not make the decode ask for gigabytes.
constexpr uint64_t maxBandBytes = uint64_t(1) << 29;

uint64_t bitsToBytes(uint64_t bits) { return (bits + 7) / 8; }

}  // namespace

TiffBandReader::TiffBandReader(TIFF* tif, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits)
    : tif_(tif), width_(width), height_(height), samples_(samples), bits_(bits) {
    if (!tif || width == 0 || height == 0 || samples == 0 || bits == 0) return;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    separate_ = planar == PLANARCONFIG_SEPARATE && samples > 1;
    // Planes are put together sample by sample, which needs whole bytes.
    if (separate_ && bits % 8 != 0) return;
    tiled_ = TIFFIsTiled(tif) != 0;

    rowBytes_ = size_t(bitsToBytes(uint64_t(samples) * bits * width));
    planeRowBytes_ = separate_ ? size_t(bitsToBytes(uint64_t(bits) * width)) : rowBytes_;
    uint64_t partBytes = 0;
    if (tiled_) {
        uint32_t tileLength = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        if (tileWidth_ == 0 || tileLength == 0) return;
        // Each tile's columns start on a byte of the contiguous row.
        const uint64_t tileSamples = separate_ ? 1 : samples;
        if (uint64_t(tileWidth_) * tileSamples * bits % 8 != 0) return;
        bandRows_ = std::min(tileLength, height);
        const tmsize_t tileSize = TIFFTileSize(tif);
        if (tileSize <= 0) return;
        partBytes = uint64_t(tileSize);
    } else {
        uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        bandRows_ = std::clamp<uint32_t>(rowsPerStrip, 1, height);
        partBytes = separate_ ? uint64_t(planeRowBytes_) * bandRows_ : 0;
    }
    bandCount_ = uint32_t((uint64_t(height) + bandRows_ - 1) / bandRows_);
    bandsPerPlane_ = bandCount_;
    const uint64_t bandBytes = uint64_t(rowBytes_) * bandRows_;
    if (bandBytes == 0 || bandBytes > maxBandBytes || partBytes > maxBandBytes) return;
    try {
        band_.resize(size_t(bandBytes));
        part_.resize(size_t(partBytes));
    } catch (const std::bad_alloc&) {
        return;
    }
    usable_ = true;
}

uint32_t TiffBandReader::RowsIn(uint32_t band) const {
    const uint32_t first = FirstRow(band);
    return first >= height_ ? 0 : std::min(bandRows_, height_ - first);
}

bool TiffBandReader::Read(uint32_t band) {
    if (!usable_ || band >= bandCount_) return false;
    const uint32_t rows = RowsIn(band);
    std::fill(band_.begin(), band_.end(), uint8_t(0));
    return tiled_ ? readTiles(band, rows) : readStrips(band, rows);
}

bool TiffBandReader::readStrips(uint32_t band, uint32_t rows) {
    if (!separate_) {
        const tmsize_t size = tmsize_t(rowBytes_) * rows;
        return TIFFReadEncodedStrip(tif_, band, band_.data(), size) >= 0;
    }
    const tmsize_t size = tmsize_t(planeRowBytes_) * rows;
    for (uint16_t p = 0; p < samples_; ++p) {
        std::fill(part_.begin(), part_.end(), uint8_t(0));
        if (TIFFReadEncodedStrip(tif_, band + uint32_t(p) * bandsPerPlane_, part_.data(), size) < 0) return false;
        interleave(part_.data(), p, rows, planeRowBytes_, 0, width_);
    }
    return true;
}

bool TiffBandReader::readTiles(uint32_t band, uint32_t rows) {
    const tmsize_t tileRowBytes = TIFFTileRowSize(tif_);
    if (tileRowBytes <= 0) return false;
    const uint32_t y = FirstRow(band);
    bool any = false;
    for (uint32_t x = 0; x < width_; x += tileWidth_) {
        const uint32_t pixels = std::min(tileWidth_, width_ - x);
        for (uint16_t p = 0; p < (separate_ ? samples_ : 1); ++p) {
            std::fill(part_.begin(), part_.end(), uint8_t(0));
            const ttile_t tile = TIFFComputeTile(tif_, x, y, 0, p);
            if (TIFFReadEncodedTile(tif_, tile, part_.data(), tmsize_t(part_.size())) < 0) continue;
            any = true;
            interleave(part_.data(), p, rows, size_t(tileRowBytes), x, pixels);
        }
    }
    return any;
}

void TiffBandReader::interleave(const uint8_t* plane, uint16_t index, uint32_t rows, size_t planeStride,
                                size_t column, uint32_t pixels) {
    if (!separate_) {
        // Contiguous samples: whole bytes of the row, from the column's byte.
        const size_t start = size_t(uint64_t(column) * samples_ * bits_ / 8);
        const size_t bytes = std::min<size_t>(size_t(bitsToBytes(uint64_t(pixels) * samples_ * bits_)),
                                              rowBytes_ - std::min(start, rowBytes_));
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(band_.data() + size_t(r) * rowBytes_ + start, plane + size_t(r) * planeStride, bytes);
        return;
    }
    const size_t sampleBytes = bits_ / 8;
    const size_t pixelBytes = sampleBytes * samples_;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* in = plane + size_t(r) * planeStride;
        uint8_t* out = band_.data() + size_t(r) * rowBytes_ + column * pixelBytes + index * sampleBytes;
        for (uint32_t x = 0; x < pixels; ++x, in += sampleBytes, out += pixelBytes)
            std::memcpy(out, in, sampleBytes);
    }
}

}  // namespace zol
