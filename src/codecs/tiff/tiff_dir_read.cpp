// Directory reading: the entries of one directory, the fields they set, the
// strip tables and their repairs, and walking the chain of directories.
// Every offset and length is checked against the file's size before it is
// used; a chain that comes back to a directory already seen ends there.
#include <algorithm>
#include <cstring>
#include <optional>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint64_t count = 0;
    uint8_t value[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // the value or offset field as stored (4 bytes, 8 in BigTIFF)
};

unsigned typeWidth(uint16_t type) {
    switch (type) {
        case TIFF_BYTE: case TIFF_ASCII: case TIFF_SBYTE: case TIFF_UNDEFINED: return 1;
        case TIFF_SHORT: case TIFF_SSHORT: return 2;
        case TIFF_LONG: case TIFF_SLONG: case TIFF_FLOAT: case TIFF_IFD: return 4;
        case TIFF_RATIONAL: case TIFF_SRATIONAL: case TIFF_DOUBLE: return 8;
        case TIFF_LONG8: case TIFF_SLONG8: case TIFF_IFD8: return 8;
        default: return 0;
    }
}

const char* tagName(uint16_t tag) {
    switch (tag) {
        case TIFFTAG_SUBFILETYPE: return "SubfileType";
        case TIFFTAG_IMAGEWIDTH: return "ImageWidth";
        case TIFFTAG_IMAGELENGTH: return "ImageLength";
        case TIFFTAG_BITSPERSAMPLE: return "BitsPerSample";
        case TIFFTAG_COMPRESSION: return "Compression";
        case TIFFTAG_PHOTOMETRIC: return "PhotometricInterpretation";
        case TIFFTAG_FILLORDER: return "FillOrder";
        case TIFFTAG_STRIPOFFSETS: return "StripOffsets";
        case TIFFTAG_ORIENTATION: return "Orientation";
        case TIFFTAG_SAMPLESPERPIXEL: return "SamplesPerPixel";
        case TIFFTAG_ROWSPERSTRIP: return "RowsPerStrip";
        case TIFFTAG_STRIPBYTECOUNTS: return "StripByteCounts";
        case TIFFTAG_XRESOLUTION: return "XResolution";
        case TIFFTAG_YRESOLUTION: return "YResolution";
        case TIFFTAG_PLANARCONFIG: return "PlanarConfiguration";
        case TIFFTAG_RESOLUTIONUNIT: return "ResolutionUnit";
        case TIFFTAG_PREDICTOR: return "Predictor";
        case TIFFTAG_COLORMAP: return "ColorMap";
        case TIFFTAG_TILEWIDTH: return "TileWidth";
        case TIFFTAG_TILELENGTH: return "TileLength";
        case TIFFTAG_TILEOFFSETS: return "TileOffsets";
        case TIFFTAG_TILEBYTECOUNTS: return "TileByteCounts";
        case TIFFTAG_EXTRASAMPLES: return "ExtraSamples";
        case TIFFTAG_SAMPLEFORMAT: return "SampleFormat";
        case TIFFTAG_JPEGPROC: return "JPEGProc";
        case TIFFTAG_JPEGIFOFFSET: return "JPEGInterchangeFormat";
        case TIFFTAG_JPEGIFBYTECOUNT: return "JPEGInterchangeFormatLength";
        case TIFFTAG_JPEGRESTARTINTERVAL: return "JPEGRestartInterval";
        case TIFFTAG_JPEGLOSSLESSPREDICTORS: return "JPEGLosslessPredictors";
        case TIFFTAG_JPEGPOINTTRANSFORMS: return "JPEGPointTransforms";
        case TIFFTAG_JPEGQTABLES: return "JPEGQTables";
        case TIFFTAG_JPEGDCTABLES: return "JPEGDCTables";
        case TIFFTAG_JPEGACTABLES: return "JPEGACTables";
        default: return "Unknown";
    }
}

// Reads the entries of one directory.
class EntryReader {
public:
    explicit EntryReader(TIFF& tif) : tif_(tif) {}

    // The entry's stored bytes (count × type width), or nothing when they
    // lie outside the file or the type is not a known one. Values that fit
    // in the entry's value field (4 bytes, 8 in BigTIFF) are stored there.
    std::optional<std::vector<uint8_t>> bytes(const Entry& e) {
        const unsigned width = typeWidth(e.type);
        if (width == 0 || e.count > tif_.fileSize) return std::nullopt;
        const uint64_t size = uint64_t(width) * e.count;
        const bool big = tif_.header.big();
        if (size <= (big ? 8u : 4u)) return std::vector<uint8_t>(e.value, e.value + size);
        uint64_t offset;
        if (big) {
            std::memcpy(&offset, e.value, 8);
            if (tif_.isSwabbed()) offset = tiffSwab64(offset);
        } else {
            uint32_t offset32;
            std::memcpy(&offset32, e.value, 4);
            offset = tif_.isSwabbed() ? tiffSwab32(offset32) : offset32;
        }
        // Values moved with a directory found away from where the header
        // pointed are read where they moved to.
        if (tif_.valueShift < 0 ? offset >= uint64_t(-tif_.valueShift) : true) offset += uint64_t(tif_.valueShift);
        if (size > tif_.fileSize || offset > tif_.fileSize - size) return std::nullopt;
        std::vector<uint8_t> out(size);
        if (!tiffSeek(tif_, offset) || !tiffReadExact(tif_, out.data(), out.size())) return std::nullopt;
        return out;
    }

