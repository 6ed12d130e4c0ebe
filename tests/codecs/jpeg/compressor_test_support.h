// Helpers of the compressor tests: an in-memory destination, the fixture
// pictures, one call that compresses a picture as the JPEG output client
// does, and a reader of the marker segments of the result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_lib.h"

namespace zol::compresstest {

// A destination that grows a byte vector, handing the codec `chunk` bytes
// at a time. While `refusals` is above 0, each request to empty the buffer
// is refused (and counted down), as a destination that cannot take data
// now would; the caller then collects the committed bytes with drain().
struct MemoryDestination {
    jpeg_destination_mgr pub{};
    std::vector<JOCTET> out;
    std::vector<JOCTET> buffer;
    int refusals = 0;
    int emptied = 0;
    bool initialised = false;
    bool terminated = false;

    explicit MemoryDestination(size_t chunk = 64);
    void attach(jpeg_compress_struct& cinfo) { cinfo.dest = &pub; }
    // Moves what the codec has committed to `out` and gives it the whole
    // buffer again.
    void drain();
};

// A PPM (P6) or PGM (P5) picture with 8-bit samples.
struct Picture {
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    int components = 0;
    std::vector<JSAMPLE> samples;
};
Picture loadPnm(const std::string& path);
// The fixture script's CMYK picture of the same size, derived from the RGB
// source picture as cmyk_picture() in scripts/make-jpeg-fixtures.py does
// (seed 7*width+height). `inverted` stores 255 minus each sample, as
// Pillow hands CMYK to its encoder.
Picture cmykPicture(const Picture& rgb, bool inverted);
std::string fixturePath(const std::string& name);

struct EncodeOptions {
    int quality = 75;
    bool forceBaseline = true;
    bool grayscale = false;        // cjpeg -grayscale
    bool rgb = false;              // cjpeg -rgb
    int lumaH = 0, lumaV = 0;      // cjpeg -sample HxV (0: the defaults)
    int restartRows = 0;           // cjpeg -restart N
    int restartMcus = 0;           // cjpeg -restart NB
    bool optimize = false;         // cjpeg -optimize
    int smoothing = 0;             // cjpeg -smooth N
    bool ycck = false;             // CMYK input written as YCCK
    int allH = 0, allV = 0;        // every component's factors (0: the defaults)
    size_t chunk = 64;             // destination buffer size
    JDIMENSION rowsPerCall = 1;
};

// Compresses the picture (RGB, grey or CMYK input) through the public calls, in
// the order the JPEG output client makes them. Empty when a call failed.
std::vector<JOCTET> encodePicture(const Picture& picture, const EncodeOptions& options);

// One marker of a JPEG stream: its code, where its segment starts (the
// 0xFF) and its payload after the length field (empty for SOI and EOI).
// The entropy-coded data after SOS is skipped up to the next marker that
// is not RSTn.
struct Segment {
    int marker = 0;
    size_t offset = 0;
    std::vector<uint8_t> payload;
};
// The segments up to and including EOI; an empty list when the stream does
// not parse.
std::vector<Segment> parseSegments(const std::vector<JOCTET>& data);
// The entropy-coded bytes of the first scan (after the SOS segment up to,
// not including, the marker that ends them).
std::vector<JOCTET> scanData(const std::vector<JOCTET>& data);

std::string toHex(const uint8_t* data, size_t size);

}  // namespace zol::compresstest
