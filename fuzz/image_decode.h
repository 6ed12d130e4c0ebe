// What the image object's decode targets share: the pixel count above which
// a target's size filter passes an input over, and the run of one input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/io/cx_mem_file.h"

namespace zol::fuzz {

// Pictures above this take seconds under the sanitizers without exercising
// anything a smaller one does not.
constexpr uint64_t maxFuzzPixels = uint64_t{1} << 21;

// Decodes the input with Image's decode over a memory file and reads back
// both ends of every row it produced: a wrong row length shows there first.
// Always inlined into the target's entry: a function of its own would add
// coverage edges of its own, which no input decides.
template <class Image>
[[gnu::always_inline]] inline void decodeAndReadRows(const uint8_t* data, size_t size) {
    CxMemFile file(const_cast<uint8_t*>(data), size);
    Image image;
    volatile uint32_t sink = 0;
    if (image.Decode(file) && image.HasBitmap()) {
        for (uint32_t y = 0; y < image.GetHeight(); ++y) {
            const RgbQuad a = image.GetPixelColor(0, y);
            const RgbQuad b = image.GetPixelColor(image.GetWidth() - 1, y);
            sink = sink + a.rgbRed + b.rgbBlue;
        }
    }
}

}  // namespace zol::fuzz
