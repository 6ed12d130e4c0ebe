// Uncompressed bitmaps whose pixel data lost or gained a block of bytes:
// the rows after the block are read back in step; pictures that only
// change sharply from one row to the next are left as stored.
#include <gtest/gtest.h>

#include <cmath>

#include "bmp_fixture.h"
#include "codecs/bmp/bitmap_types.h"
#include "codecs/io/cx_mem_file.h"
#include "image/cx_image_bmp.h"

namespace zol::test {
namespace {

constexpr int width = 48;
constexpr int height = 40;

uint8_t wave(double v) { return static_cast<uint8_t>(std::lround(128 + 90 * std::sin(v))); }

Rgb smooth(int x, int y) { return smoothPicture(x, y); }

// Another one, far from the first: the lower half of the picture with a hard edge.
Rgb other(int x, int y) { return {wave(0.31 * x + 0.4 * y + 3), uint8_t(40 + (x * 7 + y * 3) % 50), wave(0.02 * x - 0.3 * y)}; }

Rgb hardEdge(int x, int y) { return y < height / 2 ? smooth(x, y) : other(x, y); }

// Pseudo-random pixels: no two rows agree.
Rgb noise(int x, int y) {
    uint32_t v = static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
}

BmpLayout rgb24(const std::function<Rgb(int, int)>& colour) {
    BmpLayout s;
    s.width = width;
    s.height = height;
    s.pixelData = rows24(width, height, colour);
    return s;
}

BmpLayout grey8() {
    BmpLayout s;
    s.width = width;
    s.height = height;
    s.bpp = 8;
    for (int i = 0; i < 256; ++i) s.palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    s.pixelData = rows8(width, height, [](int x, int y) { return smooth(x, y).g; });
    return s;
}

BmpLayout rgb565() {
    BmpLayout s;
    s.width = width;
    s.height = height;
    s.bpp = 16;
    s.compression = 3;
    s.masks = {0xF800, 0x07E0, 0x001F};
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = smooth(x, y);
            const uint16_t v = static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
            s.pixelData += static_cast<char>(v & 0xFF);
            s.pixelData += static_cast<char>(v >> 8);
        }
    }
    return s;
}

BmpLayout topDown24() {
    BmpLayout s = rgb24(smooth);
    s.pixelData = rows24(width, height, [](int x, int y) { return smooth(x, height - 1 - y); });
    s.height = -height;
    return s;
}

// The decoded bitmap: its rows bottom row first, as the image object holds them.
struct Decoded {
    bool ok = false;
    std::vector<std::string> rows;
};

Decoded decode(const std::string& file) {
    CxMemFile mem(reinterpret_cast<uint8_t*>(const_cast<char*>(file.data())), file.size());
    CxImageBMP image;
    Decoded d;
    d.ok = image.Decode(mem);
    for (uint32_t y = 0; d.ok && y < image.GetHeight(); ++y) {
        d.rows.emplace_back(reinterpret_cast<const char*>(image.GetBits(y)), image.GetEffectiveWidth());
    }
    return d;
}

// A block lost (bytes < 0) or inserted (bytes > 0) at a byte of the pixel
// data as the intact file stores it.
struct Block {
    size_t at;
    int bytes;
};

std::string damaged(const std::string& intact, std::vector<Block> blocks) {
    std::string out = intact;
    const size_t pixels = readLe32(reinterpret_cast<const uint8_t*>(intact.data()) + 10);
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.at > b.at; });
    for (const Block& b : blocks) {
        if (b.bytes < 0) {
            out.erase(pixels + b.at, size_t(-b.bytes));
        } else {
            std::string junk;
            for (int i = 0; i < b.bytes; ++i) junk += static_cast<char>((i * 97 + 13) & 0xFF);
            out.insert(pixels + b.at, junk);
        }
    }
    return out;
}

struct RealignCase {
    const char* name;
    BmpLayout layout;
    size_t rowBytes;  // as stored
    std::vector<Block> blocks;
    friend void PrintTo(const RealignCase& c, std::ostream* out) { *out << c.name; }
};

