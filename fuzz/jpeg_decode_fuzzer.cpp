// Feeds one input to the image object's JPEG decode over a memory file and
// reads back the pixels it produced.
#include <cstddef>
#include <cstdint>

#include "image/cx_image_jpg.h"
#include "image_decode.h"

namespace {

// The decoder finds frame headers anywhere in the data, and a kilobyte can
// legally describe a picture of tens of megapixels, which takes seconds
// under the sanitizers without exercising anything new. Inputs in which
// any frame-header-like bytes declare more than this are passed over.
using zol::fuzz::maxFuzzPixels;

bool declaresHugeFrame(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF) continue;
        const uint8_t m = data[i + 1];
        const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (!frame) continue;
        const uint64_t height = uint64_t{data[i + 5]} << 8 | data[i + 6];
        const uint64_t width = uint64_t{data[i + 7]} << 8 | data[i + 8];
        if (width * height > maxFuzzPixels) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (declaresHugeFrame(data, size)) return 0;
    zol::fuzz::decodeAndReadRows<zol::CxImageJPG>(data, size);
    return 0;
}
