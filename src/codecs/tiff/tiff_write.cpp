// Writing image data: the checks before the first row, the strip tables,
// rows gathered into strips, each strip through the predictor, byte
// swapping and the scheme's encoder, and out at the end of the file.
#include <algorithm>
#include <cstring>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

const char* methodName(const TIFF& tif) { return tif.isTiled() ? "tile" : "strip"; }

// A null handle fails without a message, since there is no name to report it under. Mode 0 is a
// handle open for reading only.
bool writable(TIFF* tif) {
    if (tif == nullptr) return false;
    if (tif->mode == 0) {
        TIFFError(tif->name.c_str(), "File not open for writing");
        return false;
    }
    return true;
}

// Sizes the strip tables for the directory's current image length.
bool sizeStripTables(TIFF& tif) {
    TiffDirectory& td = tif.dir;
    const uint64_t perImage = tiffStripsPerImage(td);
    const uint64_t planes = td.planarConfig == PLANARCONFIG_SEPARATE ? td.samplesPerPixel : 1;
    // The product is formed in 64 bits. Three separate planes of 4 strips each give 12 table
    // entries, the second plane starting at entry 4.
    const uint64_t total = perImage * planes;
    // The limit of 16777216 strips is checked before the counts are narrowed to 32 bits and before
    // the tables grow, so an absurd image length cannot cause a huge allocation.
    if (total > (uint64_t(1) << 24)) {
        TIFFError(tif.name.c_str(), "Too many strips (%lu)", (unsigned long)total);
        return false;
    }
    td.stripsPerImage = uint32_t(perImage);
    td.nstrips = uint32_t(total);
    // Growing keeps the entries of strips already written and fills new ones with 0.
    // TIFFWriteScanline relies on this when a row extends the image.
    td.stripOffset.resize(td.nstrips, 0);
    td.stripByteCount.resize(td.nstrips, 0);
    td.set(FIELD_STRIPOFFSETS);
    td.set(FIELD_STRIPBYTECOUNTS);
    return true;
}

// The scheme's encoder and the predictor, once per directory.
bool setupEncode(TIFF& tif) {
    TiffWriteState& w = tif.write;
    if (w.encodeReady) return true;
    const char* module = tif.name.c_str();
    if (!tif.codec) {
        // Names a scheme that is not built (reported as the reader reports
        // it), or a number outside the table.
        if (!tiffSetupCompression(tif)) return false;
        if (!tif.codec) {
            TIFFError(module, "Compression scheme %u %s encoding is not implemented", tif.dir.compression,
                      methodName(tif));
            return false;
        }
    }
    if (!tif.codec->setupEncode(tif)) return false;
    if (tif.scheme && tif.scheme->hasPredictor && !tiffPredictorEncodeSetup(tif)) return false;
    // Set only after both setups succeed, so a failed attempt is repeated at the next write.
    // pickScheme clears it when the scheme changes.
    w.encodeReady = true;
    return true;
}

// What has to hold before the first row of a directory.
bool startWriting(TIFF& tif) {
    TiffWriteState& w = tif.write;
    if (w.started) return true;
    const TiffDirectory& td = tif.dir;
    const char* module = tif.name.c_str();
    if (!td.isSet(FIELD_IMAGEDIMENSIONS)) {
        TIFFError(module, "Must set \"ImageWidth\" before writing data");
        return false;
    }
    if (tif.isTiled()) {
        TIFFError(module, "Writing tiled images is not built");
        return false;
    }
    if (tiffScanlineSize64(tif) == 0) {
        TIFFError(module, "Cannot handle zero scanline size");
        return false;
    }
    // With no compression chosen, the data goes out uncompressed. Dropping the codec makes
    // setupEncode look up the one for the new value.
    if (!td.isSet(FIELD_COMPRESSION)) {
        tif.dir.compression = COMPRESSION_NONE;
        tif.dir.set(FIELD_COMPRESSION);
        tif.codec.reset();
    }
    if (!sizeStripTables(tif)) return false;
    if (!setupEncode(tif)) return false;
    // Reached only when every check has passed. From here tiffWriteMayChange refuses changes to
    // the fields that shape the data; after a failure they can still be corrected.
    w.started = true;
    w.dirty = true;
    // UINT32_MAX means that no strip is being gathered. It cannot be a real strip number, because
    // sizeStripTables allows at most 16777216 strips.
    w.strip = UINT32_MAX;
    return true;
}

