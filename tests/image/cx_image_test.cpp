// The image object: creation limits, loading with fallbacks, pixels and
// palettes, ownership between objects.
#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "codecs/io/cx_mem_file.h"
#include "codecs/picture_budget.h"
#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "test_support.h"

namespace zol::test {
namespace {

struct DepthCase {
    uint32_t asked, bpp, colours;
};

TEST(CreateImage, NormalisesTheDepth) {
    const DepthCase cases[] = {{0, 1, 2}, {1, 1, 2}, {2, 4, 16}, {4, 4, 16}, {5, 8, 256},
                               {8, 8, 256}, {16, 24, 0}, {24, 24, 0}, {32, 24, 0}};
    for (const DepthCase& c : cases) {
        CxImage image;
        ASSERT_NE(image.Create(10, 3, c.asked), nullptr) << c.asked;
        EXPECT_EQ(image.GetBpp(), c.bpp) << c.asked;
        EXPECT_EQ(image.GetPaletteSize(), c.colours * 4) << c.asked;
        EXPECT_EQ(image.GetEffectiveWidth() % 4, 0u);
    }
}

TEST(CreateImage, RefusesMoreThan500MiB) {
    CxImage image;
    EXPECT_EQ(image.Create(15000, 15000, 24), nullptr);
    EXPECT_STREQ(image.GetLastError(), "CxImage::Create Too big memory size for alloc");
    EXPECT_FALSE(image.HasBitmap());
    EXPECT_NE(image.Create(8000, 8000, 24), nullptr);
    EXPECT_NE(image.Create(0, 5, 24), nullptr);
    EXPECT_EQ(image.GetBits(), image.GetBits(0));
    EXPECT_EQ(image.GetBits(5), nullptr);
}

// Below 500 MiB the memory budget of a run decides: a picture is refused
// by its pixel count, whatever its depth, since every picture is carried
// on as 24-bit pixels, and the refusal is logged with its size.
TEST(CreateImage, RefusesPicturesBeyondTheMemoryBudget) {
    const uint64_t most = PICTURE_MEMORY_BUDGET / PICTURE_BYTES_PER_PIXEL;
    struct Case {
        uint32_t width, height, bpp;
        uint64_t inputBytes;  // the size of the file being decoded; 0: none
        bool fits;
    };
    const Case cases[] = {
        {10000, 10000, 24, 0, false},
        {10000, 10000, 1, 0, false},
        {static_cast<uint32_t>(most / 4000), 4000, 8, 0, true},
        {static_cast<uint32_t>(most / 4000) + 1, 4000, 8, 0, false},
        // A file that holds a byte for every 64 pixels carries its picture:
        // a 100-megapixel scan or panorama comes back, a few bytes claiming
        // as much do not.
        {10000, 10000, 24, 10000 * 10000 / DATA_PIXELS_PER_BYTE, true},
        {10000, 10000, 24, 10000 * 10000 / DATA_PIXELS_PER_BYTE - 1, false},
        {10000, 10000, 24, 756, false},
    };
    ScratchDir dir;
    resetEngine(dir / "engine.log");
    engineLog().OpenAppend((dir / "engine.log").string().c_str());
    for (const Case& c : cases) {
        CxImage image;
        image.SetDecodeInputBytes(c.inputBytes);
        const bool created = image.Create(c.width, c.height, c.bpp) != nullptr;
        EXPECT_EQ(created, c.fits) << c.width << "x" << c.height << "x" << c.bpp << " of " << c.inputBytes;
        const std::string refusal = std::to_string(c.width) + "x" + std::to_string(c.height) + " pixels does not fit";
        const std::string log = readFile(dir / "engine.log");
        EXPECT_EQ(log.find(refusal) != std::string::npos, !c.fits) << log;
        engineLog().Flush();  // the next case's line is written even when it is the same
        std::filesystem::resize_file(dir / "engine.log", 0);
    }
}

class LoadImage : public testing::Test {
protected:
    void SetUp() override {
        BmpLayout layout;
        layout.width = 4;
        layout.height = 3;
        layout.pixelData = rows24(4, 3, pattern);
        writeFile(dir / "a.bmp", buildBmp(layout));
        writeFile(dir / "junk.bin", std::string(64, 'j'));
    }
    ScratchDir dir;
};

TEST_F(LoadImage, ExplicitFormatThatFailsFallsBackToRecognition) {
    CxImage image;
    ASSERT_TRUE(image.Load(wide(dir / "a.bmp"), FORMAT_JPG));
    EXPECT_EQ(image.GetFormat(), FORMAT_BMP);
    EXPECT_EQ(image.GetWidth(), 4u);
}

TEST_F(LoadImage, FailedExplicitLoadKeepsTheExplicitCodecsMessage) {
    CxImage image;
    EXPECT_FALSE(image.Load(wide(dir / "junk.bin"), FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "Error reading BMP info");
    CxImage automatic;
    EXPECT_FALSE(automatic.Load(wide(dir / "junk.bin"), FORMAT_UNKNOWN));
    EXPECT_STREQ(automatic.GetLastError(), "Decode: Unknown or wrong format");
    CxImage missing;
    EXPECT_FALSE(missing.Load(wide(dir / "none.bmp"), FORMAT_BMP));
    EXPECT_STREQ(missing.GetLastError(), "");
}

TEST_F(LoadImage, SavedBitmapLoadsBackUnchanged) {
    CxImage image;
    ASSERT_TRUE(image.Load(wide(dir / "a.bmp"), FORMAT_BMP));
    ASSERT_TRUE(image.Save(wide(dir / "b.bmp"), FORMAT_BMP));
    CxImage again;
    ASSERT_TRUE(again.Load(wide(dir / "b.bmp"), FORMAT_BMP));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(again.GetPixelColor(x, y), image.GetPixelColor(x, y));
    }
    EXPECT_FALSE(image.Save(wide(dir / "c.raw"), FORMAT_RAW));
    EXPECT_STREQ(image.GetLastError(), "Save RAW not supported");
    CxMemFile sink;
    EXPECT_FALSE(image.Encode(sink, 42));
    EXPECT_STREQ(image.GetLastError(), "Encode: Unknown format");
}

TEST(ImagePixels, OutsideTheImageGivesTheBackground) {
    CxImage image;
    image.Create(2, 2, 24);
    image.Settings().backgroundColour = RgbQuad{1, 2, 3, 0};
    image.SetPixelColor(1, 1, RgbQuad{9, 8, 7, 0});
    EXPECT_EQ(image.GetPixelColor(1, 1), (RgbQuad{9, 8, 7, 0}));
    EXPECT_EQ(image.GetPixelColor(2, 0), (RgbQuad{1, 2, 3, 0}));
    EXPECT_EQ(image.GetPixelColor(0, -1), (RgbQuad{1, 2, 3, 0}));
    image.SetPixelColor(-1, 5, RgbQuad{});  // ignored
}

RgbQuad rgb(uint8_t r, uint8_t g, uint8_t b) { return RgbQuad{b, g, r, 0}; }

TEST(ImagePalette, NearestIndexRules) {
    CxImage image;
    image.Create(4, 1, 4);
    image.SetStdPalette();
    EXPECT_EQ(image.GetPaletteColor(9), rgb(0xFF, 0, 0));
    EXPECT_EQ(image.GetNearestIndex(rgb(19, 19, 19)), 0);        // dark: entry 0 without search
    EXPECT_EQ(image.GetNearestIndex(rgb(0xFF, 0, 0)), 9);        // exact
    EXPECT_EQ(image.GetNearestIndex(rgb(0xF0, 0x10, 0x10)), 9);  // nearest
    EXPECT_EQ(image.GetNearestIndex(rgb(0x60, 0x60, 0x60)), 8);  // 808080 beats the others
    // The cache answers a repeated colour; changing the palette drops it.
    image.SetPaletteColor(9, rgb(0, 0, 1));
    EXPECT_NE(image.GetNearestIndex(rgb(0xFF, 0, 0)), 9);
    image.SetPixelColor(2, 0, rgb(0xFF, 0xFF, 0));
    EXPECT_EQ(image.GetPixelIndex(2, 0), 11);

    CxImage eight;
    eight.Create(1, 1, 8);
    eight.SetStdPalette();
    EXPECT_EQ(eight.GetPaletteColor(1), rgb(0x33, 0x66, 0x33));
    EXPECT_EQ(eight.GetPaletteColor(255), rgb(0, 0xFF, 0xFF));
    // Ties keep the lower index: 336633 stands at 1 and at 41.
    EXPECT_EQ(eight.GetNearestIndex(rgb(0x33, 0x66, 0x33)), 1);
}

TEST(ImageOwnership, TakeOverMovesAndGhostsBorrow) {
    CxImage source;
    source.Create(3, 3, 24);
    source.SetPixelColor(0, 0, rgb(1, 2, 3));
    source.Settings().quality = 42;
    CxImage owner;
    owner.TakeOver(source);
    EXPECT_FALSE(source.HasBitmap());
    EXPECT_EQ(source.GetWidth(), 0u);
    EXPECT_EQ(owner.Settings().quality, 42);
    {
        CxImage ghost;
        ghost.MakeGhost(owner);
        EXPECT_EQ(ghost.GetBits(), owner.GetBits());
        ghost.FreeBitmap();  // a ghost frees nothing
    }
    EXPECT_EQ(owner.GetPixelColor(0, 0), rgb(1, 2, 3));

    CxImage blank;
    blank.CopySettings(owner);
    EXPECT_EQ(blank.Settings().quality, 42);
    CxImage holding;
    holding.Create(1, 1, 24);
    holding.CopySettings(owner);
    EXPECT_EQ(holding.Settings().quality, 75);
}

}  // namespace
}  // namespace zol::test
