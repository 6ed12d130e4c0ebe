// CIE L*a*b* samples of a TIFF page to sRGB: L 0..255 standing for 0..100,
// a and b signed bytes, D65 white.
#pragma once

#include <cstdint>

#include "codecs/bmp/bitmap_types.h"

namespace zol {

// The colour of one L*a*b* pixel (reserved byte 0).
RgbQuad LabToRgb(uint8_t L, int8_t a, int8_t b);

}  // namespace zol
