// GIF recovery through FileRecover: the frame bitmaps, conversion of the
// frames, the report and the result codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "codecs/io/cx_mem_file.h"
#include "gif_fixture.h"
#include "image/cx_image.h"
#include "image/cx_image_gif.h"
#include "platform/file.h"
#include "recovery/create_bmp.h"
#include "recovery/recovery_routines.h"
#include "recovery_fixture.h"
#include "run/result_codes.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

// Frames of different sizes and places, one with its own colour table.
GifFile frames(size_t count) {
    // Frame i is 20 + i by 10 + 2 * i pixels at (i, 2 * i): frame 2 is 22x14 at (2, 4). The
    // differing numbers show which frame a size, offset or delay came from. Up to six frames fit
    // the 40x30 screen; frame 5 is 25x20 at (5, 10).
    GifFile file = gifFile(40, 30, colourTable(8));
    for (size_t i = 0; i < count; ++i) {
        // Only the third frame is 4 bits deep and brings its own table, so files of one or two
        // frames use the global table throughout.
        const uint32_t bits = i == 2 ? 4 : 8;
        GifImage image = patternImage(static_cast<uint16_t>(20 + i), static_cast<uint16_t>(10 + 2 * i), bits,
                                      static_cast<uint32_t>(i));
        image.left = static_cast<uint16_t>(i);
        image.top = static_cast<uint16_t>(2 * i);
        image.control = true;
        image.delay = static_cast<uint16_t>(10 + i);
        image.disposal = 2;
        image.transparent = i == 1;
        image.transparentIndex = 9;
        if (bits == 4) image.localTable = colourTable(4, 3);
        file.images.push_back(image);
    }
    return file;
}

std::string expectedRgb(const GifFile& file, size_t i) {
    const GifImage& image = file.images[i];
    // A local table replaces the global one. Transparency plays no part: pixels of the transparent
    // index are expected in their table colour.
    return rgbOf(image.indices, image.localTable.empty() ? file.globalTable : image.localTable);
}

// A 24-bit bitmap's pixels as red, green, blue bytes, rows top to bottom.
std::string bitmapRgb(const fs::path& path) {
    CxImage image;
    // Returning a text makes an unreadable bitmap fail the comparison with expectedRgb() and show
    // up by name in the failure message.
    if (!image.Load(wide(path), FORMAT_BMP)) return "<not loaded>";
    std::string out;
    for (uint32_t y = 0; y < image.GetHeight(); ++y) {
        for (uint32_t x = 0; x < image.GetWidth(); ++x) {
            // CxImage counts rows from the bottom, so the top row, y = 0, is row GetHeight() - 1.
            const RgbQuad c = image.GetPixelColor(x, int64_t{image.GetHeight()} - 1 - y);
            out += {static_cast<char>(c.rgbRed), static_cast<char>(c.rgbGreen), static_cast<char>(c.rgbBlue)};
        }
    }
    return out;
}

// The files in dir whose names end with suffix, sorted.
std::vector<fs::path> filesEndingWith(const fs::path& dir, const std::string& suffix) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // The length test comes first because the subtraction would wrap for a name shorter than
        // the suffix. The comparison is case-sensitive: pic.BMP does not match ".bmp", which
        // KeepsTheFrameBitmaps relies on when it counts three bitmaps.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.push_back(e.path());
        }
    }
    // The tests use the position as the frame number. That holds for up to ten frames; "_(10)"
    // would sort before "_(2)".
    std::sort(found.begin(), found.end());
    return found;
}

// Gives the value of the first row with this name. The text for an absent row lets a test assert
// that the report has no such row, as NoImageIsNotRecovered does.
std::string reportValue(const std::string& name) {
    for (const ReportRow& row : reportRows()) {
        if (row.name == name) return row.value;
    }
    return "<missing>";
}

std::string reportStatus() { return reportRows()[0].code; }

