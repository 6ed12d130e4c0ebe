// One row of contiguous TIFF samples stored into a row of the decoded
// bitmap: indexes (with alpha for two samples) or L*a*b* colours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zol {

class CxImage;

// Sample i of a row of samples `bits` wide, brought to a byte: 8-bit
// samples as they are, 16- and 32-bit ones (machine order) by their high
// byte, other widths read from the bit stream (high bits first) and cut to
// their top 8 bits.
uint8_t TiffSampleByte(const uint8_t* row, size_t i, uint16_t bits);

// Stores image row `row` (0 = top) of width pixels of `samples` samples:
// one sample is the pixel's index, two are index and alpha, three or more
// are L, a, b (and alpha as the fourth) onto a 24-bit bitmap. The alpha
// goes only where the image has an alpha buffer.
void StoreTiffRow(CxImage& image, uint32_t row, const uint8_t* samplesRow, uint32_t width, uint16_t samples,
                  uint16_t bits);

}  // namespace zol
