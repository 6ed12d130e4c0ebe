// Format ids of the image object and the converters.
#pragma once

#include <cstdint>

namespace zol {

enum ImageFormat : uint32_t {
    FORMAT_UNKNOWN = 0,  // automatic recognition on decode
    FORMAT_BMP = 1,
    FORMAT_GIF = 2,
    FORMAT_JPG = 3,
    FORMAT_PNG = 4,
    FORMAT_TIF = 5,
    FORMAT_RAW = 6,
};

constexpr uint32_t imageFormatCount = 7;

}  // namespace zol
