// BigTIFF (version 43: 8-byte offsets and counts, 20-byte entries) reads as
// the classic file it was made from; only a whole BigTIFF header is taken as
// one, a damaged classic header is still repaired; damaged BigTIFF
// directories fail cleanly; schemes without a decoder fail as in a classic
// file.
#include <gtest/gtest.h>

#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

const char* const converted[] = {
    "bilevel-none",     "grey4-lzw",         "grey8-packbits",    "grey8-tiles-zip",  "grey16-lzwpred-be",
    "palette4-none",    "palette8-lzw",      "rgb8-none-be",      "rgb8-lzw-rows4",   "rgb8-zip",
    "rgb8-deflate32946", "rgb8-packbits",    "rgb8-separate-lzw", "rgb8-tiles-lzw-be", "rgb8-tiles-separate",
    "rgb16-zippred-le", "cmyk8-lzw",         "multipage-lzw",
};

std::vector<std::string> pageDigests(TIFF* tif) {
    std::vector<std::string> out;
    const tdir_t pages = TIFFNumberOfDirectories(tif);
    for (tdir_t p = 0; p < pages; ++p) {
        if (!TIFFSetDirectory(tif, p)) break;
        out.push_back(digest(readRgba(tif).topDownBytes()));
    }
    return out;
}

TEST(BigTiff, ReadsAsTheClassicFile) {
    for (const char* name : converted) {
        SCOPED_TRACE(name);
        MemTiff big(fixture(std::string("bigtiff/") + name + ".tif"));
        MemTiff classic(fixture(std::string(name) + ".tif"));
        ASSERT_TRUE(big);
        ASSERT_TRUE(classic);
        EXPECT_EQ(TIFFIsBigTIFF(big.get()), 1);
        EXPECT_EQ(TIFFIsBigTIFF(classic.get()), 0);
        EXPECT_EQ(TIFFIsBigEndian(big.get()), TIFFIsBigEndian(classic.get()));
        const auto expected = pageDigests(classic.get());
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(pageDigests(big.get()), expected);
    }
}

struct BigHeaderCase {
    const char* mark;      // written over the byte-order mark
    uint16_t version;      // bytes 2-3, in the file's byte order
    uint16_t offsetSize;   // bytes 4-5
    uint16_t pad;          // bytes 6-7
    bool big;              // opened as BigTIFF
};

TEST(BigTiff, OnlyAWholeBigTiffHeaderIsTakenAsOne) {
    const BigHeaderCase cases[] = {
        {"II", 43, 8, 0, true},  {"IM", 43, 8, 0, true},   {"\0I", 43, 8, 0, true},
        // Any other version, offset size or pad: the classic repair, which
        // reads the first directory's offset from bytes 4-7.
        {"II", 42, 8, 0, false}, {"II", 0, 8, 0, false},   {"II", 43, 4, 0, false},
        {"II", 43, 8, 1, false}, {"II", 0x2b00, 8, 0, false},
    };
    const std::string intact = fixture("bigtiff/rgb8-zip.tif");
    MemTiff reference(intact);
    ASSERT_TRUE(reference);
    const std::string expected = digest(readRgba(reference.get()).topDownBytes());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.offsetSize) + " " + std::to_string(c.pad) +
                     " mark " + std::to_string(uint8_t(c.mark[0])) + "," + std::to_string(uint8_t(c.mark[1])));
        std::string file = intact;
        file[0] = c.mark[0];
        file[1] = c.mark[1];
        put16(file, 2, c.version, false);
        put16(file, 4, c.offsetSize, false);
        put16(file, 6, c.pad, false);
        MessageLog log;
        MemTiff tif(file);
        if (c.big) {
            ASSERT_TRUE(tif);
            EXPECT_EQ(TIFFIsBigTIFF(tif.get()), 1);
            EXPECT_EQ(digest(readRgba(tif.get()).topDownBytes()), expected);
        } else if (tif) {
            EXPECT_EQ(TIFFIsBigTIFF(tif.get()), 0);
        }
    }
    // A big-endian BigTIFF header opens big-endian.
    MemTiff be(fixture("bigtiff/rgb8-none-be.tif"));
    ASSERT_TRUE(be);
    EXPECT_EQ(TIFFIsBigTIFF(be.get()), 1);
    EXPECT_EQ(TIFFIsBigEndian(be.get()), 1);
}

uint64_t get64(const std::string& f, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | uint8_t(f[at + size_t(i)]);
    return v;
}
void put64(std::string& f, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) f[at + size_t(i)] = char(v >> (8 * i));
}

TEST(BigTiff, DamagedDirectoriesFailCleanly) {
    const std::string intact = fixture("bigtiff/multipage-lzw.tif");  // little-endian, 4 pages
    const uint64_t first = get64(intact, 8);
    ASSERT_LT(first, intact.size());
    {
        // An entry count no file of this size can hold.
        std::string file = intact;
        put64(file, first, uint64_t(1) << 40);
        MessageLog log;
        EXPECT_FALSE(MemTiff(file));
        EXPECT_TRUE(log.hasError("Can not read TIFF directory count"));
    }
    {
        // The first directory's link back to itself: one page, counted once.
        std::string file = intact;
        const uint64_t count = get64(file, first);
        put64(file, first + 8 + count * 20, first);
        MemTiff tif(file);
        ASSERT_TRUE(tif);
        EXPECT_EQ(TIFFNumberOfDirectories(tif.get()), 1);
    }
    {
        // A first-directory offset past the end.
        std::string file = intact;
        put64(file, 8, uint64_t(1) << 62);
        EXPECT_FALSE(MemTiff(file));
    }
    // Cut anywhere: a defined result, nothing read out of bounds (ASan).
    for (size_t n = 0; n < intact.size(); n += 97) {
        MemTiff tif(intact.substr(0, n));
        if (tif) (void)readRgba(tif.get());
    }
}

TEST(BigTiff, SchemesWithoutADecoderFailWithTheirMessage) {
    const std::pair<const char*, unsigned> schemes[] = {{"rgb8-lzma", 34925}, {"rgb8-zstd", 50000}, {"rgb8-webp", 50001}};
    for (auto [name, scheme] : schemes) {
        SCOPED_TRACE(name);
        MessageLog log;
        MemTiff tif(fixture(std::string("bigtiff/") + name + ".tif"));
        ASSERT_TRUE(tif);
        EXPECT_EQ(TIFFIsBigTIFF(tif.get()), 1);
        std::vector<uint8_t> buf(TIFFStripSize(tif.get()) + 1);
        EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 0, buf.data(), -1), -1);
        EXPECT_TRUE(log.hasError("Compression scheme " + std::to_string(scheme) + " strip decoding is not implemented"));
        EXPECT_EQ(readRgba(tif.get()).result, 0);
    }
}

}  // namespace
}  // namespace zol::test::tiff
