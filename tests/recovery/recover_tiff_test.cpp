// TIFF recovery through FileRecover: every fixture page back as its
// reference pixels, damaged pages left out with the status by ratio, the
// outputs by extension, the report, the log texts and the result codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "image/cx_image.h"
#include "output/converter.h"
#include "platform/file.h"
#include "recovery/create_bmp.h"
#include "recovery/recovery_routines.h"
#include "recovery_fixture.h"
#include "run/result_codes.h"
#include "sha256.h"
#include "tiff_page_manifest.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

// Recovers TIFF files page by page and checks each output picture by the SHA-256 digest of its RGB
// pixels against a manifest. recoverTo writes the input and names the output path itself, so tests
// can predict the page file names: the plain name for a single-page file, a page number in
// brackets otherwise. freshOutput must run between recoveries within one test, or files of the
// earlier run would be counted. Report rows are looked up by name here, and "<missing>" stands for
// a row that is not there, which is how tests show that no report was written.
std::string reportValue(const std::string& name) {
    for (const ReportRow& row : reportRows()) {
        if (row.name == name) return row.value;
    }
    return "<missing>";
}

// The status is the code of the report's first row, not its value, and is compared as text.
std::string reportStatus() { return reportRows()[0].code; }

// The match is case-sensitive, so ".bmp" does not find "pic.BMP", and an empty suffix matches each
// name, which tests use to list the whole folder. Sorting makes the result comparable with a
// literal list.
std::vector<fs::path> filesEndingWith(const fs::path& dir, const std::string& suffix) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // The size test comes first because the unsigned subtraction would wrap for a name shorter
        // than the suffix.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.filename().string());
    return out;
}

std::string fixture(const std::string& name) { return readFile(tiffpage::dataDir() / name); }

// The RGB digest of a picture file the image object reads.
std::string pictureDigest(const fs::path& path, uint32_t format) {
    CxImage image;
    // A file that is absent or does not load yields a text that can equal no hex digest, so a
    // comparison with a manifest digest fails and the loop over pages goes on.
    if (!image.Load(wide(path), format)) return "<not loaded>";
    const std::string rgb = tiffpage::rgbTopDown(image);
    return sha256Hex(rgb.data(), rgb.size());
}

bool tiffConverterExists() {
    TestRun run;
    return CreateConverterForExtension(run.run, FORMAT_TIF, ZOL_W(".tif")) != nullptr;
}

class RecoverTiffFile : public RecoveryTest {
protected:
    RecoverTiffFile() : RecoveryTest("in.tif") {}
    // Takes the output path from the test, unlike recover(), and returns FileRecover's result code
    // unchanged.
    int recoverTo(const std::string& bytes, const fs::path& output) {
        writeFile(dir / "in.tif", bytes);
        return FileRecover(wide(dir / "in.tif").c_str(), wide(output).c_str());
    }
    // Removes and recreates the folder, so that it exists, empty, when the next recovery writes
    // into it.
    void freshOutput() {
        fs::remove_all(out());
        fs::create_directory(out());
    }
};

// Every page of the corpus and of the recovery fixtures, through the
// intermediate bitmaps, against tiff2rgba's pixels turned upright; pages not
// in the manifest (the broken ones) leave no bitmap.
TEST_F(RecoverTiffFile, EveryFixturePageRecoversToItsReference) {
    // Groups the manifest by file and then by page. Page numbers may have gaps where a page is
    // broken, and the ordered map puts the lowest page first for the naming test below.
    std::map<std::string, std::map<unsigned, tiffpage::Page>> files;
    for (const auto& p : tiffpage::pages()) files[p.file][p.page] = p;
    // Without this floor an empty manifest would let the loop pass without testing anything.
    ASSERT_GT(files.size(), 60u);
    for (const auto& [file, pages] : files) {
        SCOPED_TRACE(file);
        freshOutput();
        ASSERT_EQ(recoverTo(fixture(file), out() / "pic.bmp"), 0);
        const auto bitmaps = filesEndingWith(out(), ".bmp");
        // Page files are numbered when the source has several pages, which the manifest shows only
        // indirectly: more than one page listed, a first listed page above 0, or a name containing
        // "broken". A file whose only listed page is 1 is thus expected as "pic_(1).bmp".
        const bool several = pages.size() > 1 || pages.begin()->first > 0 || file.find("broken") != std::string::npos;
        std::set<std::string> expected;
        for (const auto& [page, p] : pages) {
            const std::string name = several ? "pic_(" + std::to_string(page) + ").bmp" : "pic.bmp";
            expected.insert(name);
            EXPECT_EQ(pictureDigest(out() / name, FORMAT_BMP), p.digest) << name;
        }
        const auto written = names(bitmaps);
        // Comparing whole sets catches a bitmap for a page that should have been left out, which
        // the digest loop alone would miss.
        EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), expected);
        EXPECT_EQ(reportValue("Recovered Frames"), std::to_string(pages.size()));
    }
}

