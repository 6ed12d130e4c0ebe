// JPEG output: the converter's names, its log lines and what a recovery
// leaves behind with JPEG output.
#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "jpeg_memory_limit.h"
#include "output/converter.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

// Checks JPEG output at two levels: converters from the factory are handed in-memory pictures
// directly, and whole recoveries run through FileRecover under an output mask. The JpegOutput
// fixture gives every test its own scratch directory with an engine log and an empty out folder.
// Tests judge by the returned result, the names left in out and, for some, the exact log lines.
// Names are sorted because directory iteration has no fixed order, so lists can be compared whole.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class JpegOutput : public testing::Test {
protected:
    // Tests that call a converter directly never pass through FileRecover, so the log they read
    // back is opened here.
    void SetUp() override {
        resetEngine(dir / "engine.log");
        engineLog().OpenAppend((dir / "engine.log").string().c_str());
        fs::create_directory(out());
    }
    fs::path out() const { return dir / "out"; }
    ScratchDir dir;
    TestRun run;
};

// With ".*" the source format decides: a JPEG source gets a converter, a BMP source gets null just
// as an explicit ".bmp" does. An unknown extension is null too, so callers must test the pointer
// before using it.
TEST_F(JpegOutput, FactoryIgnoresCaseAndKeepsTheSourceFormat) {
    EXPECT_NE(CreateConverterForExtension(run.run, FORMAT_BMP, wide(".JPG")), nullptr);
    EXPECT_NE(CreateConverterForExtension(run.run, FORMAT_JPG, wide(".*")), nullptr);
    EXPECT_EQ(CreateConverterForExtension(run.run, FORMAT_BMP, wide(".*")), nullptr);
    EXPECT_EQ(CreateConverterForExtension(run.run, FORMAT_BMP, wide(".bmp")), nullptr);
    EXPECT_EQ(CreateConverterForExtension(run.run, FORMAT_BMP, wide(".xyz")), nullptr);
}

TEST_F(JpegOutput, SeveralImagesAreNumberedAndOneWithoutABitmapIsSkipped) {
    // b is never created and so has no bitmap. The number in a name is the picture's position in
    // the list, not a count of files written: skipping index 1 leaves (0) and (2), and the result
    // is still written.
    CxImage a, b, c;
    a.Create(8, 8, 24);
    c.Create(8, 8, 24);
    CxImage* images[] = {&a, &b, &c};
    auto converter = CreateConverterForExtension(run.run, FORMAT_BMP, wide(".jpg"));
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->ConvertAll(wide(out() / "pic.png"), FORMAT_BMP, images), ConvertResult::written);
    EXPECT_EQ(namesIn(out()), (std::vector<std::string>{"pic_(0).jpg", "pic_(2).jpg"}));
    const auto lines = logMessages(dir / "engine.log");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Image validation was finished with error. Step 1"), lines.end());
}

// The wanted name pic.jpg is taken, so the output goes to pic(2).jpg; the first alternative is
// numbered 2, not 1.
TEST_F(JpegOutput, AFileBesideTheOutputIsNeverReplaced) {
    writeFile(out() / "pic.jpg", "precious");
    CxImage a;
    a.Create(8, 8, 24);
    auto converter = CreateConverterForExtension(run.run, FORMAT_BMP, wide(".jpg"));
    EXPECT_EQ(converter->ConvertOne(wide(out() / "pic.bmp"), FORMAT_BMP, a), ConvertResult::written);
    EXPECT_EQ(readFile(out() / "pic.jpg"), "precious");
    EXPECT_TRUE(fs::exists(out() / "pic(2).jpg"));
}

TEST_F(JpegOutput, FailedEncodeDeletesItsFileAndSaysSo) {
    CxImage paletted;
    // Eight bits per pixel is what makes this encode fail; the 24-bit pictures in the other tests
    // succeed.
    paletted.Create(8, 8, 8);
    auto converter = CreateConverterForExtension(run.run, FORMAT_BMP, wide(".jpg"));
    EXPECT_EQ(converter->ConvertOne(wide(out() / "pic.bmp"), FORMAT_BMP, paletted), ConvertResult::failed);
    EXPECT_TRUE(namesIn(out()).empty());
    const auto lines = logMessages(dir / "engine.log");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Unable to open create file " + (out() / "pic.jpg").string()),
              lines.end());
}

