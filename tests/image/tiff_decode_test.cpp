// The image object's TIFF page decode: every page of the fixture corpus
// against tiff2rgba, the page and depth it picks, the damage it reads
// through (byte-order mark, version, strips cut short, unreadable strips on
// both paths), the L*a*b* conversion, and damaged copies that must not
// crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "../codecs/tiff/tiff_test_support.h"
#include "../recovery/tiff_page_manifest.h"
#include "codecs/io/cx_mem_file.h"
#include "image/cx_image.h"
#include "run/run_context.h"
#include "sha256.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

using tiff::TiffBuilder;

struct Decoded {
    bool ok = false;
    CxImage image;
};

// Decodes page `page` of bytes through the image object's explicit TIFF path.
std::unique_ptr<Decoded> decode(const std::string& bytes, int32_t page = 0, const RunContext* run = nullptr) {
    auto d = std::make_unique<Decoded>();
    std::string copy = bytes;
    CxMemFile file(reinterpret_cast<uint8_t*>(copy.data()), copy.size());
    d->image.SetRun(run);
    d->image.SetFrameIndex(page);
    d->ok = d->image.Decode(file, FORMAT_TIF);
    return d;
}

std::string digest(const std::string& bytes) { return sha256Hex(bytes.data(), bytes.size()); }

TEST(TiffPageDecode, EveryCorpusPageMatchesItsReference) {
    const auto pages = tiffpage::pages();
    ASSERT_GT(pages.size(), 70u);
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file + " page " + std::to_string(p.page));
        auto d = decode(readFile(tiffpage::dataDir() / p.file), int32_t(p.page));
        ASSERT_TRUE(d->ok) << d->image.GetLastError();
        ASSERT_EQ(d->image.GetWidth(), p.width);
        ASSERT_EQ(d->image.GetHeight(), p.height);
        EXPECT_EQ(digest(tiffpage::rgbTopDown(d->image)), p.digest);
    }
}

// Alpha comes from the fourth sample (RGBA reader) or the second of two
// 8-bit samples (strip path): R G B A together are what tiff2rgba reads.
TEST(TiffPageDecode, AlphaMatchesTiff2rgba) {
    for (const auto& p : tiff::manifest()) {
        if (p.file.rfind("rgba", 0) != 0 && p.file.rfind("greyalpha", 0) != 0) continue;
        SCOPED_TRACE(p.file);
        auto d = decode(tiff::fixture(p.file));
        ASSERT_TRUE(d->ok);
        ASSERT_TRUE(d->image.AlphaIsValid());
        std::string rgba;
        const std::string rgb = tiffpage::rgbTopDown(d->image);
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                rgba.append(rgb, (size_t(y) * p.width + x) * 3, 3);
                rgba += static_cast<char>(d->image.AlphaGet(x, int64_t{p.height} - 1 - y));
            }
        EXPECT_EQ(digest(rgba), p.digest);
    }
}

struct DepthCase {
    const char* file;
    uint32_t bpp;
};

