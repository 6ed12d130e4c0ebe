// Builds GIF files byte by byte for the tests: the standard LZW encoding,
// codes of chosen sizes, sub-blocks, and whole files with their images.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zol::test {

// LZW as GIF encoders write it: a clear code first, another whenever the
// dictionary is full, the end code last.
std::string gifLzw(const std::vector<uint8_t>& indices, uint32_t minimumCodeSize);
// The same, noting after each code of a pixel string the bits written so
// far and the indices those codes stand for.
std::string gifLzw(const std::vector<uint8_t>& indices, uint32_t minimumCodeSize,
                   std::vector<std::pair<uint64_t, uint64_t>>* codeEnds);
// The indices that the first bytes bytes of gifLzw(indices, minimumCodeSize)
// hold in whole codes: what a decoder can give from data cut off there.
uint64_t gifLzwPixelsIn(const std::vector<uint8_t>& indices, uint32_t minimumCodeSize, size_t bytes);
// Codes of the given sizes, packed least significant bit first.
std::string packCodes(const std::vector<std::pair<uint32_t, uint32_t>>& codesAndSizes);
// Data in sub-blocks of at most 255 bytes, then the zero-length terminator.
std::string subBlocks(const std::string& data);

// A colour table of 2^bits triplets, every entry different.
std::string colourTable(uint32_t bits, uint32_t seed = 0);

struct GifImage {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;  // rows top to bottom as displayed
    std::string localTable;        // triplets; empty for none
    bool interlaced = false;       // rows are stored in the four-pass order
    bool control = false;          // a graphic control extension before the image
    uint16_t delay = 0;
    uint8_t disposal = 0;
    bool transparent = false;
    uint8_t transparentIndex = 0;
    std::string lzw;               // data used as is instead of encoding indices
    // The LZW minimum code size byte; 0 writes the colour table's depth.
    // The indices are coded from it when it is 2 to 11, else from the depth.
    uint8_t codeSize = 0;
};

struct GifFile {
    std::string signature = "GIF89a";
    uint16_t width = 0, height = 0;
    std::string globalTable;       // triplets; empty for none
    std::vector<GifImage> images;
    std::string between;           // bytes written after each image's blocks
    bool trailer = true;
};

std::string gifBytes(const GifFile& file);

// The image's indices in the order its data codes them: rows in the
// four-pass order when it is interlaced.
std::vector<uint8_t> codedIndices(const GifImage& image);

// A file of a logical screen of width x height.
GifFile gifFile(uint16_t width, uint16_t height, std::string globalTable = {}, std::vector<GifImage> images = {});

// An image of width x height whose indices run through 2^bits values.
GifImage patternImage(uint16_t width, uint16_t height, uint32_t bits, uint32_t seed = 0);

// The pixels the indices show through a table, as red, green, blue bytes.
std::string rgbOf(const std::vector<uint8_t>& indices, const std::string& table);

// Where the data sub-blocks of image i begin in gifBytes(file): the first
// length byte, after its control extension, descriptor, local table and
// LZW minimum code size.
size_t gifDataStart(const GifFile& file, size_t i);
// The pixels that image i of gifBytes(file) cut at byte cut holds in whole
// codes; the image's indices must be coded here (no lzw of its own).
uint64_t gifPixelsBeforeCut(const GifFile& file, size_t i, size_t cut);
// The pixels of image when its data stops after the first written pixels
// of the stream: the rest black, wherever the interlaced passes put them.
std::string cutPixels(const GifImage& image, const std::string& table, uint64_t written);

// The four-pass row order of an interlaced image of height rows.
std::vector<uint32_t> interlacedRows(uint32_t height);

}  // namespace zol::test