class RecoverGifFile : public RecoveryTest {
protected:
    RecoverGifFile() : RecoveryTest("in.gif") {}
    // Recovers into an explicit output path instead of the directory.
    int recoverTo(const std::string& bytes, const fs::path& output) {
        // Naming the output file fixes its stem: pic.bmp leads to pic_(0).bmp, pic_(1).bmp and so
        // on, which are names that blockBitmap() can occupy beforehand.
        writeFile(dir / "in.gif", bytes);
        return FileRecover(wide(dir / "in.gif").c_str(), wide(output).c_str());
    }
    // Makes the bitmap name of frame k in out() and all its alternatives
    // taken, so that the frame's bitmap cannot be written.
    void blockBitmap(int k) {
        const std::string stem = "pic_(" + std::to_string(k) + ")";
        writeFile(out() / (stem + ".bmp"), "taken");
        // With the plain name this occupies 99 names: pic_(k).bmp and pic_(k)(2).bmp to
        // pic_(k)(99).bmp. It has to run before recoverTo(), and the output stem has to be pic.
        for (int n = 2; n <= 99; ++n) writeFile(out() / (stem + "(" + std::to_string(n) + ").bmp"), "taken");
    }
};

TEST_F(RecoverGifFile, BitmapOutputIsOneBitmapPerFrame) {
    const GifFile file = frames(3);
    ASSERT_EQ(recover(gifBytes(file)), 0);
    const auto bitmaps = filesEndingWith(out(), ".bmp");
    ASSERT_EQ(bitmaps.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(bitmaps[i].filename().string().find("_(" + std::to_string(i) + ").bmp"), std::string::npos);
        EXPECT_EQ(bitmapRgb(bitmaps[i]), expectedRgb(file, i)) << i;
    }
    EXPECT_TRUE(logged("DetectFormat returned 'fidGif'"));
    EXPECT_TRUE(logged("Starting to process next image LZW data..."));
    const auto rows = reportRows();
    ASSERT_EQ(rows.size(), 9u);
    // The expected 22x14 is the size of frame 2, the largest, not the 40x30 screen. The 8 bits are
    // those of frames 0 and 1, since frame 2 has 4.
    const std::pair<const char*, const char*> tail[] = {{"Image Dimensions", "22x14"},
                                                        {"Bits per Pixel", "8"},
                                                        {"Image Quality", "Lossless"},
                                                        {"Recovered Frames", "3"},
                                                        {"Output Format", "BMP Image File"}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[4 + i].name, tail[i].first);
        EXPECT_EQ(rows[4 + i].value, tail[i].second);
    }
    EXPECT_EQ(rows[3].value, "GIF image");
    EXPECT_EQ(reportStatus(), "3");
}

// The free space of the output folder is checked before every bitmap: the
// first that would not fit with the margin stops the run with -5 and a log
// line, and the frames written before it stay.
TEST_F(RecoverGifFile, BitmapThatWouldNotFitTheFreeSpaceStopsTheRun) {
    struct Case {
        uint64_t free;
        size_t written;
    };
    // Frame 0 is 20 x 10, frame 1 is 21 x 12.
    const Case cases[] = {{0, 0}, {FREE_SPACE_MARGIN + BitmapFileSize(20, 10), 1}};
    for (const Case& c : cases) {
        fs::remove_all(out());
        fs::create_directories(out());
        platform::overrideFreeDiskSpace(c.free);
        const int result = recover(gifBytes(frames(3)));
        platform::overrideFreeDiskSpace(std::nullopt);
        EXPECT_EQ(result, rcBitmapFailed) << c.free;
        EXPECT_EQ(filesEndingWith(out(), ".bmp").size(), c.written) << c.free;
        const std::string size = c.written == 0 ? "20x10" : "21x12";
        const std::string refusal = "CreateBmp(): not enough free space for a bitmap of " + size + " pixels";
        const auto lines = routineLog();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(refusal, 0) == 0; }))
            << c.free;
    }
    EXPECT_EQ(reportValue("Recovered Frames"), "1");
}

