// The image object's PNG encode: files read back by the system's libpng and
// by our own decode give the pixels the image held; the palette it writes
// (trimmed, background entry first and transparent), bKGD and pHYs; and its
// failures.
#include <gtest/gtest.h>

#include "codecs/io/cx_mem_file.h"
#include "image/cx_image.h"
#include "image/cx_image_png.h"
#include "libpng_oracle.h"

namespace zol::test::png {
namespace {

// The header's resolution is the decoders' to set; the tests set it too.
class TestImage : public CxImage {
public:
    using CxImage::MutableHeader;
};

constexpr int kPalette = 3, kRgb = 2, kRgba = 6;

std::string encode(CxImage& image) {
    CxMemFile file;
    EXPECT_TRUE(image.Encode(file, FORMAT_PNG)) << image.GetLastError();
    return file.Size() > 0 ? std::string(reinterpret_cast<const char*>(file.Buffer()), size_t(file.Size())) : "";
}

// Colours from position and a little noise; indices likewise, over the
// palette's whole range.
void fill(CxImage& image, uint32_t seed) {
    uint32_t state = seed;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return uint8_t(state >> 24);
    };
    const uint32_t colours = image.Header().biClrUsed;
    for (uint32_t i = 0; i < colours; ++i)
        image.SetPaletteColor(i, RgbQuad{uint8_t(i * 3), uint8_t(next()), uint8_t(255 - i), 0});
    for (uint32_t y = 0; y < image.GetHeight(); ++y) {
        for (uint32_t x = 0; x < image.GetWidth(); ++x) {
            if (colours) {
                image.SetPixelIndex(x, y, uint8_t(next() % colours));
            } else {
                image.SetPixelColor(x, y, RgbQuad{uint8_t(x * 7 + next() % 8), uint8_t(y * 11), next(), 0});
            }
            if (image.AlphaIsValid()) image.AlphaSet(x, y, next());
        }
    }
}

// The colour (and alpha) of pixel (x, file row r) as libpng decoded it.
RgbQuad oracleColour(const OraclePicture& o, uint32_t x, uint32_t r) {
    const uint8_t* s = o.samples.data() + size_t{r} * o.rowBytes;
    if (o.colorType == kPalette) {
        const auto& c = o.palette.at(s[x]);
        return RgbQuad{c.blue, c.green, c.red, 0};
    }
    const size_t n = o.colorType == kRgba ? 4 : 3;
    return RgbQuad{s[n * x + 2], s[n * x + 1], s[n * x], 0};
}

void expectSamePixels(const CxImage& image, const OraclePicture& o) {
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_TRUE(o.warnings.empty()) << o.warnings.front();
    ASSERT_EQ(o.width, image.GetWidth());
    ASSERT_EQ(o.height, image.GetHeight());
    const uint32_t h = image.GetHeight();
    for (uint32_t r = 0; r < h; ++r) {
        for (uint32_t x = 0; x < image.GetWidth(); ++x) {
            const uint32_t y = h - 1 - r;  // the file's top row is the bitmap's last
            ASSERT_EQ(oracleColour(o, x, r), image.GetPixelColor(x, y)) << "x " << x << " y " << y;
            if (image.AlphaIsValid()) {
                ASSERT_EQ(o.samples[size_t{r} * o.rowBytes + 4 * x + 3], image.AlphaGet(x, y))
                    << "x " << x << " y " << y;
            }
        }
    }
}

TEST(PngImageEncode, PixelsReadBackByLibpngAndByOurDecode) {
    const struct {
        const char* name;
        uint32_t bpp;
        bool alpha;
        int colorType, bitDepth;
    } kinds[] = {{"1-bit palette", 1, false, kPalette, 1},  {"4-bit palette", 4, false, kPalette, 4},
                 {"8-bit palette", 8, false, kPalette, 8},  {"24-bit", 24, false, kRgb, 8},
                 {"24-bit with alpha", 24, true, kRgba, 8}, {"8-bit palette with alpha", 8, true, kRgba, 8}};
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {7, 3}, {13, 5}, {33, 17}, {2, 40}};
    for (const auto& kind : kinds) {
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << kind.name << " " << w << "x" << h);
            CxImage image;
            ASSERT_NE(image.Create(w, h, kind.bpp), nullptr);
            if (kind.alpha) {
                ASSERT_TRUE(image.AlphaCreate());
            }
            fill(image, w * 100 + h);
            const std::string file = encode(image);
            const OraclePicture o = decodeWithSystemLibpng(file);
            EXPECT_EQ(o.colorType, kind.colorType);
            EXPECT_EQ(o.bitDepth, kind.bitDepth);
            expectSamePixels(image, o);