    // Integer values (any integer type), or nothing. 8-byte values beyond
    // 32 bits stand as UINT32_MAX, past the end of any file the strip tables
    // can address, so what they point at fails to read.
    std::optional<std::vector<uint32_t>> integers(const Entry& e) {
        if (e.count == 0) return std::nullopt;
        if (e.type != TIFF_BYTE && e.type != TIFF_SBYTE && e.type != TIFF_UNDEFINED && e.type != TIFF_SHORT &&
            e.type != TIFF_SSHORT && e.type != TIFF_LONG && e.type != TIFF_SLONG && e.type != TIFF_IFD && e.type != TIFF_LONG8 &&
            e.type != TIFF_SLONG8 && e.type != TIFF_IFD8) {
            TIFFWarning(tif_.name.c_str(), "wrong data type %u for \"%s\"; tag ignored", e.type, tagName(e.tag));
            return std::nullopt;
        }
        auto raw = bytes(e);
        if (!raw) return fetchFailed(e);
        std::vector<uint32_t> out(e.count);
        const unsigned width = typeWidth(e.type);
        for (size_t i = 0; i < out.size(); ++i) {
            const uint8_t* p = raw->data() + size_t(i) * width;
            if (width == 1) {
                out[i] = p[0];
            } else if (width == 2) {
                uint16_t v;
                std::memcpy(&v, p, 2);
                out[i] = tif_.isSwabbed() ? tiffSwab16(v) : v;
            } else if (width == 4) {
                uint32_t v;
                std::memcpy(&v, p, 4);
                out[i] = tif_.isSwabbed() ? tiffSwab32(v) : v;
            } else {
                uint64_t v;
                std::memcpy(&v, p, 8);
                if (tif_.isSwabbed()) v = tiffSwab64(v);
                out[i] = uint32_t(std::min<uint64_t>(v, UINT32_MAX));
            }
        }
        return out;
    }

    // Real values (rationals, floats, doubles or integers), or nothing.
    std::optional<std::vector<double>> reals(const Entry& e) {
        if (e.count == 0) return std::nullopt;
        if (e.type == TIFF_RATIONAL || e.type == TIFF_SRATIONAL) {
            auto raw = bytes(e);
            if (!raw) {
                fetchFailed(e);
                return std::nullopt;
            }
            std::vector<double> out(e.count);
            for (size_t i = 0; i < out.size(); ++i) {
                uint32_t nd[2];
                std::memcpy(nd, raw->data() + size_t(i) * 8, 8);
                if (tif_.isSwabbed()) tiffSwabArrayOfLong(nd, 2);
                if (e.type == TIFF_SRATIONAL)
                    out[i] = nd[1] == 0 ? 0.0 : double(int32_t(nd[0])) / double(int32_t(nd[1]));
                else
                    out[i] = nd[1] == 0 ? 0.0 : double(nd[0]) / double(nd[1]);
            }
            return out;
        }
        if (e.type == TIFF_FLOAT || e.type == TIFF_DOUBLE) {
            auto raw = bytes(e);
            if (!raw) {
                fetchFailed(e);
                return std::nullopt;
            }
            std::vector<double> out(e.count);
            for (size_t i = 0; i < out.size(); ++i) {
                if (e.type == TIFF_FLOAT) {
                    uint32_t v;
                    std::memcpy(&v, raw->data() + size_t(i) * 4, 4);
                    if (tif_.isSwabbed()) v = tiffSwab32(v);
                    float f;
                    std::memcpy(&f, &v, 4);
                    out[i] = f;
                } else {
                    uint32_t v[2];
                    std::memcpy(v, raw->data() + size_t(i) * 8, 8);
                    if (tif_.isSwabbed()) {
                        tiffSwabArrayOfLong(v, 2);
                        std::swap(v[0], v[1]);
                    }
                    double d;
                    std::memcpy(&d, v, 8);
                    out[i] = d;
                }
            }
            return out;
        }
        auto ints = integers(e);
        if (!ints) return std::nullopt;
        return std::vector<double>(ints->begin(), ints->end());
    }

    std::optional<std::vector<uint32_t>> fetchFailed(const Entry& e) {
        TIFFWarning(tif_.name.c_str(), "Error fetching data for field \"%s\"; tag ignored", tagName(e.tag));
        return std::nullopt;
    }

private:
    TIFF& tif_;
};

// How the directory at `offset` is laid out: its entry count (2 bytes, 8 in
// BigTIFF), then entries of 12 bytes (20 in BigTIFF), then the next
// directory's offset (4 bytes, 8 in BigTIFF). False when the count cannot be
// read or the entries it announces cannot all be in the file.
struct DirectoryLayout {
    uint64_t entries = 0;
    unsigned entrySize = 12;
    uint64_t entriesAt = 0;  // offset of the first entry
    uint64_t linkAt() const { return entriesAt + entries * entrySize; }
};

bool directoryLayout(TIFF& tif, uint64_t offset, DirectoryLayout& layout) {
    if (offset > tif.fileSize || !tiffSeek(tif, offset)) return false;
    if (tif.header.big()) {
        uint64_t count;
        if (!tiffReadExact(tif, &count, 8)) return false;
        if (tif.isSwabbed()) count = tiffSwab64(count);
        if (count > tif.fileSize / 20) return false;
        layout = {count, 20, offset + 8};
    } else {
        uint16_t count;
        if (!tiffReadExact(tif, &count, 2)) return false;
        if (tif.isSwabbed()) count = tiffSwab16(count);
        layout = {count, 12, offset + 2};
    }
    return true;
}

