// Takes apart a GIF file the engine wrote: every block in file order, and
// each image's LZW data decoded strictly (unknown codes, a missing end code
// or bytes after it are errors), for tests of the writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zol::test {

struct GifLzwTrace {
    std::vector<uint8_t> pixels;  // picture order: top row first
    std::vector<int> codes;       // every code in stream order
    std::vector<int> codeWidths;  // and the bit width it was read with
    int clearCodes = 0;           // clear codes after the first code
    std::string error;            // empty when the stream decoded cleanly
};

// Decodes the concatenated sub-block data of one image.
GifLzwTrace decodeGifLzw(const std::vector<uint8_t>& data, int minCodeSize);

struct GifImageRead {
    // The graphic control extension just before the image, when present.
    bool hasControl = false;
    uint8_t controlFlags = 0;
    uint16_t delay = 0;
    uint8_t transparentIndex = 0;

    uint16_t left = 0, top = 0, width = 0, height = 0;
    uint8_t packed = 0;
    std::vector<uint8_t> localTable;  // red, green, blue per entry
    int minCodeSize = 0;
    std::vector<int> subBlockSizes;
    GifLzwTrace lzw;
};

struct GifFileRead {
    std::string error;  // empty when the file was read to its trailer
    std::string signature;
    uint16_t width = 0, height = 0;
    uint8_t packed = 0, background = 0, aspect = 0;
    std::vector<uint8_t> globalTable;
    // Block kinds in file order: "loop", "control", "image", "trailer".
    std::vector<std::string> blocks;
    uint16_t loopValue = 0;
    std::vector<GifImageRead> images;
    size_t trailerOffset = 0;
};

GifFileRead readGif(const uint8_t* bytes, size_t size);

}  // namespace zol::test
