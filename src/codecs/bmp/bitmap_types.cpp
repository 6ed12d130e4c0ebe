/*
 * Converts bitmap headers between raw little-endian bytes and BitmapInfoHeader field by field, so
 * neither struct padding nor host byte order affects the stored layout.
 */
#include "codecs/bmp/bitmap_types.h"

#include <cstring>

#include <cmath>

#include "codecs/saturating_cast.h"

namespace zol {

int32_t pixelsPerMetre(int32_t dpi) {
    if (dpi <= 0) return 0;
    // The factor 10000/254 is inches per metre, and adding 0.5 before floor rounds to nearest: 96
    // dpi gives 3779.53, stored as 3780. Working in double keeps the product from overflowing
    // int32_t.
    return saturatingCast<int32_t>(std::floor(dpi * 10000.0 / 254.0 + 0.5));
}

// Needs 40 readable bytes at b, so readShortHeader zero-fills its buffer first. Nothing is
// validated here; a negative height survives the cast, which lets ReadBitmapInfo detect top-down
// rows.
BitmapInfoHeader parseInfoHeader(const uint8_t* b) {
    BitmapInfoHeader h;
    h.biSize = readLe32(b);
    h.biWidth = static_cast<int32_t>(readLe32(b + 4));
    h.biHeight = static_cast<int32_t>(readLe32(b + 8));
    h.biPlanes = readLe16(b + 12);
    h.biBitCount = readLe16(b + 14);
    h.biCompression = readLe32(b + 16);
    h.biSizeImage = readLe32(b + 20);
    h.biXPelsPerMeter = static_cast<int32_t>(readLe32(b + 24));
    h.biYPelsPerMeter = static_cast<int32_t>(readLe32(b + 28));
    h.biClrUsed = readLe32(b + 32);
    h.biClrImportant = readLe32(b + 36);
    return h;
}

void storeInfoHeader(const BitmapInfoHeader& h, uint8_t* b) {
    writeLe32(b, h.biSize);
    writeLe32(b + 4, static_cast<uint32_t>(h.biWidth));
    writeLe32(b + 8, static_cast<uint32_t>(h.biHeight));
    writeLe16(b + 12, h.biPlanes);
    writeLe16(b + 14, h.biBitCount);
    writeLe32(b + 16, h.biCompression);
    writeLe32(b + 20, h.biSizeImage);
    writeLe32(b + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    writeLe32(b + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    writeLe32(b + 32, h.biClrUsed);
    writeLe32(b + 36, h.biClrImportant);
}

void storeBitmapHeaders(const BitmapInfoHeader& info, uint32_t paletteBytes, uint8_t* bytes) {
    // Clearing first leaves the reserved bytes 6 to 9 zero, as they are not written below.
    std::memset(bytes, 0, BITMAP_FILE_HEADER_SIZE);
    bytes[0] = 'B';
    bytes[1] = 'M';
    writeLe32(bytes + 2, BITMAP_HEADERS_SIZE + paletteBytes + info.biSizeImage);
    writeLe32(bytes + 10, BITMAP_HEADERS_SIZE + paletteBytes);
    storeInfoHeader(info, bytes + BITMAP_FILE_HEADER_SIZE);
}

}  // namespace zol
