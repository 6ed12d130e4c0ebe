// Damaged bitmaps through FileRecover: the file written, the report, the
// log and the result code.
#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "codecs/bmp/bitmap_types.h"
#include "recovery_fixture.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

using namespace std::string_literals;

// Sorted because a directory is listed in no fixed order and the tests pick files by index.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

class RecoverBitmap : public RecoveryTest {
protected:
    RecoverBitmap() : RecoveryTest("in.bmp") {}
};

// An undamaged bitmap of pattern pixels. The pixel bytes are made here from w and h, so a test
// that changes a header field afterwards leaves the picture itself intact.
BmpLayout bitmap24(int w, int h) {
    BmpLayout s;
    s.width = w;
    s.height = h;
    s.pixelData = rows24(w, h, pattern);
    return s;
}

struct DamageCase {
    const char* name;
    BmpLayout layout;
    // Lets a failing case be printed by its name instead of by the bytes of its layout.
    friend void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }
};

class DamagedBitmap : public RecoverBitmap, public testing::WithParamInterface<DamageCase> {};

// Whatever the header of the case claims, the result has to be the 7x5 picture that bitmap24 put
// into the pixel data, checked pixel by pixel.
TEST_P(DamagedBitmap, ComesBackAsABitmapWithItsPicture) {
    const BmpLayout& layout = GetParam().layout;
    ASSERT_EQ(recover(buildBmp(layout)), 0);
    const auto files = filesIn(out());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".bmp");
    const Picture p = readBitmap24(files[0]);
    ASSERT_EQ(p.width, 7u);
    ASSERT_EQ(p.height, 5u);
    for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < 7; ++x) ASSERT_EQ(p.pixels[y * 7 + x], pattern(x, y)) << x << "," << y;
    }
    const auto rows = reportRows();
    ASSERT_EQ(rows.size(), 9u);
    const std::vector<std::pair<std::string, std::string>> tail = {{"Image Dimensions", "7x5"}, {"Bits per Pixel", "24"},
                                                                   {"Image Quality", "Lossless"}, {"Recovered Frames", "1"},
                                                                   {"Output Format", "BMP Image File"}};
    // These five rows close the nine-row report, hence the offset of 4.
    for (size_t i = 0; i < tail.size(); ++i) {
        EXPECT_EQ(rows[4 + i].name, tail[i].first);
        EXPECT_EQ(rows[4 + i].value, tail[i].second);
    }
    // The status is the code of the first row: 3 for these recovered pictures, against 1 for the
    // picture of one colour further down.
    EXPECT_EQ(rows[0].code, "3");
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedBitmap,
    testing::Values(DamageCase{"intact", bitmap24(7, 5)},
                    DamageCase{"brokenFileHeader", [] {
                                   // Each damaged layout starts from the intact one and is changed
                                   // in a lambda called on the spot, because the parameter list
                                   // needs finished values.
                                   BmpLayout s = bitmap24(7, 5);
                                   s.damagedSignature = true;
                                   return s;
                               }()},
                    DamageCase{"oddHeaderSize", [] {
                                   BmpLayout s = bitmap24(7, 5);
                                   s.headerSize = 12;
                                   return s;
                               }()},
                    DamageCase{"implausibleHeight", [] {
                                   BmpLayout s = bitmap24(7, 5);
                                   s.height = 7000;
                                   // Seven pixels take 21 bytes, padded to 24, so the image size
                                   // still speaks for 5 rows while the height field says 7000.
                                   s.imageSize = 5 * 24;
                                   return s;
                               }()},
                    DamageCase{"implausibleColourCountAndCompression", [] {
                                   BmpLayout s = bitmap24(7, 5);
                                   s.coloursUsed = 100000;
                                   s.compression = 77;
                                   return s;
                               }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecoverBitmap, LogsTheParserAndTheBitmap) {
    ASSERT_EQ(recover(buildBmp(bitmap24(7, 5))), 0);
    const auto lines = routineLog();
    // The count is exact, so an additional line in the routine log fails this test. The detection
    // line comes last, after the lines of the recovery itself.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "CBMPParser::CBMPParser(): Creating CxImageObect");
    EXPECT_EQ(lines[1], "Image params: biHeight = 5, biWidth = 7");
    // Just the start of the line is compared; the text after it is left open.
    EXPECT_TRUE(lines[2].starts_with("CxImage::CxImage(): returned ")) << lines[2];
    EXPECT_EQ(lines[3], "Creating BMP object width = 7, height = 5");
    EXPECT_EQ(lines[4], "DetectFormat returned 'fidBMP'");
}

// A block of the pixel data lost or inserted: the log says from which
// stored row on the rows were realigned, and what happened to the block.
TEST_F(RecoverBitmap, RealignedRowsAreLogged) {
    // A row of 48 pixels is 144 bytes and needs no padding, which is why the offsets below count
    // in steps of 144.
    BmpLayout s = bitmap24(48, 40);
    s.pixelData = rows24(48, 40, smoothPicture);
    const std::string intact = buildBmp(s);
    // The pixel data ends the file, so its start is found by counting back from the end.
    const size_t pixels = intact.size() - s.pixelData.size();
    struct Case {
        std::string file;
        std::string line;
    };
    // The first file loses bytes 61 to 110 of stored row 20, which are the 50 bytes its log line
    // reports. The second gains 30 bytes after byte 40 of stored row 18. Stored rows are counted
    // from 0 in file order.
    const Case cases[] = {
        {intact.substr(0, pixels + 20 * 144 + 61) + intact.substr(pixels + 20 * 144 + 111),
         "CxImageBMP::Decode(): rows from stored row 20 on were realigned: 50 bytes missing there stay black"},
        {intact.substr(0, pixels + 18 * 144 + 40) + std::string(30, '\x5A') + intact.substr(pixels + 18 * 144 + 40),
         "CxImageBMP::Decode(): rows from stored row 18 on were realigned: 30 inserted bytes there were skipped"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(recover(c.file), 0);
        const auto lines = routineLog();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
        for (const auto& f : filesIn(out())) fs::remove(f);
    }
}

// The data holds a run of three pixels of colour 1, an end of row and a run of three of colour 2,
// then stops without an end mark. Rows are stored from the bottom up, so the bottom and middle
// rows are filled and the top one stays black.
TEST_F(RecoverBitmap, RunLengthDataEndingEarlyKeepsTheRowsDecoded) {
    BmpLayout s;
    s.width = 3;
    s.height = 3;
    s.bpp = 8;
    s.compression = 1;
    s.palette = {{0, 0, 0}, {200, 10, 10}, {10, 200, 10}};
    // The s suffix keeps the zero bytes; as a plain C string the data would end after its first
    // two bytes.
    s.pixelData = "\x03\x01\x00\x00\x03\x02"s;
    s.imageSize = 6;
    ASSERT_EQ(recover(buildBmp(s)), 0);
    const Picture p = readBitmap24(filesIn(out()).at(0));
    ASSERT_EQ(p.pixels.size(), 9u);
    EXPECT_EQ(p.pixels[0], (Rgb{0, 0, 0}));       // top row never reached
    EXPECT_EQ(p.pixels[3], (Rgb{10, 200, 10}));   // middle row
    EXPECT_EQ(p.pixels[8], (Rgb{200, 10, 10}));   // bottom row
}

TEST_F(RecoverBitmap, PictureOfOneColourIsNotRecovered) {
    BmpLayout s = bitmap24(4, 4);
    s.pixelData = rows24(4, 4, [](int, int) { return Rgb{9, 9, 9}; });
    EXPECT_EQ(recover(buildBmp(s)), -3);
    EXPECT_TRUE(filesIn(out()).empty());
    // The report is written for a failed recovery too, with its nine rows and status 1.
    const auto rows = reportRows();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].code, "1");
}

