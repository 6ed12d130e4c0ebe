// Damaged and truncated JPEG streams through the image object's decode:
// full-size pictures, unchanged rows before the damage, and a defined end
// for every damage.
#include <gtest/gtest.h>

#include <random>

#include "codecs/io/cx_mem_file.h"
#include "image/cx_image_jpg.h"
#include "test_support.h"

namespace zol::test {
namespace {

const fs::path fixtureDir = fs::path(ZOL_TEST_DATA_DIR) / "jpeg";

struct Bitmap {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<std::string> rows;  // top row first, as stored bytes
};

Bitmap decode(const std::string& bytes) {
    CxMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), bytes.size());
    CxImageJPG image;
    Bitmap b;
    b.ok = image.Decode(file) && image.HasBitmap();
    if (!b.ok) return b;
    b.width = image.GetWidth();
    b.height = image.GetHeight();
    for (uint32_t y = 0; y < b.height; ++y) {
        const uint8_t* row = image.GetBits(b.height - 1 - y);
        b.rows.emplace_back(reinterpret_cast<const char*>(row), image.GetEffectiveWidth());
    }
    return b;
}

uint32_t equalRowsFromTop(const Bitmap& a, const Bitmap& b) {
    uint32_t n = 0;
    while (n < a.rows.size() && n < b.rows.size() && a.rows[n] == b.rows[n]) ++n;
    return n;
}

// Where the entropy-coded data of the first scan starts.
size_t firstScanData(const std::string& s) {
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (uint8_t(s[i]) == 0xFF && uint8_t(s[i + 1]) == 0xDA) {
            return i + 2 + ((uint8_t(s[i + 2]) << 8) | uint8_t(s[i + 3]));
        }
    }
    return 0;
}

class Truncated : public testing::TestWithParam<const char*> {};

TEST_P(Truncated, EveryCutGivesAFullSizePicture) {
    const std::string intactBytes = readFile(fixtureDir / GetParam());
    const Bitmap intact = decode(intactBytes);
    ASSERT_TRUE(intact.ok);
    const bool progressive = std::string(GetParam()).find("prog") != std::string::npos;
    const size_t start = firstScanData(intactBytes);
    ASSERT_GT(start, 0u);
    uint32_t previous = 0;
    for (int k = 0; k < 16; ++k) {
        const size_t cut = start + (intactBytes.size() - start) * k / 16;
        SCOPED_TRACE(cut);
        const Bitmap b = decode(intactBytes.substr(0, cut));
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.width, intact.width);
        ASSERT_EQ(b.height, intact.height);
        if (!progressive) {
            // A later cut keeps at least the rows an earlier one kept.
            const uint32_t equal = equalRowsFromTop(b, intact);
            EXPECT_GE(equal, previous);
            previous = equal;
        }
    }
    if (!progressive) {
        EXPECT_GT(previous, intact.height / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Truncated,
                         testing::Values("ycc-127x65-420-base-q75.jpg", "ycc-64x48-422-base-q75.jpg",
                                         "gray-127x65-base-q75-rst2b.jpg", "ycc-127x65-420-prog-q75.jpg",
                                         "ycc-64x48-440-prog-q95.jpg"));

TEST(Damaged, RandomByteAndBitDamageAlwaysEnds) {
    const char* files[] = {"ycc-64x48-420-base-q75.jpg", "ycc-64x48-420-prog-q75-rst2b.jpg",
                           "ycc-127x65-422-base-q75-rst3b.jpg"};
    std::mt19937 random(1234);
    int decoded = 0;
    for (const char* name : files) {
        const std::string intact = readFile(fixtureDir / name);
        for (int trial = 0; trial < 120; ++trial) {
            std::string damaged = intact;
            const int hits = 1 + static_cast<int>(random() % 6);
            for (int h = 0; h < hits; ++h) {
                const size_t at = random() % damaged.size();
                if (random() % 2) {
                    damaged[at] = static_cast<char>(random());
                } else {
                    damaged[at] = static_cast<char>(damaged[at] ^ (1 << (random() % 8)));
                }
            }
            const Bitmap b = decode(damaged);
            if (b.ok) {
                ++decoded;
                EXPECT_EQ(b.rows.size(), b.height);
            }
        }
    }
    EXPECT_GT(decoded, 200);  // damage inside the scans still yields pictures
}

TEST(Damaged, GarbageBeforeTheStreamAndInsideTheScan) {
    const std::string intact = readFile(fixtureDir / "ycc-64x48-420-base-q75.jpg");
    const Bitmap reference = decode(intact);
    ASSERT_TRUE(reference.ok);
    // Two bytes of junk keep the marker at an even distance: still found.
    const Bitmap shifted = decode("\x12\x34" + intact);
    ASSERT_TRUE(shifted.ok);
    EXPECT_EQ(equalRowsFromTop(shifted, reference), reference.height);
    // A stray marker inside the scan data ends that data; the rest is zeros.
    std::string stray = intact;
    const size_t middle = firstScanData(stray) + (stray.size() - firstScanData(stray)) / 2;
    stray.insert(middle, "\xFF\x01", 2);
    const Bitmap hit = decode(stray);
    ASSERT_TRUE(hit.ok);
    EXPECT_EQ(hit.height, reference.height);
}

// A progressive file whose marker reading gets stuck after some scans (a
// restart-interval segment of the wrong length) keeps what those scans hold.
TEST(Damaged, ProgressiveFileStuckAfterSomeScansKeepsThem) {
    const std::string intact = readFile(fixtureDir / "ycc-127x65-420-prog-q75.jpg");
    std::vector<size_t> scans;
    for (size_t i = 0; i + 1 < intact.size(); ++i) {
        if (uint8_t(intact[i]) == 0xFF && uint8_t(intact[i + 1]) == 0xDA) scans.push_back(i);
    }
    ASSERT_GT(scans.size(), 4u);
    std::string stuck = intact;
    stuck.insert(scans[3], std::string("\xFF\xDD\x00\x05\x00\x01\x00", 7));
    const Bitmap reference = decode(intact);
    const Bitmap b = decode(stuck);
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.height, reference.height);
    // Coarser than the intact picture, but a picture: its rows differ.
    size_t distinct = 0;
    for (size_t y = 1; y < b.rows.size(); ++y) distinct += b.rows[y] != b.rows[0];
    EXPECT_GT(distinct, b.rows.size() / 2);
}

