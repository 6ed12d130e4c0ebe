// The bitmap decoder on intact and damaged files built byte by byte.
#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "codecs/io/cx_mem_file.h"
#include "image/cx_image_bmp.h"

namespace zol::test {
namespace {

struct Decoded {
    bool ok = false;
    std::string error;
    uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;  // top row first
    Rgb at(uint32_t x, uint32_t y) const { return pixels.at(size_t{y} * width + x); }
};

Decoded decode(const std::string& bytes) {
    CxMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), bytes.size());
    CxImageBMP image;
    Decoded d;
    d.ok = image.Decode(file);
    d.error = image.GetLastError();
    if (!d.ok) return d;
    d.width = image.GetWidth();
    d.height = image.GetHeight();
    for (uint32_t y = 0; y < d.height; ++y) {
        for (uint32_t x = 0; x < d.width; ++x) {
            const RgbQuad c = image.GetPixelColor(x, int64_t{d.height} - 1 - y);
            d.pixels.push_back({c.rgbRed, c.rgbGreen, c.rgbBlue});
        }
    }
    return d;
}

void expectPicture(const Decoded& d, uint32_t width, uint32_t height, const std::function<Rgb(int, int)>& colour) {
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.width, width);
    ASSERT_EQ(d.height, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const Rgb want = colour(static_cast<int>(x), static_cast<int>(y));
            const Rgb got = d.at(x, y);
            ASSERT_EQ(got, want) << "pixel " << x << "," << y << " got " << int(got.r) << " " << int(got.g) << " "
                                 << int(got.b);
        }
    }
}

std::vector<Rgb> greyPalette(int n) {
    std::vector<Rgb> p;
    for (int i = 0; i < n; ++i) p.push_back({uint8_t(i * 3 + 1), uint8_t(255 - i), uint8_t(i * 7)});
    return p;
}

Rgb paletteColour(int i) { return greyPalette(256)[i]; }

struct IntactCase {
    const char* name;
    BmpLayout layout;
    uint32_t width, height;
    std::function<Rgb(int, int)> colour;
    friend void PrintTo(const IntactCase& c, std::ostream* out) { *out << c.name; }
};

class IntactBitmap : public testing::TestWithParam<IntactCase> {};

TEST_P(IntactBitmap, DecodesToItsPixels) {
    const IntactCase& c = GetParam();
    expectPicture(decode(buildBmp(c.layout)), c.width, c.height, c.colour);
}

BmpLayout layout24(int w, int h) {
    BmpLayout s;
    s.width = w;
    s.height = h;
    s.pixelData = rows24(w, h, pattern);
    return s;
}

BmpLayout with(BmpLayout s, const std::function<void(BmpLayout&)>& change) {
    change(s);
    return s;
}

auto index8(int x, int y) { return static_cast<uint8_t>((x * 5 + y * 3) % 256); }

BmpLayout layout8(int w, int h, uint32_t headerSize) {
    BmpLayout s;
    s.width = w;
    s.height = h;
    s.bpp = 8;
    s.headerSize = headerSize;
    s.palette = greyPalette(256);
    s.pixelData = rows8(w, h, index8);
    return s;
}

const Rgb white{0xFF, 0xFF, 0xFF};

// The same rows stored top row first, for a negative height.
BmpLayout topDown(BmpLayout s, const std::function<std::string(int, int)>& rows) {
    s.pixelData = rows(s.width, s.height);
    s.height = -s.height;
    return s;
}

BmpLayout os2Layout8(int w, int h, uint32_t headerSize, int colours) {
    BmpLayout s = layout8(w, h, headerSize);
    s.os2 = true;
    s.palette.resize(size_t(colours));
    s.pixelData = rows8(w, h, [=](int x, int y) { return static_cast<uint8_t>(index8(x, y) % colours); });
    return s;
}

BmpLayout bitFields(uint16_t bpp, uint32_t compression, uint32_t headerSize, std::vector<uint32_t> masks,
                    std::string row) {
    BmpLayout s;
    s.width = static_cast<int32_t>(row.size() * 8 / bpp);
    s.height = 1;
    s.bpp = bpp;
    s.compression = compression;
    s.headerSize = headerSize;
    s.masks = std::move(masks);
    s.pixelData = std::move(row);
    return s;
}