TEST_F(RecoverGifFile, SingleFrameBitmapIsNotNumbered) {
    const GifFile file = frames(1);
    ASSERT_EQ(recover(gifBytes(file)), 0);
    const auto bitmaps = filesEndingWith(out(), ".bmp");
    ASSERT_EQ(bitmaps.size(), 1u);
    // A lone image gets no frame number. FrameOfNoSizeIsSkippedWithoutFailing shows that a second
    // image, even an empty one, brings the number back.
    EXPECT_EQ(bitmaps[0].filename().string().find("_(0)"), std::string::npos);
    EXPECT_EQ(bitmapRgb(bitmaps[0]), expectedRgb(file, 0));
    EXPECT_EQ(reportValue("Recovered Frames"), "1");
}

TEST_F(RecoverGifFile, GarbageSignatureRecoversLikeTheIntactFile) {
    std::string bytes = gifBytes(frames(3));
    ASSERT_EQ(recover(bytes), 0);
    std::vector<std::string> intact;
    // The comma operator puts both calls in the loop body. Removing each bitmap once it is read
    // keeps the first run's files out of the second listing.
    for (const fs::path& p : filesEndingWith(out(), ".bmp")) intact.push_back(readFile(p)), fs::remove(p);

    // Overwrites the six bytes of signature and version without changing the length, so the data
    // after them does not move.
    bytes.replace(0, 6, "\x01\x02junk", 6);
    ASSERT_EQ(recover(bytes), 0);
    std::vector<std::string> damaged;
    for (const fs::path& p : filesEndingWith(out(), ".bmp")) damaged.push_back(readFile(p));
    ASSERT_EQ(intact.size(), 3u);
    EXPECT_EQ(damaged, intact);
}

// The third frame cut in its data is a recovered frame: its bitmap has the
// rows the data holds and black below, and the status counts it by its
// share (2 frames and half of one, of 3).
TEST_F(RecoverGifFile, ThirdFrameCutOffIsRecoveredWithItsDecodedRows) {
    const GifFile file = frames(3);
    const std::string bytes = gifBytes(file);
    const size_t cut = (gifDataStart(file, 2) + bytes.size()) / 2;
    const uint64_t written = gifPixelsBeforeCut(file, 2, cut);
    ASSERT_GT(written, 0u);
    ASSERT_LT(written, 22u * 14);
    ASSERT_EQ(recover(bytes.substr(0, cut)), 0);
    const auto bitmaps = filesEndingWith(out(), ".bmp");
    ASSERT_EQ(bitmaps.size(), 3u);
    EXPECT_EQ(bitmapRgb(bitmaps[1]), expectedRgb(file, 1));
    EXPECT_EQ(bitmapRgb(bitmaps[2]), cutPixels(file.images[2], file.images[2].localTable, written));
    EXPECT_TRUE(logged("GifScanner: frame 2 is truncated: " + std::to_string((written + 21) / 22) +
                       " of 14 rows decoded (" + std::to_string(written) + " of 308 pixels)"));
    EXPECT_EQ(reportValue("Recovered Frames"), "3");
    EXPECT_EQ(reportValue("Image Dimensions"), "22x14");
    EXPECT_EQ(reportStatus(), "3");
}

struct CutShare {
    size_t frames;  // the last one is cut
    double share;   // of its pixels left before the cut
    const char* status;
};

class RecoverGifCutShare : public RecoverGifFile, public testing::WithParamInterface<CutShare> {};

