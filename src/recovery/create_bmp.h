// Writes a parser's pixels as the intermediate bitmap beside the output.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace zol {

constexpr size_t bitmapPathCapacity = 512;

// The bitmap takes outputPath's directory and stem ("stem_(frame)" when the
// file holds several frames) with the extension "bmp"; its path goes into
// bitmapPath (bitmapPathCapacity characters) when one is given. Returns 0,
// -3 (no pixels), -5 (not written) or -1000.
int CreateBmp(const WString& inputPath, const WString& outputPath, const uint8_t* pixels, uint32_t width,
              uint32_t height, int frameNumber, WChar* bitmapPath, bool singleFrame);

}  // namespace zol
