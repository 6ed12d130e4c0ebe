// Intact GIFs whose LZW streams are valid but unusual come back pixel for
// pixel: a minimum code size other than the colour table's depth, a full
// dictionary kept until the encoder's clear code, data without a leading
// clear code. Each file is recovered to
// bitmaps through FileRecover and every frame compared with Pillow's decode
// of the same frame (the frames cover the screen and none is transparent).
#include <gtest/gtest.h>

#include <algorithm>

#include "pillow_oracle.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

const fs::path gifData = fs::path(ZOL_TEST_DATA_DIR) / "gif";

struct IntactGif {
    const char* name;
    const char* fixture;  // under tests/data/gif
    int frames;
    friend void PrintTo(const IntactGif& c, std::ostream* out) { *out << c.name; }
};

class IntactGifPicture : public testing::TestWithParam<IntactGif> {
protected:
    void SetUp() override {
        resetEngine(dir / "engine.log");
        SetOutputFormat(ZOL_W("*.bmp"));
        fs::create_directory(dir / "out");
    }
    ScratchDir dir;
};

TEST_P(IntactGifPicture, EveryFrameComesBackWithPillowsPixels) {
    const IntactGif& c = GetParam();
    const fs::path input = dir / "in.gif";
    fs::copy_file(gifData / c.fixture, input);
    ASSERT_EQ(FileRecover(wide(input).c_str(), wide(dir / "out").c_str()), 0);
    std::vector<fs::path> bitmaps;
    for (const auto& e : fs::directory_iterator(dir / "out")) bitmaps.push_back(e.path());
    std::sort(bitmaps.begin(), bitmaps.end());  // numbered _(0), _(1), ...
    ASSERT_EQ(bitmaps.size(), static_cast<size_t>(c.frames));
    if (!pillowAvailable()) GTEST_SKIP() << "no Pillow for /usr/bin/python3";
    for (int k = 0; k < c.frames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const auto expected = decodeWithPillow(gifData / c.fixture, k);
        const auto recovered = decodeWithPillow(bitmaps[k]);
        ASSERT_TRUE(expected && recovered);
        EXPECT_EQ(recovered->width, expected->width);
        EXPECT_EQ(recovered->height, expected->height);
        EXPECT_TRUE(recovered->rgb == expected->rgb) << "pixels differ";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, IntactGifPicture,
    testing::Values(IntactGif{"codeSize11On256Colours", "lzw11-256-100x100.gif", 1},
                    IntactGif{"codeSize8On4Colours", "lzw8-4-40x30.gif", 1},
                    IntactGif{"deferredClear", "deferred-clear-16-110x110.gif", 1},
                    IntactGif{"noLeadingClear", "no-leading-clear-16-40x30.gif", 1},
                    IntactGif{"gifsicleAnimation", "gifsicle-anim2-245x245.gif", 2},
                    IntactGif{"pillowNoise", "pillow-256-noise-64x48.gif", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zol::test