// A frame cut off counts as the share of its pixels that its data holds:
// one frame with nine tenths of it there is status 3, with half of it 2,
// with a fifth 1; two whole frames and a twentieth of a third rate
// 2.05 / 3, status 2. Each is a recovered frame, converted like the others.
TEST_P(RecoverGifCutShare, RatesTheCutFrameByItsShare) {
    const CutShare c = GetParam();
    GifFile file = gifFile(90, 80, colourTable(8));
    for (size_t i = 0; i < c.frames; ++i) file.images.push_back(patternImage(90, 80, 8, static_cast<uint32_t>(i)));
    const std::string bytes = gifBytes(file);
    const size_t last = c.frames - 1;
    const uint64_t size = 90 * 80;
    // The first cut that leaves the share: the pixels grow with the cut.
    size_t cut = gifDataStart(file, last), beyond = bytes.size();
    while (cut < beyond) {
        const size_t middle = cut + (beyond - cut) / 2;
        if (gifPixelsBeforeCut(file, last, middle) < c.share * size) cut = middle + 1;
        else beyond = middle;
    }
    const uint64_t written = gifPixelsBeforeCut(file, last, cut);
    ASSERT_LT(static_cast<double>(written) / size, c.share + 0.02);
    SetOutputFormat(ZOL_W("*.png"));
    ASSERT_EQ(recoverTo(bytes.substr(0, cut), out() / "pic.png"), 0);
    EXPECT_EQ(reportValue("Recovered Frames"), std::to_string(c.frames));
    EXPECT_EQ(reportStatus(), c.status);
    const auto pngs = filesEndingWith(out(), ".png");
    ASSERT_EQ(pngs.size(), c.frames);
    CxImage png;
    ASSERT_TRUE(png.Load(wide(pngs.back()), FORMAT_PNG));
    std::string rgb;
    for (uint32_t y = 0; y < 80; ++y) {
        for (uint32_t x = 0; x < 90; ++x) {
            const RgbQuad p = png.GetPixelColor(x, 79 - y);
            rgb += {static_cast<char>(p.rgbRed), static_cast<char>(p.rgbGreen), static_cast<char>(p.rgbBlue)};
        }
    }
    EXPECT_EQ(rgb, cutPixels(file.images[last], file.globalTable, written));
}

INSTANTIATE_TEST_SUITE_P(Shares, RecoverGifCutShare,
                         testing::Values(CutShare{1, 0.9, "3"}, CutShare{1, 0.5, "2"}, CutShare{1, 0.2, "1"},
                                         CutShare{3, 0.05, "2"}),
                         [](const testing::TestParamInfo<CutShare>& info) {
                             return std::to_string(info.param.frames) + "_frames_" +
                                    std::to_string(static_cast<int>(info.param.share * 100)) + "_percent";
                         });

struct FailedFrames {
    size_t frames;
    std::vector<int> blocked;
    int result;
    const char* recovered;
    const char* status;
};

class RecoverGifStatus : public RecoverGifFile, public testing::WithParamInterface<FailedFrames> {};

// The status follows the share of frames whose bitmap was written; the
// result is the failed bitmap's code.
TEST_P(RecoverGifStatus, FollowsTheShareOfWrittenFrames) {
    const FailedFrames& c = GetParam();
    for (int k : c.blocked) blockBitmap(k);
    EXPECT_EQ(recoverTo(gifBytes(frames(c.frames)), out() / "pic.bmp"), c.result);
    EXPECT_EQ(reportValue("Recovered Frames"), c.recovered);
    EXPECT_EQ(reportStatus(), c.status);
}

// 3 of 3 and 3 of 4 written frames give status "3", 2 of 3 gives "2" and 1 of 4 gives "1". One
// failed bitmap is enough for the result -5, even where the status is still "3".
INSTANTIATE_TEST_SUITE_P(Ratios, RecoverGifStatus,
                         testing::Values(FailedFrames{3, {}, 0, "3", "3"}, FailedFrames{3, {1}, -5, "2", "2"},
                                         FailedFrames{4, {1, 2, 3}, -5, "1", "1"},
                                         FailedFrames{4, {0}, -5, "3", "3"}),
                         [](const testing::TestParamInfo<FailedFrames>& info) {
                             // Builds names from letters, digits and underscores, as GoogleTest
                             // requires; the last case becomes 4_frames_1_failed_first.
                             return std::to_string(info.param.frames) + "_frames_" +
                                    std::to_string(info.param.blocked.size()) + "_failed" +
                                    (info.param.blocked == std::vector<int>{0} ? "_first" : "");
                         });

TEST_F(RecoverGifFile, FrameOfNoSizeIsSkippedWithoutFailing) {
    GifFile file = frames(1);
    // The empty image yields no bitmap, yet it counts among the two recovered frames. The reported
    // size stays that of frame 0, 20x10.
    file.images.push_back(GifImage{});
    ASSERT_EQ(recoverTo(gifBytes(file), out() / "pic.bmp"), 0);
    const auto bitmaps = filesEndingWith(out(), ".bmp");
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].filename(), "pic_(0).bmp");
    EXPECT_EQ(reportValue("Recovered Frames"), "2");
    EXPECT_EQ(reportValue("Image Dimensions"), "20x10");
    EXPECT_EQ(reportStatus(), "3");
}

