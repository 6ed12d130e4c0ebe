// Comparing decoded pictures whose encoding may lose detail.
#pragma once

#include <cstdint>
#include <vector>

namespace zol::test {

// Peak signal-to-noise ratio of the brightness of two RGB pictures of one
// size (99 when they are equal, 0 when their sizes differ). JPEG output
// keeps the encoder's default 4:2:0 chroma, which cannot follow one-pixel
// colour changes; the brightness comes back nearly unchanged, where a
// swapped channel or a shifted row would not.
double lumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace zol::test