// The expected count and status are texts because report cells are compared as strings.
struct RatioCase {
    const char* file;
    const char* recovered;
    const char* status;
};

class RecoverTiffRatio : public RecoverTiffFile, public testing::WithParamInterface<RatioCase> {};

// A page that fails is left out; the status follows recovered / pages:
// 4 of 5 (0.8) is 3, 2 of 3 (0.67) is 2.
TEST_P(RecoverTiffRatio, StatusFollowsTheShareOfRecoveredPages) {
    const RatioCase& c = GetParam();
    ASSERT_EQ(recoverTo(fixture(std::string("recovery/") + c.file), out() / "pic.bmp"), 0);
    EXPECT_EQ(reportValue("Recovered Frames"), c.recovered);
    EXPECT_EQ(reportValue("Image Dimensions"), "37x29");
    EXPECT_EQ(reportValue("Bits per Pixel"), "24");
    EXPECT_EQ(reportValue("Image Quality"), "Lossless");
    EXPECT_EQ(reportValue("Output Format"), "BMP Image File");
    EXPECT_EQ(reportStatus(), c.status);
    EXPECT_TRUE(logged("Could not load tiff"));
}

INSTANTIATE_TEST_SUITE_P(Broken, RecoverTiffRatio,
                         testing::Values(RatioCase{"pages5-third-broken.tif", "4", "3"},
                                         RatioCase{"first-directory-broken.tif", "2", "2"}),
                         [](const testing::TestParamInfo<RatioCase>& info) {
                             // GoogleTest accepts no dots or dashes in parameter names, so
                             // "pages5-third-broken.tif" becomes "pages5_third_broken".
                             std::string n = info.param.file;
                             n = n.substr(0, n.find('.'));
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// One page of four recovered is a ratio of 0.25: status 1.
TEST_F(RecoverTiffFile, FewPagesRecoveredGiveStatusOne) {
    const std::string bytes = fixture("multipage-lzw.tif");
    // Every directory after the first loses its ImageLength entry (tag 257
    // renamed to an unknown one).
    const auto broken = [&] {
        std::string b = bytes;
        // Reads a little-endian 32-bit value. The uint8_t casts keep bytes of 0x80 and above from
        // being sign-extended where char is signed.
        auto get32 = [&](size_t at) {
            return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
                   uint32_t(uint8_t(b[at + 3])) << 24;
        };
        // Bytes 4 to 7 of the header hold the offset of the first directory. The walk follows the
        // chain from there and stops at a zero offset or after four directories.
        uint32_t offset = get32(4);
        for (int d = 0; offset && d < 4; ++d) {
            const unsigned n = uint8_t(b[offset]) | uint8_t(b[offset + 1]) << 8;
            // The condition d > 0 leaves the first directory untouched, so page 0 still decodes.
            for (unsigned i = 0; i < n && d > 0; ++i) {
                // A directory is a two-byte count followed by 12-byte entries, each starting with
                // its tag.
                const size_t at = offset + 2 + 12 * i;
                // Tag 257 is 0x0101, hence two equal bytes. They become F0 FF, which reads as
                // 0xFFF0 in this byte order; the entry keeps its place, so no offset in the file
                // moves.
                if (uint8_t(b[at]) == 0x01 && uint8_t(b[at + 1]) == 0x01) b[at] = char(0xf0), b[at + 1] = char(0xff);
            }
            // The next directory's offset follows the last entry: with 10 entries it lies 122
            // bytes after the start of this one.
            offset = get32(offset + 2 + 12 * n);
        }
        return b;
    }();
    // The walk above reads little-endian values, so the fixture has to be an "II" file.
    ASSERT_EQ(bytes.substr(0, 2), "II");
    ASSERT_EQ(recoverTo(broken, out() / "pic.bmp"), 0);
    EXPECT_EQ(reportValue("Recovered Frames"), "1");
    EXPECT_EQ(reportStatus(), "1");
    // One recovered page still gets a numbered name, because the source has four: the numbering
    // follows the pages in the file, not those that came back.
    EXPECT_EQ(names(filesEndingWith(out(), ".bmp")), std::vector<std::string>{"pic_(0).bmp"});
}

TEST_F(RecoverTiffFile, LoopingDirectoryChainEndsAfterEachPageOnce) {
    // The chain leads back to a directory already visited; without an end to the walk, pages would
    // be written again and the count would exceed 2. Both pages recovered is a full ratio, hence
    // status 3.
    ASSERT_EQ(recoverTo(fixture("recovery/chain-loop.tif"), out() / "pic.bmp"), 0);
    EXPECT_EQ(names(filesEndingWith(out(), ".bmp")), (std::vector<std::string>{"pic_(0).bmp", "pic_(1).bmp"}));
    EXPECT_EQ(reportValue("Recovered Frames"), "2");
    EXPECT_EQ(reportStatus(), "3");
}

// A damaged mark or version still opens: the same page comes back.
TEST_F(RecoverTiffFile, DamagedMarkAndVersionRecoverLikeTheIntactFile) {
    // Heads that contain a NUL are built with an explicit length. Two-byte heads damage only the
    // byte-order mark; the four-byte one keeps "MM" and changes the version from 42 to 43.
    const std::pair<const char*, std::string> cases[] = {{"rgb8-none-le.tif", std::string("\0\0", 2)},
                                                         {"rgb8-none-le.tif", "IM"},
                                                         {"rgb8-none-be.tif", std::string("MM\x00\x2b", 4)},
                                                         {"rgb8-none-be.tif", "QM"}};
    for (const auto& [file, head] : cases) {
        SCOPED_TRACE(std::string(file) + " " + std::to_string(head.size()) + " bytes");
        freshOutput();
        const std::string intact = fixture(file);
        ASSERT_EQ(recoverTo(intact, out() / "pic.bmp"), 0);
        // The undamaged file is recovered first to get the digest to match, then out() is cleared
        // so the second comparison cannot read the first run's bitmap.
        const std::string want = pictureDigest(out() / "pic.bmp", FORMAT_BMP);
        freshOutput();
        std::string damaged = intact;
        // Replaces as many bytes as it writes, so the offsets stored in the file stay valid.
        damaged.replace(0, head.size(), head);
        ASSERT_EQ(recoverTo(damaged, out() / "pic.bmp"), 0);
        EXPECT_EQ(pictureDigest(out() / "pic.bmp", FORMAT_BMP), want);
    }
}

TEST_F(RecoverTiffFile, LogShowsEachPageBeingLoaded) {
    ASSERT_EQ(recoverTo(fixture("recovery/pages5-third-broken.tif"), out() / "pic.bmp"), 0);
    const auto lines = routineLog();
    // One image object is created for each of the five pages, the broken one included; the failure
    // shows only in the single "Could not load tiff" line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Creating CxImage class"), 5);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CxImage creation complete"), 5);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Could not load tiff"), 1);
    EXPECT_TRUE(logged("DetectFormat returned 'fidTiff'"));
}

// A page bitmap that would not fit the free space of the output folder
// stops the run with -5 and a log line before anything is written.
TEST_F(RecoverTiffFile, BitmapThatWouldNotFitTheFreeSpaceStopsTheRun) {
    platform::overrideFreeDiskSpace(FREE_SPACE_MARGIN - 1);
    const int result = recoverTo(fixture("recovery/pages5-third-broken.tif"), out() / "pic.bmp");
    platform::overrideFreeDiskSpace(std::nullopt);
    EXPECT_EQ(result, rcBitmapFailed);
    EXPECT_TRUE(fs::is_empty(out()));
    const auto lines = routineLog();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.rfind("CreateBmp(): not enough free space for a bitmap of ", 0) == 0;
                            }),
              1);
}

