// Feeds one input to the image object's conventional GIF decoder over a
// memory file, for the first image and for the one the last byte selects,
// and reads back the bitmap it produced.
#include <cstddef>
#include <cstdint>

#include "codecs/io/cx_mem_file.h"
#include "image/cx_image.h"
#include "image/cx_image_gif.h"

namespace {

// Every pixel of a picture up to this size is read back; of a larger one
// both ends of every row.
constexpr uint64_t maxPixelsTouched = 1 << 16;

uint32_t touchPixels(const zol::CxImage& image) {
    const uint32_t width = image.GetWidth();
    const uint32_t height = image.GetHeight();
    const bool everyPixel = uint64_t{width} * height <= maxPixelsTouched;
    uint32_t sum = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; x = everyPixel || x + 1 == width ? x + 1 : width - 1) {
            sum += image.GetPixelColor(x, y).rgbRed;
        }
    }
    return sum;
}

uint32_t decode(const uint8_t* data, size_t size, int32_t frameIndex) {
    zol::CxMemFile file(const_cast<uint8_t*>(data), size);
    zol::CxImage image;
    zol::GifFileFacts facts;
    if (!zol::decodeGif(file, image, frameIndex, facts)) return 0;
    return touchPixels(image) + static_cast<uint32_t>(facts.frameCount) + facts.loopCount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    volatile uint32_t sink = decode(data, size, 0);
    if (size > 0 && data[size - 1] % 4 != 0) sink = sink + decode(data, size, data[size - 1] % 4);
    return 0;
}
