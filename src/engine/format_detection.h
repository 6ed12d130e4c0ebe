// Which recovery routine gets a file: a PNG header chunk at bytes 12 to 15,
// else its signature, else its extension.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace zol {

enum FormatId : uint8_t {
    fidGif = 1,
    fidJpeg = 2,
    fidTiff = 3,
    fidError = 5,
    fidBMP = 6,
    fidPNG = 7,
    fidRaw = 8,
    fidUnknown = 255,
};

// Also adds the report item "Size" once the file's size is known.
FormatId DetectFormat(const WString& path);

}  // namespace zol
