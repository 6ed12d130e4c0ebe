// Damage to the frame around the compressed image data: the two zlib header
// bytes, and the length and name of IDAT chunks. Data the damage did not
// touch still gives its rows.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

#include "png_test_support.h"

namespace zol::test::png {
namespace {

constexpr uint32_t kW = 40, kH = 30;
constexpr size_t kChunkData = 600;

// RGB rows of a smooth picture with some noise (so the compressed stream
// runs to several chunks), each with its filter byte, cycling the filters.
std::string photoRows() {
    std::mt19937 rng(99);
    std::string s;
    for (uint32_t y = 0; y < kH; ++y) {
        s += char(y % 5);
        for (uint32_t x = 0; x < kW * 3; ++x) s += char((x * 5 + y * 7 + rng() % 24) & 0xff);
    }
    return s;
}

std::string compressed(std::string rows = photoRows()) {
    uLongf size = compressBound(uLong(rows.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
              uLong(rows.size()), 9);
    out.resize(size);
    return out;
}

// The picture with its compressed data in IDAT chunks of kChunkData bytes.
std::string splitPicture(const std::string& stream) {
    std::string file = signature() + ihdr(kW, kH, 8, 2);
    for (size_t at = 0; at < stream.size(); at += kChunkData) file += chunk("IDAT", stream.substr(at, kChunkData));
    return file + chunk("IEND", "");
}

std::vector<RawChunk> idats(const std::string& file) {
    std::vector<RawChunk> out;
    for (const auto& c : splitChunks(file))
        if (c.type == "IDAT") out.push_back(c);
    return out;
}

// Rows of d equal to those of the intact decode, counted from the top.
size_t rowsKept(const Decoded& d, const Decoded& intact) {
    size_t n = 0;
    while (n < d.rows.size() && n < intact.rows.size() && d.rows[n] == intact.rows[n]) ++n;
    return n;
}

size_t firstDataByte(const std::string& file) { return idats(file).front().offset + 8; }

TEST(PngStreamRepair, DamagedZlibHeaderCostsNoRow) {
    const std::string stream = compressed();
    ASSERT_GT(stream.size(), 4 * kChunkData);
    const std::string good = splitPicture(stream);
    const Decoded intact = decodeLikeClient(good);
    ASSERT_TRUE(intact.messages.errors.empty());

    // CMF, FLG: zeroed; garbage; a method other than deflate, a window over
    // 32 KiB and a preset dictionary, each with a correct header check.
    const struct {
        const char* what;
        unsigned char cmf, flg;
    } cases[] = {
        {"zeroed", 0x00, 0x00},          {"garbage", 0xd3, 0x5e},   {"method 9", 0x79, 0x18},
        {"64 KiB window", 0x88, 0x1c},   {"preset dictionary", 0x78, 0xbb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool usable = ((c.cmf << 8) | c.flg) % 31 == 0 && (c.cmf & 0x0f) == 8 && (c.cmf >> 4) <= 7 && !(c.flg & 0x20);
        ASSERT_FALSE(usable);
        std::string bad = good;
        bad[firstDataByte(bad)] = char(c.cmf);
        bad[firstDataByte(bad) + 1] = char(c.flg);
        const Decoded d = decodeLikeClient(bad);
        EXPECT_EQ(rowsKept(d, intact), size_t(kH));
        // One line for the header (and the CRC the damage broke); the
        // Adler-32 check after the data is not taken for extra data.
        const std::vector<std::string> expected{"Damaged zlib header; image data inflated without it", "IDAT: CRC error"};
        EXPECT_EQ(d.messages.errors, expected);
        EXPECT_TRUE(d.sawIend);
    }

    // An interlaced picture in one chunk, its Adler-32 check damaged as
    // well; a picture whose check is split between its last two chunks.
    for (const char* name : {"basi2c08", "oi4n2c16"}) {
        SCOPED_TRACE(name);
        std::string suite = fixture(name);
        const Decoded suiteIntact = decodeLikeClient(suite);
        const auto chunks = idats(suite);
        suite[chunks.front().offset + 8] = suite[chunks.front().offset + 9] = '\0';
        if (chunks.size() == 1) suite[chunks.back().offset + chunks.back().bytes.size() - 5] ^= 0x40;
        const Decoded d = decodeLikeClient(suite);
        EXPECT_EQ(rowsKept(d, suiteIntact), size_t(32));
        const std::vector<std::string> expected{"Damaged zlib header; image data inflated without it", "IDAT: CRC error"};
        EXPECT_EQ(d.messages.errors, expected);
        EXPECT_TRUE(d.sawIend);
    }
}

// Which bytes of the middle IDAT chunk (or of the first) are damaged, and how.
struct HeaderDamage {
    const char* what;
    bool first;
    void (*apply)(std::string& file, size_t chunkAt, size_t dataLength);
    const char* message;
};

void setLength(std::string& file, size_t at, uint32_t v) { file.replace(at, 4, u32(v)); }

TEST(PngStreamRepair, IdatChunkWithADamagedHeaderIsReadUpToTheNextChunk) {
    const std::string good = splitPicture(compressed());
    const Decoded intact = decodeLikeClient(good);
    const char* const typeMessage = "IDAT chunk type damaged; chunk read as image data";
    const char* const lengthMessage = "IDAT chunk header damaged; data read up to the next chunk";
    const HeaderDamage cases[] = {
        {"name not letters", false, [](std::string& f, size_t at, size_t) { f.replace(at + 4, 4, "\x01\x02\x03\x04"); },
         typeMessage},
        {"name one letter off", false, [](std::string& f, size_t at, size_t) { f[at + 7] = 't'; }, typeMessage},
        {"name zeroed", false, [](std::string& f, size_t at, size_t) { f.replace(at + 4, 4, std::string(4, '\0')); },
         typeMessage},
        {"length past the file", false, [](std::string& f, size_t at, size_t) { setLength(f, at, 0x7f112233u); },
         lengthMessage},
        {"length short", false, [](std::string& f, size_t at, size_t n) { setLength(f, at, uint32_t(n - 100)); },
         lengthMessage},
        {"length long", false, [](std::string& f, size_t at, size_t n) { setLength(f, at, uint32_t(n + 37)); },
         lengthMessage},
        {"length and name", false,
         [](std::string& f, size_t at, size_t) { f.replace(at, 8, std::string("\x00\x00\x01\x00IxAT", 8)); },
         lengthMessage},
        {"header and the CRC before it zeroed", false,
         [](std::string& f, size_t at, size_t) { f.replace(at - 4, 12, std::string(12, '\0')); }, lengthMessage},
        {"first chunk's length", true, [](std::string& f, size_t at, size_t) { setLength(f, at, 0x00ffff00u); },
         lengthMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chunks = idats(good);
        const RawChunk& target = c.first ? chunks.front() : chunks[chunks.size() / 2];
        std::string bad = good;
        c.apply(bad, target.offset, target.bytes.size() - 12);
        const Decoded d = decodeLikeClient(bad);
        EXPECT_EQ(rowsKept(d, intact), size_t(kH));
        EXPECT_TRUE(d.messages.has(c.message));
        EXPECT_FALSE(d.messages.has("Not enough image data"));
        EXPECT_TRUE(d.sawIend);
    }
}

// When the data itself is lost (a block dropped from a middle chunk, so that
// its length no longer leads to the next header), the rows before the loss
// are kept and the chunks after it are still read in step.
TEST(PngStreamRepair, DataLostInsideAChunkKeepsTheRowsBefore) {
    const std::string good = splitPicture(compressed());
    const Decoded intact = decodeLikeClient(good);
    const auto chunks = idats(good);
    const RawChunk& middle = chunks[chunks.size() / 2];
    std::string bad = good;
    bad.erase(middle.offset + 8 + 200, 100);
    const Decoded d = decodeLikeClient(bad);
    ASSERT_EQ(d.rows.size(), size_t(kH));
    EXPECT_TRUE(d.messages.has("IDAT chunk header damaged; data read up to the next chunk"));
    EXPECT_TRUE(d.sawIend);
    // The rows whose compressed bytes all lie in the chunks before.
    const size_t before = (chunks.size() / 2) * kChunkData;
    const size_t kept = rowsKept(d, intact);
    EXPECT_GE(kept, before / (kW * 3 + 1) / 2) << "of " << kH;
    EXPECT_LT(kept, size_t(kH));
}

// Inflated data that stopped being rows (a filter type no encoder writes)
// is no picture: that row and every one after it are black, the rows
// before it exact.
TEST(PngStreamRepair, RowsFromAnUnknownFilterTypeOnAreBlack) {
    constexpr uint32_t kBad = 12;
    std::string rows = photoRows();
    const Decoded intact = decodeLikeClient(splitPicture(compressed(rows)));
    rows[kBad * (kW * 3 + 1)] = char(0x47);
    const Decoded d = decodeLikeClient(splitPicture(compressed(rows)));
    ASSERT_EQ(d.rows.size(), size_t(kH));
    EXPECT_EQ(rowsKept(d, intact), size_t(kBad));
    for (uint32_t y = kBad; y < kH; ++y) EXPECT_EQ(d.rows[y], std::string(d.rows[y].size(), '\0')) << "row " << y;
}

}  // namespace
}  // namespace zol::test::png
