// The public BMP Suite through FileRecover with bitmap output: good bitmaps
// (and the questionable ones a reader can meet) come back as their
// reference renderings, pixel for pixel; bad bitmaps get a defined result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "bmp_fixture.h"
#include "recovery_fixture.h"
#include "sha256.h"

namespace zol::test {
namespace {

const fs::path suite = fs::path(ZOL_TEST_DATA_DIR) / "bmp" / "bmpsuite";

struct Rendering {
    std::string name;
    uint32_t width = 0, height = 0;
    std::string sha256;  // of the red, green and blue bytes, top row first
};

struct SuiteCase {
    std::string bitmap;  // relative to the suite
    std::vector<Rendering> renderings;
    friend void PrintTo(const SuiteCase& c, std::ostream* out) { *out << c.bitmap; }
};

std::vector<SuiteCase> manifest() {
    std::vector<SuiteCase> cases;
    std::ifstream in(suite / "manifest.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        SuiteCase c;
        fields >> c.bitmap;
        for (Rendering r; fields >> r.name >> r.width >> r.height >> r.sha256;) c.renderings.push_back(r);
        cases.push_back(c);
    }
    return cases;
}

std::vector<std::string> badBitmaps() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(suite / "b")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string testName(std::string name) {
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    return files;
}

class BmpSuite : public RecoveryTest {
protected:
    BmpSuite() : RecoveryTest("in.bmp") {}
};

class BmpSuiteReference : public BmpSuite, public testing::WithParamInterface<SuiteCase> {};

TEST_P(BmpSuiteReference, RecoversToItsReferenceRendering) {
    const SuiteCase& c = GetParam();
    ASSERT_EQ(recover(readFile(suite / c.bitmap)), 0);
    const auto files = filesIn(out());
    ASSERT_EQ(files.size(), 1u);
    const Picture p = readBitmap24(files[0]);
    std::vector<uint8_t> rgb;
    for (const Rgb& px : p.pixels) rgb.insert(rgb.end(), {px.r, px.g, px.b});
    const std::string digest = sha256Hex(rgb.data(), rgb.size());
    std::string wanted;
    for (const Rendering& r : c.renderings) {
        if (r.width == p.width && r.height == p.height && r.sha256 == digest) return;
        wanted += " " + r.name + " (" + std::to_string(r.width) + "x" + std::to_string(r.height) + ")";
    }
    ADD_FAILURE() << c.bitmap << " gave " << p.width << "x" << p.height << " " << digest << "; wanted" << wanted;
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, BmpSuiteReference, testing::ValuesIn(manifest()),
                         [](const auto& info) { return testName(info.param.bitmap); });

TEST(BmpSuiteManifest, ListsEveryGoodBitmap) {
    size_t good = 0;
    for (const SuiteCase& c : manifest()) good += c.bitmap.starts_with("g/");
    EXPECT_EQ(good, 27u);
}

class BmpSuiteBad : public BmpSuite, public testing::WithParamInterface<std::string> {};

// A bad bitmap is recovered as far as it goes or refused with the code of
// a picture that could not be recovered; nothing else is left behind.
TEST_P(BmpSuiteBad, GivesADefinedResult) {
    const int rc = recover(readFile(suite / "b" / GetParam()));
    const auto files = filesIn(out());
    if (rc == 0) {
        ASSERT_EQ(files.size(), 1u);
        const Picture p = readBitmap24(files[0]);
        EXPECT_GE(p.width, 1u);
        EXPECT_GE(p.height, 1u);
    } else {
        EXPECT_EQ(rc, -3);
        EXPECT_TRUE(files.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, BmpSuiteBad, testing::ValuesIn(badBitmaps()),
                         [](const auto& info) { return testName(info.param); });

}  // namespace
}  // namespace zol::test
