// Every output choice for BMP, JPEG and PNG inputs through FileRecover: the
// files left behind, the report's output format, and the pixels of each
// written file as Debian's Pillow reads them.
#include <gtest/gtest.h>

#include <algorithm>

#include "bmp_fixture.h"
#include "image/cx_image.h"
#include "image/standard_palettes.h"
#include "picture_compare.h"
#include "pillow_oracle.h"
#include "reduced_picture.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

const fs::path data = fs::path(ZOL_TEST_DATA_DIR);

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A 24-bit picture whose colours all come from the standard 256-colour
// table, so that reducing it to 8 bits loses nothing: diagonal bands along
// one of the table's colour ramps (entries 22 to 33, light orange to dark
// brown), smooth enough for JPEG's subsampled chroma.
std::string paletteColouredBmp() {
    BmpLayout layout;
    layout.width = 13;
    layout.height = 6;
    layout.pixelData = rows24(layout.width, layout.height, [](int x, int y) {
        const RgbQuad c = standardPaletteEntry(256, static_cast<uint32_t>(22 + (x + y) / 2 % 12));
        return Rgb{c.rgbRed, c.rgbGreen, c.rgbBlue};
    });
    return buildBmp(layout);
}

std::string inputBytes(const std::string& name) {
    if (name == "in.bmp") return paletteColouredBmp();
    if (name == "in.jpg") return readFile(data / "jpeg" / "ycc-17x9-420-base-q75.jpg");
    return readFile(data / "png" / "pngsuite" / "basn2c08.png");
}

struct OutputCase {
    const char* input;
    const char* mask;
    std::vector<std::string> extensions;  // of the files left behind, sorted
    const char* description;
    friend void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.input << " " << c.mask; }
};

class OutputMatrix : public testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override { resetEngine(dir / "engine.log"); }
    void TearDown() override { SetOutputFormat(ZOL_W("*.bmp")); }

    // Recovers the input into a directory of its own and lists what it left.
    std::vector<fs::path> recoverInto(const std::string& name, const char* mask) {
        const fs::path input = dir / GetParam().input;
        if (!fs::exists(input)) writeFile(input, inputBytes(GetParam().input));
        const fs::path out = dir / name;
        fs::create_directory(out);
        SetOutputFormat(wide(mask).c_str());
        EXPECT_EQ(FileRecover(wide(input).c_str(), wide(out).c_str()), 0);
        return filesIn(out);
    }
    ScratchDir dir;
};

TEST_P(OutputMatrix, WritesThePicturesTheEngineHeld) {
    const OutputCase& c = GetParam();
    const std::vector<fs::path> reference = recoverInto("reference", "*.bmp");
    ASSERT_EQ(reference.size(), 1u);

    const std::vector<fs::path> files = recoverInto("out", c.mask);
    std::vector<std::string> extensions;
    for (const auto& f : files) extensions.push_back(f.extension().string());
    EXPECT_EQ(extensions, c.extensions);
    EXPECT_EQ(reportRows().back().value, c.description);

    if (!pillowAvailable()) GTEST_SKIP() << "no Pillow for /usr/bin/python3";
    const auto held = decodeWithPillow(reference[0]);
    ASSERT_TRUE(held);
    for (const fs::path& file : files) {
        const auto written = decodeWithPillow(file);
        ASSERT_TRUE(written) << file;
        EXPECT_EQ(written->width, held->width);
        EXPECT_EQ(written->height, held->height);
        const std::string ext = file.extension().string();
        if (ext == ".jpg") {
            EXPECT_GE(lumaPsnr(written->rgb, held->rgb), 40.0) << file;
        } else if (ext == ".gif") {
            EXPECT_EQ(written->rgb, reducedTo8Bits(reference[0])) << file;
        } else {
            EXPECT_EQ(written->rgb, held->rgb) << file;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, OutputMatrix,
    testing::Values(OutputCase{"in.bmp", "*.bmp", {".bmp"}, "BMP Image File"},
                    OutputCase{"in.bmp", "*.jpg", {".jpg"}, "JPEG Image File"},
                    OutputCase{"in.bmp", "*.png", {".png"}, "PNG Image File"},
                    OutputCase{"in.bmp", "*.gif", {".gif"}, "GIF Image File"},
                    OutputCase{"in.bmp", "*.tif", {".tif"}, "TIFF Image File"},
                    OutputCase{"in.bmp", "*.*", {".bmp"}, "BMP Image File"},
                    OutputCase{"in.jpg", "*.png", {".png"}, "PNG Image File"},
                    OutputCase{"in.jpg", "*.gif", {".gif"}, "GIF Image File"},
                    OutputCase{"in.jpg", "*.tif", {".tif"}, "TIFF Image File"},
                    OutputCase{"in.jpg", "*.*/bmp", {".bmp", ".jpg"}, "JPEG Image File"},
                    OutputCase{"in.png", "*.bmp", {".bmp"}, "BMP Image File"},
                    OutputCase{"in.png", "*.jpg", {".jpg"}, "JPEG Image File"},
                    OutputCase{"in.png", "*.png", {".png"}, "PNG Image File"},
                    OutputCase{"in.png", "*.gif", {".gif"}, "GIF Image File"},
                    OutputCase{"in.png", "*.tif", {".tif"}, "TIFF Image File"},
                    OutputCase{"in.png", "*.*", {".png"}, "PNG Image File"},
                    OutputCase{"in.png", "*.*/bmp", {".bmp", ".png"}, "PNG Image File"}),
    [](const auto& info) {
        std::string name = std::string(info.param.input) + "_" + info.param.mask;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

}  // namespace
}  // namespace zol::test
