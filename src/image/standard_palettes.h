// The two fixed colour tables of 4-bit and 8-bit images.
#pragma once

#include <cstdint>

#include "codecs/bmp/bitmap_types.h"

namespace zol {

// Entry index of the 16-colour table (colours 16) or the 256-colour table.
RgbQuad standardPaletteEntry(uint32_t colours, uint32_t index);

}  // namespace zol