class BlockLostOrInserted : public testing::TestWithParam<RealignCase> {};

// Every stored row but those a block hit decodes as in the intact file.
TEST_P(BlockLostOrInserted, RowsAfterTheBlockMatchTheIntactPicture) {
    const RealignCase& c = GetParam();
    const std::string intact = buildBmp(c.layout);
    const Decoded want = decode(intact);
    const Decoded got = decode(damaged(intact, c.blocks));
    ASSERT_TRUE(want.ok);
    ASSERT_TRUE(got.ok);
    ASSERT_EQ(got.rows.size(), want.rows.size());
    const bool topDown = c.layout.height < 0;
    for (size_t stored = 0; stored < want.rows.size(); ++stored) {
        const bool hit = std::any_of(c.blocks.begin(), c.blocks.end(), [&](const Block& b) {
            const size_t last = b.at + (b.bytes < 0 ? size_t(-b.bytes) - 1 : 0);
            return stored >= b.at / c.rowBytes && stored <= last / c.rowBytes;
        });
        if (hit) continue;
        const size_t y = topDown ? want.rows.size() - 1 - stored : stored;
        EXPECT_EQ(got.rows[y], want.rows[y]) << "stored row " << stored;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockLostOrInserted,
    testing::Values(RealignCase{"rgb24Lost50", rgb24(smooth), 144, {{20 * 144 + 61, -50}}},
                    RealignCase{"rgb24Lost7", rgb24(smooth), 144, {{25 * 144 + 100, -7}}},
                    RealignCase{"rgb24LostMostOfARow", rgb24(smooth), 144, {{15 * 144 + 20, -130}}},
                    RealignCase{"rgb24TwoLost", rgb24(smooth), 144, {{12 * 144 + 30, -50}, {28 * 144 + 70, -90}}},
                    RealignCase{"rgb24Inserted30", rgb24(smooth), 144, {{18 * 144 + 40, 30}}},
                    RealignCase{"topDownRgb24Lost50", topDown24(), 144, {{22 * 144 + 90, -50}}},
                    RealignCase{"grey8Lost33", grey8(), 48, {{20 * 48 + 10, -33}}},
                    RealignCase{"rgb565Lost21", rgb565(), 96, {{22 * 96 + 50, -21}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeptCase {
    const char* name;
    std::function<Rgb(int, int)> colour;
    int lengthChange;  // bytes cut from the end (< 0) or appended (> 0)
    friend void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }
};

class SharpChangeBetweenRows : public testing::TestWithParam<KeptCase> {};

// The file's length allows a realignment, yet the rows stay as stored: what
// the file holds at their place, the rest black.
TEST_P(SharpChangeBetweenRows, IsNotRealigned) {
    const KeptCase& c = GetParam();
    const std::string intact = buildBmp(rgb24(c.colour));
    std::string file = intact;
    if (c.lengthChange < 0) file.resize(file.size() - size_t(-c.lengthChange));
    for (int i = 0; i < c.lengthChange; ++i) file += static_cast<char>(i * 31);
    const Decoded got = decode(file);
    ASSERT_TRUE(got.ok);
    std::string stored = intact.substr(readLe32(reinterpret_cast<const uint8_t*>(intact.data()) + 10));
    const size_t kept = std::min(stored.size(), file.size() - (intact.size() - stored.size()));
    std::fill(stored.begin() + static_cast<long>(kept), stored.end(), '\0');
    for (size_t y = 0; y < got.rows.size(); ++y) EXPECT_EQ(got.rows[y], stored.substr(y * 144, 144)) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Pictures, SharpChangeBetweenRows,
                         testing::Values(KeptCase{"hardEdgeCutShort", hardEdge, -15 * 144 - 77},
                                         KeptCase{"hardEdgeWithBytesAppended", hardEdge, 60},
                                         KeptCase{"noiseCutShort", noise, -9 * 144 - 50},
                                         KeptCase{"noiseWithBytesAppended", noise, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zol::test