// The next-directory offset at the current position, or nothing.
std::optional<uint64_t> readLink(TIFF& tif) {
    if (tif.header.big()) {
        uint64_t link;
        if (!tiffReadExact(tif, &link, 8)) return std::nullopt;
        return tif.isSwabbed() ? tiffSwab64(link) : link;
    }
    uint32_t link;
    if (!tiffReadExact(tif, &link, 4)) return std::nullopt;
    return tif.isSwabbed() ? tiffSwab32(link) : link;
}

bool validFloat(double v) { return v == v && v >= 0 && v < 3.4e38; }

// Any value a float holds; NaN and infinities are not colour coefficients.
bool finiteFloat(double v) { return v > -3.4e38 && v < 3.4e38; }

bool allFinite(const std::vector<double>& v, size_t n) {
    return std::all_of(v.begin(), v.begin() + std::ptrdiff_t(n), finiteFloat);
}

void missingRequired(TIFF& tif, const char* field) {
    TIFFError(tif.name.c_str(), "TIFF directory is missing required \"%s\" field", field);
}

// A strip count that no file of this size can back is refused rather than
// given tables that would not fit in memory.
bool tooManyStrips(const TIFF& tif, uint64_t nstrips) { return nstrips > (1u << 20) && nstrips > tif.fileSize; }

// Byte counts for a directory that has none (or a bogus one). Uncompressed
// strips get their rows' size; compressed ones reach to the next strip in the
// file or to its end. Every count stays inside the file.
void estimateStripByteCounts(TIFF& tif) {
    TiffDirectory& td = tif.dir;
    td.stripByteCount.assign(td.nstrips, 0);
    if (td.stripOffsetsAbsent()) return;  // nothing to measure from: the strips fail to read
    const uint64_t file = tif.fileSize;
    std::vector<uint32_t> starts(td.stripOffset);
    std::sort(starts.begin(), starts.end());
    for (uint32_t s = 0; s < td.nstrips; ++s) {
        const uint64_t offset = td.stripOffset[s];
        if (offset >= file) continue;
        uint64_t count;
        if (td.compression == COMPRESSION_NONE) {
            count = tif.isTiled() ? tiffVTileSize64(tif, td.tileLength) : tiffVStripSize64(tif, tiffStripRows(tif, s));
        } else {
            auto next = std::upper_bound(starts.begin(), starts.end(), uint32_t(offset));
            count = (next == starts.end() ? file : uint64_t(*next)) - offset;
        }
        count = std::min(count, file - offset);
        td.stripByteCount[s] = uint32_t(std::min<uint64_t>(count, UINT32_MAX));
    }
}

// A single uncompressed strip is cut into strips of about 8 KiB, so that
// damage to one part does not cost the whole picture.
void chopUpSingleUncompressedStrip(TIFF& tif) {
    TiffDirectory& td = tif.dir;
    if (td.stripOffsetsAbsent() || td.stripByteCount.size() < 1) return;
    const uint32_t rowBlock = td.photometric == PHOTOMETRIC_YCBCR && td.ycbcrSubsampling[1] > 0
                                  ? td.ycbcrSubsampling[1]
                                  : 1;
    const uint64_t rowBytes = tiffScanlineSize64(tif);
    const uint64_t blockBytes = rowBytes * rowBlock;
    if (blockBytes == 0) return;
    uint64_t rowsPerStrip, stripBytes;
    if (blockBytes > TIFF_STRIP_CHOP_SIZE) {
        rowsPerStrip = rowBlock;
        stripBytes = blockBytes;
    } else {
        rowsPerStrip = TIFF_STRIP_CHOP_SIZE / blockBytes * rowBlock;
        stripBytes = rowsPerStrip / rowBlock * blockBytes;
    }
    if (rowsPerStrip >= td.rowsPerStrip || rowsPerStrip >= td.imageLength) return;
    const uint64_t nstrips = (uint64_t(td.imageLength) + rowsPerStrip - 1) / rowsPerStrip;
    if (nstrips == 0 || tooManyStrips(tif, nstrips)) return;
    const uint64_t base = td.stripOffset[0];
    const uint64_t total = td.stripByteCount[0];
    std::vector<uint32_t> offsets(nstrips), counts(nstrips);
    for (uint64_t s = 0; s < nstrips; ++s) {
        const uint64_t start = s * stripBytes;
        offsets[s] = uint32_t(std::min<uint64_t>(base + start, UINT32_MAX));
        counts[s] = start < total ? uint32_t(std::min(stripBytes, total - start)) : 0;
    }
    td.stripOffset = std::move(offsets);
    td.stripByteCount = std::move(counts);
    td.nstrips = uint32_t(nstrips);
    td.stripsPerImage = uint32_t(nstrips);
    td.rowsPerStrip = uint32_t(rowsPerStrip);
}

// All values of a per-sample field must agree.
bool samePerSample(TIFF& tif, const std::vector<uint32_t>& v, uint16_t tag) {
    for (uint32_t x : v)
        if (x != v[0]) {
            TIFFError(tif.name.c_str(), "Cannot handle different per-sample values for field \"%s\"", tagName(tag));
            return false;
        }
    return true;
}

void badValue(TIFF& tif, uint32_t value, uint16_t tag) {
    TIFFWarning(tif.name.c_str(), "Bad value %u for \"%s\" tag; ignored", value, tagName(tag));
}

// The entries of one directory by tag, and their values read on demand.
class DirectoryEntries {
public:
    explicit DirectoryEntries(TIFF& tif) : reader(tif) {}

