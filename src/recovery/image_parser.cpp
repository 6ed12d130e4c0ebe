#include "recovery/image_parser.h"

#include <cstring>
#include <new>

#include "codecs/jpeg/jpeg_simd.h"
#include "engine/engine_state.h"
#include "engine/retcodes.h"
#include "image/cx_image.h"

namespace zol {

namespace {

bool tooLarge(uint64_t width, uint64_t height) {
    return width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE || width * height * 3 > MAX_PIXEL_BYTES;
}

}  // namespace

int CImageParser::ExtractPixels(const CxImage& image) {
    if (tooLarge(width, height)) {
        width = 0;
        height = 0;
        pixels.reset();
        return rcNotRecovered;
    }
    const size_t rowBytes = size_t{width} * 3;
    pixels.reset(new (std::nothrow) uint8_t[rowBytes * height]);
    if (!pixels) throw static_cast<int>(rcOutOfMemory);

    // The image numbers its rows from the bottom; ours run from the top.
    const bool direct24 = image.GetBpp() == 24 && image.GetWidth() >= width && image.GetHeight() >= height;
    bool uniform = true;
    uint8_t first[3] = {};
    for (uint32_t i = 0; i < height; ++i) {
        if (breakRequested()) return rcCancelled;
        uint8_t* out = pixels.get() + i * rowBytes;
        const int64_t y = int64_t{height} - 1 - i;
        if (direct24) {
            jpeg_simd::swapRedBlue(image.GetBits(static_cast<uint32_t>(y)), out, width);
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                const RgbQuad c = image.GetPixelColor(x, y);
                out[3 * x] = c.rgbRed;
                out[3 * x + 1] = c.rgbGreen;
                out[3 * x + 2] = c.rgbBlue;
            }
        }
        if (i == 0) std::memcpy(first, out, 3);
        for (size_t k = 0; uniform && k < rowBytes; k += 3) uniform = std::memcmp(out + k, first, 3) == 0;
    }
    if (uniform) {
        pixels.reset();
        return rcNotRecovered;
    }
    return rcSuccess;
}

void CImageParser::SetFromImage(const CxImage& image) {
    width = image.GetWidth();
    height = image.GetHeight();
    if (uint64_t{width} * height * 3 > MAX_PIXEL_BYTES) {
        width = 0;
        height = 0;
        pixels.reset();
        return;
    }
    pixels.reset();
    ExtractPixels(image);
}

}  // namespace zol
