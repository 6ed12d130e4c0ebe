// Feeds one input to the image object's camera RAW decode (LibRaw behind
// the engine's stream, stage logs and size checks) over a memory file and
// reads back the pixels it produced.
#include <cstddef>
#include <cstdint>

#include "codecs/io/cx_mem_file.h"
#include "image/cx_image_raw.h"
#include "run/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zol::CxMemFile file(const_cast<uint8_t*>(data), size);
    zol::CxImageRAW image;
    volatile uint32_t sink = 0;
    try {
        if (image.Decode(file) && image.HasBitmap()) {
            for (uint32_t y = 0; y < image.GetHeight(); ++y) {
                const zol::RgbQuad a = image.GetPixelColor(0, y);
                const zol::RgbQuad b = image.GetPixelColor(image.GetWidth() - 1, y);
                sink = sink + a.rgbRed + b.rgbBlue;
            }
        }
    } catch (const zol::RunError&) {
        // -6 when the picture's buffer cannot be had; cancellation never
        // happens here (the image object belongs to no run).
    }
    return 0;
}
