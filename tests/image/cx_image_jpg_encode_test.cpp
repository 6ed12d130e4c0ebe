// The image object's JPEG encode: what it refuses, what it logs, and that
// the file it writes decodes back to the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "codecs/io/cx_mem_file.h"
#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "image/cx_image_jpg.h"
#include "test_support.h"

namespace zol::test {
namespace {

TEST(JpegEncode, WritesAPictureThatDecodesBackClosely) {
    ScratchDir dir;
    engineLog().OpenAppend((dir / "engine.log").string().c_str());
    CxImage image;
    ASSERT_NE(image.Create(37, 21, 24), nullptr);
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 37; ++x) image.SetPixelColor(x, y, RgbQuad{uint8_t(x * 6), uint8_t(y * 12), uint8_t(90), 0});
    }
    image.Settings().quality = 100;
    ASSERT_TRUE(image.Save(wide(dir / "out.jpg"), FORMAT_JPG)) << image.GetLastError();

    CxImage back;
    ASSERT_TRUE(back.Load(wide(dir / "out.jpg"), FORMAT_JPG));
    EXPECT_EQ(back.GetFormat(), FORMAT_JPG);
    ASSERT_EQ(back.GetWidth(), 37u);
    ASSERT_EQ(back.GetHeight(), 21u);
    int worst = 0;
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 37; ++x) {
            const RgbQuad a = image.GetPixelColor(x, y), b = back.GetPixelColor(x, y);
            worst = std::max({worst, std::abs(a.rgbRed - b.rgbRed), std::abs(a.rgbGreen - b.rgbGreen),
                              std::abs(a.rgbBlue - b.rgbBlue)});
        }
    }
    EXPECT_LE(worst, 12);  // quality 100 with 4:2:0 chroma

    const auto lines = logMessages(dir / "engine.log");
    const std::vector<std::string> expected = {
        "Trying to create ghost object for JPEG", "Ghost object for JPEG was created", "Start encoding JPEG",
        "CxImageJPG::Encode - starting create compress", "CxImageJPG::Encode - compress was created",
        "CxImageJPG::Encode - starting create CxFileJpg", "CxImageJPG::Encode - CxFileJpg was created",
        "CxImageJPG::Encode - setting defaults", "CxImageJPG::Encode - defaults were setted",
        "CxImageJPG::Encode - setting quality", "CxImageJPG::Encode - quality was setted",
        "CxImageJPG::Encode - starting compression", "CxImageJPG::Encode - starting compression finished",
        "CxImageJPG::Encode - start of compressing lines", "CxImageJPG::Encode - compressing lines finished",
        "CxImageJPG::Encode - finishing compression", "CxImageJPG::Encode - compression was finished",
        "CxImageJPG::Encode - destroying compression", "CxImageJPG::Encode - destroying compression was finished"};
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
}

TEST(JpegEncode, PalettedImagesAreRefused) {
    CxImage image;
    image.Create(4, 4, 8);
    CxMemFile sink;
    EXPECT_FALSE(image.Encode(sink, FORMAT_JPG));
    EXPECT_STREQ(image.GetLastError(), "JPEG can save only RGB or GreyScale images");
}

// The JFIF header holds the resolution in dots per inch up to 65535; more
// (a TIFF may declare 2^31 - 1) is written as the largest it holds.
TEST(JpegEncode, ResolutionIsClampedToTheJfifField) {
    const struct {
        int32_t dpi;
        uint16_t written;
    } cases[] = {{300, 300}, {65535, 65535}, {65536, 65535}, {100000, 65535}, {2147483647, 65535}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        CxImage image;
        ASSERT_NE(image.Create(8, 8, 24), nullptr);
        image.Settings().xDpi = c.dpi;
        image.Settings().yDpi = c.dpi;
        CxMemFile sink;
        ASSERT_TRUE(image.Encode(sink, FORMAT_JPG)) << image.GetLastError();
        const uint8_t* b = sink.Buffer();
        ASSERT_GE(sink.Size(), 18);
        // SOI, APP0 marker and length, "JFIF\0", version, units, densities.
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(b + 6), 5), std::string("JFIF\0", 5));
        EXPECT_EQ(b[13], 1);  // dots per inch
        EXPECT_EQ(b[14] << 8 | b[15], c.written);
        EXPECT_EQ(b[16] << 8 | b[17], c.written);
    }
}

}  // namespace
}  // namespace zol::test
