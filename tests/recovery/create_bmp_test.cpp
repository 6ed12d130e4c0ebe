// The intermediate bitmap: layout, padding, naming, and what it never overwrites.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codecs/bmp/bitmap_types.h"
#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "recovery/create_bmp.h"
#include "recovery/image_parser.h"
#include "run/result_codes.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

uint32_t le32(const std::string& s, size_t at) { return readLe32(reinterpret_cast<const uint8_t*>(s.data() + at)); }

class Bitmap : public testing::Test {
protected:
    void SetUp() override { engineLog().OpenAppend((dir / "engine.log").string().c_str()); }
    int create(const fs::path& output, uint32_t w, uint32_t h, int frame = 1, bool single = true) {
        pixels.assign(size_t{w} * h * 3, 0);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 1);
        std::fill(std::begin(path), std::end(path), WChar(0));
        return CreateBmp(context.run, wide(output), pixels.data(), w, h, frame, path, single);
    }
    ScratchDir dir;
    TestRun context;
    std::vector<uint8_t> pixels;
    WChar path[bitmapPathCapacity];
};

TEST_F(Bitmap, RowsArePaddedToFourBytesBottomRowFirstInBlueGreenRed) {
    const std::pair<uint32_t, uint32_t> widthAndPad[] = {{1, 1}, {4, 0}, {5, 1}, {6, 2}, {7, 3}};
    for (const auto& [width, pad] : widthAndPad) {
        std::string name = std::to_string(width);
        name += ".bmp";
        const fs::path out = dir / name;
        ASSERT_EQ(create(out, width, 2), 0);
        const std::string file = readFile(out);
        const uint32_t imageSize = 2 * (3 * width + pad);
        ASSERT_EQ(file.size(), 54 + imageSize) << width;
        EXPECT_EQ(file.substr(0, 2), "BM");
        EXPECT_EQ(le32(file, 2), 54 + imageSize);
        EXPECT_EQ(le32(file, 10), 54u);
        EXPECT_EQ(le32(file, 14), 40u);
        EXPECT_EQ(le32(file, 18), width);
        EXPECT_EQ(le32(file, 22), 2u);
        EXPECT_EQ(le32(file, 34), imageSize);
        EXPECT_EQ(le32(file, 38), 3780u);
        // The first stored row is the picture's bottom row, as B, G, R.
        const size_t bottom = size_t{width} * 3;
        EXPECT_EQ(uint8_t(file[54]), pixels[bottom + 2]);
        EXPECT_EQ(uint8_t(file[56]), pixels[bottom]);
        for (uint32_t p = 0; p < pad; ++p) EXPECT_EQ(file[54 + 3 * width + p], '\0');
    }
    ASSERT_EQ(create(dir / "one.bmp", 1, 1), 0);
    EXPECT_EQ(readFile(dir / "one.bmp").size(), 58u);
}

TEST_F(Bitmap, NameFollowsTheOutputPathAndTheFrameNumber) {
    ASSERT_EQ(create(dir / "pic.jpg", 2, 2, 3, false), 0);
    EXPECT_EQ(narrow(path), (dir / "pic_(3).bmp").string());
    EXPECT_TRUE(fs::exists(dir / "pic_(3).bmp"));
    ASSERT_EQ(create(dir / "pic.jpg", 2, 2), 0);
    EXPECT_EQ(narrow(path), (dir / "pic.bmp").string());
}

TEST_F(Bitmap, NeverOverwritesAFileBesideTheOutput) {
    writeFile(dir / "pic.bmp", "precious");
    ASSERT_EQ(create(dir / "pic.png", 2, 2), 0);
    EXPECT_EQ(readFile(dir / "pic.bmp"), "precious");
    EXPECT_EQ(narrow(path), (dir / "pic(2).bmp").string());
    EXPECT_TRUE(fs::exists(dir / "pic(2).bmp"));
}

TEST_F(Bitmap, ReplacesTheFileTheHostNamed) {
    writeFile(dir / "out.bmp", "old");
    ASSERT_EQ(create(dir / "out.bmp", 2, 2), 0);
    EXPECT_EQ(readFile(dir / "out.bmp").size(), 54u + 16u);
}

TEST_F(Bitmap, NoPixelsIsNotRecoveredButTheNameIsGiven) {
    EXPECT_EQ(CreateBmp(context.run, wide(dir / "x.jpg"), nullptr, 3, 3, 1, path, true), rcNotRecovered);
    EXPECT_EQ(narrow(path), (dir / "x.bmp").string());
    EXPECT_FALSE(fs::exists(dir / "x.bmp"));
}

TEST_F(Bitmap, UnwritableDirectoryFailsWithCodeOne) {
    EXPECT_EQ(create(dir / "no" / "such" / "x.bmp", 2, 2), rcBitmapFailed);
    EXPECT_EQ(lastLogMessage(dir / "engine.log"), "CreateBmp(): Unresolved exception (code = 1)");
}

