#include "reduced_picture.h"

#include <gtest/gtest.h>

#include "image/cx_image.h"
#include "test_support.h"

namespace zol::test {

std::vector<uint8_t> reducedTo8Bits(const std::filesystem::path& bitmap) {
    CxImage image;
    EXPECT_TRUE(image.Load(wide(bitmap), FORMAT_BMP));
    EXPECT_TRUE(image.DecreaseBpp(8, false, nullptr, 0));
    std::vector<uint8_t> rgb;
    for (int64_t row = int64_t{image.GetHeight()} - 1; row >= 0; --row) {
        for (uint32_t x = 0; x < image.GetWidth(); ++x) {
            const RgbQuad c = image.GetPixelColor(x, row);
            rgb.insert(rgb.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
        }
    }
    return rgb;
}

}  // namespace zol::test
