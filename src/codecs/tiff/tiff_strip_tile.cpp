// Strip and tile geometry: row, strip and tile sizes, strip and tile numbers.
// Sizes are worked out in 64 bits; a size that overflows is 0, which every
// caller treats as a failure.
#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

uint64_t howMany(uint64_t x, uint64_t y) { return y == 0 ? 0 : (x + y - 1) / y; }

uint64_t mul(uint64_t a, uint64_t b) {
    uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? 0 : r;
}

// YCbCr with three contiguous samples is stored in blocks of h × v luma
// samples followed by one Cb and one Cr.
bool isSubsampledYCbCr(const TiffDirectory& td) {
    return td.photometric == PHOTOMETRIC_YCBCR && td.planarConfig == PLANARCONFIG_CONTIG &&
           td.samplesPerPixel == 3;
}

bool validSubsampling(uint16_t v) { return v == 1 || v == 2 || v == 4; }

// Sized in sampling blocks: subsampled YCbCr with valid factors, unless the
// scheme hands it out as full-size RGB (the JPEG scheme's RGB colour mode).
bool sizedInBlocks(const TIFF& tif) {
    const TiffDirectory& td = tif.dir;
    return isSubsampledYCbCr(td) && validSubsampling(td.ycbcrSubsampling[0]) &&
           validSubsampling(td.ycbcrSubsampling[1]) && !(tif.codec && tif.codec->upsampled(tif));
}

// Bytes of one row of sampling blocks `width` pixels wide.
uint64_t samplingRowSize(const TiffDirectory& td, uint64_t width) {
    const uint16_t h = td.ycbcrSubsampling[0], v = td.ycbcrSubsampling[1];
    const uint64_t blockSamples = uint64_t(h) * v + 2;
    return howMany(mul(mul(howMany(width, h), blockSamples), td.bitsPerSample), 8);
}

tmsize_t asSize(uint64_t v) { return v > uint64_t(INT64_MAX) ? 0 : tmsize_t(v); }

}  // namespace

uint64_t tiffStripsPerImage(const TiffDirectory& td) {
    if (td.imageLength == 0) return 0;
    return howMany(td.imageLength, td.rowsPerStrip);
}

uint64_t tiffTilesPerImage(const TiffDirectory& td) {
    if (td.tileWidth == 0 || td.tileLength == 0 || td.tileDepth == 0) return 0;
    return mul(mul(howMany(td.imageWidth, td.tileWidth), howMany(td.imageLength, td.tileLength)),
               howMany(td.imageDepth, td.tileDepth));
}

uint64_t tiffScanlineSize64(const TIFF& tif) {
    const TiffDirectory& td = tif.dir;
    if (sizedInBlocks(tif))
        return samplingRowSize(td, td.imageWidth) / td.ycbcrSubsampling[1];
    const uint64_t samples = td.planarConfig == PLANARCONFIG_CONTIG ? td.samplesPerPixel : 1;
    return howMany(mul(mul(td.imageWidth, samples), td.bitsPerSample), 8);
}

uint64_t tiffVStripSize64(const TIFF& tif, uint32_t nrows) {
    const TiffDirectory& td = tif.dir;
    if (nrows == UINT32_MAX) nrows = td.imageLength;
    if (sizedInBlocks(tif))
        return mul(howMany(nrows, td.ycbcrSubsampling[1]), samplingRowSize(td, td.imageWidth));
    return mul(nrows, tiffScanlineSize64(tif));
}

uint64_t tiffTileRowSize64(const TIFF& tif) {
    const TiffDirectory& td = tif.dir;
    if (td.tileWidth == 0 || td.tileLength == 0) return 0;
    const uint64_t samples = td.planarConfig == PLANARCONFIG_CONTIG ? td.samplesPerPixel : 1;
    return howMany(mul(mul(td.tileWidth, samples), td.bitsPerSample), 8);
}

uint64_t tiffVTileSize64(const TIFF& tif, uint32_t nrows) {
    const TiffDirectory& td = tif.dir;
    if (td.tileWidth == 0 || td.tileLength == 0) return 0;
    if (sizedInBlocks(tif))
        return mul(howMany(nrows, td.ycbcrSubsampling[1]), samplingRowSize(td, td.tileWidth));
    return mul(nrows, tiffTileRowSize64(tif));
}

int TIFFIsTiled(TIFF* tif) { return tif && tif->isTiled() ? 1 : 0; }

tmsize_t TIFFScanlineSize(TIFF* tif) { return tif ? asSize(tiffScanlineSize64(*tif)) : 0; }

