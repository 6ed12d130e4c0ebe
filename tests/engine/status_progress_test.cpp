// What the host's callbacks receive during a run, with built-in texts and
// with resource keys.
#include <gtest/gtest.h>

#include "engine/status.h"
#include "run/result_codes.h"
#include "run/run_error.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

const std::string jpegBytes("\xFF\xD8\xFF\xE0" "0123456789abcdef", 20);
const std::string tiffBytes("II\x2A\x00" "0123456789abcdef", 20);

int announcesPass3At70(const RunContext& run) {
    run.status.Pass3(70);
    return 0;
}

int throwsCancelled(const RunContext&) { throw RunError{rcCancelled}; }

using Events = std::vector<std::string>;

struct SequenceCase {
    const char* name;
    bool externKeys;
    std::string fileName;
    std::string bytes;
    FormatId routineFormat;  // the routine that announces pass 3
    Events expected;
    friend void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }
};

class CallbackSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(CallbackSequence, SuccessfulRunSendsPassesInOrder) {
    const SequenceCase& c = GetParam();
    ScratchDir dir;
    writeFile(dir / c.fileName, c.bytes);
    resetEngine(dir / "engine.log");
    UseExternStatusStrings(c.externKeys);
    RoutineOverride routine(c.routineFormat, announcesPass3At70);
    EXPECT_EQ(FileRecover(wide(dir / c.fileName).c_str(), wide(dir.path()).c_str()), 0);
    EXPECT_EQ(callbackEvents(), c.expected);
}

const std::string key = "S:App/Resources/DllStrings/zol/";

INSTANTIATE_TEST_SUITE_P(
    Modes, CallbackSequence,
    testing::Values(
        SequenceCase{"builtInJpeg", false, "a.jpg", jpegBytes, fidJpeg,
                     {"P:0", "S:Pass 1: detecting picture type...", "S:done", "P:10", "S:Pass 2: recovering picture...",
                      "S:done", "P:70", "S:Pass 3: creating recovered picture...", "S:done", "P:100"}},
        SequenceCase{"externRaw", true, "a.nef", tiffBytes, fidUnknown,
                     {"P:0", key + "Pass1", key + "Done", key + "Pass2", key + "Done", key + "Pass3", key + "Done",
                      "P:100"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::string fileName;
    std::string bytes;  // empty: the file is not created
    Events expected;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class FailedRunSends : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedRunSends, OnlyWhatCameBeforeTheFailure) {
    const FailureCase& c = GetParam();
    ScratchDir dir;
    if (!c.bytes.empty()) writeFile(dir / c.fileName, c.bytes == "<empty>" ? "" : c.bytes);
    resetEngine(dir / "engine.log");
    RoutineOverride routine(fidJpeg, throwsCancelled);
    FileRecover(wide(dir / c.fileName).c_str(), wide(dir.path()).c_str());
    EXPECT_EQ(callbackEvents(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedRunSends,
    testing::Values(FailureCase{"missingInput", "none.jpg", "", {}},
                    FailureCase{"emptyInput", "empty.jpg", "<empty>", {}},
                    FailureCase{"detectionFails", "short.jpg", "12345", {"P:0", "S:Pass 1: detecting picture type..."}},
                    FailureCase{"routineThrows",
                                "a.jpg",
                                jpegBytes,
                                {"P:0", "S:Pass 1: detecting picture type...", "S:done", "P:10",
                                 "S:Pass 2: recovering picture..."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusMode, ChangeBetweenRunsTakesEffectAtTheNextRun) {
    ScratchDir dir;
    writeFile(dir / "short.bin", "12345");
    resetEngine(dir / "engine.log");
    UseExternStatusStrings(1);
    FileRecover(wide(dir / "short.bin").c_str(), wide(dir.path()).c_str());
    EXPECT_EQ(callbackEvents(), (Events{"P:0", key + "Pass1"}));
    callbackEvents().clear();
    UseExternStatusStrings(0);
    FileRecover(wide(dir / "short.bin").c_str(), wide(dir.path()).c_str());
    EXPECT_EQ(callbackEvents(), (Events{"P:0", "S:Pass 1: detecting picture type..."}));
}

TEST(StatusMode, NullCallbacksAreNeverCalled) {
    ScratchDir dir;
    writeFile(dir / "a.jpg", jpegBytes);
    resetEngine(dir / "engine.log");
    DllInitialize(ZOL_W("host"), nullptr, nullptr);
    RoutineOverride routine(fidJpeg, announcesPass3At70);
    EXPECT_EQ(FileRecover(wide(dir / "a.jpg").c_str(), wide(dir.path()).c_str()), 0);
    EXPECT_TRUE(callbackEvents().empty());
}

}  // namespace
}  // namespace zol::test
