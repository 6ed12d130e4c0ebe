// Feeds one input to the bitmap decoder, directly and through the image
// object's format probing, and reads back the pixels it produced.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "codecs/io/cx_mem_file.h"
#include "image/cx_image.h"
#include "image/cx_image_bmp.h"

namespace {

// Every pixel of a picture up to this size is read back; of a larger one
// both ends of every row, where a wrong row length or offset shows first.
// Either way at most this many reads: each costs about 250 ns in this
// instrumented build.
constexpr uint64_t maxPixelsTouched = 1 << 16;

// Sums the pixels read, so that a read outside the bitmap block reaches
// AddressSanitizer and the optimiser cannot drop the reads.
uint32_t touchPixels(const zol::CxImage& image) {
    const uint32_t width = image.GetWidth();
    const uint32_t height = image.GetHeight();
    const bool everyPixel = uint64_t{width} * height <= maxPixelsTouched;
    uint64_t budget = maxPixelsTouched;
    uint32_t sum = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; x = everyPixel || x + 1 == width ? x + 1 : width - 1) {
            if (budget-- == 0) return sum;
            const zol::RgbQuad c = image.GetPixelColor(x, y);
            sum += c.rgbBlue + c.rgbGreen + c.rgbRed + c.rgbReserved;
        }
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The memory file only reads from a caller's buffer it was given.
    zol::CxMemFile file(const_cast<uint8_t*>(data), size);
    volatile uint32_t sink = 0;

    zol::CxImageBMP bitmap;
    const bool decoded = bitmap.Decode(file);
    if (decoded) sink = sink + touchPixels(bitmap);

    // Probing tries the bitmap decoder first: its pixels are worth reading
    // again only when another codec took the input.
    file.Seek(0, SEEK_SET);
    zol::CxImage image;
    if (image.Decode(file, zol::FORMAT_UNKNOWN) && !decoded) sink = sink + touchPixels(image);
    return 0;
}