TEST_F(Bitmap, BreakFlagLeavesNoUnfinishedBitmap) {
    context.breakFlag = 1;
    const int result = create(dir / "pic.png", 64, 64);
    EXPECT_EQ(result, rcCancelled);
    EXPECT_FALSE(fs::exists(dir / "pic.bmp"));
    EXPECT_EQ(lastLogMessage(dir / "engine.log"), "CreateBmp(): cancelled; the unfinished bitmap was removed");
}

TEST_F(Bitmap, PathBeyondTheBuffersIsRefused) {
    std::string name(250, 'm');
    name += ".jpg";
    EXPECT_EQ(create(dir / std::string(250, 'n') / name, 2, 2), rcBitmapFailed);
}

class SizedParser : public CImageParser {
public:
    SizedParser(const RunContext& run, uint32_t w, uint32_t h) : CImageParser(run) {
        width = w;
        height = h;
    }
};

// A 24-bit image object holding the picture of pixels (top-down RGB), its
// row padding filled with noise.
std::unique_ptr<CxImage> imageOf(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h) {
    auto image = std::make_unique<CxImage>();
    EXPECT_NE(image->Create(w, h, 24), nullptr);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = image->GetBits(y);
        const uint8_t* rgb = pixels.data() + size_t{h - 1 - y} * w * 3;
        for (uint32_t x = 0; x < w; ++x) {
            row[3 * x] = rgb[3 * x + 2];
            row[3 * x + 1] = rgb[3 * x + 1];
            row[3 * x + 2] = rgb[3 * x];
        }
        for (size_t k = size_t{w} * 3; k < image->GetEffectiveWidth(); ++k) row[k] = 0xA5;
    }
    return image;
}

// Sizes with and without row padding, and one that takes more than one
// write when the rows go to the file as they are.
TEST_F(Bitmap, KeptImageRowsGiveTheSameFileAsRgbPixels) {
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 2}, {4, 3}, {5, 2}, {7, 3}, {24000, 130}};
    for (const auto& [w, h] : sizes) {
        ASSERT_EQ(create(dir / "rgb.bmp", w, h), 0);
        SizedParser parser(context.run, w, h);
        ASSERT_EQ(parser.TakePixels(imageOf(pixels, w, h)), rcSuccess);
        EXPECT_EQ(parser.Pixels(), nullptr) << "the image's rows are kept, not copied";
        ASSERT_EQ(CreateBmp(context.run, wide(dir / "kept.bmp"), parser.Rows(), w, h, 1, path, true), 0);
        EXPECT_TRUE(readFile(dir / "kept.bmp") == readFile(dir / "rgb.bmp")) << w << "x" << h;
    }
}

TEST_F(Bitmap, KeptImageOfOneColourCarriesNothing) {
    const uint32_t w = 8, h = 4;
    std::vector<uint8_t> uniform(size_t{w} * h * 3);
    for (size_t i = 0; i < uniform.size(); i += 3) {
        uniform[i] = 9;
        uniform[i + 1] = 8;
        uniform[i + 2] = 7;
    }
    SizedParser one(context.run, w, h);
    EXPECT_EQ(one.TakePixels(imageOf(uniform, w, h)), rcNotRecovered);
    EXPECT_TRUE(one.Rows().empty());
    EXPECT_EQ(CreateBmp(context.run, wide(dir / "one.bmp"), one.Rows(), w, h, 1, path, true), rcNotRecovered);
    // One sample of the last pixel differs: a picture.
    uniform.back() = 6;
    SizedParser two(context.run, w, h);
    EXPECT_EQ(two.TakePixels(imageOf(uniform, w, h)), rcSuccess);
    EXPECT_FALSE(two.Rows().empty());
}

TEST_F(Bitmap, BreakFlagLeavesNoUnfinishedBitmapFromKeptRows) {
    pixels.assign(size_t{64} * 64 * 3, 0);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
    SizedParser parser(context.run, 64, 64);
    ASSERT_EQ(parser.TakePixels(imageOf(pixels, 64, 64)), rcSuccess);
    context.breakFlag = 1;
    const int result = CreateBmp(context.run, wide(dir / "pic.png"), parser.Rows(), 64, 64, 1, path, true);
    EXPECT_EQ(result, rcCancelled);
    EXPECT_FALSE(fs::exists(dir / "pic.bmp"));
}

TEST(ExtractPixels, RefusesPicturesBeyondTheLimits) {
    TestRun context;
    CxImage image;
    const std::pair<uint32_t, uint32_t> sizes[] = {{30001, 1}, {1, 30001}, {30000, 30000}};
    for (const auto& [w, h] : sizes) {
        SizedParser parser(context.run, w, h);
        EXPECT_EQ(parser.ExtractPixels(image), rcNotRecovered);
        EXPECT_EQ(parser.Width(), 0u);
        EXPECT_EQ(parser.Pixels(), nullptr);
    }
}

}  // namespace
}  // namespace zol::test
