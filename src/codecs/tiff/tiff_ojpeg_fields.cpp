// The old-style JPEG fields of a directory once it is read: the
// interchange stream's place checked against the file (and taken as the
// strip of a one-strip directory without StripOffsets), the quantisation
// and Huffman tables read from the offsets the table fields hold, and the
// corrections libtiff makes to such directories: three-sample Photometric
// RGB is taken as YCbCr (the streams are YCbCr whatever the field says),
// and YCbCrSubsampling follows the stream's frame header.
#include <algorithm>

#include "codecs/tiff/tiff_ojpeg.h"

namespace zol {
namespace {

// `n` bytes at `offset`, or empty when they are not all in the file.
std::vector<uint8_t> readBytes(TIFF& tif, uint64_t offset, size_t n) {
    std::vector<uint8_t> out(n);
    if (n > tif.fileSize || offset > tif.fileSize - n || !tiffSeek(tif, offset) || !tiffReadExact(tif, out.data(), n))
        return {};
    return out;
}

// A Huffman table: 16 counts, then as many symbols as they add up to (at
// most 256).
std::vector<uint8_t> readHuffman(TIFF& tif, uint64_t offset) {
    std::vector<uint8_t> counts = readBytes(tif, offset, 16);
    if (counts.empty()) return {};
    size_t symbols = 0;
    for (uint8_t c : counts) symbols += c;
    if (symbols > 256) return {};
    std::vector<uint8_t> values = readBytes(tif, offset + 16, symbols);
    if (symbols > 0 && values.empty()) return {};
    counts.insert(counts.end(), values.begin(), values.end());
    return counts;
}

void readTables(TIFF& tif, const std::vector<uint32_t>& offsets, std::vector<std::vector<uint8_t>>& tables,
                const char* field, bool quant) {
    tables.clear();
    for (uint32_t offset : offsets) {
        tables.push_back(quant ? readBytes(tif, offset, 64) : readHuffman(tif, offset));
        if (tables.back().empty())
            TIFFWarning(tif.name.c_str(), "Error fetching data for field \"%s\"; table %u ignored", field,
                        unsigned(tables.size() - 1));
    }
}

bool validSubsampling(unsigned v) { return v == 1 || v == 2 || v == 4; }

}  // namespace

void tiffOJpegReadDirectory(TIFF& tif) {
    TiffDirectory& td = tif.dir;
    TiffOJpegFields& oj = td.ojpeg;
    const char* module = tif.name.c_str();
    if (oj.ifOffset != 0) {
        if (oj.ifOffset >= tif.fileSize) {
            TIFFWarning(module, "JPEGInterchangeFormat offset %u is past the end of the file; ignored", oj.ifOffset);
            oj.ifOffset = 0;
            oj.ifLength = 0;
        } else if (oj.ifLength == 0 || oj.ifLength > tif.fileSize - oj.ifOffset) {
            // Without a length (or with too long a one) the stream reaches
            // to the end of the file.
            oj.ifLength = uint32_t(std::min<uint64_t>(tif.fileSize - oj.ifOffset, UINT32_MAX));
        }
    }
    // A single strip without offsets is the interchange stream, as libtiff
    // reads it.
    if (td.stripOffsetsAbsent() && td.nstrips == 1 && oj.ifOffset != 0) {
        td.stripOffset.assign(1, oj.ifOffset);
        td.stripByteCount.assign(1, oj.ifLength);
        td.set(FIELD_STRIPOFFSETS);
        td.set(FIELD_STRIPBYTECOUNTS);
    }
    readTables(tif, oj.qTableOffsets, oj.qTables, "JPEGQTables", true);
    readTables(tif, oj.dcTableOffsets, oj.dcTables, "JPEGDCTables", false);
    readTables(tif, oj.acTableOffsets, oj.acTables, "JPEGACTables", false);

    if (td.photometric == PHOTOMETRIC_RGB && td.samplesPerPixel == 3 && td.planarConfig == PLANARCONFIG_CONTIG) {
        TIFFWarning(module, "Photometric tag value assumed incorrect, assuming data is YCbCr instead of RGB");
        td.photometric = PHOTOMETRIC_YCBCR;
        if (!td.isSet(FIELD_REFBLACKWHITE)) td.refBlackWhite = {0, 255, 128, 255, 128, 255};
    }
    if (td.photometric != PHOTOMETRIC_YCBCR || td.samplesPerPixel != 3 || td.planarConfig != PLANARCONFIG_CONTIG)
        return;
    const OJpegHeader header = tiffOJpegImageHeader(tif);
    if (!header.hasFrame || header.frame.size() != 3) return;
    const unsigned h = header.frame[0].h, v = header.frame[0].v;
    for (size_t c = 1; c < 3; ++c)
        if (header.frame[c].h != 1 || header.frame[c].v != 1) return;
    if (!validSubsampling(h) || !validSubsampling(v)) return;
    if (h == td.ycbcrSubsampling[0] && v == td.ycbcrSubsampling[1]) return;
    if (td.isSet(FIELD_YCBCRSUBSAMPLING))
        TIFFWarning(module,
                    "Subsampling inside JPEG data [%u,%u] does not match subsampling tag values [%u,%u]; assuming "
                    "subsampling inside JPEG data is correct",
                    h, v, td.ycbcrSubsampling[0], td.ycbcrSubsampling[1]);
    else
        TIFFWarning(module,
                    "Subsampling tag is not set, yet subsampling inside JPEG data [%u,%u] does not match default "
                    "values [2,2]; assuming subsampling inside JPEG data is correct",
                    h, v);
    td.ycbcrSubsampling[0] = uint16_t(h);
    td.ycbcrSubsampling[1] = uint16_t(v);
}

}  // namespace zol
