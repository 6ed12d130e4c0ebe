// Camera RAW files, and files nothing recognises, through FileRecover.
#include <gtest/gtest.h>

#include <algorithm>

#include "../codecs/raw/raw_test_support.h"
#include "image/cx_image.h"
#include "recovery_fixture.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

// Sends camera RAW fixtures and unrecognisable bytes through recover() and checks the result code,
// the log, the report and what is left in out(). Runs that succeed must leave exactly one file,
// whose decoded pixels are compared by digest with a reference, or by size alone for JPEG output.
// Runs that are refused must give -3 and an empty folder, and the log lines present or absent show
// how far the file got: screened before LibRaw, refused after identification, or taken by no
// codec. The output format has to be set before recover(), because it decides whether the bitmap
// stays or is converted.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

class RawRecovery : public RecoveryTest {
protected:
    RawRecovery() : RecoveryTest("in.dng") {}

    // The one file in out() with this extension, decoded.
    void loadOutput(CxImage& image, const char* extension, uint32_t format) {
        const auto files = filesIn(out());
        // Also guards files[0] below. A failed ASSERT leaves only this helper and needs a void
        // function, which is why the picture comes back through a parameter.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].extension(), extension);
        ASSERT_TRUE(image.Load(wide(files[0]), format));
    }
};

TEST_F(RawRecovery, BitmapHoldsTheDcrawEmuPicture) {
    const RawReference reference = rawReference("bggr16-65x49.dng");
    ASSERT_EQ(recover(readFile(rawFixture(reference.name))), 0);
    CxImage written;
    loadOutput(written, ".bmp", FORMAT_BMP);
    // The digest is taken from the decoded picture, not from the file's bytes, so the BMP header
    // does not enter into it.
    EXPECT_EQ(rgbDigest(written), reference.sha256);

    const std::vector<std::string> steps = {
        "Trying to recover picture as RAW", "Decode starts", "Decode - raw format identification succeded",
        "Decode ends", "Trying to create BMP file", "BMP file was created", "RecoverRAW(): finished"};
    const auto lines = routineLog();
    auto at = lines.begin();
    for (const std::string& step : steps) {
        // Each search starts at the previous match, so the steps must appear in this order, with
        // other lines allowed between them. After a miss the position stays at the end and the
        // remaining steps fail too.
        at = std::find(at, lines.end(), step);
        EXPECT_NE(at, lines.end()) << step;
    }
    EXPECT_FALSE(logged("Conversion to other format starts"));
    const auto rows = reportRows();
    // Must stay an ASSERT: the rows are read by position up to index 8.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[3].value, "RAW image");
    EXPECT_EQ(rows[4].value, "65x49");
    EXPECT_EQ(rows[5].value, "24");
    EXPECT_EQ(rows[8].value, "BMP Image File");
    // The first row carries the recovery status in its code field, not in its value.
    EXPECT_EQ(rows[0].code, "3");
}

TEST_F(RawRecovery, OrientationTurnsThePicture) {
    const RawReference reference = rawReference("rggb16-64x48-rot90.dng");
    ASSERT_EQ(recover(readFile(rawFixture(reference.name))), 0);
    CxImage written;
    loadOutput(written, ".bmp", FORMAT_BMP);
    // A quarter turn swaps the sides, 64x48 to 48x64. The size would be the same for a turn the
    // other way; the digest below settles the direction.
    EXPECT_EQ(written.GetWidth(), 48u);
    EXPECT_EQ(written.GetHeight(), 64u);
    EXPECT_EQ(rgbDigest(written), reference.sha256);
    EXPECT_EQ(reportRows()[4].value, "48x64");
}

// RAW cannot be written: "keep the input format" leaves the bitmap.
TEST_F(RawRecovery, SameFormatOutputKeepsTheBitmap) {
    SetOutputFormat(ZOL_W("*.*"));
    ASSERT_EQ(recover(readFile(rawFixture("rggb16-64x48.dng"))), 0);
    CxImage written;
    loadOutput(written, ".bmp", FORMAT_BMP);
    EXPECT_EQ(rgbDigest(written), rawReference("rggb16-64x48.dng").sha256);
    // Here no conversion is even begun, unlike the output without a converter further down, which
    // logs a finished one.
    EXPECT_FALSE(logged("Conversion to other format starts"));
    EXPECT_EQ(reportRows()[8].value, "BMP Image File");
}

