// TIFF output: every image a page of one file that is never numbered, the
// converter's log lines, and an output file that cannot be created.
#include <gtest/gtest.h>

#include <algorithm>

#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "output/converter.h"
#include "output/tiff_converter.h"
#include "pillow_oracle.h"
#include "test_support.h"

namespace zol::test {
namespace {

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool logged(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class TiffOutput : public testing::Test {
protected:
    void SetUp() override {
        resetEngine(dir / "engine.log");
        engineLog().OpenAppend((dir / "engine.log").string().c_str());
        fs::create_directory(out());
    }
    fs::path out() const { return dir / "out"; }
    ScratchDir dir;
    TestRun run;
};

TEST_F(TiffOutput, FactoriesPickTheTiffConverter) {
    for (const char* extension : {".tif", ".TIF", ".Tif"}) {
        auto converter = CreateConverterForExtension(run.run, FORMAT_BMP, wide(extension));
        EXPECT_NE(dynamic_cast<TIFFConverter*>(converter.get()), nullptr) << extension;
    }
    EXPECT_NE(dynamic_cast<TIFFConverter*>(CreateConverterForFormat(run.run, FORMAT_TIF).get()), nullptr);
    EXPECT_NE(dynamic_cast<TIFFConverter*>(CreateConverterForExtension(run.run, FORMAT_TIF, wide(".*")).get()),
              nullptr);
}

TEST_F(TiffOutput, SeveralImagesArePagesOfOneUnnumberedFile) {
    CxImage images[3];
    for (int i = 0; i < 3; ++i) {
        images[i].Create(5 + i, 4, 24);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < images[i].GetWidth(); ++x)
                images[i].SetPixelColor(x, y, RgbQuad{uint8_t(40 * i), uint8_t(x * 30), uint8_t(y * 60), 0});
    }
    auto converter = CreateConverterForExtension(run.run, FORMAT_BMP, wide(".tif"));
    ASSERT_NE(converter, nullptr);
    CxImage* const pages[] = {&images[0], &images[1], &images[2]};
    EXPECT_EQ(converter->ConvertAll(wide(out() / "pic.bmp"), FORMAT_BMP, pages), ConvertResult::written);
    EXPECT_EQ(namesIn(out()), std::vector<std::string>{"pic.tif"});
    const auto lines = logMessages(dir / "engine.log");
    EXPECT_TRUE(logged(lines, "Trying to save output file to TIFF format"));
    EXPECT_TRUE(logged(lines, "Saving output file to TIFF format finished"));
    EXPECT_EQ(converter->ConvertAll(wide(out() / "none.bmp"), FORMAT_BMP, {}), ConvertResult::failed);

    if (!pillowAvailable()) GTEST_SKIP() << "no Pillow for /usr/bin/python3";
    for (int i = 0; i < 3; ++i) {
        const auto page = decodeWithPillow(out() / "pic.tif", i);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->frames, 3);
        EXPECT_EQ(page->width, 5 + i);
        EXPECT_EQ(page->rgb[0], 180);     // red of the top-left pixel: row 3 × 60
        EXPECT_EQ(page->rgb[2], 40 * i);  // blue
    }
}

TEST_F(TiffOutput, AFileThatCannotBeCreatedEndsTheConversion) {
    CxImage image;
    image.Create(4, 4, 24);
    CxImage* list[] = {&image};
    TIFFConverter converter(run.run);
    const fs::path missing = dir / "no-such-dir" / "pic.bmp";
    EXPECT_EQ(converter.ConvertAll(wide(missing), FORMAT_BMP, list), ConvertResult::failed);
    const auto lines = logMessages(dir / "engine.log");
    const std::string name = (dir / "no-such-dir" / "pic.tif").string();
    EXPECT_TRUE(logged(lines, "Unable to open output/create file " + name));
    EXPECT_TRUE(logged(lines, "Saving output file to TIFF format finished"));
}

// A file that did not take its picture whole is never left as the output.
TEST_F(TiffOutput, AFailedEncodeLeavesNoFile) {
    CxImage noRows;
    noRows.Create(8, 0, 24);  // a picture without rows cannot be written
    CxImage* list[] = {&noRows};
    TIFFConverter converter(run.run);
    EXPECT_EQ(converter.ConvertAll(wide(out() / "pic.bmp"), FORMAT_BMP, list), ConvertResult::failed);
    EXPECT_EQ(namesIn(out()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zol::test
