// Damaged JPEG files through FileRecover with BMP output.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codecs/bmp/bitmap_types.h"
#include "jpeg_memory_limit.h"
#include "recovery_fixture.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

// Each test hands a byte string to the inherited recover() and judges the run by its return code,
// then by what it left behind: the bitmap's header or pixels, log messages, or report rows. The
// codes expected here are 0 for success, -3 for no picture, -6 for exhausted memory and -1000 for
// cancellation. Runs that end without success must also leave no output files.
const fs::path fixtureDir = fs::path(ZOL_TEST_DATA_DIR) / "jpeg";

// Zero fields mean that no bitmap was found, or that it was too short to hold its headers.
struct Written {
    uint32_t width = 0, height = 0;
    uint16_t bpp = 0;
    std::string bytes;
};

Written onlyBitmapIn(const fs::path& dir) {
    Written w;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".bmp") continue;
        w.bytes = readFile(e.path());
        const auto* b = reinterpret_cast<const uint8_t*>(w.bytes.data());
        // 54 bytes are the 14-byte file header plus the 40-byte info header; width, height and
        // depth sit at 18, 22 and 28 within them.
        if (w.bytes.size() >= 54) {
            w.width = readLe32(b + 18);
            w.height = readLe32(b + 22);
            w.bpp = readLe16(b + 28);
        }
    }
    return w;
}

class RecoverJpegFile : public RecoveryTest {
protected:
    RecoverJpegFile() : RecoveryTest("in.jpg") {}
};

TEST_F(RecoverJpegFile, TruncatedFileComesBackAtFullSize) {
    const std::string intact = readFile(fixtureDir / "ycc-127x65-420-base-q75.jpg");
    // Multiplies before dividing, so 1000 bytes would be cut to 666. The full size can still be
    // expected because JPEG stores the dimensions ahead of the scan data.
    ASSERT_EQ(recover(intact.substr(0, intact.size() * 2 / 3)), 0);
    const Written w = onlyBitmapIn(out());
    EXPECT_EQ(w.width, 127u);
    EXPECT_EQ(w.height, 65u);
    EXPECT_EQ(w.bpp, 24);
    // Spelled exactly as the log writes them, double space included; tidying a string here would
    // break its match. Their order is not checked.
    const std::vector<std::string> steps = {
        "DetectFormat returned 'fidJpeg'",
        "CJpegParser::CJpegParser(): Creating CxImageObect",
        "DecodeExif retured  0",
        "Step 1: allocate and initialize JPEG decompression object",
        "Step 2: specify data source (eg, a file)",
        "Step 3: read file parameters with jpeg_read_header()",
        "Step 5: Start decompressor",
        "Step 6: while (scan lines remain to be read)",
        "Step 7: Finish decompressio",
        "Step 8: Release JPEG decompression object",
    };
    for (const std::string& step : steps) EXPECT_TRUE(logged(step)) << step;
    EXPECT_TRUE(logged("RecoverJpeg(): finished"));
    const auto rows = reportRows();
    // Guards the indexing below, which reaches rows[8].
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[3].value, "JPEG image");
    EXPECT_EQ(rows[4].value, "127x65");
    EXPECT_EQ(rows[8].value, "BMP Image File");
    EXPECT_EQ(rows[0].code, "3");
}

TEST_F(RecoverJpegFile, GreyPictureHasEqualChannels) {
    ASSERT_EQ(recover(readFile(fixtureDir / "gray-64x48-base-q75.jpg")), 0);
    const Written w = onlyBitmapIn(out());
    // 54 + 192 * 48 = 9270 bytes. A row of 64 * 3 = 192 bytes is already a multiple of four, so it
    // has no padding and the loop can step through pixels without regard to rows.
    ASSERT_EQ(w.bytes.size(), 54u + 64u * 3u * 48u);
    for (size_t i = 54; i + 2 < w.bytes.size(); i += 3) {
        ASSERT_EQ(w.bytes[i], w.bytes[i + 1]);
        ASSERT_EQ(w.bytes[i], w.bytes[i + 2]);
    }
}

TEST_F(RecoverJpegFile, CmykPictureComesOutInColour) {
    ASSERT_EQ(recover(readFile(fixtureDir / "ycck-64x48-420-q75.jpg")), 0);
    const Written w = onlyBitmapIn(out());
    EXPECT_EQ(w.width, 64u);
    // 24 bits show that the four components were reduced to three.
    EXPECT_EQ(w.bpp, 24);
}

TEST_F(RecoverJpegFile, StreamWithoutAPictureIsNotRecovered) {
    // The length 8 is explicit because the literal contains a zero byte. It holds a start marker
    // and a comment segment whose length of 4 counts itself and the two letters; filler follows
    // instead of a frame.
    EXPECT_EQ(recover(std::string("\xFF\xD8\xFF\xFE\x00\x04zz", 8) + std::string(64, '\x55')), -3);
    EXPECT_FALSE(fs::exists(out()) && !fs::is_empty(out()));
}

// The codec's own allocator runs short: the run ends with -6 and says so,
// and no other codec is tried after it (its message would stand for the
// failure).
TEST_F(RecoverJpegFile, CodecMemoryLimitEndsTheRunOutOfMemory) {
    const std::string picture = readFile(fixtureDir / "ycc-127x65-420-base-q75.jpg");
    {
        // The inner scope ends the limit's lifetime before the last recovery below, which has to
        // succeed on the same bytes.
        const JpegMemoryLimit limit("2");
        EXPECT_EQ(recover(picture), -6);
    }
    EXPECT_TRUE(logged("CxImage::Decode(): out of memory (JPEG decoder: out of memory)"));
    EXPECT_TRUE(logged("RecoverJpeg(): out of memory"));
    EXPECT_FALSE(logged("Not a PNG file"));
    EXPECT_FALSE(logged("Error reading BMP info"));
    EXPECT_FALSE(fs::exists(out()) && !fs::is_empty(out()));
    // The limit was the reason.
    EXPECT_EQ(recover(picture), 0);
}

TEST_F(RecoverJpegFile, BreakFlagDuringDecodingCancels) {
    // Has to be armed before recover(), which does not return until the run is over.
    cancelWhenPass2Begins();
    EXPECT_EQ(recover(readFile(fixtureDir / "ycc-127x65-420-base-q75.jpg")), -1000);
    EXPECT_TRUE(logged("BreakFlag was thrown"));
    EXPECT_TRUE(fs::is_empty(out()));
}

}  // namespace
}  // namespace zol::test