// Puts out `size` bytes at the end of the file; their offset goes to `at`.
bool append(TIFF& tif, const uint8_t* data, size_t size, uint64_t& at) {
    TiffWriteState& w = tif.write;
    // Offsets in a classic TIFF have 32 bits, and putStrip narrows `at` to that width, so the end
    // of the data may not pass 4294967295.
    if (w.end + size > UINT32_MAX) {
        TIFFError(tif.name.c_str(), "Maximum TIFF file size exceeded");
        return false;
    }
    at = w.end;
    if (!tiffSeekForWrite(tif, at) ||
        (size > 0 && tif.writeproc(tif.clientdata, const_cast<uint8_t*>(data), tmsize_t(size)) != tmsize_t(size))) {
        TIFFError(tif.name.c_str(), "Write error at offset %lu", (unsigned long)at);
        return false;
    }
    // The end moves only after a complete write. After a failed or short one, the next append
    // starts at the same offset and overwrites the remains.
    w.end += size;
    return true;
}

void swabSamples(TIFF& tif, uint8_t* data, size_t size) {
    // The divisions round down, so trailing bytes that do not fill a sample stay as they are: 5
    // bytes of 16-bit data swap two samples and leave the last byte.
    const uint16_t bits = tif.dir.bitsPerSample;
    if (bits == 16) tiffSwabArrayOfShort(reinterpret_cast<uint16_t*>(data), size / 2);
    if (bits == 32) tiffSwabArrayOfLong(reinterpret_cast<uint32_t*>(data), size / 4);
}

// Encodes the rows in w.stripData as strip `strip` and writes it.
bool putStrip(TIFF& tif, uint32_t strip) {
    TiffWriteState& w = tif.write;
    TiffDirectory& td = tif.dir;
    const size_t rowSize = size_t(tiffScanlineSize64(tif));
    uint8_t* data = w.stripData.data();
    const size_t size = w.stripData.size();
    if (tif.scheme && tif.scheme->hasPredictor) tiffPredictorEncode(tif, data, size, rowSize);
    if (tif.isSwabbed()) swabSamples(tif, data, size);
    w.encoded.clear();
    if (!tif.codec->encode(tif, data, size, w.encoded)) return false;
    if (td.fillOrder == FILLORDER_LSB2MSB) tiffReverseBits(w.encoded.data(), w.encoded.size());
    uint64_t at = 0;
    if (!append(tif, w.encoded.data(), w.encoded.size(), at)) return false;
    // The tables change only once the bytes are in the file. Writing a strip again appends a new
    // copy and points the entry at it; the old bytes stay in the file unreferenced.
    td.stripOffset[strip] = uint32_t(at);
    td.stripByteCount[strip] = uint32_t(w.encoded.size());
    return true;
}

// Writes the strip scanlines have partly or wholly filled.
bool flushScanlines(TIFF& tif) {
    TiffWriteState& w = tif.write;
    // The strip can be set while the data is empty, when TIFFWriteScanline chose a strip and then
    // refused the row. There is nothing to write then.
    if (w.strip == UINT32_MAX || w.stripData.empty()) return true;
    const uint32_t strip = w.strip;
    const bool ok = putStrip(tif, strip);
    // The rows are dropped even after a failure, because putStrip may already have altered them in
    // place and a second attempt would start from changed samples.
    w.stripData.clear();
    w.strip = UINT32_MAX;
    return ok;
}

// First row of a strip within its plane.
uint32_t firstRowOf(const TiffDirectory& td, uint32_t strip) {
    // The remainder takes the plane out of the strip number: with 4 strips per plane and 32 rows
    // per strip, strip 6 is strip 2 of its plane and starts at row 64. The max avoids dividing by
    // zero.
    const uint32_t inPlane = strip % std::max<uint32_t>(td.stripsPerImage, 1);
    return uint32_t(std::min<uint64_t>(uint64_t(inPlane) * td.rowsPerStrip, UINT32_MAX));
}

}  // namespace

// Fallback for a codec without an encoder of its own. It reports and fails, so putStrip stops
// before anything reaches the file.
bool TiffCodec::encode(TIFF& tif, const uint8_t*, size_t, std::vector<uint8_t>&) {
    if (tif.scheme)
        TIFFError(tif.name.c_str(), "%s %s encoding is not implemented", tif.scheme->codec.name, methodName(tif));
    else
        TIFFError(tif.name.c_str(), "Compression scheme %u %s encoding is not implemented", tif.dir.compression,
                  methodName(tif));
    return false;
}

