// Feeds one input to the tolerant GIF scanner of the recovery, which finds
// and decodes every image it can, and reads back the frames' pixels.
#include <cstddef>
#include <cstdint>

#include "codecs/gif/gif_input.h"
#include "codecs/gif/gif_scanner.h"

namespace {

// Pixels read back per frame: both ends of the frame and a stride between,
// so that a wrong size or buffer shows without reading every pixel of a
// 10000 x 10000 frame.
constexpr uint64_t samplesPerFrame = 4096;

uint32_t touchPixels(const zol::GifFrame& frame) {
    const uint64_t bytes = uint64_t{frame.Width()} * frame.Height() * 3;
    if (!frame.Pixels() || bytes == 0) return 0;
    const uint64_t stride = bytes / samplesPerFrame + 1;
    uint32_t sum = frame.Pixels()[bytes - 1];
    for (uint64_t i = 0; i < bytes; i += stride) sum += frame.Pixels()[i];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zol::GifMemoryInput input({data, size});
    zol::GifScanner scanner;
    scanner.Scan(input);
    volatile uint32_t sink = scanner.FrameCount();
    for (const auto& frame : scanner.Frames()) {
        sink = sink + touchPixels(*frame) + frame->Colour(frame->Control().transparentIndex).red +
               frame->DecodedRows() + static_cast<uint32_t>(frame->DecodedShare() * 1000);
    }
    return 0;
}