    const Entry* find(uint16_t tag) const {
        auto it = byTag.find(tag);
        return it == byTag.end() ? nullptr : &it->second;
    }
    // The first value of an integer field, or nothing.
    std::optional<uint32_t> integer(uint16_t tag) {
        const Entry* e = find(tag);
        if (!e) return std::nullopt;
        auto v = reader.integers(*e);
        if (!v) return std::nullopt;
        return (*v)[0];
    }
    // The first value of a real field when it is a valid float, or nothing.
    std::optional<double> real(uint16_t tag) {
        const Entry* e = find(tag);
        if (!e) return std::nullopt;
        auto v = reader.reals(*e);
        if (!v || !validFloat((*v)[0])) return std::nullopt;
        return (*v)[0];
    }

    std::map<uint16_t, Entry> byTag;
    EntryReader reader;
};

// Reads the count, the entries and the link of the directory at offset; the
// first entry of each tag counts, later duplicates are ignored. False (with
// the error reported) when the directory cannot be read.
bool readEntries(TIFF& tif, uint64_t offset, DirectoryEntries& dir) {
    const char* module = tif.name.c_str();
    DirectoryLayout layout;
    if (!directoryLayout(tif, offset, layout)) {
        TIFFError(module, "Can not read TIFF directory count");
        return false;
    }
    const bool big = tif.header.big();
    std::vector<uint8_t> raw(size_t(layout.entries) * layout.entrySize);
    if (!tiffReadExact(tif, raw.data(), raw.size())) {
        TIFFError(module, "Can not read TIFF directory");
        return false;
    }
    tif.diroff = offset;
    tif.nextdiroff = readLink(tif).value_or(0);

    for (size_t i = 0; i < layout.entries; ++i) {
        Entry e;
        const uint8_t* p = raw.data() + i * layout.entrySize;
        std::memcpy(&e.tag, p, 2);
        std::memcpy(&e.type, p + 2, 2);
        if (big) {
            std::memcpy(&e.count, p + 4, 8);
            std::memcpy(e.value, p + 12, 8);
        } else {
            uint32_t count;
            std::memcpy(&count, p + 4, 4);
            e.count = tif.isSwabbed() ? tiffSwab32(count) : count;
            std::memcpy(e.value, p + 8, 4);
        }
        if (tif.isSwabbed()) {
            e.tag = tiffSwab16(e.tag);
            e.type = tiffSwab16(e.type);
            if (big) e.count = tiffSwab64(e.count);
        }
        if (!dir.byTag.emplace(e.tag, e).second)
            TIFFWarning(module, "Duplicate field \"%s\" in directory; ignored", tagName(e.tag));
    }
    return true;
}

// BitsPerSample and SampleFormat, each the same for every sample. False
// when the samples cannot be handled.
bool readSampleFields(TIFF& tif, DirectoryEntries& dir) {
    TiffDirectory& td = tif.dir;
    for (uint16_t tag : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLEFORMAT}) {
        const Entry* e = dir.find(tag);
        if (!e) continue;
        auto v = dir.reader.integers(*e);
        if (!v) continue;
        if (!samePerSample(tif, *v, tag)) return false;
        if (tag == TIFFTAG_BITSPERSAMPLE) {
            if ((*v)[0] == 0 || (*v)[0] > 32) {
                TIFFError(tif.name.c_str(), "Sorry, can not handle images with %u-bit samples", (*v)[0]);
                return false;
            }
            td.bitsPerSample = uint16_t((*v)[0]);
            td.set(FIELD_BITSPERSAMPLE);
        } else if ((*v)[0] >= SAMPLEFORMAT_UINT && (*v)[0] <= 6) {
            td.sampleFormat = uint16_t((*v)[0]);
            td.set(FIELD_SAMPLEFORMAT);
        } else {
            badValue(tif, (*v)[0], tag);
        }
    }
    return true;
}

// TileWidth and TileLength, both or neither; a tiled picture is flagged so.
// False when the tile dimensions are invalid.
bool readTileFields(TIFF& tif, DirectoryEntries& dir) {
    TiffDirectory& td = tif.dir;
    auto tw = dir.integer(TIFFTAG_TILEWIDTH), tl = dir.integer(TIFFTAG_TILELENGTH);
    if (!tw && !tl) return true;
    const char* module = tif.name.c_str();
    if (!tw || !tl || *tw == 0 || *tl == 0) {
        TIFFError(module, "Invalid tile dimensions");
        return false;
    }
    if (*tw % 16 || *tl % 16) TIFFWarning(module, "Nonstandard tile dimensions %ux%u", *tw, *tl);
    td.tileWidth = *tw;
    td.tileLength = *tl;
    td.set(FIELD_TILEDIMENSIONS);
    tif.flags |= TIFF_ISTILED;
    return true;
}

