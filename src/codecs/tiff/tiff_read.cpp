// Reading strips, tiles and scanlines: the raw data through the client's read
// procedure into the codec's buffer, then the scheme's decoder, the byte
// swapping of 16- and 32-bit samples and the predictor.
#include <algorithm>
#include <cstring>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

// Sets up the scheme's decoder once per directory.
bool setupDecode(TIFF& tif) {
    if (tif.decodeReady) return true;
    if (!tif.codec) {
        tiffNoDecode(tif, tif.isTiled() ? "tile" : "strip");
        return false;
    }
    if (!tif.codec->setupDecode(tif)) return false;
    if (tif.scheme && tif.scheme->hasPredictor && !tiffPredictorSetup(tif)) return false;
    tif.decodeReady = true;
    return true;
}

}  // namespace

// Puts the raw bytes of strip or tile `index` into tif.rawdata, read from
// `shift` bytes after its stated offset; the count of bytes that make up the
// strip goes to `length`. A short strip read counts as complete (the bytes
// that did not arrive keep what the buffer held); a short tile read fails.
bool tiffFillRaw(TIFF& tif, uint32_t index, bool tile, size_t& length, int64_t shift) {
    const TiffDirectory& td = tif.dir;
    const char* module = tif.name.c_str();
    if (td.stripOffsetsAbsent()) {
        TIFFError(module, "%s offsets are missing, %s %u", tile ? "Tile" : "Strip", tile ? "tile" : "strip", index);
        return false;
    }
    if (index >= td.stripByteCount.size() || td.stripByteCount[index] == 0) {
        TIFFError(module, "%u: Invalid %s byte count, %s %u", index, tile ? "tile" : "strip", tile ? "tile" : "strip",
                  index);
        return false;
    }
    const uint64_t offset = td.stripOffset[index] + uint64_t(shift);
    const uint32_t row = tile ? 0 : (index % std::max<uint32_t>(td.stripsPerImage, 1)) * td.rowsPerStrip;
    if (!tiffSeek(tif, offset)) {
        TIFFError(module, "%s: Seek error at scanline %lu, strip %lu", module, (unsigned long)row,
                  (unsigned long)index);
        return false;
    }
    // No strip is longer than the file that holds it; a longer count is
    // damage, and the buffer is not grown for it.
    uint64_t count = td.stripByteCount[index];
    if (tif.fileSize > 0 && count > tif.fileSize) count = tif.fileSize;
    length = size_t(count);
    if (tif.rawdata.size() < length) {
        try {
            tif.rawdata.resize(length);
        } catch (const std::bad_alloc&) {
            TIFFError(module, "No space for data buffer at scanline %lu", (unsigned long)row);
            return false;
        }
    }
    const size_t got = tiffReadSome(tif, tif.rawdata.data(), length);
    if (got < length) {
        if (tile) {
            const uint32_t across = td.tileWidth ? (td.imageWidth + td.tileWidth - 1) / td.tileWidth : 1;
            const uint32_t inPlane = index % std::max<uint32_t>(td.stripsPerImage, 1);
            TIFFError(module, "Read error at row %lu, col %lu, tile %lu; got %lu bytes, expected %lu",
                      (unsigned long)(uint64_t(inPlane / std::max<uint32_t>(across, 1)) * td.tileLength),
                      (unsigned long)(uint64_t(inPlane % std::max<uint32_t>(across, 1)) * td.tileWidth),
                      (unsigned long)index, (unsigned long)got, (unsigned long)length);
            return false;
        }
        TIFFError(module, "%s: Read error at scanline %lu; got %lu bytes, expected %lu", module, (unsigned long)row,
                  (unsigned long)got, (unsigned long)length);
    }
    // Only the bytes that arrived are in stored order; the rest are left as
    // the buffer held them.
    if (td.fillOrder == FILLORDER_LSB2MSB) tiffReverseBits(tif.rawdata.data(), got);
    return true;
}

