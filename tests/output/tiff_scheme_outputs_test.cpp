// A TIFF page in each compression scheme through FileRecover to every
// output choice: the file written, and its pixels as Debian's Pillow reads
// them, against the bitmap the engine recovered.
#include <gtest/gtest.h>

#include <algorithm>

#include "picture_compare.h"
#include "pillow_oracle.h"
#include "reduced_picture.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

const fs::path tiffData = fs::path(ZOL_TEST_DATA_DIR) / "tiff";

// One page per scheme (and per photometric the scheme is made for).
const char* const schemeFixtures[] = {
    "rgb8-none-le.tif",          "rgb8-lzwpred-be.tif",       "rgb8-packbits.tif",
    "rgb8-zip.tif",              "rgb8-deflate32946.tif",     "jpeg/ycbcr22-strips16.tif",
    "fax/bilevel-rle.tif",       "fax/bilevel-rlew.tif",      "fax/bilevel-g3-1d.tif",
    "fax/bilevel-g3-2d-fill.tif", "fax/bilevel-g4.tif",       "fax/grey4-thunderscan.tif",
    "fax/grey2-next.tif",        "fax/logl-sgilog.tif",       "fax/logluv-sgilog.tif",
    "sgilog24/cells.tif",         "ojpeg/jif-ycbcr22-strips32-rst.tif", "ojpeg/tables-ycbcr22-strips16.tif",
};

struct Output {
    const char* mask;
    const char* extension;
    const char* description;
};

const Output outputs[] = {
    {"*.bmp", ".bmp", "BMP Image File"},  {"*.jpg", ".jpg", "JPEG Image File"},
    {"*.png", ".png", "PNG Image File"},  {"*.gif", ".gif", "GIF Image File"},
    {"*.tif", ".tif", "TIFF Image File"}, {"*.*", ".tif", "TIFF Image File"},
};

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

class TiffSchemeOutputs : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { resetEngine(dir / "engine.log"); }
    void TearDown() override { SetOutputFormat(ZOL_W("*.bmp")); }

    std::vector<fs::path> recoverInto(const std::string& name, const char* mask) {
        const fs::path out = dir / name;
        fs::create_directory(out);
        SetOutputFormat(wide(mask).c_str());
        EXPECT_EQ(FileRecover(wide(tiffData / GetParam()).c_str(), wide(out).c_str()), 0) << mask;
        return filesIn(out);
    }
    ScratchDir dir;
};

TEST_P(TiffSchemeOutputs, EveryOutputHoldsTheRecoveredPage) {
    const std::vector<fs::path> reference = recoverInto("reference", "*.bmp");
    ASSERT_EQ(reference.size(), 1u);
    const bool pillow = pillowAvailable();
    const auto held = pillow ? decodeWithPillow(reference[0]) : std::nullopt;
    if (pillow) {
        ASSERT_TRUE(held);
    }

    int n = 0;
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.mask);
        const std::vector<fs::path> files = recoverInto("out" + std::to_string(n++), output.mask);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].extension(), output.extension);
        EXPECT_EQ(reportRows().back().value, output.description);
        if (!pillow) continue;
        const auto written = decodeWithPillow(files[0]);
        ASSERT_TRUE(written) << files[0];
        EXPECT_EQ(written->width, held->width);
        EXPECT_EQ(written->height, held->height);
        const std::string ext = output.extension;
        if (ext == ".jpg") {
            // The fixtures change colour from pixel to pixel; a page that came
            // out wrong (another page, shifted rows, noise) scores far lower.
            EXPECT_GE(lumaPsnr(written->rgb, held->rgb), 25.0);
        } else if (ext == ".gif") {
            EXPECT_EQ(written->rgb, reducedTo8Bits(reference[0]));
        } else {
            EXPECT_EQ(written->rgb, held->rgb);
        }
    }
    if (!pillow) GTEST_SKIP() << "no Pillow for /usr/bin/python3: pixels not compared";
}

INSTANTIATE_TEST_SUITE_P(Schemes, TiffSchemeOutputs, testing::ValuesIn(schemeFixtures), [](const auto& info) {
    std::string name = info.param;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

}  // namespace
}  // namespace zol::test