// What sizes everything else, read first: dimensions, samples, planar
// configuration, strip rows, tiles, compression and photometric
// interpretation. False when the picture cannot be read.
bool readLayoutFields(TIFF& tif, DirectoryEntries& dir) {
    TiffDirectory& td = tif.dir;
    if (auto v = dir.integer(TIFFTAG_IMAGEWIDTH)) td.imageWidth = *v, td.set(FIELD_IMAGEDIMENSIONS);
    if (auto v = dir.integer(TIFFTAG_IMAGELENGTH)) td.imageLength = *v, td.set(FIELD_IMAGEDIMENSIONS);
    if (!td.isSet(FIELD_IMAGEDIMENSIONS)) {
        missingRequired(tif, "ImageLength");
        return false;
    }
    if (auto v = dir.integer(TIFFTAG_SAMPLESPERPIXEL)) {
        if (*v == 0 || *v > 0xffff) {
            badValue(tif, *v, TIFFTAG_SAMPLESPERPIXEL);
        } else {
            td.samplesPerPixel = uint16_t(*v);
            td.set(FIELD_SAMPLESPERPIXEL);
        }
    }
    if (!readSampleFields(tif, dir)) return false;
    if (auto v = dir.integer(TIFFTAG_PLANARCONFIG)) {
        if (*v == PLANARCONFIG_CONTIG || *v == PLANARCONFIG_SEPARATE)
            td.planarConfig = uint16_t(*v);
        else
            badValue(tif, *v, TIFFTAG_PLANARCONFIG);
    }
    td.set(FIELD_PLANARCONFIG);
    if (auto v = dir.integer(TIFFTAG_ROWSPERSTRIP)) {
        if (*v == 0)
            badValue(tif, *v, TIFFTAG_ROWSPERSTRIP);
        else
            td.rowsPerStrip = *v, td.set(FIELD_ROWSPERSTRIP);
    }
    if (!readTileFields(tif, dir)) return false;
    if (auto v = dir.integer(TIFFTAG_COMPRESSION)) {
        if (*v > 0xffff) badValue(tif, *v, TIFFTAG_COMPRESSION);
        else td.compression = uint16_t(*v);
    }
    td.set(FIELD_COMPRESSION);
    if (auto v = dir.integer(TIFFTAG_PHOTOMETRIC)) {
        td.photometric = uint16_t(*v);
        td.set(FIELD_PHOTOMETRIC);
    }
    return true;
}

// The single-valued fields the codec keeps: subfile type, fill order,
// orientation, sample range, resolution and position, page number,
// predictor, ink set, YCbCr positioning and the fax options.
void readScalarFields(TIFF& tif, DirectoryEntries& dir) {
    TiffDirectory& td = tif.dir;
    if (auto v = dir.integer(TIFFTAG_SUBFILETYPE)) td.subfileType = *v, td.set(FIELD_SUBFILETYPE);
    if (auto v = dir.integer(TIFFTAG_THRESHHOLDING)) td.threshholding = uint16_t(*v), td.set(FIELD_THRESHHOLDING);
    if (auto v = dir.integer(TIFFTAG_FILLORDER)) {
        if (*v == FILLORDER_MSB2LSB || *v == FILLORDER_LSB2MSB)
            td.fillOrder = uint16_t(*v), td.set(FIELD_FILLORDER);
        else
            badValue(tif, *v, TIFFTAG_FILLORDER);
    }
    if (auto v = dir.integer(TIFFTAG_ORIENTATION)) {
        if (*v >= ORIENTATION_TOPLEFT && *v <= ORIENTATION_LEFTBOT)
            td.orientation = uint16_t(*v), td.set(FIELD_ORIENTATION);
        else
            badValue(tif, *v, TIFFTAG_ORIENTATION);
    }
    if (auto v = dir.integer(TIFFTAG_MINSAMPLEVALUE)) td.minSampleValue = uint16_t(*v), td.set(FIELD_MINSAMPLEVALUE);
    if (auto v = dir.integer(TIFFTAG_MAXSAMPLEVALUE)) td.maxSampleValue = uint16_t(*v), td.set(FIELD_MAXSAMPLEVALUE);
    if (auto v = dir.real(TIFFTAG_XRESOLUTION)) td.xResolution = float(*v), td.set(FIELD_XRESOLUTION);
    if (auto v = dir.real(TIFFTAG_YRESOLUTION)) td.yResolution = float(*v), td.set(FIELD_YRESOLUTION);
    if (auto v = dir.real(TIFFTAG_XPOSITION)) td.xPosition = float(*v), td.set(FIELD_XPOSITION);
    if (auto v = dir.real(TIFFTAG_YPOSITION)) td.yPosition = float(*v), td.set(FIELD_YPOSITION);
    if (auto v = dir.integer(TIFFTAG_RESOLUTIONUNIT)) {
        if (*v >= RESUNIT_NONE && *v <= RESUNIT_CENTIMETER)
            td.resolutionUnit = uint16_t(*v), td.set(FIELD_RESOLUTIONUNIT);
        else
            badValue(tif, *v, TIFFTAG_RESOLUTIONUNIT);
    }
    if (const Entry* e = dir.find(TIFFTAG_PAGENUMBER)) {
        auto v = dir.reader.integers(*e);
        if (v && v->size() >= 2) {
            td.pageNumber[0] = uint16_t((*v)[0]);
            td.pageNumber[1] = uint16_t((*v)[1]);
            td.set(FIELD_PAGENUMBER);
        }
    }
    if (auto v = dir.integer(TIFFTAG_PREDICTOR)) td.predictor = uint16_t(*v), td.set(FIELD_PREDICTOR);
    if (auto v = dir.integer(TIFFTAG_INKSET)) td.inkSet = uint16_t(*v), td.set(FIELD_INKSET);
    if (auto v = dir.integer(TIFFTAG_YCBCRPOSITIONING))
        td.ycbcrPositioning = uint16_t(*v), td.set(FIELD_YCBCRPOSITIONING);
    if (auto v = dir.integer(TIFFTAG_T4OPTIONS)) td.t4Options = *v, td.set(FIELD_T4OPTIONS);
    if (auto v = dir.integer(TIFFTAG_T6OPTIONS)) td.t6Options = *v, td.set(FIELD_T6OPTIONS);
}