// A 4 x 4 uncompressed RGB page of one colour, little-endian.
std::string oneColourTiff() {
    std::string t("II*\0\x08\0\0\0", 8);
    const auto u16 = [&](uint16_t v) { t += static_cast<char>(v & 0xFF), t += static_cast<char>(v >> 8); };
    const auto u32 = [&](uint32_t v) { u16(static_cast<uint16_t>(v & 0xFFFF)), u16(static_cast<uint16_t>(v >> 16)); };
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag), u16(type), u32(count), u32(value);
    };
    const uint32_t bitsAt = 8 + 2 + 9 * 12 + 4, pixelsAt = bitsAt + 6;
    u16(9);
    entry(256, 3, 1, 4), entry(257, 3, 1, 4), entry(258, 3, 3, bitsAt), entry(259, 3, 1, 1), entry(262, 3, 1, 2);
    entry(273, 4, 1, pixelsAt), entry(277, 3, 1, 3), entry(278, 3, 1, 4), entry(279, 4, 1, 48);
    u32(0);
    u16(8), u16(8), u16(8);
    for (int i = 0; i < 16; ++i) t += "\xC8\x0A\x0A";
    return t;
}

// A page refused (a single colour carries nothing) leaves nothing written,
// and nothing written is no recovery, whatever the output format.
TEST_F(RecoverTiffFile, NothingWrittenIsNotRecoveredForEveryOutput) {
    for (const char* mask : {"*.bmp", "*.png"}) {
        SetOutputFormat(wide(mask).c_str());
        freshOutput();
        EXPECT_EQ(recoverTo(oneColourTiff(), out()), rcNotRecovered) << mask;
        EXPECT_TRUE(fs::is_empty(out())) << mask;
        EXPECT_TRUE(logged("RecoverTIFF(): none of the 1 pages could be recovered")) << mask;
    }
}

