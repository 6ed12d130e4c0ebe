// Every page of the fixture corpus (grey, palette, RGB, RGBA, CMYK and YCbCr
// at their depths; none, LZW, PackBits and Deflate; strips, tiles and
// separate planes; both byte orders; orientations; several pages) read as
// RGBA, against digests of what tiff2rgba reads from the same files
// (scripts/make-tiff-fixtures.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "sha256.h"
#include "test_support.h"
#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

TEST(TiffReference, EveryFixturePageMatchesItsRecordedDigest) {
    const auto pages = manifest();
    ASSERT_FALSE(pages.empty());
    std::map<std::string, unsigned> pagesPerFile;
    for (const auto& p : pages) pagesPerFile[p.file]++;
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file + " page " + std::to_string(p.page));
        MemTiff tif(fixture(p.file));
        ASSERT_TRUE(tif);
        EXPECT_EQ(TIFFNumberOfDirectories(tif.get()), pagesPerFile[p.file]);
        ASSERT_TRUE(TIFFSetDirectory(tif.get(), tdir_t(p.page)));
        Raster r = readRgba(tif.get());
        EXPECT_EQ(r.result, 1);
        ASSERT_EQ(r.width, p.width);
        ASSERT_EQ(r.height, p.height);
        const std::string bytes = r.topDownBytes();
        EXPECT_EQ(sha256Hex(bytes.data(), bytes.size()), p.digest);
        if (std::getenv("ZOL_TIFF_DUMP") && sha256Hex(bytes.data(), bytes.size()) != p.digest)
            writeFile(fs::path(std::getenv("ZOL_TIFF_DUMP")) / (p.file + ".rgba"), bytes);
    }
}

// The raster's orientation is the one asked for: a top-left request gives
// the rows of the bottom-left read in the other order.
TEST(TiffReference, TopLeftRequestReversesTheRows) {
    for (const char* name : {"rgb8-lzw-rows4.tif", "orient4.tif", "rgb8-tiles-none.tif", "ycbcr22-none.tif"}) {
        SCOPED_TRACE(name);
        MemTiff tif(fixture(name));
        ASSERT_TRUE(tif);
        Raster bottomUp = readRgba(tif.get());
        std::vector<uint32_t> topDown(bottomUp.pixels.size());
        ASSERT_EQ(TIFFReadRGBAImageOriented(tif.get(), bottomUp.width, bottomUp.height, topDown.data(),
                                            ORIENTATION_TOPLEFT, 1),
                  1);
        for (uint32_t y = 0; y < bottomUp.height; ++y)
            for (uint32_t x = 0; x < bottomUp.width; ++x)
                ASSERT_EQ(topDown[size_t(y) * bottomUp.width + x], bottomUp.at(x, y)) << x << "," << y;
    }
}

// The reader keeps top-left and bottom-left and says which of the two it
// takes any other orientation for.
TEST(TiffReference, OtherOrientationsAreTakenAsTopOrBottomLeft) {
    const std::pair<int, const char*> cases[] = {
        {2, "using top-left orientation"}, {5, "using top-left orientation"},
        {3, "using bottom-left orientation"}, {8, "using bottom-left orientation"}, {4, nullptr},
    };
    for (auto [orientation, warning] : cases) {
        SCOPED_TRACE(orientation);
        MemTiff tif(fixture("orient" + std::to_string(orientation) + ".tif"));
        ASSERT_TRUE(tif);
        MessageLog log;
        EXPECT_EQ(readRgba(tif.get()).result, 1);
        const auto& w = log.warnings();
        const bool warned = std::find(w.begin(), w.end(), warning ? warning : "") != w.end();
        EXPECT_EQ(warned, warning != nullptr);
        EXPECT_EQ(w.size(), warning ? 1u : 0u);
    }
}

// A top-right request mirrors each row of the top-left one.
TEST(TiffReference, TopRightRequestMirrorsTheRows) {
    MemTiff tif(fixture("rgb8-none-le.tif"));
    ASSERT_TRUE(tif);
    const uint32_t w = 37, h = 29;
    std::vector<uint32_t> left(w * h), right(w * h);
    ASSERT_EQ(TIFFReadRGBAImageOriented(tif.get(), w, h, left.data(), ORIENTATION_TOPLEFT, 1), 1);
    ASSERT_EQ(TIFFReadRGBAImageOriented(tif.get(), w, h, right.data(), ORIENTATION_TOPRIGHT, 1), 1);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(right[y * w + x], left[y * w + (w - 1 - x)]);
}

