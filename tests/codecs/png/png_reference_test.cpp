// Every colour type and bit depth, interlaced and not, the five filters and
// the client's transformations: decoded rows against digests recorded from
// an independent decoder (scripts/make-png-fixtures.py).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "png_test_support.h"
#include "sha256.h"
#include "test_support.h"

namespace zol::test::png {
namespace {

struct Entry {
    std::string name;
    uint32_t width = 0, height = 0;
    size_t rowBytes = 0;
    std::string digest;
};

std::vector<Entry> manifest() {
    std::ifstream in(fs::path(ZOL_TEST_DATA_DIR) / "png" / "manifest.txt");
    std::vector<Entry> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Entry e;
        s >> e.name >> e.width >> e.height >> e.rowBytes >> e.digest;
        out.push_back(e);
    }
    return out;
}

TEST(PngReference, ManifestCoversEveryColourTypeAndDepth) {
    auto m = manifest();
    ASSERT_GE(m.size(), 80u);
    for (const char* base : {"0g01", "0g02", "0g04", "0g08", "0g16", "2c08", "2c16", "3p01", "3p02", "3p04",
                             "3p08", "4a08", "4a16", "6a08", "6a16"}) {
        bool n = false, i = false;
        for (const auto& e : m) {
            n |= e.name == std::string("basn") + base;
            i |= e.name == std::string("basi") + base;
        }
        EXPECT_TRUE(n && i) << base;
    }
}

TEST(PngReference, DecodedRowsMatchRecordedDigests) {
    for (const auto& e : manifest()) {
        SCOPED_TRACE(e.name);
        Decoded d = decodeLikeClient(fixture(e.name));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, e.width);
        EXPECT_EQ(d.height, e.height);
        EXPECT_EQ(d.rowBytes, e.rowBytes);
        std::string all = d.all();
        EXPECT_EQ(sha256Hex(all.data(), all.size()), e.digest);
        EXPECT_TRUE(d.messages.errors.empty()) << d.messages.errors.front();
        EXPECT_TRUE(d.sawIend);
    }
}

// Without alpha the client refills its row buffer from the bitmap before
// each later pass, so the passes combine into the whole picture.
TEST(PngReference, InterlacedRowsEqualTheirNonInterlacedTwins) {
    for (const char* base : {"0g01", "0g02", "0g04", "0g08", "0g16", "2c08", "2c16", "3p01", "3p02", "3p04",
                             "3p08", "4a08"}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(decodeLikeClient(fixture(std::string("basi") + base)).all(),
                  decodeLikeClient(fixture(std::string("basn") + base)).all());
    }
}

// A synthetic picture through every filter type, against rows filtered here.
TEST(PngReference, FiveFiltersOnSyntheticRows) {
    const uint32_t w = 9, h = 10;
    std::string raw;  // RGB, 8 bits
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w * 3; ++x) raw += char((x * 37 + y * 11 + (x * y) % 7) & 0xff);
    auto at = [&](uint32_t y, int64_t i) -> int { return i < 0 ? 0 : uint8_t(raw[y * w * 3 + size_t(i)]); };
    auto up = [&](uint32_t y, int64_t i) -> int { return (y == 0 || i < 0) ? 0 : at(y - 1, i); };
    std::string lines;
    for (uint32_t y = 0; y < h; ++y) {
        int f = int(y % 5);
        lines += char(f);
        for (int64_t i = 0; i < int64_t(w) * 3; ++i) {
            int x = at(y, i), a = at(y, i - 3), b = up(y, i), c = up(y, i - 3), pred = 0;
            if (f == 1) pred = a;
            if (f == 2) pred = b;
            if (f == 3) pred = (a + b) / 2;
            if (f == 4) {
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
            }
            lines += char((x - pred) & 0xff);
        }
    }
    Decoded d = decodeLikeClient(makePng(w, h, 8, 2, lines));
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.messages.errors.empty());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(uint8_t(d.rows[y][x * 3 + k]), at(y, x * 3 + (2 - k))) << y << "," << x;
}

TEST(PngReference, VersionTexts) {
    EXPECT_STREQ(png_get_libpng_ver(nullptr), "1.2.5");
    EXPECT_STREQ(png_get_header_ver(nullptr), "1.2.5");
    EXPECT_STREQ(png_get_header_version(nullptr), "libpng version 1.2.5 - October 3, 2002");
    EXPECT_EQ(png_access_version_number(), 10205u);
    EXPECT_EQ(png_create_read_struct("1.0.9", nullptr, nullptr, nullptr), nullptr);
}

// With tRNS in a palette picture, the background is composited into the
// palette when rows start; the rows stay indices.
TEST(PngReference, PaletteTransparencyIsCompositedIntoThePalette) {
    MemInput in;
    in.data = fixture("tbbn3p08");
    png_structp png = png_create_read_struct("1.2.5", nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &in, memRead);
    png_read_info(png, info);
    png_color_16p bk = nullptr;
    ASSERT_TRUE(png_get_bKGD(png, info, &bk));
    const png_color_16 want = *bk;
    png_set_background(png, bk, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    ASSERT_EQ(info->trans[0], 0);
    std::vector<uint8_t> row(32);
    png_read_row(png, row.data(), nullptr);
    EXPECT_EQ(info->palette[0].red, want.red);
    EXPECT_EQ(info->palette[0].green, want.green);
    EXPECT_EQ(info->palette[0].blue, want.blue);
    png_destroy_read_struct(&png, &info, nullptr);
}

}  // namespace
}  // namespace zol::test::png