tmsize_t TIFFRasterScanlineSize(TIFF* tif) {
    if (tif == nullptr) return 0;
    const TiffDirectory& td = tif->dir;
    uint64_t bits = mul(td.bitsPerSample, td.imageWidth);
    if (td.planarConfig == PLANARCONFIG_CONTIG) bits = mul(bits, td.samplesPerPixel);
    return asSize(howMany(bits, 8));
}

tmsize_t TIFFVStripSize(TIFF* tif, uint32_t nrows) { return tif ? asSize(tiffVStripSize64(*tif, nrows)) : 0; }

tmsize_t TIFFStripSize(TIFF* tif) {
    if (tif == nullptr) return 0;
    const TiffDirectory& td = tif->dir;
    const uint32_t rows = td.rowsPerStrip > td.imageLength ? td.imageLength : td.rowsPerStrip;
    return asSize(tiffVStripSize64(*tif, rows));
}

tmsize_t TIFFTileRowSize(TIFF* tif) { return tif ? asSize(tiffTileRowSize64(*tif)) : 0; }

tmsize_t TIFFVTileSize(TIFF* tif, uint32_t nrows) { return tif ? asSize(tiffVTileSize64(*tif, nrows)) : 0; }

tmsize_t TIFFTileSize(TIFF* tif) { return tif ? asSize(tiffVTileSize64(*tif, tif->dir.tileLength)) : 0; }

uint32_t TIFFDefaultStripSize(TIFF* tif, uint32_t request) {
    if (tif == nullptr) return 1;
    if (request != 0 && request != UINT32_MAX) return request;
    const uint64_t row = tiffScanlineSize64(*tif);
    const uint64_t rows = row == 0 ? 1 : TIFF_STRIP_CHOP_SIZE / row;
    return rows == 0 ? 1 : uint32_t(rows > UINT32_MAX ? UINT32_MAX : rows);
}

tstrip_t TIFFComputeStrip(TIFF* tif, uint32_t row, tsample_t sample) {
    if (tif == nullptr) return 0;
    const TiffDirectory& td = tif->dir;
    uint32_t strip = td.rowsPerStrip == 0 ? 0 : row / td.rowsPerStrip;
    if (td.planarConfig == PLANARCONFIG_SEPARATE) {
        if (sample >= td.samplesPerPixel) {
            TIFFError(tif->name.c_str(), "%u: Sample out of range, max %u", sample, td.samplesPerPixel);
            return 0;
        }
        strip += uint32_t(sample) * td.stripsPerImage;
    }
    return strip;
}

tstrip_t TIFFNumberOfStrips(TIFF* tif) { return tif ? tif->dir.nstrips : 0; }

ttile_t TIFFComputeTile(TIFF* tif, uint32_t x, uint32_t y, uint32_t z, tsample_t sample) {
    if (tif == nullptr) return 0;
    const TiffDirectory& td = tif->dir;
    if (td.tileWidth == 0 || td.tileLength == 0 || td.tileDepth == 0) return 0;
    const uint64_t xpt = howMany(td.imageWidth, td.tileWidth);
    const uint64_t ypt = howMany(td.imageLength, td.tileLength);
    const uint64_t zpt = howMany(td.imageDepth, td.tileDepth);
    uint64_t tile = xpt * ypt * (z / td.tileDepth) + xpt * (y / td.tileLength) + x / td.tileWidth;
    if (td.planarConfig == PLANARCONFIG_SEPARATE) tile += xpt * ypt * zpt * sample;
    return tile > UINT32_MAX ? UINT32_MAX : ttile_t(tile);
}

int TIFFCheckTile(TIFF* tif, uint32_t x, uint32_t y, uint32_t z, tsample_t sample) {
    if (tif == nullptr) return 0;
    const TiffDirectory& td = tif->dir;
    const char* module = tif->name.c_str();
    if (x >= td.imageWidth) {
        TIFFError(module, "%u: Col out of range, max %u", x, td.imageWidth ? td.imageWidth - 1 : 0);
        return 0;
    }
    if (y >= td.imageLength) {
        TIFFError(module, "%u: Row out of range, max %u", y, td.imageLength ? td.imageLength - 1 : 0);
        return 0;
    }
    if (z >= td.imageDepth) {
        TIFFError(module, "%u: Depth out of range, max %u", z, td.imageDepth ? td.imageDepth - 1 : 0);
        return 0;
    }
    if (td.planarConfig == PLANARCONFIG_SEPARATE && sample >= td.samplesPerPixel) {
        TIFFError(module, "%u: Sample out of range, max %u", sample, td.samplesPerPixel - 1);
        return 0;
    }
    return 1;
}

ttile_t TIFFNumberOfTiles(TIFF* tif) { return tif && tif->isTiled() ? tif->dir.nstrips : 0; }

}  // namespace zol