std::function<Rgb(int, int)> row(std::vector<Rgb> pixels) {
    return [pixels](int x, int) { return pixels.at(size_t(x)); };
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, IntactBitmap,
    testing::Values(
        IntactCase{"rgb24OddWidth", layout24(5, 3), 5, 3, pattern},
        IntactCase{"damagedSignature", with(layout24(6, 2), [](BmpLayout& s) { s.damagedSignature = true; }), 6, 2,
                   pattern},
        IntactCase{"headerSizeTwelve", with(layout24(3, 3), [](BmpLayout& s) { s.headerSize = 12; }), 3, 3, pattern},
        IntactCase{"headerSizeSixtyFour",
                   with(layout24(4, 2), [](BmpLayout& s) { s.headerSize = 64; }), 4, 2, pattern},
        IntactCase{"paletted8", layout8(7, 4, 40), 7, 4, [](int x, int y) { return paletteColour(index8(x, y)); }},
        IntactCase{"paletted8AfterLongHeader", layout8(7, 4, 124), 7, 4,
                   [](int x, int y) { return paletteColour(index8(x, y)); }},
        IntactCase{"rgb32", with(BmpLayout{}, [](BmpLayout& s) {
                       s.width = 2; s.height = 1; s.bpp = 32;
                       s.pixelData = std::string("\x01\x02\x03\xFF\x04\x05\x06\x00", 8);
                   }), 2, 1, [](int x, int) { return x == 0 ? Rgb{3, 2, 1} : Rgb{6, 5, 4}; }},
        // Channels narrower than 8 bits are widened to the full range, rounded.
        IntactCase{"rgb555", with(BmpLayout{}, [](BmpLayout& s) {
                       s.width = 3; s.height = 1; s.bpp = 16;
                       s.pixelData = std::string("\xFF\x7F\x1F\x00\x03\x00\x00\x00", 8);
                   }), 3, 1, row({white, {0, 0, 0xFF}, {0, 0, 25}})},
        IntactCase{"rgb565Masks", with(BmpLayout{}, [](BmpLayout& s) {
                       s.width = 2; s.height = 1; s.bpp = 16; s.compression = 3;
                       s.masks = {0xF800, 0x07E0, 0x001F};
                       s.pixelData = std::string("\xFF\xFF\xE0\x07", 4);
                   }), 2, 1, row({white, {0, 0xFF, 0}})},
        IntactCase{"rgb4444AlphaBitFields", bitFields(16, 6, 40, {0x0F00, 0x00F0, 0x000F, 0xF000}, "\xC3\xF8\xFF\x0F"),
                   2, 1, row({{136, 204, 51}, white})},
        IntactCase{"rgba4444InV5Header", bitFields(16, 3, 124, {0x0F00, 0x00F0, 0x000F, 0xF000}, "\xC3\xF8\xFF\x0F"),
                   2, 1, row({{136, 204, 51}, white})},
        IntactCase{"rgb32BitFields",
                   bitFields(32, 3, 40, {0xFF000000, 0x00000FF0, 0x00FF0000}, std::string("\x11\x22\x33\x44\xF0\x0F\x00\x80", 8)),
                   2, 1, row({{0x44, 0x21, 0x33}, {0x80, 0xFF, 0}})},
        IntactCase{"rgb32BitFieldsInV5Header",
                   bitFields(32, 3, 124, {0x000000FF, 0x0000FF00, 0x00FF0000}, "\x11\x22\x33\x44\x01\x02\x03\x04"),
                   2, 1, row({{0x11, 0x22, 0x33}, {1, 2, 3}})},
        IntactCase{"rgb32BitFieldsIn52ByteHeader",
                   bitFields(32, 3, 52, {0x000000FF, 0x0000FF00, 0x00FF0000}, "\x11\x22\x33\x44\x01\x02\x03\x04"),
                   2, 1, row({{0x11, 0x22, 0x33}, {1, 2, 3}})},
        IntactCase{"topDown24", topDown(layout24(4, 3), [](int w, int h) {
                       return rows24(w, h, [h](int x, int y) { return pattern(x, h - 1 - y); });
                   }), 4, 3, pattern},
        IntactCase{"topDown8", topDown(layout8(5, 3, 40), [](int w, int h) {
                       return rows8(w, h, [h](int x, int y) { return index8(x, h - 1 - y); });
                   }), 5, 3, [](int x, int y) { return paletteColour(index8(x, y)); }},
        IntactCase{"os2Core", os2Layout8(6, 3, 12, 256), 6, 3, [](int x, int y) { return paletteColour(index8(x, y)); }},
        IntactCase{"os2CoreSmallTable", os2Layout8(6, 3, 12, 20), 6, 3,
                   [](int x, int y) { return paletteColour(index8(x, y) % 20); }},
        IntactCase{"os2ShortHeader", os2Layout8(6, 3, 16, 256), 6, 3,
                   [](int x, int y) { return paletteColour(index8(x, y)); }},
        // A damaged size field in a 40-byte header: read as 40 bytes.
        IntactCase{"headerSizeSixteen", with(layout24(3, 3), [](BmpLayout& s) { s.headerSize = 16; }), 3, 3, pattern},
        // The colour table holds the colours-used count of entries.
        IntactCase{"v5TableOf252", with(layout8(7, 4, 124), [](BmpLayout& s) {
                       s.palette.resize(252);
                       s.coloursUsed = 252;
                       s.pixelData = rows8(7, 4, [](int x, int y) { return static_cast<uint8_t>(index8(x, y) % 252); });
                   }), 7, 4, [](int x, int y) { return paletteColour(index8(x, y) % 252); }},
        IntactCase{"twoBit", with(BmpLayout{}, [](BmpLayout& s) {
                       s.width = 5; s.height = 1; s.bpp = 2;
                       s.palette = greyPalette(4);
                       s.pixelData = std::string("\x1B\xC0\x00\x00", 4);
                   }), 5, 1, row({paletteColour(0), paletteColour(1), paletteColour(2), paletteColour(3), paletteColour(3)})},
        IntactCase{"mono", with(BmpLayout{}, [](BmpLayout& s) {
                       s.width = 9; s.height = 1; s.bpp = 1;
                       s.palette = {{0, 0, 0}, {255, 255, 255}};
                       s.pixelData = std::string("\xA5\x80\x00\x00", 4);
                   }), 9, 1, [](int x, int) { return (0xA580 >> (15 - x)) & 1 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; }},
        IntactCase{"fourBit", with(BmpLayout{}, [](BmpLayout& s) {
                       s.width = 3; s.height = 1; s.bpp = 4;
                       s.palette = greyPalette(16);
                       s.pixelData = std::string("\x1F\x20\x00\x00", 4);
                   }), 3, 1, [](int x, int) { return paletteColour(x == 0 ? 1 : x == 1 ? 15 : 2); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapRepair, WidthOfAPaddedThreePixelRowIsKept) {
    expectPicture(decode(buildBmp(layout24(3, 2))), 3, 2, pattern);
    expectPicture(decode(buildBmp(with(layout24(3, 2), [](BmpLayout& s) { s.imageSize = 0; }))), 3, 2, pattern);
}

TEST(BitmapRepair, ImplausibleWidthIsRecomputedFromTheImageSize) {
    // Rows of 5 pixels (16 bytes each), but the width field says 1000.
    const BmpLayout damaged = with(layout24(5, 3), [](BmpLayout& s) {
        s.imageSize = 48;
        s.width = 1000;
    });
    expectPicture(decode(buildBmp(damaged)), 5, 3, pattern);
}

TEST(BitmapRepair, TruncatedPixelDataKeepsTheRowLengthAndLeavesTheRestBlack) {
    BmpLayout cut = layout24(10, 8);
    cut.pixelData.resize(cut.pixelData.size() / 2 + 7);  // the bottom four rows and a bit
    const std::string stored = cut.pixelData;
    expectPicture(decode(buildBmp(cut)), 10, 8, [&](int x, int y) {
        const size_t at = size_t(7 - y) * 32 + size_t(x) * 3;
        const auto byte = [&](size_t i) { return i < stored.size() ? uint8_t(stored[i]) : uint8_t(0); };
        return Rgb{byte(at + 2), byte(at + 1), byte(at)};
    });
}

// Rows stored top row first: what the file holds is the top of the picture.
TEST(BitmapRepair, TruncatedTopDownBitmapKeepsItsTopRows) {
    for (const int height : {7, 8}) {
        BmpLayout cut = topDown(layout24(5, height), [](int w, int h) {
            return rows24(w, h, [h](int x, int y) { return pattern(x, h - 1 - y); });
        });
        cut.pixelData.resize(16 * 3 + 6);  // three rows and two pixels of the fourth
        expectPicture(decode(buildBmp(cut)), 5, uint32_t(height), [](int x, int y) {
            return y < 3 || (y == 3 && x < 2) ? pattern(x, y) : Rgb{};
        });
    }
}

TEST(BitmapRepair, TallIntactBitmapKeepsItsHeight) {
    const Decoded d = decode(buildBmp(layout8(2, 3100, 40)));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.height, 3100u);
    EXPECT_EQ(d.at(1, 3099), paletteColour(index8(1, 3099)));
}

TEST(BitmapRepair, ImplausibleHeightIsRecomputedFromTheImageSize) {
    // Four rows of data, an image size that agrees with them, a height of 5000.
    const BmpLayout damaged = with(layout24(4, 4), [](BmpLayout& s) {
        s.imageSize = 4 * 12;
        s.height = 5000;
    });
    expectPicture(decode(buildBmp(damaged)), 4, 4, pattern);
}

struct RefusalCase {
    const char* name;
    std::string bytes;
    std::string message;
    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

class RefusedBitmap : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedBitmap, FailsWithItsMessage) {
    const Decoded d = decode(GetParam().bytes);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedBitmap,
    testing::Values(RefusalCase{"tenBytes", "BM12345678", "Error reading header"},
                    RefusalCase{"noInfoHeader", buildBmp(layout24(2, 2)).substr(0, 30), "Error reading BMP info"},
                    RefusalCase{"topDownRunLengths", buildBmp(with(layout8(2, 2, 40), [](BmpLayout& s) {
                                    s.height = -2; s.compression = 1; s.pixelData = "\x02\x01\x00\x01";
                                })),
                                "Error reading BMP info"},
                    RefusalCase{"zeroWidth", buildBmp(with(layout24(2, 2), [](BmpLayout& s) { s.width = 0; })),
                                "Error reading BMP info"},
                    RefusalCase{"rgbWithRunLengths", buildBmp(with(layout24(2, 2), [](BmpLayout& s) { s.compression = 1; })),
                                "unknown compression"},
                    RefusalCase{"palettedWithBitFields",
                                buildBmp(with(layout8(2, 2, 40), [](BmpLayout& s) { s.compression = 3; })),
                                "compression type not supported"},
                    RefusalCase{"tooBig",
                                buildBmp(with(layout24(2, 2), [](BmpLayout& s) {
                                    s.width = 20000; s.height = 20000; s.imageSize = 0;
                                })),
                                "Can't allocate memory"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RleCase {
    const char* name;
    uint16_t bpp;
    int width, height;
    std::string data;
    std::vector<std::vector<int>> indices;  // top row first
    friend void PrintTo(const RleCase& c, std::ostream* out) { *out << c.name; }
};

class RunLengths : public testing::TestWithParam<RleCase> {};

TEST_P(RunLengths, ExpandIntoBottomUpRows) {
    const RleCase& c = GetParam();
    BmpLayout s;
    s.width = c.width;
    s.height = c.height;
    s.bpp = c.bpp;
    s.compression = c.bpp == 8 ? 1 : 2;
    s.imageSize = static_cast<uint32_t>(c.data.size());
    s.palette = greyPalette(c.bpp == 8 ? 256 : 16);
    s.pixelData = c.data;
    expectPicture(decode(buildBmp(s)), c.width, c.height,
                  [&](int x, int y) { return paletteColour(c.indices[y][x]); });
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Streams, RunLengths,
    testing::Values(
        // A run and an absolute run flow on past the row's end into the next row.
        RleCase{"runsFlowOn", 8, 4, 2, "\x03\x05\x00\x03\x07\x08\x09\x00\x00\x00\x02\x06\x00\x01"s,
                {{6, 6, 0, 0}, {5, 5, 5, 7}}},
        RleCase{"endsEarly", 8, 3, 3, "\x03\x01\x00\x00\x03\x02"s, {{0, 0, 0}, {2, 2, 2}, {1, 1, 1}}},
        RleCase{"delta", 8, 4, 3, "\x00\x02\x01\x01\x02\x04\x00\x01"s, {{0, 0, 0, 0}, {0, 4, 4, 0}, {0, 0, 0, 0}}},
        RleCase{"runPastTheEnd", 8, 2, 2, "\x00\x00\x00\x00\xFF\x03\x00\x01"s, {{0, 0}, {0, 0}}},
        RleCase{"deltaBeyondTheTop", 8, 2, 2, "\x00\x02\x00\x09\x02\x07\x00\x01"s, {{0, 0}, {7, 7}}},
        RleCase{"nibbleRun", 4, 5, 1, "\x05\xAB\x00\x01"s, {{10, 11, 10, 11, 10}}},
        RleCase{"nibbleAbsolute", 4, 4, 2, "\x00\x00\x00\x03\x12\x30\x00\x01"s, {{1, 2, 3, 0}, {0, 0, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zol::test

namespace zol::test {
namespace {

// A huge width whose height repairs to nothing must not make the decoder
// allocate rows for it.
TEST(BitmapRepair, HeightRepairedToZeroReadsNoPixels) {
    for (uint16_t bpp : {16, 32}) {
        BmpLayout s;
        s.width = 1000000000;
        s.height = 14000000;
        s.bpp = bpp;
        s.imageSize = 120;
        s.pixelData = std::string(64, '\x5A');
        const Decoded d = decode(buildBmp(s));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.height, 0u);
    }
}

}  // namespace
}  // namespace zol::test