// The literal needs its explicit length because of the NULs: "II", version 42 as '*' and a NUL,
// then four zero bytes as the first directory's offset.
TEST_F(RecoverTiffFile, FileWithoutPagesIsNotRecovered) {
    // A header whose first directory is at offset 0.
    EXPECT_EQ(recoverTo(std::string("II*\0\0\0\0\0garbage after the header", 30), out() / "pic.bmp"), -3);
    EXPECT_TRUE(logged("No frames found in TIFF"));
    EXPECT_TRUE(fs::is_empty(out()));
    EXPECT_EQ(reportValue("Recovered Frames"), "<missing>");
}

TEST_F(RecoverTiffFile, CancellingBeforeTheFirstPageGivesNotRecovered) {
    cancelWhenPass2Begins();
    // Cancelling at this point gives -3 for a TIFF, whereas the JPEG, PNG and RAW tests that arm
    // the same hook expect -1000.
    EXPECT_EQ(recover(fixture("multipage-lzw.tif")), -3);
    EXPECT_TRUE(fs::is_empty(out()));
    EXPECT_EQ(reportValue("Recovered Frames"), "<missing>");
}

// Kept at namespace scope because the progress callback gets only a text and a percentage, with no
// pointer through which a test could pass its own flag.
unsigned char flagAtPass3 = 0;

// Raises the flag only at exactly 70 and always returns 0, so any cancelling comes from the flag
// and not from the callback's result.
int raiseAtPass3(const zol_char*, int percent) {
    if (percent == 70) flagAtPass3 = 1;
    return 0;
}

// The break flag raised once page 0 is decoded (pass 3 starts at 70): the
// next page's load throws the cancellation code, which ends the run with -2
// and no report.
TEST_F(RecoverTiffFile, CancellingBetweenPagesGivesFailed) {
    // The flag outlives a test, so it must be cleared before its address is handed over; a value
    // left from an earlier run in the same process would cancel too soon.
    flagAtPass3 = 0;
    DllInitialize(ZOL_W("tests"), nullptr, raiseAtPass3);
    SetBreakFlag(&flagAtPass3);
    EXPECT_EQ(recoverTo(fixture("multipage-lzw.tif"), out() / "pic.bmp"), -2);
    // Proves that the run got as far as 70 percent, so the -2 was not reached by some earlier
    // failure.
    EXPECT_EQ(flagAtPass3, 1);
    EXPECT_EQ(reportValue("Recovered Frames"), "<missing>");
    EXPECT_FALSE(fs::exists(out() / "pic_(1).bmp"));
}

// The extension includes its dot; the name generator skips it, so ".jpg" gives the test name
// "jpg".
struct NumberedCase {
    const char* mask;
    const char* extension;
    uint32_t format;
};

class RecoverTiffNumbered : public RecoverTiffFile, public testing::WithParamInterface<NumberedCase> {};