// Grey keeps 1 and 4 bits, other grey depths and palettes go to 8 bits (16-bit
// grey by its high bytes), colour pages to 24.
TEST(TiffPageDecode, BitmapDepthFollowsPhotometricAndBits) {
    const DepthCase cases[] = {{"bilevel-none.tif", 1},  {"bilevelw-none.tif", 1}, {"grey4-none.tif", 4},
                               {"grey2-none.tif", 8},    {"grey16-none-le.tif", 8}, {"palette4-none.tif", 4},
                               {"palette2-none.tif", 8}, {"palette1-none.tif", 8}, {"rgb16-none-be.tif", 24},
                               {"cmyk8-none.tif", 24},   {"ycbcr22-none.tif", 24}, {"recovery/lab8.tif", 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto d = decode(readFile(tiffpage::dataDir() / c.file));
        ASSERT_TRUE(d->ok);
        EXPECT_EQ(d->image.GetBpp(), c.bpp);
        EXPECT_EQ(d->image.GetFormat(), uint32_t(FORMAT_TIF));
    }
}

TEST(TiffPageDecode, PageCountComesBackEvenWhenThePageIsMissing) {
    const std::string multi = tiff::fixture("multipage-lzw.tif");
    auto past = decode(multi, 4);
    EXPECT_FALSE(past->ok);
    EXPECT_STREQ(past->image.GetLastError(), "Error: page not present in TIFF file");
    EXPECT_EQ(past->image.GetFrameCount(), 4);

    auto negative = decode(multi, -1);
    EXPECT_FALSE(negative->ok);
    EXPECT_EQ(negative->image.GetFrameCount(), 4);

    auto last = decode(multi, 3);
    EXPECT_TRUE(last->ok);
    EXPECT_EQ(last->image.GetFrameCount(), 4);
}

TEST(TiffPageDecode, ShortHeaderFailsTheOpen) {
    auto d = decode(std::string("II*\0\x08\0", 6));
    EXPECT_FALSE(d->ok);
    EXPECT_STREQ(d->image.GetLastError(), "Error encountered while opening TIFF file");
    EXPECT_EQ(d->image.GetFrameCount(), 0);
}

// The first directory does not read, the ones after it do: the file still
// counts its pages and every later page decodes on its own.
TEST(TiffPageDecode, UnreadableFirstDirectoryFailsOnlyItsPage) {
    const std::string bytes = readFile(tiffpage::dataDir() / "recovery" / "first-directory-broken.tif");
    auto first = decode(bytes, 0);
    EXPECT_FALSE(first->ok);
    EXPECT_STREQ(first->image.GetLastError(), "Error: page not present in TIFF file");
    EXPECT_EQ(first->image.GetFrameCount(), 3);
    for (int32_t page : {1, 2}) {
        auto d = decode(bytes, page);
        EXPECT_TRUE(d->ok) << page;
        EXPECT_EQ(d->image.GetFrameCount(), 3);
    }
}

TEST(TiffPageDecode, LoopingChainCountsEachDirectoryOnce) {
    const std::string bytes = readFile(tiffpage::dataDir() / "recovery" / "chain-loop.tif");
    auto d = decode(bytes, 1);
    EXPECT_TRUE(d->ok);
    EXPECT_EQ(d->image.GetFrameCount(), 2);
    EXPECT_FALSE(decode(bytes, 2)->ok);
}

// A damaged mark or version reads as the intact file does.
TEST(TiffPageDecode, DamagedMarkAndVersionDecodeLikeTheIntactFile) {
    struct Case {
        const char* file;
        size_t at;
        std::string bytes;
    };
    const Case cases[] = {{"rgb8-none-le.tif", 0, std::string("\0\0", 2)},
                          {"rgb8-none-le.tif", 0, "IM"},
                          {"grey8-none.tif", 2, std::string("\x07\x07", 2)},
                          {"rgb8-none-be.tif", 2, std::string("\x00\x2b", 2)},
                          {"rgb8-none-be.tif", 0, "xM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.at));
        const std::string intact = tiff::fixture(c.file);
        std::string damaged = intact;
        damaged.replace(c.at, c.bytes.size(), c.bytes);
        auto a = decode(intact);
        auto b = decode(damaged);
        ASSERT_TRUE(b->ok) << b->image.GetLastError();
        EXPECT_EQ(tiffpage::rgbTopDown(b->image), tiffpage::rgbTopDown(a->image));
    }
}

// Rows of an 8-bit grey page: row r holds value (r * 16 + x) & 0xff.
std::string greyRows(uint32_t w, uint32_t from, uint32_t rows) {
    std::string s;
    for (uint32_t r = from; r < from + rows; ++r)
        for (uint32_t x = 0; x < w; ++x) s += static_cast<char>((r * 16 + x) & 0xff);
    return s;
}

TiffBuilder greyStrips(uint32_t w, uint32_t h, uint32_t rowsPerStrip) {
    TiffBuilder b = TiffBuilder::basic(w, h, 8, 1, PHOTOMETRIC_MINISBLACK, rowsPerStrip);
    for (uint32_t r = 0; r < h; r += rowsPerStrip) b.strips.push_back(greyRows(w, r, std::min(rowsPerStrip, h - r)));
    return b;
}

// The grey of pixel (x, row from the top).
uint8_t greyAt(const CxImage& image, uint32_t x, uint32_t row) {
    return image.GetPixelColor(x, int64_t{image.GetHeight()} - 1 - row).rgbRed;
}

// A byte count of 0: the codec refuses to read the strip.
void makeStripUnreadable(std::string& file, uint32_t strip) {
    const tiff::Layout l = tiff::layoutOf(file);
    const size_t entry = tiff::entryOf(file, l.directories[0], TIFFTAG_STRIPBYTECOUNTS, l.bigEndian);
    ASSERT_NE(entry, 0u);
    tiff::setEntryValue(file, entry, 0, l.bigEndian, strip);
}

// Strip path: a strip that cannot be read leaves its rows at index 0, all
// the other strips are where they belong.
TEST(TiffPageDecode, UnreadableStripLeavesBlackRowsOnThePalettePath) {
    std::string file = greyStrips(12, 10, 2).build();
    makeStripUnreadable(file, 2);
    auto d = decode(file);
    ASSERT_TRUE(d->ok);
    ASSERT_EQ(d->image.GetBpp(), 8u);
    for (uint32_t row = 0; row < 10; ++row)
        for (uint32_t x = 0; x < 12; ++x) {
            const uint8_t want = row == 4 || row == 5 ? 0 : uint8_t((row * 16 + x) & 0xff);
            ASSERT_EQ(greyAt(d->image, x, row), want) << x << "," << row;
        }
}

// Tiled pages go tile row by tile row: a tile that does not decode leaves
// only its own area black.
TEST(TiffPageDecode, UnreadableTileLeavesOnlyItsAreaBlack) {
    const std::string intact = tiff::fixture("grey8-tiles-zip.tif");
    uint32_t tileWidth = 0, tileLength = 0;
    {
        tiff::MemTiff tif(intact);
        ASSERT_TRUE(tif);
        TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &tileLength);
    }
    ASSERT_GT(tileWidth, 0u);
    std::string damaged = intact;
    const tiff::Layout l = tiff::layoutOf(damaged);
    const size_t counts = tiff::entryOf(damaged, l.directories[0], TIFFTAG_TILEBYTECOUNTS, l.bigEndian);
    ASSERT_NE(counts, 0u);
    tiff::setEntryValue(damaged, counts, 0, l.bigEndian, 1);  // the second tile of the first row
    auto a = decode(intact);
    auto b = decode(damaged);
    ASSERT_TRUE(a->ok && b->ok);
    const uint32_t w = a->image.GetWidth(), h = a->image.GetHeight();
    for (uint32_t row = 0; row < h; ++row)
        for (uint32_t x = 0; x < w; ++x) {
            const bool inTile = row < tileLength && x >= tileWidth && x < 2 * tileWidth;
            ASSERT_EQ(greyAt(b->image, x, row), inTile ? 0 : greyAt(a->image, x, row)) << x << "," << row;
        }
}

// Separate planes on the strip path are put together sample by sample: the
// same picture as the contiguous file.
TEST(TiffPageDecode, SeparatePlanesGiveTheContiguousPicture) {
    const std::pair<const char*, const char*> cases[] = {{"recovery/lab8-separate.tif", "recovery/lab8.tif"},
                                                         {"recovery/greyalpha8-separate.tif", "greyalpha8-none.tif"}};
    for (const auto& [separate, contiguous] : cases) {
        SCOPED_TRACE(separate);
        auto a = decode(readFile(tiffpage::dataDir() / separate));
        auto b = decode(readFile(tiffpage::dataDir() / contiguous));
        ASSERT_TRUE(a->ok && b->ok);
        EXPECT_EQ(tiffpage::rgbTopDown(a->image), tiffpage::rgbTopDown(b->image));
        ASSERT_EQ(a->image.AlphaIsValid(), b->image.AlphaIsValid());
        for (uint32_t y = 0; y < a->image.GetHeight() && a->image.AlphaIsValid(); ++y)
            for (uint32_t x = 0; x < a->image.GetWidth(); ++x)
                ASSERT_EQ(a->image.AlphaGet(x, y), b->image.AlphaGet(x, y)) << x << "," << y;
    }
}

// A last strip cut short by the end of the file: its bytes that arrived,
// then what the codec's buffer held from the strip before.
TEST(TiffPageDecode, StripCutShortByTheEndOfTheFileKeepsThePreviousBytes) {
    const uint32_t w = 10;
    std::string file = greyStrips(w, 8, 2).build();
    file.resize(file.size() - 13);  // the last strip keeps 7 of its 20 bytes
    auto d = decode(file);
    ASSERT_TRUE(d->ok);
    const std::string previous = greyRows(w, 4, 2), last = greyRows(w, 6, 2);
    for (uint32_t i = 0; i < 2 * w; ++i) {
        const uint8_t want = uint8_t(i < 7 ? last[i] : previous[i]);
        ASSERT_EQ(greyAt(d->image, i % w, 6 + i / w), want) << i;
    }
    for (uint32_t row = 0; row < 6; ++row) EXPECT_EQ(greyAt(d->image, 3, row), uint8_t(row * 16 + 3));
}

// An 8-bit RGB page in strips of rowsPerStrip rows, row r all of colour (r + 1, 255 - r, 7).
TiffBuilder rgbStrips(uint32_t w, uint32_t h, uint32_t rowsPerStrip) {
    TiffBuilder b = TiffBuilder::basic(w, h, 8, 3, PHOTOMETRIC_RGB, rowsPerStrip);
    for (uint32_t r = 0; r < h; r += rowsPerStrip) {
        std::string s;
        for (uint32_t k = r; k < std::min(h, r + rowsPerStrip); ++k)
            for (uint32_t x = 0; x < w; ++x) s += {char(k + 1), char(255 - k), char(7)};
        b.strips.push_back(s);
    }
    return b;
}

// Red of the row's first pixel: the source row + 1, or 0 where nothing was drawn.
uint32_t redAt(const CxImage& image, uint32_t row) {
    return image.GetPixelColor(0, image.GetHeight() - 1 - row).rgbRed;
}

struct RgbaDamage {
    const char* name;
    uint32_t height, rowsPerStrip;
    std::vector<uint32_t> unreadable;
    // The source row (+1) each row shows, 0 for black.
    std::vector<uint32_t> rows;
};

std::vector<uint32_t> sequence(std::initializer_list<std::pair<uint32_t, uint32_t>> runs) {
    std::vector<uint32_t> out;
    for (auto [from, count] : runs)
        for (uint32_t i = 0; i < count; ++i) out.push_back(from ? from + i : 0);
    return out;
}

std::vector<uint32_t> range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t i = from; i < to; ++i) v.push_back(i);
    return v;
}

