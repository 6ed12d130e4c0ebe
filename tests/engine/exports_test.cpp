// The small exports and the readiness rule of FileRecover.
#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

TEST(Exports, ConstantAnswers) {
    EXPECT_EQ(IsAvailableImage(), 1);
    EXPECT_EQ(GetDllVersion(), 0);
    // Null is accepted for all three arguments, and the answer is still 1.
    EXPECT_EQ(DllInitialize(nullptr, nullptr, nullptr), 1);
}

TEST(Exports, SupportedExtensionsFillThirtyOneCharacters) {
    zol_char buffer[40];
    // The filler makes every written position visible. The list has 30 characters, so the
    // terminator belongs at index 30 and index 31 must still hold the filler.
    std::fill(std::begin(buffer), std::end(buffer), zol_char('#'));
    GetSupportedExtensions(buffer);
    EXPECT_EQ(narrow(buffer), "*.jpeg|*.jpg|*.gif|*.bmp|*.png");
    EXPECT_EQ(buffer[30], 0);
    EXPECT_EQ(buffer[31], zol_char('#'));  // nothing past the terminator
    // Passes by returning at all: a null buffer has to be ignored.
    GetSupportedExtensions(nullptr);
}

struct MaskCase {
    uint32_t before;
    int count;
    uint32_t after;
    // Found by GoogleTest through argument lookup, so a failure prints this text and not the raw
    // bytes of the struct.
    friend void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.before << " count " << c.count; }
};

class CommandLineParams : public testing::TestWithParam<MaskCase> {};

// A positive count sets that many bits from the bottom and keeps the others: 0x10 with 3 gives
// 0x10 | 0x7 = 0x17.
TEST_P(CommandLineParams, SetsTheLowBits) {
    uint32_t mask = GetParam().before;
    EXPECT_EQ(CheckCommandLineParams(&mask, nullptr, GetParam().count), 0);
    EXPECT_EQ(mask, GetParam().after);
}

// Zero and negative counts change nothing. From 32 on all bits are set; shifting a 32-bit value by
// 32 or more is undefined in C++, so such counts need their own path. 31 is the last count that
// leaves the top bit clear.
INSTANTIATE_TEST_SUITE_P(Counts, CommandLineParams,
                         testing::Values(MaskCase{0x10, 3, 0x17}, MaskCase{0x10, 0, 0x10}, MaskCase{0x10, -5, 0x10},
                                         MaskCase{0, 40, 0xFFFFFFFFu}, MaskCase{0, 32, 0xFFFFFFFFu},
                                         MaskCase{0, 31, 0x7FFFFFFFu}));

struct ReadinessCase {
    const char* name;
    bool initialize;
    bool setLogPath;
    friend void PrintTo(const ReadinessCase& c, std::ostream* out) { *out << c.name; }
};

class Readiness : public testing::TestWithParam<ReadinessCase> {};

// Without both calls the run is refused before it touches log or report.
TEST_P(Readiness, RefusedUntilInitialisedAndLogPathSet) {
    ScratchDir dir;
    // Starts like a JPEG and is long enough to be looked at, so the refusal below cannot come from
    // the input.
    writeFile(dir / "in.jpg", std::string("\xFF\xD8\xFF\xE0 enough bytes here", 22));
    const fs::path log = dir / "engine.log";

    // A report left by an earlier run must survive a refused run.
    resetEngine(dir / "earlier.log");
    // This run fails on its missing input but still leaves a report, which gives the refused run
    // something to destroy.
    FileRecover(wide(dir / "missing.jpg").c_str(), wide(dir.path()).c_str());
    const auto earlierRows = reportRows();

    // Takes back the readiness that resetEngine provided, so only the calls chosen by the case
    // count.
    engineState() = EngineState{};
    if (GetParam().initialize) DllInitialize(ZOL_W("host"), nullptr, nullptr);
    if (GetParam().setLogPath) SetLogPath(wide(log).c_str());
    EXPECT_EQ(FileRecover(wide(dir / "in.jpg").c_str(), wide(dir.path()).c_str()), -2);
    // The opening lines of a run would have created the log, so its absence shows that the refusal
    // came first.
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(reportRows().size(), earlierRows.size());
}

INSTANTIATE_TEST_SUITE_P(Calls, Readiness,
                         testing::Values(ReadinessCase{"nothing", false, false},
                                         ReadinessCase{"initialiseOnly", true, false},
                                         ReadinessCase{"logPathOnly", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Exports, EmptyLogPathMakesTheEngineReadyWithoutALogFile) {
    ScratchDir dir;
    writeFile(dir / "tiny.bin", "12345");
    engineState() = EngineState{};
    DllInitialize(ZOL_W("host"), nullptr, nullptr);
    SetLogPath(ZOL_W(""));
    // The result -4 means that detection failed on 5 bytes. The run therefore got past the
    // readiness check, which would have answered -2.
    EXPECT_EQ(FileRecover(wide(dir / "tiny.bin").c_str(), wide(dir.path()).c_str()), -4);
}

TEST(Exports, NullPathsAreRefusedNotDereferenced) {
    ScratchDir dir;
    resetEngine(dir / "engine.log");
    EXPECT_EQ(FileRecover(nullptr, nullptr), -2);
    // The result -2 alone could also mean an engine that is not ready. The log line shows that the
    // run started and failed at opening the input.
    EXPECT_EQ(lastLogMessage(dir / "engine.log"), "INVALID_HANDLE_VALUE");
    SetOutputFormat(nullptr);
    SetLogPath(nullptr);
}

}  // namespace
}  // namespace zol::test
