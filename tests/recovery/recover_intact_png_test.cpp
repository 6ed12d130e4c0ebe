// Intact pictures come back pixel for pixel: PNGs carrying chunks the reader
// does not know, PNGs whose signature is gone (named .png or not), files
// found only by their extension, and the PngSuite pictures without
// transparency, each recovered to a bitmap through FileRecover and compared
// with Pillow's decode of the intact file.
#include <gtest/gtest.h>

#include <algorithm>

#include "pillow_oracle.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

// Each case takes the same path: the fixture is read, its leading bytes may be zeroed, and the
// result is written under a chosen name, recovered, and decoded by Pillow beside a reference read
// afresh from the test data. The three instantiations differ only in the cases they feed to that
// one test body. The recovery result, the bitmap's existence and the detection log line are
// checked first, so those checks still count on a machine without Pillow, where the pixel
// comparison is skipped.
const fs::path data = fs::path(ZOL_TEST_DATA_DIR);

struct IntactCase {
    const char* name;
    // Owned strings, because suiteCases() builds this path at run time and a bare pointer would
    // outlive the temporary.
    std::string fixture;   // under tests/data
    // Independent of the fixture's own name, so the extension can contradict the content, as with
    // PNG bytes under in.jpg.
    std::string inputName;
    size_t zeroedBytes;    // leading bytes cleared: a damaged signature
    std::string oracle;    // the file Pillow decodes; the fixture when empty
    const char* detected;  // the driver's log line naming the routine
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of a raw
    // dump of the struct.
    friend void PrintTo(const IntactCase& c, std::ostream* out) { *out << c.name; }
};

class IntactPicture : public testing::TestWithParam<IntactCase> {
protected:
    // Runs before each case. The log has to be directed into the scratch directory before recovery
    // starts, because logged() reads it back from there.
    void SetUp() override {
        resetEngine(dir / "engine.log");
        SetOutputFormat(ZOL_W("*.bmp"));
        fs::create_directory(dir / "out");
    }