TEST_F(RawRecovery, JpegOutputReplacesTheBitmap) {
    SetOutputFormat(ZOL_W("*.jpg"));
    ASSERT_EQ(recover(readFile(rawFixture("rggb12in16-130x98.dng"))), 0);
    CxImage written;
    // As loadOutput accepts one file only, finding the .jpg also proves that the intermediate
    // bitmap was removed.
    loadOutput(written, ".jpg", FORMAT_JPG);
    // JPEG is lossy, so the size is checked and not the digest.
    EXPECT_EQ(written.GetWidth(), 130u);
    EXPECT_EQ(written.GetHeight(), 98u);
    for (const char* step : {"Conversion to other format starts", "Trying to load BMP file for conversion",
                             "BMP file for conversion was loaded", "Conversion to other format finished"}) {
        EXPECT_TRUE(logged(step)) << step;
    }
    EXPECT_EQ(reportRows()[8].value, "JPEG Image File");
}

// An output no converter writes leaves the bitmap as the recovered picture
// instead of deleting it with nothing in its place.
TEST_F(RawRecovery, OutputWithoutAConverterKeepsTheBitmap) {
    SetOutputFormat(ZOL_W("*.xyz"));
    ASSERT_EQ(recover(readFile(rawFixture("rggb16-64x48.dng"))), 0);
    CxImage written;
    loadOutput(written, ".bmp", FORMAT_BMP);
    EXPECT_EQ(rgbDigest(written), rawReference("rggb16-64x48.dng").sha256);
    // This line is logged although nothing was converted, so it is no proof of a new file; the
    // .bmp extension and the report row are.
    EXPECT_TRUE(logged("Conversion to other format finished"));
    EXPECT_EQ(reportRows()[8].value, "BMP Image File");
}

struct Unrecovered {
    const char* fixture;
    const char* reason;  // logged by the RAW decode
};

// The base is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second testing::Test base.
class RawRecoveryRefused : public RawRecovery, public testing::WithParamInterface<Unrecovered> {};

TEST_P(RawRecoveryRefused, NoCodecTakesTheFile) {
    EXPECT_EQ(recover(readFile(rawFixture(GetParam().fixture))), -3);
    EXPECT_TRUE(logged(GetParam().reason));
    EXPECT_TRUE(logged("RecoverRAW(): Unresolved exception (code = -3)"));
    // Both fixtures must be turned away before any pixel is decoded: one for want of a decoder,
    // the other when the bitmap body cannot be created.
    EXPECT_FALSE(logged("Decode - start decoding of image"));
    EXPECT_TRUE(filesIn(out()).empty());
}

INSTANTIATE_TEST_SUITE_P(RawFixtures, RawRecoveryRefused,
                         testing::Values(Unrecovered{"noloader-lzw-64x48.dng", "Decode - no decoder found for raw file"},
                                         Unrecovered{"huge-30001x20000.dng", "Decode - unable to create BMP body"}));

// Both crash LibRaw 0.20.2 (the second through every opener); the engine
// never hands them to it, and the other codecs make nothing of them.
class RawRecoveryScreened : public RawRecovery, public testing::WithParamInterface<Unrecovered> {};

TEST_P(RawRecoveryScreened, LibRawNeverSeesTheFile) {
    EXPECT_EQ(recover(readFile(rawFixture(GetParam().fixture))), -3);
    // The reason is what tells screening from a failed identification, since the success line
    // checked next is absent in both cases.
    EXPECT_TRUE(logged(GetParam().reason));
    EXPECT_FALSE(logged("Decode - raw format identification succeded"));
    EXPECT_TRUE(filesIn(out()).empty());
}

// In the first fixture 24 entries of 12 bytes after a 2-byte count at offset 8 would end at 8 + 2
// + 288 = 298, far beyond a file of 64 bytes.
INSTANTIATE_TEST_SUITE_P(
    RawFixtures, RawRecoveryScreened,
    testing::Values(Unrecovered{"libraw-crash-64b.dng",
                                "Decode - not handed to LibRaw: TIFF structure refused: the directory at offset 8 "
                                "(24 entries) runs past the end of the file"},
                    Unrecovered{"libraw-crash-cfa36.dng",
                                "Decode - not handed to LibRaw: TIFF structure refused: tag 33422 (CFAPattern) at "
                                "offset 10 has 36 values without a 6 x 6 CFARepeatPatternDim before it"}));