// The colour fields: YCbCr subsampling and coefficients, reference black
// and white, extra samples and the colour map.
void readColourFields(TIFF& tif, DirectoryEntries& dir) {
    TiffDirectory& td = tif.dir;
    if (const Entry* e = dir.find(TIFFTAG_YCBCRSUBSAMPLING)) {
        auto v = dir.reader.integers(*e);
        if (v && v->size() >= 2) {
            td.ycbcrSubsampling[0] = uint16_t((*v)[0]);
            td.ycbcrSubsampling[1] = uint16_t((*v)[1]);
            td.set(FIELD_YCBCRSUBSAMPLING);
        }
    }
    if (const Entry* e = dir.find(TIFFTAG_YCBCRCOEFFICIENTS)) {
        auto v = dir.reader.reals(*e);
        if (v && v->size() >= 3 && (*v)[1] != 0 && allFinite(*v, 3)) {
            for (int i = 0; i < 3; ++i) td.ycbcrCoefficients[i] = float((*v)[i]);
            td.set(FIELD_YCBCRCOEFFICIENTS);
        }
    }
    if (const Entry* e = dir.find(TIFFTAG_REFERENCEBLACKWHITE)) {
        auto v = dir.reader.reals(*e);
        if (v && v->size() >= 6 && allFinite(*v, 6)) {
            for (int i = 0; i < 6; ++i) td.refBlackWhite[i] = float((*v)[i]);
            td.set(FIELD_REFBLACKWHITE);
        }
    }
    if (const Entry* e = dir.find(TIFFTAG_EXTRASAMPLES)) {
        auto v = dir.reader.integers(*e);
        if (v) {
            bool ok = v->size() <= td.samplesPerPixel;
            for (uint32_t x : *v) ok = ok && x <= EXTRASAMPLE_UNASSALPHA;
            if (ok) {
                td.extraSamples.assign(v->begin(), v->end());
                td.set(FIELD_EXTRASAMPLES);
            } else {
                badValue(tif, uint32_t(v->size()), TIFFTAG_EXTRASAMPLES);
            }
        }
    }
    if (const Entry* e = dir.find(TIFFTAG_COLORMAP)) {
        auto v = dir.reader.integers(*e);
        if (v && td.bitsPerSample <= 16) {
            const size_t entries = size_t(1) << td.bitsPerSample;
            const size_t block = v->size() / 3;
            if (block >= entries) {
                for (int c = 0; c < 3; ++c) {
                    td.colormap[c].resize(entries);
                    for (size_t i = 0; i < entries; ++i) td.colormap[c][i] = uint16_t((*v)[c * block + i]);
                }
                td.set(FIELD_COLORMAP);
            } else {
                TIFFWarning(tif.name.c_str(), "incorrect count for field \"%s\" (%u, expecting %u); tag ignored",
                            tagName(TIFFTAG_COLORMAP), unsigned(v->size()), unsigned(3 * entries));
            }
        }
    }
}

// The JPEG tables, and the old-style JPEG fields as stored; the tables those
// point at are read (and every offset checked) by tiffOJpegReadDirectory.
void readJpegFields(TIFF& tif, DirectoryEntries& dir) {
    TiffDirectory& td = tif.dir;
    if (const Entry* e = dir.find(TIFFTAG_JPEGTABLES)) {
        if (auto b = dir.reader.bytes(*e); b && e->count > 0) {
            td.jpegTables = std::move(*b);
            td.set(FIELD_JPEGTABLES);
        }
    }
    TiffOJpegFields& oj = td.ojpeg;
    if (auto v = dir.integer(TIFFTAG_JPEGPROC)) oj.proc = uint16_t(*v), td.set(FIELD_OJPEG);
    if (auto v = dir.integer(TIFFTAG_JPEGIFOFFSET)) oj.ifOffset = *v, td.set(FIELD_OJPEG);
    if (auto v = dir.integer(TIFFTAG_JPEGIFBYTECOUNT)) oj.ifLength = *v, td.set(FIELD_OJPEG);
    if (auto v = dir.integer(TIFFTAG_JPEGRESTARTINTERVAL)) oj.restartInterval = uint16_t(*v), td.set(FIELD_OJPEG);
    auto shorts = [&](uint16_t tag, std::vector<uint16_t>& out) {
        if (const Entry* e = dir.find(tag))
            if (auto v = dir.reader.integers(*e)) out.assign(v->begin(), v->end()), td.set(FIELD_OJPEG);
    };
    shorts(TIFFTAG_JPEGLOSSLESSPREDICTORS, oj.losslessPredictors);
    shorts(TIFFTAG_JPEGPOINTTRANSFORMS, oj.pointTransforms);
    auto offsets = [&](uint16_t tag, std::vector<uint32_t>& out) {
        if (const Entry* e = dir.find(tag))
            if (auto v = dir.reader.integers(*e)) out = std::move(*v), td.set(FIELD_OJPEG);
    };
    offsets(TIFFTAG_JPEGQTABLES, oj.qTableOffsets);
    offsets(TIFFTAG_JPEGDCTABLES, oj.dcTableOffsets);
    offsets(TIFFTAG_JPEGACTABLES, oj.acTableOffsets);
}

// The ASCII fields (document name, description, make, model ...), each up
// to its first NUL.
void readTextFields(TIFF& tif, DirectoryEntries& dir) {
    for (uint16_t tag : {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL,
                         TIFFTAG_PAGENAME, TIFFTAG_SOFTWARE, TIFFTAG_DATETIME, TIFFTAG_ARTIST,
                         TIFFTAG_HOSTCOMPUTER, TIFFTAG_COPYRIGHT}) {
        const Entry* e = dir.find(tag);
        if (!e || e->type != TIFF_ASCII) continue;
        if (auto b = dir.reader.bytes(*e)) {
            std::string s(b->begin(), b->end());
            s.resize(std::strlen(s.c_str()));
            tif.dir.text[tag] = std::move(s);
        }
    }
}

