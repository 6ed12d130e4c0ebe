// The conversion steps of the recovery routines: intermediate bitmaps
// loaded back into image objects and written by the output's converter,
// one picture (JPEG, PNG, BMP, RAW) or the frames of one file together
// (GIF, TIFF).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/cx_image.h"
#include "platform/text.h"

namespace zol {

enum class BitmapConversion { notLoaded, written, noConverter, failed, outOfMemory };

// Loads one intermediate bitmap ("Trying to load BMP file for conversion",
// "BMP file for conversion was loaded", and "Unable to load BMP Image" when
// it cannot be read) and writes it as the one picture of the output with
// the converter of the extension. Deletes nothing. outOfMemory: the encoder
// could not get memory (a bitmap that cannot be loaded for lack of memory
// throws the integer -6).
BitmapConversion ConvertBitmap(const WChar* bitmapPath, const WString& outputPath, uint32_t sourceFormat,
                               const WString& extension);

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