// LibRaw identifies these; what they declare is refused before it unpacks.
class RawRecoveryDemand : public RawRecovery, public testing::WithParamInterface<Unrecovered> {};

TEST_P(RawRecoveryDemand, DeclaredPictureIsNotUnpacked) {
    EXPECT_EQ(recover(readFile(rawFixture(GetParam().fixture))), -3);
    // Identification must have succeeded, or the refusal would prove nothing about the check on
    // the declared size.
    EXPECT_TRUE(logged("Decode - raw format identification succeded"));
    EXPECT_TRUE(logged(GetParam().reason));
    EXPECT_FALSE(logged("Decode - start decoding of image"));
    EXPECT_TRUE(filesIn(out()).empty());
}

// The expected texts hold computed figures, so a change to the estimates, the memory limit or the
// fixture files shows up here. In the second, 2000 x 2000 = 4,000,000 pixels against 62500 bytes
// is one byte for 64 pixels, and the file has 490.
INSTANTIATE_TEST_SUITE_P(
    RawFixtures, RawRecoveryDemand,
    testing::Values(Unrecovered{"declared-12000x12000-ljpeg.dng",
                                "Decode - not decoded: the 12000 x 12000 picture would need 2198 MiB to decode, more "
                                "than the 560 MiB a decode may use"},
                    Unrecovered{"declared-2000x2000-ljpeg.dng",
                                "Decode - not decoded: the file (490 bytes) is too small for the 2000 x 2000 raw data "
                                "it declares (at least 62500 bytes): the picture would be made up"}));

TEST_F(RawRecovery, BreakFlagCancelsBeforeIdentification) {
    cancelWhenPass2Begins();
    EXPECT_EQ(recover(readFile(rawFixture("rggb16-64x48.dng"))), -1000);
    const auto lines = routineLog();
    const std::vector<std::string> cancel = {"Decode - raw structure was initted", "Decode - user break flag",
                                             "Decode - cleaning structures", "Decode - structures were cleaned"};
    // std::search wants these four lines next to each other, stricter than the ordered search in
    // the first test: nothing may be logged between seeing the flag and cleaning up.
    EXPECT_NE(std::search(lines.begin(), lines.end(), cancel.begin(), cancel.end()), lines.end());
    EXPECT_FALSE(logged("Decode - trying to identify raw format"));
    EXPECT_TRUE(filesIn(out()).empty());
}

// Files format detection cannot place go to RAW recovery; when LibRaw does
// not take them, automatic recognition offers them to the other codecs.
class RawRecoveryUnknown : public RecoveryTest {
protected:
    RawRecoveryUnknown() : RecoveryTest("in.nef") {}
};

TEST_F(RawRecoveryUnknown, JpegWithoutSignatureIsDecodedByTheJpegCodec) {
    ASSERT_EQ(recover(readFile(rawFixture("jpeg-nosoi-64x48.nef"))), 0);
    // Shows that LibRaw was tried first and declined, so the picture came from a later codec.
    EXPECT_TRUE(logged("Decode - raw format identification failed"));
    CxImage intact, written;
    ASSERT_TRUE(intact.Load(wide(fs::path(ZOL_TEST_DATA_DIR) / "jpeg" / "rgb-64x48-444-base-q90.jpg"), FORMAT_JPG));
    const auto files = filesIn(out());
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(written.Load(wide(files[0]), FORMAT_BMP));
    // Both pictures were decoded from JPEG data by the engine itself, so equality can be exact
    // although the format is lossy.
    EXPECT_EQ(rgbDigest(written), rgbDigest(intact));
    EXPECT_EQ(reportRows()[4].value, "64x48");
}

TEST_F(RawRecoveryUnknown, BytesNoCodecTakesAreNotRecovered) {
    // One byte repeated 4096 times holds no signature or marker for a codec to start from.
    EXPECT_EQ(recover(std::string(4096, '\x5A')), -3);
    EXPECT_TRUE(logged("Decode - raw format identification failed"));
    EXPECT_TRUE(filesIn(out()).empty());
}

}  // namespace
}  // namespace zol::test