// What a missing field means: a guessed photometric interpretation, the
// YCbCr reference range, the largest sample value. False when a palette
// picture has no colour map.
bool applyDefaults(TIFF& tif) {
    TiffDirectory& td = tif.dir;
    if (!td.isSet(FIELD_PHOTOMETRIC)) {
        // A picture needs some interpretation; guess from its samples.
        td.photometric = td.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        TIFFWarning(tif.name.c_str(), "Photometric tag is missing, assuming %s",
                    td.photometric == PHOTOMETRIC_RGB ? "RGB" : "min-is-black");
        td.set(FIELD_PHOTOMETRIC);
    }
    if (td.photometric == PHOTOMETRIC_YCBCR && !td.isSet(FIELD_REFBLACKWHITE))
        td.refBlackWhite = {0, 255, 128, 255, 128, 255};
    if (td.photometric == PHOTOMETRIC_PALETTE && !td.isSet(FIELD_COLORMAP)) {
        missingRequired(tif, "Colormap");
        return false;
    }
    td.maxSampleValue = td.isSet(FIELD_MAXSAMPLEVALUE)
                            ? td.maxSampleValue
                            : uint16_t(td.bitsPerSample >= 16 ? 0xffff : (1u << td.bitsPerSample) - 1);
    return true;
}

// How many strips or tiles the picture has. False when there are none or
// more than the file can back.
bool countStrips(TIFF& tif) {
    TiffDirectory& td = tif.dir;
    const char* module = tif.name.c_str();
    const uint64_t perImage = tif.isTiled() ? tiffTilesPerImage(td) : tiffStripsPerImage(td);
    const uint64_t nstrips = td.planarConfig == PLANARCONFIG_SEPARATE ? perImage * td.samplesPerPixel : perImage;
    if (nstrips == 0) {
        TIFFError(module, "Cannot handle zero number of %s", tif.isTiled() ? "tiles" : "strips");
        return false;
    }
    if (nstrips > UINT32_MAX || tooManyStrips(tif, nstrips)) {
        TIFFError(module, "Too many %s (%llu) for a file of %llu bytes", tif.isTiled() ? "tiles" : "strips",
                  static_cast<unsigned long long>(nstrips), static_cast<unsigned long long>(tif.fileSize));
        return false;
    }
    td.stripsPerImage = uint32_t(perImage);
    td.nstrips = uint32_t(nstrips);
    return true;
}

// The strip (or tile) offsets and byte counts, each table padded with zeros
// to the strip count; a table stored under the other layout's tag is taken
// when the right one is missing.
void readStripTables(TIFF& tif, DirectoryEntries& dir) {
    TiffDirectory& td = tif.dir;
    auto table = [&](uint16_t tag, uint16_t other) -> std::optional<std::vector<uint32_t>> {
        const Entry* e = dir.find(tag);
        if (!e) e = dir.find(other);
        if (!e) return std::nullopt;
        auto v = dir.reader.integers(*e);
        if (!v) return std::nullopt;
        if (v->size() < td.nstrips)
            TIFFWarning(tif.name.c_str(), "incorrect count for field \"%s\" (%u, expecting %u)", tagName(e->tag),
                        unsigned(v->size()), td.nstrips);
        v->resize(td.nstrips, 0);
        return v;
    };
    const uint16_t offsetsTag = tif.isTiled() ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
    const uint16_t countsTag = tif.isTiled() ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
    if (auto v = table(offsetsTag, tif.isTiled() ? TIFFTAG_STRIPOFFSETS : TIFFTAG_TILEOFFSETS)) {
        td.stripOffset = std::move(*v);
        td.set(FIELD_STRIPOFFSETS);
    } else {
        // Accepted without offsets: the strips then fail to read, one by one.
        missingRequired(tif, tagName(offsetsTag));
    }
    if (auto v = table(countsTag, tif.isTiled() ? TIFFTAG_STRIPBYTECOUNTS : TIFFTAG_TILEBYTECOUNTS)) {
        td.stripByteCount = std::move(*v);
        td.set(FIELD_STRIPBYTECOUNTS);
    }
}

// Byte counts that are missing, or bogus for a single strip, are estimated.
// False when they are missing where they cannot be estimated.
bool repairStripByteCounts(TIFF& tif) {
    TiffDirectory& td = tif.dir;
    const char* module = tif.name.c_str();
    const uint16_t countsTag = tif.isTiled() ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
    if (!td.isSet(FIELD_STRIPBYTECOUNTS)) {
        if ((td.planarConfig == PLANARCONFIG_CONTIG && td.nstrips > 1) ||
            (td.planarConfig == PLANARCONFIG_SEPARATE && td.nstrips != td.samplesPerPixel)) {
            missingRequired(tif, tagName(countsTag));
            return false;
        }
        TIFFWarning(module, "TIFF directory is missing required \"%s\" field, calculating from imagelength",
                    tagName(countsTag));
        estimateStripByteCounts(tif);
        td.set(FIELD_STRIPBYTECOUNTS);
    } else if (td.nstrips == 1 && !td.stripOffsetsAbsent() &&
               (td.stripByteCount[0] == 0 ||
                (td.compression == COMPRESSION_NONE && td.stripOffset[0] < tif.fileSize &&
                 td.stripByteCount[0] > tif.fileSize - td.stripOffset[0]))) {
        TIFFWarning(module, "Bogus \"%s\" field, ignoring and calculating from imagelength", tagName(countsTag));
        estimateStripByteCounts(tif);
    }
    return true;
}

