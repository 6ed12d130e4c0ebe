// The colour table of a TIFF page decoded onto a palette bitmap.
#pragma once

#include <cstdint>

#include "codecs/tiff/tiff_types.h"

namespace zol {

class CxImage;

// Fills image's table for a grey page (photometric 0 or 1: white and black
// for one bit, else a grey ramp over the sample's levels, reversed for
// min-is-white) or a palette page (photometric 3: the ColorMap, 16-bit
// values brought down to bytes unless none exceeds 255). Other pages keep
// the table as created. False when the image has no table to fill.
bool SetTiffColourTable(CxImage& image, TIFF* tif, uint16_t photometric, uint16_t bits);

}  // namespace zol
