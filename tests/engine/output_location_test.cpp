// The output format mask and the reserved, dated output name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/engine_state.h"
#include "engine/output_location.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

struct MaskStep {
    const char* mask;
    const char* extension;
    int32_t keepBitmap;
};

TEST(SetOutputFormat, MasksInSequence) {
    engineState() = EngineState{};
    const MaskStep steps[] = {
        {"*", "", 0},              // one character: extension untouched
        {"*.jpg", ".jpg", 0},
        {"*.*/BMP", ".*", 1},
        {"*.jpg", ".jpg", 0},      // clears keepBitmap again
        {"*.*/bmp", ".*", 1},
        {"*", ".*", 0},            // keepBitmap cleared even when nothing else changes
        {".png", ".png", 0},
        {"tif", "tif", 0},
        {"*.*", ".*", 0},
        {"", ".*", 0},
    };
    for (const MaskStep& step : steps) {
        SetOutputFormat(wide(step.mask).c_str());
        EXPECT_EQ(narrow(engineState().outputExtension), step.extension) << step.mask;
        EXPECT_EQ(engineState().keepBitmap, step.keepBitmap) << step.mask;
    }
}

// The generated name for a time, as the engine spells it.
std::string nameAt(const platform::SystemTime& t, const std::string& stem) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return "Recovered " + std::to_string(t.day) + "-" + months[t.month - 1] + "-" + std::to_string(t.year % 2000) +
           " " + std::to_string(t.hour) + "." + std::to_string(t.minute) + "." + std::to_string(t.second) + " " + stem;
}

class RecoveredPath : public testing::Test {
protected:
    void SetUp() override {
        engineState() = EngineState{};
        SetOutputFormat(ZOL_W("*.png"));
    }
    // Builds a name, retrying when the clock's second turned meanwhile.
    bool build(const fs::path& directory, const std::string& input, std::string& result, std::string& expectedBase,
               size_t capacity = 512) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const platform::SystemTime before = platform::utcTime();
            WChar buffer[1024] = {};
            const bool ok = BuildRecoveredPath(wide(directory), wide(input), buffer, capacity, false);
            if (platform::utcTime().second != before.second) continue;
            result = narrow(buffer);
            expectedBase = nameAt(before, fs::path(input).stem().string());
            return ok;
        }
        ADD_FAILURE() << "clock kept moving";
        return false;
    }
    ScratchDir dir;
};

TEST_F(RecoveredPath, DatedNameInTheDirectoryWithTheOutputExtension) {
    std::string result, base;
    ASSERT_TRUE(build(dir.path(), "/cam/IMG_7.jpg", result, base));
    EXPECT_EQ(result, (dir / base).string() + ".png");
    // The name is claimed: created empty, so no other run can take it.
    ASSERT_TRUE(fs::exists(result));
    EXPECT_EQ(fs::file_size(result), 0u);
}

TEST_F(RecoveredPath, TrailingSeparatorGivesTheSameName) {
    std::string plain, slashed, base;
    ASSERT_TRUE(build(dir.path(), "IMG_7.jpg", plain, base));
    fs::remove(plain);
    ASSERT_TRUE(build(dir.path().string() + "/", "IMG_7.jpg", slashed, base));
    EXPECT_EQ(fs::path(plain).filename(), fs::path(slashed).filename());
    EXPECT_EQ(slashed.find("//"), std::string::npos);
}

TEST_F(RecoveredPath, SameExtensionMaskKeepsTheInputsExtension) {
    SetOutputFormat(ZOL_W("*.*"));
    std::string result, base;
    ASSERT_TRUE(build(dir.path(), "/cards/DSC_1.nef", result, base));
    EXPECT_EQ(result, (dir / base).string() + ".nef");
}

TEST_F(RecoveredPath, EmptyExtensionGivesANameWithoutOne) {
    engineState().outputExtension.clear();
    std::string result, base;
    ASSERT_TRUE(build(dir.path(), "/cards/DSC_1.nef", result, base));
    EXPECT_EQ(result, (dir / base).string());
}

TEST_F(RecoveredPath, TakenNamesArePassedOverWithoutTouchingAny) {
    // Stay clear of a minute boundary while the names of several seconds are made.
    while (platform::utcTime().second >= 54) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string result, base;
    ASSERT_TRUE(build(dir.path(), "IMG_7.jpg", result, base));
    // Occupy the names of this second and the next ones, so the clock cannot dodge.
    for (int s = 0; s < 4; ++s) {
        platform::SystemTime t = platform::utcTime();
        t.second = static_cast<uint16_t>((t.second + s) % 60);
        writeFile(dir / (nameAt(t, "IMG_7") + ".png"), "first");
        writeFile(dir / (nameAt(t, "IMG_7") + "(2).png"), "second");
    }
    std::string third;
    ASSERT_TRUE(build(dir.path(), "IMG_7.jpg", third, base));
    EXPECT_EQ(third, (dir / base).string() + "(3).png");
    writeFile(third, "third");

    std::string fourth;
    ASSERT_TRUE(build(dir.path(), "IMG_7.jpg", fourth, base));
    EXPECT_EQ(fourth, (dir / base).string() + "(4).png");
    EXPECT_EQ(readFile(dir / (base + ".png")), "first");
    EXPECT_EQ(readFile(dir / (base + "(2).png")), "second");
    EXPECT_EQ(readFile(third), "third");
}

