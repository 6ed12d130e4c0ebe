// Floating-point values from a file turned into integer fields: the
// saturating conversion at and past the ends of each type and for NaN, and
// the bitmap header's pixels per metre for resolutions it cannot hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "codecs/bmp/bitmap_types.h"
#include "codecs/saturating_cast.h"

namespace zol::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

TEST(SaturatingCast, TruncatesInRangeAndSaturatesOutside) {
    const struct {
        double value;
        int32_t asInt32;
        uint32_t asUint32;
        uint8_t asUint8;
    } cases[] = {
        {0.0, 0, 0, 0},
        {1.9, 1, 1, 1},
        {-1.9, -1, 0, 0},
        {-0.5, 0, 0, 0},
        {255.99, 255, 255, 255},
        {256.0, 256, 256, 255},
        {2147483647.9, kMax32, 2147483647u, 255},
        {2147483648.0, kMax32, 2147483648u, 255},
        {-2147483648.9, kMin32, 0, 0},
        {-2147483649.0, kMin32, 0, 0},
        {4294967295.7, kMax32, 4294967295u, 255},
        {4294967296.0, kMax32, 4294967295u, 255},
        {8.45e10, kMax32, 4294967295u, 255},  // 2^31 - 1 dpi in pixels per metre
        {-8.45e10, kMin32, 0, 0},
        {kInf, kMax32, 4294967295u, 255},
        {-kInf, kMin32, 0, 0},
        {kNaN, 0, 0, 0},
        {-kNaN, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(saturatingCast<int32_t>(c.value), c.asInt32);
        EXPECT_EQ(saturatingCast<uint32_t>(c.value), c.asUint32);
        EXPECT_EQ(saturatingCast<uint8_t>(c.value), c.asUint8);
    }
    EXPECT_EQ(saturatingCast<int64_t>(9.3e18), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(saturatingCast<int64_t>(-9.3e18), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(saturatingCast<int64_t>(-9.2e18), int64_t(-9.2e18));
    // Single precision: the largest float below 2^31, 2^31 itself, NaN.
    EXPECT_EQ(saturatingCast<int32_t>(2147483520.0f), 2147483520);
    EXPECT_EQ(saturatingCast<int32_t>(2147483648.0f), kMax32);
    EXPECT_EQ(saturatingCast<int32_t>(-2147483648.0f), kMin32);
    EXPECT_EQ(saturatingCast<int32_t>(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(PixelsPerMetre, RoundsAndSaturates) {
    const struct {
        int32_t dpi;
        int32_t perMetre;
    } cases[] = {
        {96, 3780},
        {72, 2835},
        {300, 11811},
        {1, 39},
        {0, 0},
        {-96, 0},
        {kMin32, 0},
        {54546084, 2147483622},  // the largest that fits
        {54546085, kMax32},
        {kMax32, kMax32},  // 8.45e10 pixels per metre
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(pixelsPerMetre(c.dpi), c.perMetre);
    }
}

}  // namespace
}  // namespace zol::test