TEST_F(RecoverGifFile, JpegOutputIsOneNumberedFilePerFrame) {
    SetOutputFormat(ZOL_W("*.jpg"));
    ASSERT_EQ(recoverTo(gifBytes(frames(3)), out() / "pic.jpg"), 0);
    const auto jpegs = filesEndingWith(out(), ".jpg");
    ASSERT_EQ(jpegs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(jpegs[i].filename(), "pic_(" + std::to_string(i) + ").jpg");
        CxImage jpeg;
        EXPECT_TRUE(jpeg.Load(wide(jpegs[i]), FORMAT_JPG)) << i;
        EXPECT_EQ(jpeg.GetWidth(), 20 + i);
    }
    EXPECT_TRUE(filesEndingWith(out(), ".bmp").empty());
    EXPECT_EQ(reportValue("Output Format"), "JPEG Image File");
    EXPECT_EQ(reportStatus(), "3");
    // Pass 3 starts at 50; then 50 / (3 + 1) = 12 a frame.
    const auto& events = callbackEvents();
    // The integer division drops the remainder, so the steps are 50, 50 + 12 = 62 and 62 + 12 =
    // 74. Other events may lie between them.
    for (const char* p : {"P:50", "P:62", "P:74"}) EXPECT_NE(std::find(events.begin(), events.end(), p), events.end()) << p;
}

TEST_F(RecoverGifFile, KeptBitmapsStayBesideTheConvertedFrames) {
    ASSERT_EQ(runRoutine(RecoverGIF, gifBytes(frames(2)), out() / "pic.jpg", ZOL_W(".jpg"), 1), 0);
    EXPECT_EQ(filesEndingWith(out(), ".jpg").size(), 2u);
    const auto bitmaps = filesEndingWith(out(), ".bmp");
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(bitmaps[1].filename(), "pic_(1).bmp");
}

class RecoverGifNoConverter : public RecoverGifFile, public testing::WithParamInterface<const char*> {};

// An extension no converter writes (and that is not exactly ".bmp") fails
// the conversion: the frames' bitmaps stay as the recovered pictures and
// the file the host named at the result path is left alone.
TEST_P(RecoverGifNoConverter, KeepsTheFrameBitmaps) {
    const std::string extension = GetParam();
    SetOutputFormat(wide("*" + extension).c_str());
    const fs::path result = out() / ("pic" + extension);
    // Occupies the result path before the run, so that the test can tell whether the failed
    // conversion overwrote or removed the file.
    writeFile(result, "left over");
    EXPECT_EQ(recoverTo(gifBytes(frames(3)), result), 0);
    EXPECT_TRUE(logged("Unable to convert to other format"));
    EXPECT_EQ(readFile(result), "left over");
    EXPECT_EQ(filesEndingWith(out(), ".bmp").size(), 3u);
    EXPECT_EQ(reportValue("Recovered Frames"), "3");
    EXPECT_EQ(reportValue("Output Format"), "BMP Image File");
}

// Adding 1 skips the leading dot, which a test name may not contain.
INSTANTIATE_TEST_SUITE_P(Extensions, RecoverGifNoConverter, testing::Values(".BMP", ".xyz"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param + 1); });

TEST_F(RecoverGifFile, NoImageIsNotRecovered) {
    EXPECT_EQ(recover(gifBytes(gifFile(10, 10, colourTable(2)))), -3);
    EXPECT_TRUE(fs::is_empty(out()));
    EXPECT_EQ(reportValue("Recovered Frames"), "<missing>");
}

TEST_F(RecoverGifFile, CancellingWhileDecodingGivesNotRecovered) {
    cancelWhenPass2Begins();
    // Cancelled while decoding, a GIF run ends like one without images: -3, an empty directory and
    // no frame count in the report.
    EXPECT_EQ(recover(gifBytes(frames(3))), -3);
    EXPECT_TRUE(fs::is_empty(out()));
    EXPECT_EQ(reportValue("Recovered Frames"), "<missing>");
}