namespace {

// Samples wider than a byte come out in the machine's byte order.
void postDecode(TIFF& tif, uint8_t* data, size_t produced) {
    if (!tif.isSwabbed()) return;
    if (tif.dir.bitsPerSample == 16) {
        for (size_t i = 0; i + 1 < produced; i += 2) std::swap(data[i], data[i + 1]);
    } else if (tif.dir.bitsPerSample == 32) {
        for (size_t i = 0; i + 3 < produced; i += 4) {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
}

// Decodes strip or tile `index` into out (size bytes). produced tells how
// many bytes are usable, also after a failure.
bool decodeInto(TIFF& tif, uint32_t index, bool tile, uint8_t* out, size_t size, size_t& produced) {
    produced = 0;
    if (!setupDecode(tif)) return false;
    size_t length = 0;
    if (!tiffFillRaw(tif, index, tile, length, 0)) return false;
    if (tile)
        tif.curtile = index;
    else
        tif.curstrip = index;
    bool ok;
    if (tile) {
        TiffDecodeInput in;
        in.data = tif.rawdata.data();
        in.size = length;
        in.row = 0;
        ok = tif.codec->decode(tif, in, out, size, produced);
    } else {
        ok = tiffDecodeStrip(tif, index, length, out, size, produced);
    }
    produced = std::min(produced, size);
    const bool predicted = tif.scheme && tif.scheme->hasPredictor && tif.dir.predictor != PREDICTOR_NONE;
    // The floating-point predictor puts the bytes in the machine's order itself.
    if (!predicted || tif.dir.predictor != PREDICTOR_FLOATINGPOINT) postDecode(tif, out, produced);
    if (predicted) {
        const uint64_t rowSize = tile ? tiffTileRowSize64(tif) : tiffScanlineSize64(tif);
        if (rowSize > 0) tiffPredictorDecode(tif, out, produced - produced % rowSize, size_t(rowSize));
    }
    return ok;
}

bool checkRead(TIFF* tif, bool tiles) {
    if (tif == nullptr) return false;
    if (tif->mode == 1) {
        TIFFError(tif->name.c_str(), "File not open for reading");
        return false;
    }
    if (tif->isTiled() != tiles) {
        TIFFError(tif->name.c_str(), tiles ? "Can not read tiles from a stripped image"
                                           : "Can not read scanlines from a tiled image");
        return false;
    }
    return true;
}

}  // namespace

uint32_t tiffStripRows(const TIFF& tif, uint32_t strip) {
    const TiffDirectory& td = tif.dir;
    const uint32_t perPlane = std::max<uint32_t>(td.stripsPerImage, 1);
    const uint64_t first = uint64_t(strip % perPlane) * td.rowsPerStrip;
    if (first >= td.imageLength) return 0;
    return uint32_t(std::min<uint64_t>(td.rowsPerStrip, td.imageLength - first));
}

tmsize_t TIFFReadEncodedStrip(TIFF* tif, tstrip_t strip, void* buf, tmsize_t size) {
    if (!checkRead(tif, false) || buf == nullptr) return -1;
    const TiffDirectory& td = tif->dir;
    if (strip >= td.nstrips) {
        // A strip number past the end reads strip 1; a directory without a
        // strip 1 has nothing to give.
        if (td.nstrips < 2) return -1;
        strip = 1;
    }
    uint64_t stripSize = tiffVStripSize64(*tif, tiffStripRows(*tif, strip));
    if (stripSize == 0 || stripSize > uint64_t(INT64_MAX)) return -1;
    if (size != -1 && size >= 0 && uint64_t(size) < stripSize) stripSize = uint64_t(size);
    size_t produced = 0;
    if (!decodeInto(*tif, strip, false, static_cast<uint8_t*>(buf), size_t(stripSize), produced)) return -1;
    return tmsize_t(stripSize);
}

tmsize_t TIFFReadRawStrip(TIFF* tif, tstrip_t strip, void* buf, tmsize_t size) {
    if (!checkRead(tif, false) || buf == nullptr) return -1;
    const TiffDirectory& td = tif->dir;
    if (strip >= td.nstrips) {
        TIFFError(tif->name.c_str(), "%lu: Strip out of range, max %lu", (unsigned long)strip,
                  (unsigned long)td.nstrips);
        return -1;
    }
    size_t length = 0;
    if (!tiffFillRaw(*tif, strip, false, length, 0)) return -1;
    size_t n = length;
    if (size >= 0 && uint64_t(size) < n) n = size_t(size);
    std::memcpy(buf, tif->rawdata.data(), n);
    // The caller gets the data as stored, not bit-reversed.
    if (td.fillOrder == FILLORDER_LSB2MSB) tiffReverseBits(static_cast<uint8_t*>(buf), n);
    return tmsize_t(n);
}

tmsize_t TIFFReadEncodedTile(TIFF* tif, ttile_t tile, void* buf, tmsize_t size) {
    if (!checkRead(tif, true) || buf == nullptr) return -1;
    const TiffDirectory& td = tif->dir;
    if (tile >= td.nstrips) {
        TIFFError(tif->name.c_str(), "%lu: Tile out of range, max %lu", (unsigned long)tile,
                  (unsigned long)td.nstrips);
        return -1;
    }
    uint64_t tileSize = tiffVTileSize64(*tif, td.tileLength);
    if (tileSize == 0 || tileSize > uint64_t(INT64_MAX)) return -1;
    if (size != -1 && size >= 0 && uint64_t(size) < tileSize) tileSize = uint64_t(size);
    size_t produced = 0;
    if (!decodeInto(*tif, tile, true, static_cast<uint8_t*>(buf), size_t(tileSize), produced)) return -1;
    return tmsize_t(tileSize);
}

tmsize_t TIFFReadRawTile(TIFF* tif, ttile_t tile, void* buf, tmsize_t size) {
    if (!checkRead(tif, true) || buf == nullptr) return -1;
    if (tile >= tif->dir.nstrips) {
        TIFFError(tif->name.c_str(), "%lu: Tile out of range, max %lu", (unsigned long)tile,
                  (unsigned long)tif->dir.nstrips);
        return -1;
    }
    size_t length = 0;
    if (!tiffFillRaw(*tif, tile, true, length, 0)) return -1;
    size_t n = length;
    if (size >= 0 && uint64_t(size) < n) n = size_t(size);
    std::memcpy(buf, tif->rawdata.data(), n);
    if (tif->dir.fillOrder == FILLORDER_LSB2MSB) tiffReverseBits(static_cast<uint8_t*>(buf), n);
    return tmsize_t(n);
}

tmsize_t TIFFReadTile(TIFF* tif, void* buf, uint32_t x, uint32_t y, uint32_t z, tsample_t sample) {
    if (!checkRead(tif, true) || !TIFFCheckTile(tif, x, y, z, sample)) return -1;
    return TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, z, sample), buf, -1);
}