// JPEG and PNG output: one file per page, numbered from 0; the bitmaps go.
TEST_P(RecoverTiffNumbered, SeveralPagesGiveNumberedFiles) {
    const NumberedCase& c = GetParam();
    SetOutputFormat(wide(c.mask).c_str());
    // The format mask and the output path must agree, so both come from the same case.
    ASSERT_EQ(recoverTo(fixture("multipage-lzw.tif"), out() / (std::string("pic") + c.extension)), 0);
    const auto files = filesEndingWith(out(), c.extension);
    std::vector<std::string> want;
    for (int i = 0; i < 4; ++i) want.push_back("pic_(" + std::to_string(i) + ")" + c.extension);
    EXPECT_EQ(names(files), want);
    // The page bitmaps are only an intermediate step here and must be gone once the pages are
    // converted.
    EXPECT_TRUE(filesEndingWith(out(), ".bmp").empty());
    if (c.format == FORMAT_PNG) {
        // Lossless: the pages themselves.
        std::map<unsigned, std::string> digests;
        for (const auto& p : tiffpage::pages())
            if (p.file == "multipage-lzw.tif") digests[p.page] = p.digest;
        // The files are sorted by name, and with single-digit numbers that is page order, so
        // files[i] belongs to page i.
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(pictureDigest(files[i], FORMAT_PNG), digests[i]) << i;
    } else {
        // JPEG is lossy and GIF is limited to a palette, so these files are checked for loading
        // and for their width, not for exact pixels.
        for (const auto& f : files) {
            CxImage image;
            EXPECT_TRUE(image.Load(wide(f), c.format)) << f;
            EXPECT_EQ(image.GetWidth(), 37u);
        }
    }
    EXPECT_EQ(reportValue("Recovered Frames"), "4");
    EXPECT_EQ(reportStatus(), "3");
}

INSTANTIATE_TEST_SUITE_P(Outputs, RecoverTiffNumbered,
                         testing::Values(NumberedCase{"*.jpg", ".jpg", FORMAT_JPG},
                                         NumberedCase{"*.png", ".png", FORMAT_PNG},
                                         NumberedCase{"*.gif", ".gif", FORMAT_GIF}),
                         [](const testing::TestParamInfo<NumberedCase>& info) {
                             return std::string(info.param.extension + 1);
                         });

TEST_F(RecoverTiffFile, SinglePageTakesTheOutputNameUnchanged) {
    SetOutputFormat(ZOL_W("*.jpg"));
    ASSERT_EQ(recoverTo(fixture("grey8-none.tif"), out() / "pic.jpg"), 0);
    // The empty suffix lists the entire folder, so a leftover bitmap or a numbered copy would fail
    // this too.
    EXPECT_EQ(names(filesEndingWith(out(), "")), std::vector<std::string>{"pic.jpg"});
    EXPECT_EQ(reportValue("Output Format"), "JPEG Image File");
}

TEST_F(RecoverTiffFile, KeptBitmapsStayBesideTheConvertedPages) {
    ASSERT_EQ(runRoutine(RecoverTIFF, fixture("recovery/pages5-third-broken.tif"), out() / "pic.png", ZOL_W(".png"), 1),
              0);
    EXPECT_EQ(names(filesEndingWith(out(), ".bmp")),
              (std::vector<std::string>{"pic_(0).bmp", "pic_(1).bmp", "pic_(3).bmp", "pic_(4).bmp"}));
    EXPECT_EQ(filesEndingWith(out(), ".png").size(), 4u);
}

// Bitmap output with keepBitmap unset (the "*.bmp" mask of the set-up
// clears it): the bitmaps are the result.
TEST_F(RecoverTiffFile, BitmapOutputKeepsTheBitmapsWithoutKeepBitmap) {
    ASSERT_EQ(recoverTo(fixture("multipage-lzw.tif"), out() / "pic.bmp"), 0);
    EXPECT_EQ(filesEndingWith(out(), ".bmp").size(), 4u);
    EXPECT_EQ(reportValue("Output Format"), "BMP Image File");
}