// The strip and tile path: the same samples whatever the scheme, predictor,
// byte order, strip height, tiling, fill order or plane layout.
TEST(TiffReference, SamplesAgreeAcrossStorageVariants) {
    const std::vector<std::vector<const char*>> groups = {
        {"rgb8-none-le.tif", "rgb8-none-be.tif", "rgb8-lzw-rows4.tif", "rgb8-lzwpred-be.tif", "rgb8-packbits.tif",
         "rgb8-zip.tif", "rgb8-zippred-be.tif", "rgb8-deflate32946.tif", "rgb8-tiles-none.tif",
         "rgb8-tiles-lzw-be.tif", "rgb8-separate-none.tif", "rgb8-separate-lzw.tif", "rgb8-tiles-separate.tif",
         "rgb8-lzw-lsb2msb.tif"},
        {"rgb16-none-le.tif", "rgb16-none-be.tif", "rgb16-lzwpred-be.tif", "rgb16-zippred-le.tif",
         "rgb16-tiles-be.tif", "rgb16-separate-be.tif"},
        {"grey8-none.tif", "grey8-packbits.tif", "grey8-lzwpred-be.tif", "grey8-tiles-zip.tif"},
        {"grey16-none-le.tif", "grey16-none-be.tif", "grey16-lzwpred-be.tif"},
        {"rgba8u-none.tif", "rgba8u-lzw.tif", "rgba8u-separate.tif", "rgba8u-tiles.tif"},
        {"cmyk8-none.tif", "cmyk8-lzw.tif", "cmyk8-separate.tif"},
        {"palette8-none.tif", "palette8-lzw.tif"},
    };
    for (const auto& group : groups) {
        MemTiff first(fixture(group[0]));
        ASSERT_TRUE(first);
        const std::string want = readAllSamples(first.get());
        ASSERT_FALSE(want.empty()) << group[0];
        for (const char* name : group) {
            SCOPED_TRACE(name);
            MemTiff tif(fixture(name));
            ASSERT_TRUE(tif);
            EXPECT_EQ(readAllSamples(tif.get()) == want, true);
        }
    }
}

// Sub-byte samples through the strip path, against the values the fixture
// script packed: bilevel with either fill order, 4-bit through LZW.
TEST(TiffReference, PackedSamplesAgreeAcrossVariants) {
    for (auto [a, b] : {std::pair{"bilevel-none.tif", "bilevel-packbits-lsb2msb.tif"},
                        std::pair{"grey4-none.tif", "grey4-lzw.tif"}}) {
        SCOPED_TRACE(b);
        MemTiff x(fixture(a)), y(fixture(b));
        ASSERT_TRUE(x && y);
        const tmsize_t n = TIFFScanlineSize(x.get());
        ASSERT_EQ(n, TIFFScanlineSize(y.get()));
        std::vector<uint8_t> rx(static_cast<size_t>(n)), ry(static_cast<size_t>(n));
        for (uint32_t row = 0; row < 29; ++row) {
            ASSERT_EQ(TIFFReadScanline(x.get(), rx.data(), row, 0), 1);
            ASSERT_EQ(TIFFReadScanline(y.get(), ry.data(), row, 0), 1);
            ASSERT_EQ(rx, ry) << row;
        }
    }
}

// Scanlines are the strip's rows, in any order of asking.
TEST(TiffReference, ScanlinesAreTheRowsOfTheirStrips) {
    MemTiff tif(fixture("rgb8-lzwpred-be.tif"));
    ASSERT_TRUE(tif);
    const std::string all = readAllSamples(tif.get());
    const size_t row = size_t(TIFFScanlineSize(tif.get()));
    ASSERT_EQ(row, 37u * 3);
    std::vector<uint8_t> line(static_cast<size_t>(row));
    for (uint32_t y : {28u, 0u, 9u, 8u, 27u, 1u}) {
        ASSERT_EQ(TIFFReadScanline(tif.get(), line.data(), y, 0), 1);
        EXPECT_EQ(std::string(line.begin(), line.end()), all.substr(y * row, row)) << y;
    }
    EXPECT_EQ(TIFFReadScanline(tif.get(), line.data(), 29, 0), -1);
}

}  // namespace
}  // namespace zol::test::tiff
