// Feeds one input to the image object's PNG decode over a memory file and
// reads back the pixels it produced.
#include <cstddef>
#include <cstdint>

#include "image/cx_image_png.h"
#include "image/cx_mem_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zol::CxMemFile file(const_cast<uint8_t*>(data), size);
    zol::CxImagePNG image;
    volatile uint32_t sink = 0;
    if (image.Decode(file) && image.HasBitmap()) {
        // Both ends of every row: a wrong row length shows there first.
        for (uint32_t y = 0; y < image.GetHeight(); ++y) {
            const zol::RgbQuad a = image.GetPixelColor(0, y);
            const zol::RgbQuad b = image.GetPixelColor(image.GetWidth() - 1, y);
            sink = sink + a.rgbRed + b.rgbBlue;
        }
    }
    return 0;
}
