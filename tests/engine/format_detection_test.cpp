// Format detection: signatures first, the name's extension as fallback.
#include <gtest/gtest.h>

#include "diagnostics/vx_report.h"
#include "engine/format_detection.h"
#include "test_support.h"

namespace zol::test {
namespace {

using namespace std::string_literals;

struct DetectCase {
    const char* name;
    std::string fileName;
    std::string bytes;
    FormatId expected;
    friend void PrintTo(const DetectCase& c, std::ostream* out) { *out << c.name; }
};

class Detect : public testing::TestWithParam<DetectCase> {};

TEST_P(Detect, ByteSignatureThenExtension) {
    ScratchDir dir;
    const fs::path file = dir / GetParam().fileName;
    fs::create_directories(file.parent_path());
    writeFile(file, GetParam().bytes);
    EXPECT_EQ(DetectFormat(wide(file)), GetParam().expected);
}

const std::string zeros(16, '\0');
const std::string tiffLE = "II\x2A\x00"s + std::string(12, '\0');
const std::string tiffBE = "MM\x00\x2A"s + std::string(12, '\0');
const std::string bigTiffLE = "II\x2B\x00\x08\x00\x00\x00"s + std::string(8, '\0');
const std::string bigTiffBE = "MM\x00\x2B\x00\x08\x00\x00"s + std::string(8, '\0');
// A PNG's first bytes with its signature zeroed: the header chunk's length and type.
const std::string pngNoSignature = std::string(8, '\0') + "\0\0\0\x0dIHDR"s + std::string(13, '\0');

INSTANTIATE_TEST_SUITE_P(
    Files, Detect,
    testing::Values(DetectCase{"gif87", "a.bin", "GIF87a-----", fidGif},
                    DetectCase{"gif89", "a.bin", "GIF89a-----", fidGif},
                    DetectCase{"gif88GoesByExtension", "a.bmp", "GIF88a-----", fidBMP},
                    DetectCase{"gif88NoExtension", "a", "GIF88a-----", fidUnknown},
                    DetectCase{"jpeg", "a.bin", "\xFF\xD8-------------", fidJpeg},
                    DetectCase{"jpegNamedPng", "a.png", "\xFF\xD8-------------", fidJpeg},
                    DetectCase{"tiffUpperCase", "a.TIF", tiffLE, fidTiff},
                    DetectCase{"tiffAsNef", "a.nef", tiffLE, fidRaw},
                    DetectCase{"tiffNoExtension", "a", tiffLE, fidRaw},
                    DetectCase{"tiffBigEndian", "a.tiff", tiffBE, fidTiff},
                    DetectCase{"bigTiff", "a.tif", bigTiffLE, fidTiff},
                    DetectCase{"bigTiffBigEndian", "a.tif", bigTiffBE, fidTiff},
                    DetectCase{"bigTiffNamedJpg", "a.jpg", bigTiffLE, fidRaw},
                    DetectCase{"bmp", "a.bin", "BM---------", fidBMP},
                    DetectCase{"png", "a.bin", "\x89PNG-------", fidPNG},
                    DetectCase{"zerosNamedPng", "a.png", zeros, fidPNG},
                    DetectCase{"zerosNamedPngUpperCase", "a.PNG", zeros, fidPNG},
                    DetectCase{"pngHeaderChunkWithoutSignature", "a.dat", pngNoSignature, fidPNG},
                    DetectCase{"pngHeaderChunkNamedJpg", "a.jpg", pngNoSignature, fidPNG},
                    DetectCase{"pngHeaderChunkBehindABitmapSignature", "a.bmp", "BM" + pngNoSignature.substr(2), fidPNG},
                    DetectCase{"pngHeaderChunkCutShort", "a.dat", pngNoSignature.substr(0, 15), fidUnknown},
                    DetectCase{"zerosNamedJpeg", "a.jpeg", zeros, fidJpeg},
                    DetectCase{"zerosNamedJpe", "a.JPE", zeros, fidJpeg},
                    DetectCase{"zerosNamedJfif", "a.jfif", zeros, fidJpeg},
                    DetectCase{"zerosNamedTiff", "a.TIFF", zeros, fidTiff},
                    DetectCase{"zerosNamedJpegs", "a.jpegs", zeros, fidUnknown},
                    DetectCase{"zerosNamedJpg", "a.JPG", zeros, fidJpeg},
                    DetectCase{"zerosNamedGif", "a.gif", zeros, fidGif},
                    DetectCase{"zerosNamedTif", "a.tif", zeros, fidTiff},
                    DetectCase{"dotInDirectoryOnly", "d.jpg/a", zeros, fidUnknown},
                    DetectCase{"tenBytes", "a.jpg", "\xFF\xD8--------", fidError},
                    DetectCase{"elevenBytes", "a.bin", "\xFF\xD8---------", fidJpeg}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Detect, MissingFileIsAnErrorWithoutReportItem) {
    ScratchDir dir;
    engineReport().Reset();
    EXPECT_EQ(DetectFormat(wide(dir / "none.jpg")), fidError);
    EXPECT_TRUE(engineReport().Items().empty());
}

struct SizeCase {
    size_t bytes;
    std::string text;
    friend void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.bytes << " bytes"; }
};

class SizeItem : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeItem, IsRoundedDownToWholeKibibytes) {
    ScratchDir dir;
    writeFile(dir / "f.bin", std::string(GetParam().bytes, 'x'));
    engineReport().Reset();
    DetectFormat(wide(dir / "f.bin"));
    ASSERT_EQ(engineReport().Items().size(), 1u);
    EXPECT_EQ(narrow(engineReport().Items()[0].name), "Size");
    EXPECT_EQ(narrow(engineReport().Items()[0].value), GetParam().text);
    EXPECT_EQ(narrow(engineReport().Items()[0].description), " ");
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeItem,
                         testing::Values(SizeCase{5, "0 bytes"}, SizeCase{700, "0 bytes"}, SizeCase{1500, "1024 bytes"},
                                         SizeCase{2047, "1024 bytes"}, SizeCase{2048, "2048 bytes"}));

TEST(SizeItem, FilesOfFourGibibytesAndMoreKeepTheirTrueSize) {
    ScratchDir dir;
    const fs::path file = dir / "sparse.bin";
    writeFile(file, "GIF89a-----");
    std::error_code ec;
    fs::resize_file(file, (uint64_t{4} << 30) + 1500, ec);
    if (ec) GTEST_SKIP() << "no sparse files here";
    engineReport().Reset();
    EXPECT_EQ(DetectFormat(wide(file)), fidGif);
    EXPECT_EQ(narrow(engineReport().Items()[0].value), "4294968320 bytes");
}

}  // namespace
}  // namespace zol::test
