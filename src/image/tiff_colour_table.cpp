#include "image/tiff_colour_table.h"

#include <algorithm>

#include "codecs/tiff/tiff_lib.h"
#include "image/cx_image.h"

namespace zol {

namespace {

// Levels a sample of `bits` bits gives after the decode keeps at most its
// high byte.
uint32_t levelsOf(uint16_t bits) { return bits >= 8 ? 256u : 1u << bits; }

void greyTable(RgbQuad* table, uint32_t entries, uint16_t photometric, uint16_t bits) {
    const bool minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    if (bits == 1) {
        const RgbQuad white{255, 255, 255, 0};
        for (uint32_t i = 0; i < entries; ++i) table[i] = RgbQuad{};
        table[minIsWhite ? 0 : 1] = white;
        return;
    }
    const uint32_t levels = std::min(levelsOf(bits), entries);
    const uint32_t step = levels > 1 ? 255 / (levels - 1) : 0;
    for (uint32_t i = 0; i < levels; ++i) {
        const uint8_t v = static_cast<uint8_t>(minIsWhite ? 255 - i * step : i * step);
        table[i] = RgbQuad{v, v, v, 0};
    }
}

void colourMapTable(RgbQuad* table, uint32_t entries, TIFF* tif, uint16_t bits) {
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return;
    // The directory holds 2^bits entries of each colour.
    const uint32_t count = std::min(bits >= 16 ? 65536u : 1u << bits, entries);
    bool wide = false;
    for (uint32_t i = 0; i < count && !wide; ++i) wide = red[i] > 255 || green[i] > 255 || blue[i] > 255;
    auto byte = [wide](uint16_t v) { return static_cast<uint8_t>(wide ? uint32_t(v) * 255 / 65535 : v); };
    for (uint32_t i = 0; i < count; ++i) table[i] = RgbQuad{byte(blue[i]), byte(green[i]), byte(red[i]), 0};
}

}  // namespace

bool SetTiffColourTable(CxImage& image, TIFF* tif, uint16_t photometric, uint16_t bits) {
    RgbQuad* table = image.GetPalette();
    const uint32_t entries = image.Header().biClrUsed;
    if (!table || entries == 0) return false;
    if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) {
        greyTable(table, entries, photometric, bits);
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        colourMapTable(table, entries, tif, bits);
    }
    return true;
}

}  // namespace zol
