// PNG pictures, intact and damaged, through the image object and FileRecover.
#include <gtest/gtest.h>

#include "image/cx_image.h"
#include "recovery_fixture.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

// Checks PNG reading at two levels: pictures loaded straight into the image object are compared
// with a twin or with fixed depths and palette values, and files sent through recover() are judged
// by result code, log lines, report and the bitmap left in out(). The damage tests take the engine
// as its own reference: the intact file is recovered first, its output bytes are kept, the folder
// is emptied, and the damaged copy must then give the same bytes.
const fs::path suite = fs::path(ZOL_TEST_DATA_DIR) / "png" / "pngsuite";

// Flattens the picture to resolved colours in one fixed walk, so two pictures compare equal
// whatever their row order in memory. Width and height are not part of the result.
std::vector<RgbQuad> pixelsOf(const CxImage& image) {
    std::vector<RgbQuad> p;
    for (uint32_t y = 0; y < image.GetHeight(); ++y) {
        for (uint32_t x = 0; x < image.GetWidth(); ++x) p.push_back(image.GetPixelColor(x, y));
    }
    return p;
}

// The order is whatever the directory gives, so at(0) in the tests below names the output only
// while the folder holds a single file. On an empty folder at(0) throws, which fails the test.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    return files;
}

// The parameter is the part of the file name the twins share: "0g01" stands for basn0g01.png and
// basi0g01.png.
class PngTwins : public testing::TestWithParam<const char*> {};

// Every pass of an interlaced picture lands where its twin's rows do.
TEST_P(PngTwins, InterlacedPictureEqualsItsTwin) {
    const std::string type = GetParam();
    CxImage plain, interlaced;
    ASSERT_TRUE(plain.Load(wide(suite / ("basn" + type + ".png")), FORMAT_PNG));
    ASSERT_TRUE(interlaced.Load(wide(suite / ("basi" + type + ".png")), FORMAT_PNG));
    EXPECT_EQ(plain.GetFormat(), FORMAT_PNG);
    EXPECT_EQ(plain.GetBpp(), interlaced.GetBpp());
    EXPECT_EQ(pixelsOf(plain), pixelsOf(interlaced));
}

INSTANTIATE_TEST_SUITE_P(Types, PngTwins,
                         testing::Values("0g01", "0g02", "0g04", "0g08", "0g16", "2c08", "2c16", "3p01", "3p02",
                                         "3p04", "3p08"));

TEST(PngDecode, BitDepthsGiveTheirBitmaps) {
    // The bitmap depth is not simply the file's: 2-bit grey is held in 4 bits, 16-bit grey comes
    // down to 8, and RGB with alpha still counts as 24.
    const std::pair<const char*, uint32_t> cases[] = {{"basn0g01.png", 1}, {"basn0g02.png", 4}, {"basn3p04.png", 4},
                                                      {"basn0g16.png", 8}, {"basn2c08.png", 24}, {"basn6a08.png", 24}};
    for (const auto& [name, bpp] : cases) {
        CxImage image;
        ASSERT_TRUE(image.Load(wide(suite / name), FORMAT_PNG)) << name;
        EXPECT_EQ(image.GetBpp(), bpp) << name;
    }
    CxImage grey2;
    ASSERT_TRUE(grey2.Load(wide(suite / "basn0g02.png"), FORMAT_PNG));
    // Four grey levels spread over 0 to 255 lie 255 / 3 = 85 apart: 0, 85, 170, 255.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(grey2.GetPaletteColor(i).rgbRed, i * 85);
}

class RecoverPngFile : public RecoveryTest {
protected:
    RecoverPngFile() : RecoveryTest("in.png") {}
};

TEST_F(RecoverPngFile, TruncatedPictureComesBackAtFullSize) {
    const std::string intact = readFile(suite / "basn2c08.png");
    ASSERT_EQ(recover(intact.substr(0, intact.size() * 3 / 5)), 0);
    CxImage written;
    ASSERT_TRUE(written.Load(wide((*fs::directory_iterator(out())).path()), FORMAT_BMP));
    EXPECT_EQ(written.GetWidth(), 32u);
    EXPECT_EQ(written.GetHeight(), 32u);
    // These texts must match the log letter for letter, "CxImageObect" included; correcting the
    // spelling only here fails the test.
    for (const char* line : {"CPNGParser::CPNGParser(): Creating CxImageObect", "Creating bitmap body",
                             "Bitmap body was created", "Passes count is -> 1", "Start reading ZIP content", "pass = 0",
                             "Reading end of file", "PNG Recovery process ended", "RecoverPNG(): finished"}) {
        EXPECT_TRUE(logged(line)) << line;
    }
    EXPECT_EQ(reportRows()[3].value, "Portable Network Graphics file");
}

