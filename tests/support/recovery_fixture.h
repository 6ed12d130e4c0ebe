// A recovery run through the exports with BMP output into a scratch
// directory, as the format recovery tests use it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_context.h"
#include "test_support.h"

namespace zol::test {

class RecoveryTest : public testing::Test {
protected:
    explicit RecoveryTest(std::string inputName) : inputName_(std::move(inputName)) {}
    void SetUp() override;
    void TearDown() override;

    fs::path out() const { return dir / "out"; }
    fs::path log() const { return dir / "engine.log"; }
    // Writes bytes as the input and recovers it into out().
    int recover(const std::string& bytes);
    bool logged(const std::string& line) const;
    // The log lines after the run's own opening lines.
    std::vector<std::string> routineLog() const;
    // The host's break flag is raised as soon as pass 2 begins.
    void cancelWhenPass2Begins();
    // Writes bytes as the input and runs routine on it without the driver,
    // with a run context of its own: the output extension and keep-bitmap
    // flag given, the result at output, the log at log().
    int runRoutine(int (*routine)(const RunContext&), const std::string& bytes, const fs::path& output,
                   const WString& extension, int32_t keepBitmap);

    ScratchDir dir;

private:
    std::string inputName_;
};

}  // namespace zol::test
