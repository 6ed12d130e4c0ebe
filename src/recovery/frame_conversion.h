// The conversion step the multi-frame routines (GIF, TIFF) share: the frame
// bitmaps loaded back into image objects are written together by the
// output's converter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/cx_image.h"
#include "platform/text.h"

namespace zol {

class LoadedFrames {
public:
    // Loads a frame's bitmap; null (the frame is left out) when it cannot
    // be read.
    CxImage* Load(const WChar* bitmapPath);
    bool Empty() const { return images_.empty(); }

    // Writes every loaded frame with the converter of the extension. When
    // the output was written, the bitmaps are deleted (unless kept) and true
    // is returned. Otherwise "Unable to convert to other format" is logged,
    // a partial file a converter left at resultPath is deleted, the bitmaps
    // stay as the recovered pictures and the result is false.
    bool Convert(uint32_t sourceFormat, const WString& resultPath, const WString& extension, int32_t keepBitmap);

private:
    std::vector<std::unique_ptr<CxImage>> images_;
    std::vector<WString> bitmaps_;
};

}  // namespace zol
