#include "image/cx_image_gif.h"

#include "image/gif_decoder.h"

namespace zol {

// The image selected by frameIndex; the file's loop block sets the loop
// count as the writer counts it (0 for ever, else plays + 1; 1 without one).
bool CxImageGIF::Decode(CxFile& file) {
    GifFileFacts facts;
    const bool decoded = decodeGif(file, *this, GetFrameIndex(), facts);
    SetLoops(!facts.looping ? 1 : facts.loopCount == 0 ? 0 : int32_t{facts.loopCount} + 1);
    return decoded;
}

}  // namespace zol
