// Builds Windows bitmaps byte by byte, intact or damaged, for the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zol::test {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct BmpLayout {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bpp = 24;
    uint32_t compression = 0;
    uint32_t headerSize = 40;               // the stored field; the header written is this long
    std::optional<uint32_t> imageSize;      // default: the padded size of the rows
    uint32_t coloursUsed = 0;
    std::vector<Rgb> palette;
    std::vector<uint32_t> masks;            // written right after the first 40 bytes of the header
    // An OS/2 header of headerSize bytes: 12 writes the OS/2 1.x header with
    // 3-byte colour entries, 16 to 39 the first bytes of the 40-byte layout.
    bool os2 = false;
    std::string pixelData;                  // as stored: bottom row first
    bool damagedSignature = false;
    std::optional<uint32_t> pixelOffset;    // default: right after header, masks and palette
};

std::string buildBmp(const BmpLayout& layout);

// Rows of a 24-bit picture as stored (bottom row first, padded); colour(x, y)
// with y = 0 the top row.
std::string rows24(int width, int height, const std::function<Rgb(int, int)>& colour);
// Rows of an 8-bit picture as stored.
std::string rows8(int width, int height, const std::function<uint8_t(int, int)>& index);

// The pixels of a 24-bit bitmap file (as the engine writes them), top row
// first; pixels the file does not hold are black.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;
};
Picture readBitmap24(const std::filesystem::path& path);

// A picture that is not of one colour.
Rgb pattern(int x, int y);

// A smooth picture that does not repeat along its rows (over a few hundred
// pixels): neighbouring rows agree, rows read out of step do not.
Rgb smoothPicture(int x, int y);

}  // namespace zol::test
