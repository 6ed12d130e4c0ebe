// Feeds one input to the image object's PNG decode over a memory file and
// reads back the pixels it produced.
#include <cstddef>
#include <cstdint>

#include "image/cx_image_png.h"
#include "image_decode.h"

namespace {

// A few hundred bytes can legally declare a picture of a hundred megapixels
// whose rows, all missing, the decoder still produces: seconds under the
// sanitizers without exercising anything new. Inputs in which any
// IHDR-like bytes declare more than this are passed over.
using zol::fuzz::maxFuzzPixels;

uint64_t bigEndian32(const uint8_t* p) {
    return uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | p[3];
}

bool declaresHugePicture(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 12 <= size; ++i) {
        if (data[i] != 'I' || data[i + 1] != 'H' || data[i + 2] != 'D' || data[i + 3] != 'R') continue;
        if (bigEndian32(data + i + 4) * bigEndian32(data + i + 8) > maxFuzzPixels) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (declaresHugePicture(data, size)) return 0;
    zol::fuzz::decodeAndReadRows<zol::CxImagePNG>(data, size);
    return 0;
}