// RGBA path: the reader skips a strip it cannot read and draws the ones
// after it one strip earlier; the image's last rows stay black. After 25
// failed strips it draws nothing more.
TEST(TiffPageDecode, UnreadableStripsOnTheRgbaPath) {
    const RgbaDamage cases[] = {
        {"strip 2 of 10", 20, 2, {1}, sequence({{1, 2}, {0, 2}, {5, 16}})},
        {"24 failures", 40, 1, range(5, 29), sequence({{1, 5}, {0, 24}, {30, 11}})},
        {"25 failures", 40, 1, range(5, 30), sequence({{1, 5}, {0, 35}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = rgbStrips(4, c.height, c.rowsPerStrip).build();
        for (uint32_t s : c.unreadable) makeStripUnreadable(file, s);
        auto d = decode(file);
        ASSERT_TRUE(d->ok);
        ASSERT_EQ(d->image.GetBpp(), 24u);
        std::vector<uint32_t> shown;
        for (uint32_t row = 0; row < c.height; ++row) shown.push_back(redAt(d->image, row));
        EXPECT_EQ(shown, c.rows);
    }
}

TEST(TiffPageDecode, ResolutionAndPositionComeFromTheDirectory) {
    TiffBuilder b = greyStrips(4, 4, 4);
    b.set(TIFFTAG_XRESOLUTION, TIFF_RATIONAL, {600, 2});
    b.set(TIFFTAG_YRESOLUTION, TIFF_RATIONAL, {72, 1});
    b.set(TIFFTAG_XPOSITION, TIFF_RATIONAL, {27, 10});
    b.set(TIFFTAG_YPOSITION, TIFF_RATIONAL, {5, 1});
    auto d = decode(b.build());
    ASSERT_TRUE(d->ok);
    const ImageSettings& s = d->image.Settings();
    EXPECT_EQ(s.xDpi, 300);
    EXPECT_EQ(s.yDpi, 72);
    EXPECT_EQ(d->image.Header().biXPelsPerMeter, 11811);
    EXPECT_EQ(d->image.Header().biYPelsPerMeter, 2835);
    EXPECT_EQ(s.xOffset, 2);
    EXPECT_EQ(s.yOffset, 5);

    auto plain = decode(greyStrips(4, 4, 4).build());
    EXPECT_EQ(plain->image.Settings().xDpi, 96);
    EXPECT_EQ(plain->image.Header().biXPelsPerMeter, 3780);
}

// Resolutions past what the bitmap header's pixels per metre can hold give
// its largest value: 2^32 - 1 dpi saturates to 2^31 - 1, which would be
// 8.45e10 per metre. A resolution below 1 dpi keeps the default.
TEST(TiffPageDecode, HugeResolutionsSaturateTheHeaderFields) {
    const struct {
        uint32_t numerator, denominator;
        int32_t dpi, perMetre;
    } cases[] = {
        {300, 1, 300, 11811},
        {4294967295u, 1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
        {2147483647u, 1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
        {54546084, 1, 54546084, 2147483622},
        {54546088, 1, 54546088, std::numeric_limits<int32_t>::max()},
        {1, 3, 96, 3780},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        TiffBuilder b = greyStrips(4, 4, 4);
        b.set(TIFFTAG_XRESOLUTION, TIFF_RATIONAL, {c.numerator, c.denominator});
        b.set(TIFFTAG_YRESOLUTION, TIFF_RATIONAL, {c.numerator, c.denominator});
        auto d = decode(b.build());
        ASSERT_TRUE(d->ok);
        EXPECT_EQ(d->image.Settings().xDpi, c.dpi);
        EXPECT_EQ(d->image.Settings().yDpi, c.dpi);
        EXPECT_EQ(d->image.Header().biXPelsPerMeter, c.perMetre);
        EXPECT_EQ(d->image.Header().biYPelsPerMeter, c.perMetre);
        EXPECT_EQ(greyAt(d->image, 3, 2), 2 * 16 + 3);
    }
}

// L*a*b* pages against littlecms's sRGB of the same picture (Pillow), within
// a few levels: the two use slightly different constants (a and b swapped,
// or read unsigned, are off by far more).
TEST(TiffPageDecode, LabPageBecomesSrgb) {
    auto d = decode(readFile(tiffpage::dataDir() / "recovery" / "lab8.tif"));
    ASSERT_TRUE(d->ok);
    const std::string want = readFile(tiffpage::dataDir() / "recovery" / "lab8.rgb");
    const std::string got = tiffpage::rgbTopDown(d->image);
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(got[i])) - int(uint8_t(want[i]))));
    EXPECT_LE(worst, 12);
}

TEST(TiffPageDecode, BreakFlagSetBeforehandFailsAtOnce) {
    TestRun context;
    context.breakFlag = 1;
    auto d = decode(tiff::fixture("grey8-none.tif"), 0, &context.run);
    EXPECT_FALSE(d->ok);
    EXPECT_FALSE(d->image.HasBitmap());
}

// Photometrics the decode has no reader or colour table for fail with a
// reason instead of giving a black picture: LogLuv (not built), a colour
// filter array (a camera's raw page) and a transparency mask.
TEST(TiffPageDecode, PagesWithoutAReaderFailCleanly) {
    struct Case {
        uint16_t photometric, bits, samples;
        const char* reason;  // null: the RGBA reader's own
    };
    const Case cases[] = {{PHOTOMETRIC_LOGLUV, 8, 3, nullptr},
                          {32803, 16, 1, "Unsupported TIFF photometric interpretation"},
                          {PHOTOMETRIC_MASK, 1, 1, "Unsupported TIFF photometric interpretation"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photometric);
        TiffBuilder b = TiffBuilder::basic(4, 4, c.bits, c.samples, c.photometric, 4);
        b.strips.push_back(std::string(size_t(4) * 4 * c.samples * c.bits / 8, '\x40'));
        auto d = decode(b.build());
        EXPECT_FALSE(d->ok);
        EXPECT_FALSE(d->image.HasBitmap());
        if (c.reason) EXPECT_STREQ(d->image.GetLastError(), c.reason);
        else EXPECT_STRNE(d->image.GetLastError(), "");
    }
}

// Damaged copies of fixtures on both paths (bytes overwritten, files cut):
// every decode ends with a result, and a picture it reports is whole.
TEST(TiffPageDecode, RandomDamageNeverCrashes) {
    std::mt19937 random(20261222);
    const char* names[] = {"grey8-tiles-zip.tif", "rgb8-lzw-rows4.tif", "palette4-none.tif", "multipage-lzw.tif",
                           "ycbcr22-none.tif",    "rgb16-separate-be.tif", "greyalpha8-none.tif", "orient5.tif"};
    for (const char* name : names) {
        const std::string intact = tiff::fixture(name);
        for (int round = 0; round < 40; ++round) {
            std::string bytes = intact;
            const int hits = 1 + int(random() % 12);
            for (int k = 0; k < hits; ++k) bytes[random() % bytes.size()] = char(random());
            if (round % 5 == 0) bytes.resize(8 + random() % (bytes.size() - 8));
            for (int32_t page : {0, 1}) {
                auto d = decode(bytes, page);
                if (!d->ok) continue;
                ASSERT_TRUE(d->image.HasBitmap()) << name << " round " << round;
                EXPECT_GT(d->image.GetWidth(), 0u);
                EXPECT_GT(d->image.GetHeight(), 0u);
                tiffpage::rgbTopDown(d->image);
            }
        }
    }
}

}  // namespace
}  // namespace zol::test
