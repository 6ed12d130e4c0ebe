// The two TIFF readers' entry points for the benchmark, kept apart so that
// the peer's header and this engine's (both declare the classic TIFF names)
// never meet in one file. Each reads a TIFF held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Raster {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // the whole-image RGBA read, bottom row first
};

// TIFFReadRGBAImage over the first directory; empty when the read fails.
Raster peerReadRgba(const std::string& data);
Raster ourReadRgba(const std::string& data);

// Every strip through TIFFReadEncodedStrip, into one buffer of the decoded
// picture; empty when a strip fails.
std::vector<uint8_t> peerReadStrips(const std::string& data);
std::vector<uint8_t> ourReadStrips(const std::string& data);

}  // namespace bench