TEST_F(RecoverBitmap, FileNoDecoderTakesIsNotRecovered) {
    EXPECT_EQ(recover(std::string(200, '\x11')), -3);
    // The file is still reported as a bitmap, so the failure comes from the recovery routine. Its
    // own line stands before this one and has to be searched for in the whole log.
    EXPECT_EQ(lastLogMessage(log()), "DetectFormat returned 'fidBMP'");
    const auto lines = routineLog();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RecoverBMP(): Unresolved exception (code = -3)"), lines.end());
    EXPECT_TRUE(filesIn(out()).empty());
}

// Having no converter does not fail the run: the result is 0, the bitmap stays as the output, and
// the report names the format really written instead of the one asked for. Both conversion lines
// are logged even so.
TEST_F(RecoverBitmap, OutputFormatWithoutAConverterKeepsTheBitmap) {
    SetOutputFormat(ZOL_W("*.xyz"));
    ASSERT_EQ(recover(buildBmp(bitmap24(7, 5))), 0);
    const auto files = filesIn(out());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".bmp");
    EXPECT_EQ(reportRows().back().value, "BMP Image File");
    const auto lines = routineLog();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Conversion to other format starts"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Conversion to other format finished"), lines.end());
}

// With this mask the output keeps the format of the input. The recovered bitmap is then already
// the result, so the log must not show a conversion starting.
TEST_F(RecoverBitmap, SameFormatOutputIsTheBitmapItself) {
    SetOutputFormat(ZOL_W("*.*"));
    ASSERT_EQ(recover(buildBmp(bitmap24(7, 5))), 0);
    const auto files = filesIn(out());
    ASSERT_EQ(files.size(), 1u);
    // The output name ends in a space and the input's name; the part before that is not checked.
    EXPECT_TRUE(files[0].filename().string().ends_with(" in.bmp"));
    const auto lines = routineLog();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Conversion to other format starts"), lines.end());
}

TEST_F(RecoverBitmap, BreakFlagRaisedDuringTheRunCancels) {
    // The flag goes up while the run is under way, at the start of pass 2, so this covers stopping
    // work already begun: the result is -1000 and the output folder stays empty.
    cancelWhenPass2Begins();
    EXPECT_EQ(recover(buildBmp(bitmap24(7, 5))), -1000);
    EXPECT_TRUE(filesIn(out()).empty());
}

}  // namespace
}  // namespace zol::test