// Gathers one row into the current strip, which is written when a row of another strip arrives or
// on a flush. Returns 1, or -1 on failure. `buf` must hold a full scanline, and `sample` counts
// only for separate planes.
int TIFFWriteScanline(TIFF* tif, void* buf, uint32_t row, tsample_t sample) {
    if (!writable(tif) || buf == nullptr) return -1;
    if (!startWriting(*tif)) return -1;
    TiffDirectory& td = tif->dir;
    TiffWriteState& w = tif->write;
    const char* module = tif->name.c_str();
    const bool separate = td.planarConfig == PLANARCONFIG_SEPARATE;
    if (separate && sample >= td.samplesPerPixel) {
        TIFFError(module, "%u: Sample out of range, max %u", sample, td.samplesPerPixel);
        return -1;
    }
    if (row >= td.imageLength) {
        // With separate planes a longer image would renumber strips: at 4 strips per plane sample
        // 2 starts at strip 8, at 5 it would start at 10, and entries already filled would belong
        // to other rows.
        if (separate) {
            TIFFError(module, "Can not change \"ImageLength\" when using separate planes");
            return -1;
        }
        td.imageLength = row + 1;
        if (!sizeStripTables(*tif)) return -1;
    }
    // With 32 rows per strip and 4 strips per plane, row 70 of sample 2 falls in strip 2 + 2 * 4 =
    // 10.
    const uint32_t strip = row / td.rowsPerStrip + (separate ? uint32_t(sample) * td.stripsPerImage : 0);
    if (strip != w.strip) {
        if (!flushScanlines(*tif)) return -1;
        w.strip = strip;
        w.row = firstRowOf(td, strip);
    }
    // Rows are only appended, so each must be the next one. A strip left half filled has been
    // written as it was, and coming back to it means starting again at its first row.
    if (row != w.row) {
        TIFFError(module, "Rows go in order: row %lu written where row %lu was next", (unsigned long)row,
                  (unsigned long)w.row);
        return -1;
    }
    const size_t rowSize = size_t(tiffScanlineSize64(*tif));
    const uint8_t* bytes = static_cast<const uint8_t*>(buf);
    // The row is copied, so the later in-place steps leave the caller's buffer untouched.
    w.stripData.insert(w.stripData.end(), bytes, bytes + rowSize);
    ++w.row;
    return 1;
}

tmsize_t TIFFWriteEncodedStrip(TIFF* tif, tstrip_t strip, void* data, tmsize_t cc) {
    if (!writable(tif) || data == nullptr || cc < 0) return -1;
    // Pending scanlines go out first, because this function uses the same w.stripData buffer.
    if (!startWriting(*tif) || !flushScanlines(*tif)) return -1;
    const TiffDirectory& td = tif->dir;
    if (strip >= td.nstrips) {
        TIFFError(tif->name.c_str(), "%u: Strip out of range, max %u", strip, td.nstrips ? td.nstrips - 1 : 0);
        return -1;
    }
    const uint64_t stripSize = tiffVStripSize64(*tif, tiffStripRows(*tif, strip));
    // Bytes beyond the strip's size are ignored and fewer are accepted: 10000 bytes offered for a
    // strip of 8192 store 8192, and that number is returned.
    const size_t take = size_t(std::min<uint64_t>(uint64_t(cc), stripSize));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    TiffWriteState& w = tif->write;
    w.stripData.assign(bytes, bytes + take);
    const bool ok = putStrip(*tif, strip);
    w.stripData.clear();
    return ok ? tmsize_t(take) : -1;
}

// Writes the gathered rows but not the directory. After rows 0 to 9 of a 32-row strip are flushed,
// row 10 is refused, since gathering resumes only at a strip's first row.
int TIFFFlushData(TIFF* tif) {
    if (tif == nullptr) return 0;
    if (tif->mode == 0) return 1;
    return flushScanlines(*tif) ? 1 : 0;
}

int tiffFlushWrite(TIFF& tif) {
    // The strip goes out before the directory, because putStrip fills in the offset and byte count
    // that the directory records.
    if (!flushScanlines(tif)) return 0;
    if (tif.write.dirty) return TIFFWriteDirectory(&tif);
    return 1;
}

int TIFFFlush(TIFF* tif) {
    if (tif == nullptr) return 0;
    if (tif->mode == 0) return 1;
    return tiffFlushWrite(*tif);
}

}  // namespace zol