int TIFFReadScanline(TIFF* tif, void* buf, uint32_t row, tsample_t sample) {
    if (!checkRead(tif, false) || buf == nullptr) return -1;
    const TiffDirectory& td = tif->dir;
    if (row >= td.imageLength) {
        TIFFError(tif->name.c_str(), "%lu: Row out of range, max %lu", (unsigned long)row,
                  (unsigned long)td.imageLength);
        return -1;
    }
    if (td.planarConfig == PLANARCONFIG_SEPARATE && sample >= td.samplesPerPixel) {
        TIFFError(tif->name.c_str(), "%lu: Sample out of range, max %lu", (unsigned long)sample,
                  (unsigned long)td.samplesPerPixel);
        return -1;
    }
    const uint32_t strip = TIFFComputeStrip(tif, row, sample);
    if (strip >= td.nstrips) return -1;
    const uint64_t scanline = tiffScanlineSize64(*tif);
    const uint64_t stripSize = tiffVStripSize64(*tif, tiffStripRows(*tif, strip));
    if (scanline == 0 || stripSize == 0 || stripSize > TIFF_MAX_ROW_STRIP) {
        TIFFError(tif->name.c_str(), "No space for strip buffer");
        return -1;
    }
    if (strip != tif->rowStripNumber) {
        tif->rowStripNumber = UINT32_MAX;
        tif->rowStripValid = 0;
        try {
            tif->rowStrip.resize(size_t(stripSize));
        } catch (const std::bad_alloc&) {
            TIFFError(tif->name.c_str(), "No space for strip buffer");
            return -1;
        }
        size_t produced = 0;
        const bool ok = decodeInto(*tif, strip, false, tif->rowStrip.data(), size_t(stripSize), produced);
        tif->rowStripNumber = strip;
        tif->rowStripValid = ok ? size_t(stripSize) : produced;
    }
    const uint64_t at = uint64_t(row % td.rowsPerStrip) * scanline;
    if (at + scanline > tif->rowStripValid) return -1;
    std::memcpy(buf, tif->rowStrip.data() + at, size_t(scanline));
    return 1;
}

}  // namespace zol