            CxMemFile in(reinterpret_cast<uint8_t*>(const_cast<char*>(file.data())), file.size());
            CxImage back;
            ASSERT_TRUE(back.Decode(in, FORMAT_PNG)) << back.GetLastError();
            ASSERT_EQ(back.GetWidth(), w);
            ASSERT_EQ(back.GetHeight(), h);
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x) {
                    ASSERT_EQ(back.GetPixelColor(x, y), image.GetPixelColor(x, y))
                        << "our decode, x " << x << " y " << y;
                }
            }
        }
    }
}

TEST(PngImageEncode, SmallPicturesCarryThePaletteUpToTheHighestIndexUsed) {
    const struct {
        const char* name;
        uint32_t bpp, width, height;
        uint8_t highest;
        size_t entries;
    } cases[] = {{"8-bit", 8, 10, 10, 5, 6},
                 {"8-bit, 65535 pixels", 8, 255, 257, 200, 201},
                 {"8-bit, 65536 pixels", 8, 256, 256, 5, 256},
                 {"4-bit", 4, 5, 5, 3, 4},
                 {"4-bit, only index 0", 4, 3, 2, 0, 1},
                 {"1-bit keeps both colours", 1, 9, 3, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxImage image;
        ASSERT_NE(image.Create(c.width, c.height, c.bpp), nullptr);
        fill(image, 5);
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) image.SetPixelIndex(x, y, uint8_t((x + y) % (c.highest + 1)));
        }
        image.SetPixelIndex(c.width - 1, 0, c.highest);
        const OraclePicture o = decodeWithSystemLibpng(encode(image));
        EXPECT_EQ(o.palette.size(), c.entries);
        EXPECT_TRUE(o.trns.empty());
        expectSamePixels(image, o);
    }
}

