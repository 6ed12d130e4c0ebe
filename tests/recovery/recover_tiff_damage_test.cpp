// TIFF files whose structure moved or went missing, through FileRecover: a
// directory moved by an inserted or dropped block is found again, LZW strips
// after such a block are read from where they moved to, uncompressed rows
// after it are realigned, and a file cut
// before its directory comes back from its data alone, its rows those of
// the intact picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "image/cx_image.h"
#include "recovery_fixture.h"
#include "tiff_page_manifest.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string rgb;  // rows from the top
    std::string row(uint32_t y) const { return rgb.substr(size_t(y) * width * 3, size_t(width) * 3); }
};

uint32_t get32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

std::string inserted(const std::string& b, size_t at) { return b.substr(0, at) + std::string(100, '\x5a') + b.substr(at); }
std::string dropped(const std::string& b, size_t at) { return b.substr(0, at) + b.substr(at + 100); }

struct DamageCase {
    const char* name;
    const char* file;  // under tests/data/tiff/damage
    std::function<std::string(const std::string&)> damage;
    // Rows of the intact picture that may be lost (one strip of 8 rows
    // around the damage in LZW strips, the row of the damage in
    // uncompressed ones), or -1: the picture is cut, every row it has must
    // be the intact one's and at least a third of them must be there.
    int rowsLost;
    const char* logged;  // a piece of a log line
    const char* status;
};

const DamageCase kCases[] = {
    {"DirectoryMovedByInsertedBlock", "photo-grey-lzw.tif",
     [](const std::string& b) { return inserted(b, get32(b, 4)); }, 0,
     "where the header points; page 0 is the one found 100 bytes from there", "3"},
    {"LzwStripsAfterDroppedBlock", "photo-grey-lzw.tif",
     [](const std::string& b) { return dropped(b, b.size() * 2 / 5); }, 8,
     "and the strips after it found -100 bytes from their stated offsets", "3"},
    {"LzwStripsAfterInsertedBlock", "photo-grey-lzw.tif",
     [](const std::string& b) { return inserted(b, b.size() * 2 / 5); }, 8,
     "and the strips after it found +100 bytes from their stated offsets", "3"},
    // Realignment needs rows that agree as a photograph's do, and a break
    // where the shifted rows visibly disagree: the block is in the towers'
    // lattice, not in the flat sky.
    {"UncompressedRowsAfterDroppedBlock", "photograph-none.tif",
     [](const std::string& b) { return dropped(b, b.size() / 5); }, 1,
     "page 0: rows from stored row 25 on were realigned: 100 bytes missing there stay black", "3"},
    {"UncompressedRowsAfterInsertedBlock", "photograph-none.tif",
     [](const std::string& b) { return inserted(b, b.size() / 5); }, 1,
     "page 0: rows from stored row 25 on were realigned: 100 inserted bytes there were skipped", "3"},
    {"LzwCutBeforeDirectory", "photo-lzw.tif", [](const std::string& b) { return b.substr(0, b.size() * 2 / 5); },
     -1, "layout inferred without a directory: LZW", "2"},
    {"UncompressedCutBeforeDirectory", "photo-none.tif",
     [](const std::string& b) { return b.substr(0, b.size() * 2 / 5); }, -1,
     "layout inferred without a directory: uncompressed", "2"},
};

class RecoverDamagedTiff : public RecoveryTest, public testing::WithParamInterface<DamageCase> {
protected:
    RecoverDamagedTiff() : RecoveryTest("in.tif") {}

    Picture recovered(const std::string& bytes) {
        fs::remove_all(out());
        fs::create_directory(out());
        writeFile(dir / "in.tif", bytes);
        Picture p;
        if (FileRecover(wide(dir / "in.tif").c_str(), wide(out() / "pic.bmp").c_str()) != 0) return p;
        CxImage image;
        if (!image.Load(wide(out() / "pic.bmp"), FORMAT_BMP)) return p;
        p.width = image.GetWidth();
        p.height = image.GetHeight();
        p.rgb = tiffpage::rgbTopDown(image);
        return p;
    }

    bool loggedPiece(const std::string& piece) const {
        const auto lines = routineLog();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(piece) != std::string::npos; });
    }
};

TEST_P(RecoverDamagedTiff, RowsOfTheIntactPictureComeBack) {
    const DamageCase& c = GetParam();
    const std::string intact = readFile(tiffpage::dataDir() / "damage" / c.file);
    const Picture want = recovered(intact);
    ASSERT_EQ(want.width, 192u);
    ASSERT_EQ(want.height, 128u);

    const Picture got = recovered(c.damage(intact));
    ASSERT_EQ(got.width, want.width);
    EXPECT_TRUE(loggedPiece(c.logged)) << c.logged;
    EXPECT_EQ(reportRows()[0].code, c.status);
    if (c.rowsLost < 0) {
        EXPECT_GE(got.height, want.height / 3);
        EXPECT_LT(got.height, want.height);
        for (uint32_t y = 0; y < got.height; ++y) EXPECT_EQ(got.row(y), want.row(y)) << "row " << y;
        return;
    }
    ASSERT_EQ(got.height, want.height);
    int lost = 0;
    for (uint32_t y = 0; y < got.height; ++y) lost += got.row(y) != want.row(y);
    EXPECT_LE(lost, c.rowsLost);
}

INSTANTIATE_TEST_SUITE_P(Damage, RecoverDamagedTiff, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zol::test