// Cut anywhere past the bytes format detection reads, the run ends with the frames before the cut and the
// rows of the one it falls in, or with nothing recovered.
TEST_F(RecoverGifFile, TruncatedFilesEndCleanly) {
    const std::string bytes = gifBytes(frames(3));
    for (size_t cut = 11; cut < bytes.size(); cut += 97) {
        // remove_all() deletes the directory itself, hence the new one. Starting empty keeps
        // bitmaps of an earlier cut from taking names in the next. The cuts fall at 11, 108, 205
        // and so on.
        fs::remove_all(out());
        fs::create_directory(out());
        const int result = recover(bytes.substr(0, cut));
        EXPECT_TRUE(result == 0 || result == -3) << cut << ": " << result;
    }
}

// ---------------------------------------------------------------------------
// GIF output: the frames are written back as one animated GIF, read here
// with the image object's GIF decoder.

class RecoverGifToGif : public RecoverGifFile, public testing::WithParamInterface<const char*> {};

TEST_P(RecoverGifToGif, FramesBecomeOneAnimatedGif) {
    const std::string mask = GetParam();
    SetOutputFormat(wide(mask).c_str());
    const GifFile file = frames(3);
    ASSERT_EQ(recoverTo(gifBytes(file), out() / "pic.gif"), 0);
    EXPECT_TRUE(filesEndingWith(out(), ".bmp").empty());
    const auto gifs = filesEndingWith(out(), ".gif");
    ASSERT_EQ(gifs.size(), 1u);
    EXPECT_EQ(gifs[0].filename(), "pic.gif");
    EXPECT_EQ(reportValue("Output Format"), "GIF Image File");

    std::string written = readFile(gifs[0]);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A new memory file for each frame lets decodeGif() read from the first byte again; the
        // index i selects the frame.
        CxMemFile memory(reinterpret_cast<uint8_t*>(written.data()), written.size());
        CxImage frame;
        GifFileFacts facts;
        ASSERT_TRUE(decodeGif(memory, frame, i, facts)) << frame.GetLastError();
        EXPECT_EQ(facts.frameCount, 3);
        const GifImage& image = file.images[i];
        EXPECT_EQ(frame.GetWidth(), image.width);
        EXPECT_EQ(frame.GetHeight(), image.height);
        // Placement and timing must survive the rewriting: frame 2 has to come back at (2, 4) with
        // delay 12 and disposal 2.
        EXPECT_EQ(frame.Settings().xOffset, image.left);
        EXPECT_EQ(frame.Settings().yOffset, image.top);
        EXPECT_EQ(frame.Settings().frameDelay, image.delay);
        EXPECT_EQ(frame.Settings().disposal, image.disposal);
        EXPECT_EQ(frame.Settings().transparent, image.transparent);
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, RecoverGifToGif, testing::Values("*.gif", "*.*"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The masks contain characters that a test name may not, so each one
                             // is given a word instead.
                             return std::string(info.param) == "*.*" ? std::string("same_format") : std::string("gif");
                         });

// The frames handed to the GIF writer carry a standard palette of their
// bit depth: 16 colours for a 4-bit frame, 256 for an 8-bit one.
TEST_F(RecoverGifFile, GifOutputFramesUseTheStandardPalettes) {
    SetOutputFormat(ZOL_W("*.gif"));
    ASSERT_EQ(recoverTo(gifBytes(frames(3)), out() / "pic.gif"), 0);
    std::string written = readFile(out() / "pic.gif");
    CxMemFile memory(reinterpret_cast<uint8_t*>(written.data()), written.size());
    CxImage frame;
    GifFileFacts facts;
    // Decodes frame 2, the 4-bit one, so the loop below checks the 16-colour palette.
    ASSERT_TRUE(decodeGif(memory, frame, 2, facts)) << frame.GetLastError();
    CxImage standard16;
    // One pixel is enough, because this image serves only to hold the 4-bit standard palette for
    // the comparison.
    ASSERT_TRUE(standard16.Create(1, 1, 4));
    standard16.SetStdPalette();
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(frame.GetPaletteColor(i), standard16.GetPaletteColor(i)) << i;
}

}  // namespace
}  // namespace zol::test