TEST_F(RecoverPngFile, InterlacedPictureLogsSevenPasses) {
    ASSERT_EQ(recover(readFile(suite / "basi2c08.png")), 0);
    EXPECT_TRUE(logged("Passes count is -> 7"));
    // Passes are logged from 0, so the seventh and last is 6.
    EXPECT_TRUE(logged("pass = 6"));
}

// A header whose colour type no picture has must not make the reader write
// past the bitmap (the repaired type asks for three bytes a pixel).
TEST_F(RecoverPngFile, ImpossibleColourTypeIsReadAsRgbWithAlpha) {
    const std::string intact = readFile(suite / "basn6a08.png");
    std::string damaged = intact;
    // 8 signature bytes, 8 for the chunk's length and type, then 9 for width, height and bit depth
    // lead to the colour type at offset 25.
    damaged[8 + 8 + 9] = 5;  // IHDR colour type 6 -> 5; the CRC error is reported and ignored
    ASSERT_EQ(recover(intact), 0);
    const std::string expected = readFile(filesIn(out()).at(0));
    fs::remove_all(out());
    fs::create_directory(out());
    ASSERT_EQ(recover(damaged), 0);
    EXPECT_EQ(readFile(filesIn(out()).at(0)), expected);
    EXPECT_TRUE(logged("Invalid color type in IHDR"));
}

// Damage to the zlib header or to an IDAT chunk's header alone costs no
// pixel: the recovered file is the intact file's.
TEST_F(RecoverPngFile, DamagedStreamFramingGivesTheIntactPicture) {
    const struct {
        const char* file;
        // Adding 8 passes the chunk's length and type and lands on the zlib header, adding 4 lands
        // on the type, and adding nothing hits the length.
        size_t at;  // basn2c08: IDAT at 49; oi4n2c16: IDATs at 49, 160 (29 bytes), 201, 312
        // Values with zero bytes need the explicit size, since a plain literal would end at the
        // first zero. The last case turns the length 29 (0x1d) into 0x4000001d, over a billion.
        std::string bytes;
        const char* line;
    } cases[] = {
        {"basn2c08.png", 49 + 8, std::string(2, '\0'), "Damaged zlib header; image data inflated without it"},
        {"oi4n2c16.png", 160 + 4, "\x01\x02\x03\x04", "IDAT chunk type damaged; chunk read as image data"},
        {"oi4n2c16.png", 160, std::string("\x40\x00\x00\x1d", 4), "IDAT chunk header damaged; data read up to the next chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string intact = readFile(suite / c.file);
        ASSERT_EQ(recover(intact), 0);
        const std::string expected = readFile(filesIn(out()).at(0));
        fs::remove_all(out());
        fs::create_directory(out());
        std::string damaged = intact;
        damaged.replace(c.at, c.bytes.size(), c.bytes);
        // Guards against a patch that equals the bytes already there, which would pass without
        // testing any damage.
        ASSERT_NE(damaged, intact);
        ASSERT_EQ(recover(damaged), 0);
        EXPECT_EQ(readFile(filesIn(out()).at(0)), expected);
        EXPECT_TRUE(logged(c.line));
        fs::remove_all(out());
        fs::create_directory(out());
    }
}

TEST_F(RecoverPngFile, ImplausibleWidthIsNotAPng) {
    std::string bytes = readFile(suite / "basn2c08.png");
    // The width fills the four bytes after the signature and the IHDR chunk's length and type,
    // offsets 16 to 19.
    bytes[8 + 8] = 0, bytes[8 + 9] = 0, bytes[8 + 10] = 0, bytes[8 + 11] = 0;  // width 0
    EXPECT_EQ(recover(bytes), -3);
}

TEST_F(RecoverPngFile, BreakFlagCancels) {
    cancelWhenPass2Begins();
    // Cancelling a PNG has its own code; the same cancel on a TIFF gives -3.
    EXPECT_EQ(recover(readFile(suite / "basn2c08.png")), -1000);
}

}  // namespace
}  // namespace zol::test
