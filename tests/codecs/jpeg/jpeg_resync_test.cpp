// Sequential scans without restart markers, damaged inside the entropy-coded
// data: the decoder finds where MCUs start again and continues the picture,
// so the rows after the damage match the intact picture's.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/io/cx_mem_file.h"
#include "codecs/jpeg/jpeg_lib.h"
#include "image/cx_image_jpg.h"

namespace zol {
namespace {

struct Rows {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> rows;  // top row first
};

Rows decode(std::vector<JOCTET> bytes) {
    CxMemFile file(bytes.data(), bytes.size());
    CxImageJPG image;
    Rows r;
    r.ok = image.Decode(file) && image.HasBitmap();
    if (!r.ok) return r;
    r.width = image.GetWidth();
    r.height = image.GetHeight();
    for (uint32_t y = 0; y < r.height; ++y) {
        const uint8_t* row = image.GetBits(r.height - 1 - y);
        r.rows.emplace_back(row, row + image.GetEffectiveWidth());
    }
    return r;
}

size_t scanData(const std::vector<JOCTET>& s) {
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] == 0xFF && s[i + 1] == 0xDA) return i + 2 + ((size_t(s[i + 2]) << 8) | s[i + 3]);
    }
    return 0;
}

// Rows from `from` on whose samples differ from the intact ones by at most
// 4 on average.
double matchingShare(const Rows& got, const Rows& intact, uint32_t from) {
    if (!got.ok || got.height != intact.height || got.width != intact.width) return 0;
    uint32_t good = 0;
    for (uint32_t y = from; y < intact.height; ++y) {
        long long sum = 0;
        for (size_t i = 0; i < intact.rows[y].size(); ++i) sum += std::abs(int(got.rows[y][i]) - int(intact.rows[y][i]));
        if (sum <= 4LL * (long long)intact.rows[y].size()) ++good;
    }
    return double(good) / double(intact.height - from);
}

std::vector<JOCTET> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<JOCTET>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct DamageCase {
    const char* name;
    const char* file;  // under tests/data/jpeg/photo
    size_t at;    // file offset
    int zeroed;   // bytes zeroed there
    JOCTET flip;  // bits flipped in the byte there
};

constexpr const char* kRocket = "rocket-427x640-420-base-q90.jpg";
constexpr const char* kAstronaut = "astronaut-512-420-base-q90.jpg";

class Resync : public testing::TestWithParam<DamageCase> {};

// Photographs (SpaceX's rocket and NASA's astronaut, public domain, as
// scikit-image ships them) as cjpeg -quality 90 writes them: 4:2:0, no
// restart markers. Each damage throws the decoding out of step until the
// end of the scan; a decoder that reads on loses every row after it, and
// one whose DC correction after resynchronising is a few units off tints
// every row after it (the astronaut's cases).
TEST_P(Resync, RowsAfterTheDamageMatchTheIntactPicture) {
    const DamageCase c = GetParam();
    const std::vector<JOCTET> intactBytes =
        readBytes(std::string(ZOL_TEST_DATA_DIR) + "/jpeg/photo/" + c.file);
    ASSERT_GT(intactBytes.size(), c.at + size_t(c.zeroed));
    const Rows intact = decode(intactBytes);
    ASSERT_TRUE(intact.ok);

    std::vector<JOCTET> damaged = intactBytes;
    for (int i = 0; i < c.zeroed; ++i) damaged[c.at + size_t(i)] = 0;
    damaged[c.at] ^= c.flip;
    const Rows got = decode(damaged);
    ASSERT_TRUE(got.ok);
    // From two MCU rows past the damage's place on (the rows the damaged
    // data held and those the search spends), the rows are the intact ones.
    const size_t start = scanData(intactBytes);
    const double share = double(c.at - start) / double(intactBytes.size() - start);
    const uint32_t after = uint32_t(share * intact.height) + 64;
    EXPECT_GE(matchingShare(got, intact, after), 0.9) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Damage, Resync,
                         testing::Values(DamageCase{"bitFlippedAtAQuarter", kRocket, 13449, 0, 0x02},
                                         DamageCase{"bitFlippedAtAHalf", kRocket, 28840, 0, 0x02},
                                         DamageCase{"zeroed512", kRocket, 21144, 512, 0},
                                         DamageCase{"bitFlippedInTexture", kAstronaut, 10049, 0, 0x02},
                                         DamageCase{"bitFlippedInTextureLater", kAstronaut, 34287, 0, 0x02}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zol
