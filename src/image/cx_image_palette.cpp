// The colour table operations of the image object.
#include "image/cx_image.h"
#include "image/standard_palettes.h"

namespace zol {

void CxImage::SetStdPalette() {
    RgbQuad* palette = GetPalette();
    if (!palette || (head_.biBitCount != 4 && head_.biBitCount != 8)) return;
    const uint32_t colours = head_.biBitCount == 4 ? 16 : 256;
    for (uint32_t i = 0; i < colours && i < head_.biClrUsed; ++i) palette[i] = standardPaletteEntry(colours, i);
    // The remembered answer belongs to the old table and would be wrong for the new colours.
    info_.nearest.valid = false;
}


// Remembers the last colour and its answer, which spares the search in runs of equal pixels. Code
// that changes the table must clear the valid flag.
uint8_t CxImage::GetNearestIndex(RgbQuad colour) {
    const RgbQuad* palette = GetPalette();
    if (!palette) return 0;
    NearestColourCache& cache = info_.nearest;
    if (cache.valid && cache.colour.rgbRed == colour.rgbRed && cache.colour.rgbGreen == colour.rgbGreen &&
        cache.colour.rgbBlue == colour.rgbBlue) {
        return cache.index;
    }
    uint8_t best = 0;
    // A colour with all three channels below 20 gets entry 0 without a search, whatever that entry
    // holds: 19, 19, 19 does, while 20, 0, 0 is searched.
    if (colour.rgbRed >= 20 || colour.rgbGreen >= 20 || colour.rgbBlue >= 20) {
        // Zero important colours means that all used ones are searched.
        uint32_t n = head_.biClrImportant ? head_.biClrImportant : head_.biClrUsed;
        if (n > head_.biClrUsed) n = head_.biClrUsed;
        long bestDistance = -1;
        for (uint32_t i = 0; i < n; ++i) {
            const long dr = long{palette[i].rgbRed} - colour.rgbRed;
            const long dg = long{palette[i].rgbGreen} - colour.rgbGreen;
            const long db = long{palette[i].rgbBlue} - colour.rgbBlue;
            const long distance = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the lowest index when several entries are equally near.
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<uint8_t>(i);
                if (distance == 0) break;
            }
        }
    }
    cache.valid = true;
    cache.colour = colour;
    cache.index = best;
    return best;
}

}  // namespace zol
