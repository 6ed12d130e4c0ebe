// Pieces of the old-style JPEG scheme (compression 6) shared by its files:
// what the header of a JPEG stream declares (tables, restart interval,
// frame and scan), read from the file or from memory, and the streams the
// scheme builds from it or from the directory's fields for the JPEG codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/tiff/tiff_internal.h"

namespace zol {

struct OJpegComponent {
    uint8_t id = 0;
    uint8_t h = 1, v = 1;  // sampling factors (frame)
    uint8_t table = 0;     // quantisation table (frame), or DC << 4 | AC (scan)
};

// The header of a stream, from its SOI to its first scan header.
struct OJpegHeader {
    bool isStream = false;  // began with SOI
    bool inFirstStrip = false;  // read from the first strip (tiffOJpegImageHeader)
    bool hasFrame = false, hasScan = false;
    uint8_t frameMarker = 0;  // the SOF code of the frame header
    uint16_t height = 0, width = 0;
    uint8_t precision = 8;
    std::vector<OJpegComponent> frame;
    std::vector<OJpegComponent> scan;
    uint8_t ss = 0, se = 63, ahal = 0;
    bool hasRestart = false;
    uint16_t restartInterval = 0;
    // The DQT and DHT segments as stored, markers and lengths included.
    std::vector<uint8_t> tableSegments;
};

// Reads bytes of a stream at a position within it; returns how many came.
class OJpegReader {
public:
    virtual ~OJpegReader() = default;
    virtual size_t readAt(uint64_t pos, uint8_t* dst, size_t n) = 0;
};

// The header of the `length` bytes `reader` gives. No byte past length is
// asked for; a damaged header yields what was read before the damage.
OJpegHeader tiffOJpegParseHeader(OJpegReader& reader, uint64_t length);
// The same for a stream at `offset` in the file, `length` bytes long at
// most (cut at the end of the file).
OJpegHeader tiffOJpegReadHeader(TIFF& tif, uint64_t offset, uint64_t length);

// The header the image's strips share: the interchange stream's, else the
// first strip's when it is a stream of its own, else none (isStream false).
OJpegHeader tiffOJpegImageHeader(TIFF& tif);

// SOI, the tables of the directory's table fields (table n for component
// n), the header's own table segments, EOI.
std::vector<uint8_t> tiffOJpegTablesStream(const TiffDirectory& td, const OJpegHeader& header);

// The frame and scan parameters a strip's data is decoded with: the
// header's, or the directory's (one component per sample, tables by
// component, the first component subsampled as YCbCrSubsampling says).
struct OJpegFrame {
    uint16_t width = 0;
    std::vector<OJpegComponent> frame, scan;
    uint8_t ss = 0, se = 63, ahal = 0;
    uint16_t restartInterval = 0;
};
OJpegFrame tiffOJpegFrame(const TiffDirectory& td, const OJpegHeader& header);

// SOI, DRI (when there is an interval), SOF0 of `rows` rows and SOS: what
// goes before a strip that holds entropy-coded data only.
void tiffOJpegAppendStripHeader(const OJpegFrame& f, uint16_t rows, std::vector<uint8_t>& out);

}  // namespace zol