uint32_t equalRowsFromBottom(const Bitmap& a, const Bitmap& b) {
    uint32_t n = 0;
    while (n < a.rows.size() && n < b.rows.size() && a.rows[a.rows.size() - 1 - n] == b.rows[b.rows.size() - 1 - n]) ++n;
    return n;
}

// A progressive file whose last scan (the luminance refinement to the
// lowest bit) is cut: the block rows that scan reached match the intact
// picture, those it did not reach match the picture of the earlier scans
// (the file cut right after the last scan's header), and only the block row
// where its data ended may be mixed. With a stray code byte in it instead,
// the scan decodes on after the block that met it: every row but those of
// that block row match the intact picture.
TEST(Damaged, ProgressiveScanThatEndsEarlyLeavesTheRestAsTheEarlierScansMadeIt) {
    const std::string intactBytes = readFile(fixtureDir / "ycc-127x65-420-prog-q75.jpg");
    size_t lastScan = 0;
    for (size_t i = 0; i + 3 < intactBytes.size(); ++i) {
        if (uint8_t(intactBytes[i]) == 0xFF && uint8_t(intactBytes[i + 1]) == 0xDA) lastScan = i;
    }
    ASSERT_GT(lastScan, 0u);
    const size_t data = lastScan + 2 + ((uint8_t(intactBytes[lastScan + 2]) << 8) | uint8_t(intactBytes[lastScan + 3]));
    const size_t end = intactBytes.size() - 2;  // the EOI
    ASSERT_EQ(uint8_t(intactBytes[lastScan + 4]), 1);  // one component: its blocks in rows of 8 pixels
    const Bitmap intact = decode(intactBytes);
    const Bitmap earlier = decode(intactBytes.substr(0, data) + "\xFF\xD9");
    ASSERT_TRUE(intact.ok && earlier.ok);
    ASSERT_NE(intact.rows, earlier.rows);

    for (int percent : {35, 70}) {
        const size_t at = data + (end - data) * static_cast<size_t>(percent) / 100;
        const std::pair<const char*, std::string> cases[] = {
            {"cut", intactBytes.substr(0, at)},
            {"stray code byte", intactBytes.substr(0, at) + "\xFF\x05" + intactBytes.substr(at)},
        };
        for (const auto& [name, bytes] : cases) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(percent) + "%");
            const Bitmap b = decode(bytes);
            ASSERT_TRUE(b.ok);
            ASSERT_EQ(b.height, intact.height);
            const uint32_t reached = equalRowsFromTop(b, intact);
            const uint32_t below = equalRowsFromBottom(b, name == std::string("cut") ? earlier : intact);
            EXPECT_GE(reached, 8u);
            EXPECT_GE(below, 8u);
            EXPECT_GE(reached + below, b.height - 8);
        }
    }
}

TEST(DecodeOrder, AFileDecodesTheSameAfterATruncatedOne) {
    const std::string intact = readFile(fixtureDir / "ycc-127x65-420-base-q75.jpg");
    const std::string other = readFile(fixtureDir / "ycc-64x48-422-base-q75.jpg");
    const Bitmap first = decode(intact);
    decode(other.substr(0, other.size() / 3));
    const Bitmap again = decode(intact);
    ASSERT_TRUE(first.ok && again.ok);
    EXPECT_EQ(first.rows, again.rows);
}

TEST(Damaged, EmptyAndHeaderOnlyInputsGiveNoPicture) {
    EXPECT_FALSE(decode("").ok);
    EXPECT_FALSE(decode("\xFF\xD8").ok);
    EXPECT_FALSE(decode(std::string(4096, '\0')).ok);
}

}  // namespace
}  // namespace zol::test