// A long input name is shortened so that the dated name, its extension and
// the numbers added later still make a valid file name, never cutting a
// character in two.
TEST_F(RecoveredPath, LongStemIsShortenedToFit) {
    struct StemCase {
        const char* name;
        WString stem;
    };
    WString accented, faces;
    for (int i = 0; i < 120; ++i) accented += WChar(0xE9);  // 240 bytes of UTF-8
    for (int i = 0; i < 130; ++i) faces += WString{WChar(0xD83D), WChar(0xDE00)};  // 260 UTF-16 units
    const StemCase cases[] = {{"ascii", WString(240, 's')},
                              {"twoByteCharacters", accented},
                              {"surrogatePairs", faces},
                              {"overlong", WString(300, 'o')}};
    for (const StemCase& c : cases) {
        WChar buffer[1024] = {};
        ASSERT_TRUE(BuildRecoveredPath(wide(dir.path()), c.stem + ZOL_W(".jpg"), buffer, 512, false)) << c.name;
        const platform::PathParts parts = platform::splitPath(buffer);
        const WString file = parts.stem + parts.extension;
        EXPECT_LE(platform::fileNameLength(file), 231u) << c.name;
        EXPECT_EQ(parts.extension, ZOL_W(".png")) << c.name;
        EXPECT_EQ(narrow(file.substr(0, 10)), "Recovered ") << c.name;
        const auto isHigh = [&](size_t i) { return i < file.size() && file[i] >= 0xD800 && file[i] <= 0xDBFF; };
        const auto isLow = [&](size_t i) { return i < file.size() && file[i] >= 0xDC00 && file[i] <= 0xDFFF; };
        for (size_t i = 0; i < file.size(); ++i) {
            EXPECT_FALSE(isHigh(i) && !isLow(i + 1)) << c.name << ": a character cut in two";
            EXPECT_FALSE(isLow(i) && (i == 0 || !isHigh(i - 1))) << c.name << ": a character cut in two";
        }
        // The system takes the name, and the name with the numbers of a page.
        EXPECT_TRUE(platform::nameTaken(buffer)) << c.name;
        const WString numbered = parts.directory + parts.stem + ZOL_W("_(99999)(99)") + parts.extension;
        EXPECT_TRUE(platform::NativeFile::createNew(numbered, platform::Share::readWrite).valid()) << c.name;
    }
}

TEST_F(RecoveredPath, AccessDeniedFails) {
    const fs::path denied = accessDeniedDirectory(dir);
    if (denied.empty()) GTEST_SKIP() << "no directory here refuses new files";
    WChar buffer[512] = {};
    EXPECT_FALSE(BuildRecoveredPath(wide(denied), wide("IMG_7.jpg"), buffer, 512, false));
}

struct LengthCase {
    const char* name;
    size_t directoryLength;
    size_t stemLength;
    size_t capacity;
    friend void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }
};

class OverlongName : public RecoveredPath, public testing::WithParamInterface<LengthCase> {};

// Names beyond the path buffers are refused, never cut or written past.
TEST_P(OverlongName, IsRefused) {
    const LengthCase& c = GetParam();
    std::string directory = dir.path().string();
    while (directory.size() < c.directoryLength) {
        directory.push_back('/');
        directory.append(std::min<size_t>(200, c.directoryLength - directory.size() + 1), 'd');
    }
    const std::string stem(c.stemLength, 's');
    WChar buffer[600];
    std::fill(std::begin(buffer), std::end(buffer), WChar('#'));
    EXPECT_FALSE(BuildRecoveredPath(wide(directory), wide(stem + ".jpg"), buffer, c.capacity, false));
    for (size_t i = c.capacity; i < 600; ++i) ASSERT_EQ(buffer[i], WChar('#'));
}

INSTANTIATE_TEST_SUITE_P(Lengths, OverlongName,
                         testing::Values(LengthCase{"longDirectory", 520, 5, 512},
                                         LengthCase{"smallBuffer", 10, 5, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsDirectory, OnlyExistingDirectories) {
    ScratchDir dir;
    writeFile(dir / "file", "x");
    EXPECT_TRUE(IsDirectory(wide(dir.path())));
    EXPECT_FALSE(IsDirectory(wide(dir / "file")));
    EXPECT_FALSE(IsDirectory(wide(dir / "none")));
    EXPECT_FALSE(IsDirectory(WString()));
}

}  // namespace
}  // namespace zol::test