TEST(PngImageEncode, BackgroundEntryMovesToTheFrontAndIsTransparent) {
    const struct {
        const char* name;
        uint32_t bpp;
        int background;
    } cases[] = {{"8-bit", 8, 7}, {"4-bit", 4, 13}, {"1-bit", 1, 1}, {"already first", 8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxImage image;
        ASSERT_NE(image.Create(11, 6, c.bpp), nullptr);
        fill(image, 9);
        image.Settings().backgroundIndex = c.background;
        const OraclePicture o = decodeWithSystemLibpng(encode(image));
        ASSERT_TRUE(o.ok) << o.error;
        const RgbQuad moved = image.GetPaletteColor(uint32_t(c.background));
        ASSERT_FALSE(o.palette.empty());
        EXPECT_EQ(o.palette[0], (OraclePicture::Rgb{moved.rgbRed, moved.rgbGreen, moved.rgbBlue}));
        if (c.background != 0 && size_t(c.background) < o.palette.size()) {
            const RgbQuad first = image.GetPaletteColor(0);
            EXPECT_EQ(o.palette[size_t(c.background)],
                      (OraclePicture::Rgb{first.rgbRed, first.rgbGreen, first.rgbBlue}));
        }
        EXPECT_EQ(o.trns, std::vector<uint8_t>{0});
        EXPECT_TRUE(o.hasBkgd);
        EXPECT_EQ(o.bkgdIndex, 0);
        expectSamePixels(image, o);
    }
}

TEST(PngImageEncode, BackgroundAndResolution) {
    const struct {
        const char* name;
        uint32_t bpp;
        int background;
        bool alpha;
        int32_t xPerMetre, yPerMetre;
        uint16_t red, green, blue;
    } cases[] = {{"no background: white", 24, -1, false, 3780, 3780, 255, 255, 255},
                 {"the image's background colour", 24, 0, false, 2835, 5905, 10, 20, 30},
                 {"with alpha", 24, 3, true, 1, 2, 10, 20, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage image;
        ASSERT_NE(image.Create(4, 3, c.bpp), nullptr);
        if (c.alpha) {
            ASSERT_TRUE(image.AlphaCreate());
        }
        fill(image, 3);
        image.Settings().backgroundIndex = c.background;
        image.Settings().backgroundColour = RgbQuad{30, 20, 10, 0};
        image.MutableHeader().biXPelsPerMeter = c.xPerMetre;
        image.MutableHeader().biYPelsPerMeter = c.yPerMetre;
        const OraclePicture o = decodeWithSystemLibpng(encode(image));
        ASSERT_TRUE(o.ok) << o.error;
        EXPECT_TRUE(o.hasBkgd);
        EXPECT_EQ(o.bkgdRed, c.red);
        EXPECT_EQ(o.bkgdGreen, c.green);
        EXPECT_EQ(o.bkgdBlue, c.blue);
        EXPECT_TRUE(o.hasPhys);
        EXPECT_EQ(o.physX, uint32_t(c.xPerMetre));
        EXPECT_EQ(o.physY, uint32_t(c.yPerMetre));
        EXPECT_EQ(o.physUnit, 1);
        EXPECT_TRUE(o.trns.empty());
    }
    CxImage fresh;  // 96 dots an inch unless a decoder said otherwise
    ASSERT_NE(fresh.Create(2, 2, 24), nullptr);
    const OraclePicture o = decodeWithSystemLibpng(encode(fresh));
    EXPECT_EQ(o.physX, 3780u);
    EXPECT_EQ(o.physY, 3780u);
}

// A memory file whose writes fail once limit bytes are in, or whose flush fails.
class FailingFile : public CxMemFile {
public:
    FailingFile(size_t limit, bool flushFails) : limit_(limit), flushFails_(flushFails) {}
    size_t Write(const void* buffer, size_t size, size_t count) override {
        if (written_ + size * count > limit_) return 0;
        written_ += size * count;
        return CxMemFile::Write(buffer, size, count);
    }
    bool Flush() override { return !flushFails_ && CxMemFile::Flush(); }

private:
    size_t limit_, written_ = 0;
    bool flushFails_;
};

TEST(PngImageEncode, Failures) {
    CxImage picture;
    ASSERT_NE(picture.Create(40, 30, 24), nullptr);
    fill(picture, 1);
    const size_t whole = encode(picture).size();
    const struct {
        const char* name;
        size_t limit;
        bool flushFails;
    } cases[] = {{"first write", 0, false},
                 {"in the header", 20, false},
                 {"in the image data", whole / 2, false},
                 {"at the end", whole - 1, false},
                 {"flush", size_t(-1), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FailingFile file(c.limit, c.flushFails);
        EXPECT_FALSE(picture.Encode(file, FORMAT_PNG));
        EXPECT_STREQ(picture.GetLastError(), "Error saving PNG file");
    }

    CxImage empty;
    CxMemFile sink;
    EXPECT_FALSE(empty.Encode(sink, FORMAT_PNG));
    EXPECT_STREQ(empty.GetLastError(), "null image!!!");

    CxImagePNG codec;
    codec.MakeGhost(picture);
    EXPECT_FALSE(codec.Encode(static_cast<CxFile*>(nullptr)));
    EXPECT_STREQ(codec.GetLastError(), "null file handler");
}

}  // namespace
}  // namespace zol::test::png