// The directory at `offset` into tif.dir. 0 when it cannot be read or lacks
// what every picture needs.
int readDirectory(TIFF& tif, uint64_t offset) {
    tiffFreeDirectory(tif);
    TiffDirectory& td = tif.dir;
    DirectoryEntries dir(tif);
    if (!readEntries(tif, offset, dir)) return 0;
    if (!readLayoutFields(tif, dir)) return 0;
    readScalarFields(tif, dir);
    readColourFields(tif, dir);
    readJpegFields(tif, dir);
    readTextFields(tif, dir);
    if (!applyDefaults(tif)) return 0;
    if (!countStrips(tif)) return 0;
    readStripTables(tif, dir);
    if (!tiffSetupCompression(tif)) return 0;
    if (!repairStripByteCounts(tif)) return 0;
    if ((tif.flags & TIFF_STRIPCHOP) && !tif.isTiled() && td.nstrips == 1 && td.compression == COMPRESSION_NONE)
        chopUpSingleUncompressedStrip(tif);
    if (td.compression == COMPRESSION_OJPEG) tiffOJpegReadDirectory(tif);
    return 1;
}

// Steps from the directory at `offset` to the next one without reading its
// fields. False when the directory's link cannot be read.
bool advanceDirectory(TIFF& tif, uint64_t offset, uint64_t& next) {
    DirectoryLayout layout;
    if (!directoryLayout(tif, offset, layout) || !tiffSeek(tif, layout.linkAt())) return false;
    const std::optional<uint64_t> link = readLink(tif);
    if (!link) return false;
    next = *link;
    return true;
}

}  // namespace

bool tiffDirectoryLink(TIFF& tif, uint64_t offset, uint64_t& next) { return advanceDirectory(tif, offset, next); }

void tiffFreeDirectory(TIFF& tif) {
    tif.dir = TiffDirectory();
    tif.flags &= ~TIFF_ISTILED;
    tif.codec.reset();
    tif.scheme = nullptr;
    tif.decodeReady = false;
    tif.curstrip = UINT32_MAX;
    tif.curtile = UINT32_MAX;
    tif.rowStripNumber = UINT32_MAX;
    tif.rowStripValid = 0;
    tif.stripShift = 0;
    tif.stripShifts.clear();
    tif.sortedStripOffsets.clear();
}

int tiffReadDirectoryAt(TIFF& tif, uint64_t offset) {
    if (readDirectory(tif, offset)) return 1;
    // A directory that failed leaves no strips behind, so later reads fail
    // cleanly instead of using half-read tables.
    const uint64_t next = tif.nextdiroff;
    tiffFreeDirectory(tif);
    tif.nextdiroff = next;
    return 0;
}

int TIFFReadDirectory(TIFF* tif) {
    if (tif == nullptr) return 0;
    const uint64_t offset = tif->nextdiroff;
    if (offset == 0) return 0;
    if (tif->visited.count(offset) || tif->visited.size() >= TIFF_MAX_DIRECTORIES) {
        TIFFError(tif->name.c_str(), "Directory chain loops back to offset %llu",
                  static_cast<unsigned long long>(offset));
        return 0;
    }
    tif->visited.insert(offset);
    tif->curdir = tdir_t(tif->curdir + 1);
    return tiffReadDirectoryAt(*tif, offset);
}

std::vector<uint64_t> TIFFDirectoryOffsets(TIFF* tif) {
    std::vector<uint64_t> chain;
    if (tif == nullptr) return chain;
    std::set<uint64_t> seen;
    uint64_t offset = tif->header.diroff;
    while (offset != 0 && seen.size() < TIFF_MAX_DIRECTORIES && !seen.count(offset)) {
        uint64_t next;
        if (!advanceDirectory(*tif, offset, next)) break;
        seen.insert(offset);
        chain.push_back(offset);
        offset = next;
    }
    return chain;
}

tdir_t TIFFNumberOfDirectories(TIFF* tif) { return tdir_t(TIFFDirectoryOffsets(tif).size()); }

int64_t TIFFFileSize(TIFF* tif) { return tif ? int64_t(tif->fileSize) : 0; }

int TIFFSetDirectoryAt(TIFF* tif, tdir_t n, uint64_t offset) {
    if (tif == nullptr || offset == 0) return 0;
    // The directories before it are not walked; only this one counts as
    // visited, which is all a later TIFFReadDirectory's loop check needs to
    // end (it still stops after TIFF_MAX_DIRECTORIES).
    tif->visited.clear();
    tif->nextdiroff = offset;
    tif->curdir = tdir_t(n - 1);
    return TIFFReadDirectory(tif);
}

int TIFFSetDirectory(TIFF* tif, tdir_t n) {
    if (tif == nullptr) return 0;
    std::set<uint64_t> chain;
    uint64_t offset = tif->header.diroff;
    for (tdir_t i = 0; i < n; ++i) {
        if (offset == 0 || chain.count(offset)) return 0;
        uint64_t next;
        if (!advanceDirectory(*tif, offset, next)) return 0;
        chain.insert(offset);
        offset = next;
    }
    tif->visited = std::move(chain);
    tif->nextdiroff = offset;
    tif->curdir = tdir_t(n - 1);
    return TIFFReadDirectory(tif);
}

tdir_t TIFFCurrentDirectory(TIFF* tif) { return tif ? tif->curdir : 0; }

int TIFFLastDirectory(TIFF* tif) { return tif && tif->nextdiroff == 0 ? 1 : 0; }

}  // namespace zol
