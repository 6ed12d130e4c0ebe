// BigTIFF files are recovered like the classic files they were made from:
// each bigtiff/NAME.tif (tiffcp -8 of NAME.tif, scripts/make-bigtiff-
// fixtures.py) recovered to bitmaps through FileRecover gives exactly the
// bitmaps of the classic file, page for page. Schemes without a decoder
// give no bitmap, as they do in a classic file.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

const fs::path tiffData = fs::path(ZOL_TEST_DATA_DIR) / "tiff";

// One input and the number of bitmaps expected from it. The tests for schemes without a decoder
// expect an empty result and do not read pages.
struct BigTiffCase {
    const char* name;  // bigtiff/NAME.tif and NAME.tif
    size_t pages;
    friend void PrintTo(const BigTiffCase& c, std::ostream* out) { *out << c.name; }
};

// Recovers a copy of a data file in a scratch directory and hands back the bitmaps as bytes, so
// that two runs can be compared without regard to their file names.
class BigTiffRecovery : public testing::TestWithParam<BigTiffCase> {
protected:
    void SetUp() override {
        resetEngine(dir / "engine.log");
        // Set after the reset, so that the bitmap format holds for the run whatever format the
        // reset leaves behind.
        SetOutputFormat(ZOL_W("*.bmp"));
    }

    // The bitmaps recovered from the file, in name order.
    std::vector<std::string> recover(const fs::path& input, const std::string& into, int& rc) {
        // The label names both the output folder and the input copy, for example big and big.tif,
        // which keeps the two runs of one test apart. A label can be used once per test, since
        // copying onto an existing file fails.
        const fs::path out = dir / into;
        fs::create_directory(out);
        const fs::path copy = dir / (into + ".tif");
        fs::copy_file(input, copy);
        rc = FileRecover(wide(copy).c_str(), wide(out).c_str());
        std::vector<fs::path> names;
        for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path());
        // A directory is listed in no particular order, so without sorting the pages of the two
        // runs could be paired wrongly.
        std::sort(names.begin(), names.end());
        std::vector<std::string> bitmaps;
        for (const auto& p : names) bitmaps.push_back(readFile(p));
        return bitmaps;
    }

    ScratchDir dir;
};

TEST_P(BigTiffRecovery, GivesTheClassicFilesBitmaps) {
    const BigTiffCase& c = GetParam();
    int bigRc = 0, classicRc = 0;
    const auto big = recover(tiffData / "bigtiff" / (std::string(c.name) + ".tif"), "big", bigRc);
    const auto classic = recover(tiffData / (std::string(c.name) + ".tif"), "classic", classicRc);
    EXPECT_EQ(bigRc, 0);
    EXPECT_EQ(classicRc, 0);
    // Both counts are asserted before the loop indexes the lists. Checking against c.pages also
    // stops two empty results from passing as equal.
    ASSERT_EQ(classic.size(), c.pages);
    ASSERT_EQ(big.size(), c.pages);
    // Compared inside EXPECT_TRUE so that a failure names the page instead of printing two whole
    // bitmaps.
    for (size_t i = 0; i < c.pages; ++i) EXPECT_TRUE(big[i] == classic[i]) << "page " << i << " differs";
    const auto lines = logMessages(dir / "engine.log");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DetectFormat returned 'fidTiff'"), lines.end());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BigTiffRecovery,
    testing::Values(BigTiffCase{"bilevel-none", 1}, BigTiffCase{"grey4-lzw", 1}, BigTiffCase{"grey8-packbits", 1},
                    BigTiffCase{"grey8-tiles-zip", 1}, BigTiffCase{"grey16-lzwpred-be", 1},
                    BigTiffCase{"palette4-none", 1}, BigTiffCase{"palette8-lzw", 1}, BigTiffCase{"rgb8-none-be", 1},
                    BigTiffCase{"rgb8-lzw-rows4", 1}, BigTiffCase{"rgb8-zip", 1},
                    BigTiffCase{"rgb8-deflate32946", 1}, BigTiffCase{"rgb8-packbits", 1},
                    BigTiffCase{"rgb8-separate-lzw", 1}, BigTiffCase{"rgb8-tiles-lzw-be", 1},
                    BigTiffCase{"rgb8-tiles-separate", 1}, BigTiffCase{"rgb16-zippred-le", 1},
                    BigTiffCase{"cmyk8-lzw", 1}, BigTiffCase{"multipage-lzw", 4}),
    [](const auto& info) {
        std::string n = info.param.name;
        // Test names may not contain hyphens, so grey8-tiles-zip is listed as grey8_tiles_zip.
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

// A class of its own gives these files their own parameter list, so they do not run through the
// comparison with classic files.
class BigTiffUndecoded : public BigTiffRecovery {};

// What counts is that no bitmap appears and that the log gives the reason; the result code is
// fetched but left open.
TEST_P(BigTiffUndecoded, GivesNoBitmap) {
    int rc = 0;
    const auto bitmaps = recover(tiffData / "bigtiff" / (std::string(GetParam().name) + ".tif"), "big", rc);
    EXPECT_TRUE(bitmaps.empty());
    const auto lines = logMessages(dir / "engine.log");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Could not load tiff"), lines.end());
}

INSTANTIATE_TEST_SUITE_P(Schemes, BigTiffUndecoded,
                         testing::Values(BigTiffCase{"rgb8-lzma", 0}, BigTiffCase{"rgb8-zstd", 0},
                                         BigTiffCase{"rgb8-webp", 0}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

}  // namespace
}  // namespace zol::test