// No converter writes ".xyz" (and ".BMP" is not exactly ".bmp"): the pages'
// bitmaps stay as the recovered pictures and the host's file at the result
// path is left alone.
TEST_F(RecoverTiffFile, ExtensionWithoutAConverterKeepsThePageBitmaps) {
    for (const char* extension : {".xyz", ".BMP"}) {
        SCOPED_TRACE(extension);
        freshOutput();
        SetOutputFormat(wide(std::string("*") + extension).c_str());
        // A file is put at the result path beforehand to show that the recovery neither overwrites
        // nor deletes it when no converter takes the extension.
        const fs::path result = out() / (std::string("pic") + extension);
        writeFile(result, "left over");
        EXPECT_EQ(recoverTo(fixture("multipage-lzw.tif"), result), 0);
        EXPECT_TRUE(logged("Unable to convert to other format"));
        EXPECT_EQ(readFile(result), "left over");
        // The count stays at four in the ".BMP" round because the suffix match is case-sensitive
        // and passes over pic.BMP.
        EXPECT_EQ(filesEndingWith(out(), ".bmp").size(), 4u);
        EXPECT_EQ(reportValue("Output Format"), "BMP Image File");
    }
}

// TIFF output (".tif", and ".*" for a TIFF source): one multi-page file of
// the pages that were recovered. Runs once the TIFF converter is built.
TEST_F(RecoverTiffFile, TiffOutputIsOneMultiPageFile) {
    if (!tiffConverterExists()) GTEST_SKIP() << "no TIFF converter yet";
    for (const char* mask : {"*.tif", "*.*"}) {
        SCOPED_TRACE(mask);
        freshOutput();
        SetOutputFormat(wide(mask).c_str());
        const fs::path result = out() / "pic.tif";
        ASSERT_EQ(recoverTo(fixture("recovery/pages5-third-broken.tif"), result), 0);
        // Listing the whole folder shows that there is one file with the plain name and that no
        // page bitmap stays behind.
        EXPECT_EQ(names(filesEndingWith(out(), "")), std::vector<std::string>{"pic.tif"});
        EXPECT_EQ(reportValue("Recovered Frames"), "4");
        EXPECT_EQ(reportValue("Output Format"), "TIFF Image File");
        EXPECT_EQ(reportStatus(), "3");
        std::map<unsigned, std::string> digests;
        for (const auto& p : tiffpage::pages())
            if (p.file == "recovery/pages5-third-broken.tif") digests[p.page] = p.digest;
        // Output frames close the gap left by the broken page while digests are keyed by source
        // page: frame 2 of the result must equal source page 3.
        const unsigned kept[] = {0, 1, 3, 4};
        for (int32_t page = 0; page < 4; ++page) {
            CxImage image;
            // The frame has to be chosen before Load, which decodes one page; a new image object
            // is used for each.
            image.SetFrameIndex(page);
            ASSERT_TRUE(image.Load(wide(result), FORMAT_TIF)) << page;
            EXPECT_EQ(image.GetFrameCount(), 4);
            const std::string rgb = tiffpage::rgbTopDown(image);
            EXPECT_EQ(sha256Hex(rgb.data(), rgb.size()), digests[kept[page]]) << page;
        }
    }
}

// Damaged copies (bytes overwritten, files cut) end with a defined result
// and never leave anything but recovered pictures.
TEST_F(RecoverTiffFile, RandomDamageEndsWithADefinedResult) {
    // The fixed seed repeats the same damage in each run. The generator is used without a
    // distribution, so the sequence is the same with any standard library.
    std::mt19937 random(1222);
    for (const char* name : {"multipage-lzw.tif", "recovery/pages5-third-broken.tif", "rgb8-tiles-lzw-be.tif"}) {
        const std::string intact = fixture(name);
        for (int round = 0; round < 12; ++round) {
            freshOutput();
            std::string bytes = intact;
            // Round 0 overwrites one byte and round 11 twelve. The order of the draws is fixed
            // too: in an assignment the right side is evaluated first, so the value is drawn
            // before the position.
            for (int k = 0; k < 1 + round; ++k) bytes[random() % bytes.size()] = char(random());
            // Rounds 3, 7 and 11 also cut the file, to between 8 bytes and one less than its size,
            // so the header's eight bytes are always there.
            if (round % 4 == 3) bytes.resize(8 + random() % (bytes.size() - 8));
            const int result = recoverTo(bytes, out() / "pic.bmp");
            // Random damage may or may not leave a readable page, so both outcomes are accepted,
            // but a result such as -2 is not. The message names the round so that it can be
            // repeated.
            EXPECT_TRUE(result == 0 || result == -3) << name << " round " << round << ": " << result;
            for (const auto& f : filesEndingWith(out(), "")) EXPECT_EQ(f.extension(), ".bmp");
        }
    }
}

}  // namespace
}  // namespace zol::test