    // Recovers the bytes under the given name; the bitmap written, or "".
    fs::path recover(const std::string& bytes, const std::string& name) {
        // The input lies beside the out directory, not in it, so the scan below cannot mistake it
        // for a result.
        writeFile(dir / name, bytes);
        // EXPECT rather than ASSERT, since ASSERT macros return void and cannot be used in a
        // function that returns a path. The caller stops on an empty path instead.
        EXPECT_EQ(FileRecover(wide(dir / name).c_str(), wide(dir / "out").c_str()), 0);
        // Directory order is unspecified, so the answer is definite only while one file is written
        // per run.
        for (const auto& e : fs::directory_iterator(dir / "out")) return e.path();
        return {};
    }
    // Matches a whole message exactly, not a substring, and reads the log again on each call.
    bool logged(const std::string& line) const {
        const auto lines = logMessages(dir / "engine.log");
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    ScratchDir dir;
};

TEST_P(IntactPicture, ComesBackWithPillowsPixels) {
    const IntactCase& c = GetParam();
    std::string bytes = readFile(data / c.fixture);
    // Strictly greater, so the fill below stays inside the buffer and at least one original byte
    // survives.
    ASSERT_GT(bytes.size(), c.zeroedBytes);
    // Overwrites in place, so later offsets do not move. Eight bytes cover the whole PNG signature
    // and leave the IHDR chunk at offset 8; a count of 0 changes nothing.
    std::fill_n(bytes.begin(), c.zeroedBytes, '\0');

    const fs::path bitmap = recover(bytes, c.inputName);
    ASSERT_FALSE(bitmap.empty());
    EXPECT_TRUE(logged(c.detected));
    if (!pillowAvailable()) GTEST_SKIP() << "no Pillow for /usr/bin/python3";
    // Decodes the file on disk, not the altered bytes. badCrc names plain-palette.png here, while
    // an empty oracle, as in vpAg, falls back to the fixture.
    const auto expected = decodeWithPillow(data / (c.oracle.empty() ? c.fixture : c.oracle));
    const auto recovered = decodeWithPillow(bitmap);
    // Must stop the test on failure, because both results are dereferenced below.
    ASSERT_TRUE(expected && recovered);
    EXPECT_EQ(recovered->width, expected->width);
    EXPECT_EQ(recovered->height, expected->height);
    // Compared inside EXPECT_TRUE so that a mismatch prints a short message rather than both pixel
    // buffers.
    EXPECT_TRUE(recovered->rgb == expected->rgb) << "pixels differ";
}

const char* const png = "DetectFormat returned 'fidPNG'";

INSTANTIATE_TEST_SUITE_P(
    Chunks, IntactPicture,
    testing::Values(IntactCase{"vpAg", "png/chunks/vpag.png", "in.png", 0, "", png},
                    IntactCase{"caNv", "png/chunks/canv-magick.png", "in.png", 0, "", png},
                    IntactCase{"iTXt", "png/chunks/itxt-pillow.png", "in.png", 0, "", png},
                    IntactCase{"eXIf", "png/chunks/exif-pillow.png", "in.png", 0, "", png},
                    IntactCase{"sTER", "png/chunks/ster.png", "in.png", 0, "", png},
                    IntactCase{"animated", "png/chunks/apng-pillow.png", "in.png", 0, "", png},
                    IntactCase{"private", "png/chunks/private.png", "in.png", 0, "", png},
                    IntactCase{"badCrc", "png/chunks/bad-crc.png", "in.png", 0, "png/chunks/plain-palette.png", png}),
    [](const auto& info) { return std::string(info.param.name); });

// Two zeroed bytes remove a JPEG's start marker, and four remove a TIFF's byte order mark and
// magic number, leaving its directory offset at byte 4 intact.
INSTANTIATE_TEST_SUITE_P(
    Detection, IntactPicture,
    testing::Values(
        IntactCase{"pngZeroedSignature", "png/chunks/plain-rgb.png", "in.png", 8, "png/chunks/plain-rgb.png", png},
        IntactCase{"pngZeroedSignatureNamedDat", "png/chunks/plain-rgb.png", "in.dat", 8, "png/chunks/plain-rgb.png",
                   png},
        IntactCase{"pngZeroedSignatureNamedJpg", "png/chunks/itxt-pillow.png", "in.jpg", 8,
                   "png/chunks/itxt-pillow.png", png},
        IntactCase{"jpegNamedJpeg", "jpeg/gray-127x65-base-q75.jpg", "in.jpeg", 2, "", "DetectFormat returned 'fidJpeg'"},
        IntactCase{"jpegNamedJpe", "jpeg/gray-127x65-base-q75.jpg", "in.JPE", 2, "", "DetectFormat returned 'fidJpeg'"},
        IntactCase{"jpegNamedJfif", "jpeg/gray-127x65-base-q75.jpg", "in.jfif", 2, "", "DetectFormat returned 'fidJpeg'"},
        IntactCase{"tiffNamedTiff", "tiff/grey8-none.tif", "in.tiff", 4, "", "DetectFormat returned 'fidTiff'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every PngSuite picture that Pillow reads without transparency, with more
// than one colour and not 16-bit grey (which Pillow hands out unscaled).
const char* const suitePictures[] = {
    "basi0g01", "basi0g02", "basi0g04", "basi0g08", "basi2c08", "basi2c16", "basi3p01", "basi3p02", "basi3p04",
    "basi3p08", "basn0g01", "basn0g02", "basn0g04", "basn0g08", "basn2c08", "basn2c16", "basn3p01", "basn3p02",
    "basn3p04", "basn3p08", "ccwn2c08", "ccwn3p08", "cdfn2c08", "cdhn2c08", "cdsn2c08", "cdun2c08", "ch1n3p04",
    "ch2n3p08", "cm0n0g04", "cm7n0g04", "cm9n0g04", "cs3n2c16", "cs3n3p08", "cs5n2c08", "cs5n3p08", "cs8n2c08",
    "cs8n3p08", "ct0n0g04", "ct1n0g04", "cten0g04", "ctfn0g04", "ctgn0g04", "cthn0g04", "ctjn0g04", "ctzn0g04",
    "exif2c08", "f00n0g08", "f00n2c08", "f01n0g08", "f01n2c08", "f02n0g08", "f02n2c08", "f03n0g08", "f03n2c08",
    "f04n0g08", "f04n2c08", "f99n0g04", "g03n2c08", "g03n3p04", "g04n2c08", "g04n3p04", "g05n2c08", "g05n3p04",
    "g07n2c08", "g07n3p04", "g10n2c08", "g10n3p04", "g25n2c08", "g25n3p04", "oi1n2c16", "oi2n2c16", "oi4n2c16",
    "oi9n2c16", "pp0n2c16", "ps1n0g08", "ps1n2c16", "ps2n0g08", "ps2n2c16", "s03i3p01", "s03n3p01", "s04i3p01",
    "s04n3p01", "s05i3p02", "s05n3p02", "s06i3p02", "s06n3p02", "s07i3p02", "s07n3p02", "s08i3p02", "s08n3p02",
    "s09i3p02", "s09n3p02", "s32i3p04", "s32n3p04", "s33i3p04", "s33n3p04", "s34i3p04", "s34n3p04", "s35i3p04",
    "s35n3p04", "s36i3p04", "s36n3p04", "s37i3p04", "s37n3p04", "s38i3p04", "s38n3p04", "s39i3p04", "s39n3p04",
    "s40i3p04", "s40n3p04", "tp0n0g08", "tp0n2c08", "tp0n3p08", "xcsn0g01", "z00n2c08", "z03n2c08", "z06n2c08",
    "z09n2c08",
};

std::vector<IntactCase> suiteCases() {
    std::vector<IntactCase> cases;
    for (const char* name : suitePictures) {
        // The name serves as both test name and file stem: basi0g01 gives
        // png/pngsuite/basi0g01.png. It must therefore stay unique and alphanumeric, as GoogleTest
        // requires of parameter names.
        cases.push_back(IntactCase{name, std::string("png/pngsuite/") + name + ".png", "in.png", 0, "", png});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PngSuite, IntactPicture, testing::ValuesIn(suiteCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zol::test
