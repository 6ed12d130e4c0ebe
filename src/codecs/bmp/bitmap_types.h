// The Windows device-independent bitmap structures the image object holds.
#pragma once

#include <cstdint>

namespace zol {

struct BitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

struct RgbQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
    friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};
static_assert(sizeof(RgbQuad) == 4);

// Reads and writes of little-endian fields in byte buffers.
inline uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void writeLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void writeLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The info header's pixels per metre for a resolution in dots per inch,
// rounded: 0 (unknown) for none or a negative one, and the field's largest
// value for resolutions it cannot hold (above 54,546,084 dpi).
int32_t pixelsPerMetre(int32_t dpi);

// The 40 bytes of an info header as stored in a file.
BitmapInfoHeader parseInfoHeader(const uint8_t* bytes);
void storeInfoHeader(const BitmapInfoHeader& header, uint8_t* bytes);

// The file header and the info header a bitmap file starts with.
constexpr uint32_t BITMAP_FILE_HEADER_SIZE = 14;
constexpr uint32_t BITMAP_HEADERS_SIZE = BITMAP_FILE_HEADER_SIZE + 40;
// Stores both, BITMAP_HEADERS_SIZE bytes, for a bitmap whose colour table
// of paletteBytes follows them and whose pixels follow the table.
void storeBitmapHeaders(const BitmapInfoHeader& info, uint32_t paletteBytes, uint8_t* bytes);

}  // namespace zol