// An encoder that cannot get memory: the converter answers outOfMemory (not
// failed), leaves no file, and the limit was the reason.
TEST_F(JpegOutput, AnEncoderOutOfMemoryIsSaidSo) {
    CxImage picture;
    picture.Create(200, 120, 24);
    CxImage* const pictures[] = {&picture};
    auto converter = CreateConverterForExtension(run.run, FORMAT_BMP, wide(".jpg"));
    {
        // The limit lasts only for this block. The same converter and picture succeed after it,
        // which shows that the limit caused the failures and that a converter stays usable after
        // one.
        const JpegMemoryLimit limit("1");
        EXPECT_EQ(converter->ConvertOne(wide(out() / "pic.bmp"), FORMAT_BMP, picture), ConvertResult::outOfMemory);
        EXPECT_EQ(converter->ConvertAll(wide(out() / "pic.bmp"), FORMAT_BMP, pictures), ConvertResult::outOfMemory);
    }
    EXPECT_TRUE(namesIn(out()).empty());
    EXPECT_EQ(converter->ConvertOne(wide(out() / "pic.bmp"), FORMAT_BMP, picture), ConvertResult::written);
}

BmpLayout bitmap24(int w, int h) {
    BmpLayout s;
    s.width = w;
    s.height = h;
    s.pixelData = rows24(w, h, pattern);
    return s;
}

struct RunCase {
    const char* name;
    const char* mask;
    // Serves twice: as the name of the file written to the scratch directory, and by its extension
    // as the choice of what goes into it.
    const char* input;
    std::vector<std::string> extensions;  // of the files left in the output directory
    // Expected value of the last report row. It follows the output, not the input: in.bmp under
    // "*.jpg" reports a JPEG.
    const char* description;
    // GoogleTest finds this through argument-dependent lookup and prints the case name instead of
    // the raw bytes of the struct.
    friend void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }
};

class JpegOutputRun : public JpegOutput, public testing::WithParamInterface<RunCase> {};

TEST_P(JpegOutputRun, LeavesTheRightFiles) {
    const RunCase& c = GetParam();
    const fs::path input = dir / c.input;
    if (fs::path(c.input).extension() == ".bmp") {
        writeFile(input, buildBmp(bitmap24(9, 7)));
    } else {
        writeFile(input, readFile(fs::path(ZOL_TEST_DATA_DIR) / "jpeg" / "ycc-17x9-420-base-q75.jpg"));
    }
    SetOutputFormat(wide(c.mask).c_str());
    ASSERT_EQ(FileRecover(wide(input).c_str(), wide(out()).c_str()), 0);
    // Repeated extensions are kept, so a second .jpg left behind would fail the case. Their order
    // is that of the sorted full names.
    std::vector<std::string> extensions;
    for (const auto& name : namesIn(out())) extensions.push_back(fs::path(name).extension().string());
    EXPECT_EQ(extensions, c.extensions);
    EXPECT_EQ(reportRows().back().value, c.description);
}

// The run whose conversion ran out of memory ends out of memory, and the
// intermediate bitmap goes with the output the converter gave up.
TEST_F(JpegOutput, ARunWhoseEncoderRunsOutOfMemoryLeavesNothing) {
    const fs::path input = dir / "in.bmp";
    writeFile(input, buildBmp(bitmap24(200, 120)));
    SetOutputFormat(wide("*.jpg").c_str());
    {
        // Only the recovery runs under the limit; the input was written before it. The run must
        // return -6, not just any non-zero code.
        const JpegMemoryLimit limit("1");
        EXPECT_EQ(FileRecover(wide(input).c_str(), wide(out()).c_str()), -6);
    }
    EXPECT_TRUE(namesIn(out()).empty());
}

// "*.*" keeps the source format, and "/bmp" after the mask also keeps the intermediate bitmap,
// hence two files in that case. For a BMP source under "*.*" the bitmap itself is the output.
INSTANTIATE_TEST_SUITE_P(
    Masks, JpegOutputRun,
    testing::Values(RunCase{"bmpToJpg", "*.jpg", "in.bmp", {".jpg"}, "JPEG Image File"},
                    RunCase{"jpegToJpg", "*.jpg", "in.jpg", {".jpg"}, "JPEG Image File"},
                    RunCase{"jpegSame", "*.*", "in.jpg", {".jpg"}, "JPEG Image File"},
                    RunCase{"jpegSameKeepingTheBitmap", "*.*/bmp", "in.jpg", {".bmp", ".jpg"}, "JPEG Image File"},
                    RunCase{"bmpSame", "*.*", "in.bmp", {".bmp"}, "BMP Image File"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zol::test
