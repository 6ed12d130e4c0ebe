// Shared helpers of the engine tests: scratch directories, files, log
// reading, wide text and a recorder for the host callbacks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/logger.h"
#include "diagnostics/vx_report.h"
#include "platform/text.h"
#include "run/run_context.h"
#include "run/status_sink.h"

namespace zol::test {

namespace fs = std::filesystem;

// A fresh directory removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

void writeFile(const fs::path& path, const std::string& bytes);
std::string readFile(const fs::path& path);
// The lines of a log file without its "[hh:mm:ss]" timestamp lines.
std::vector<std::string> logMessages(const fs::path& path);
bool isTimestampLine(const std::string& line);
// The last message of a log file, or "" when it has none.
std::string lastLogMessage(const fs::path& path);

WString wide(const std::string& utf8);
WString wide(const fs::path& path);
inline WString wide(const char* utf8) { return wide(std::string(utf8)); }
std::string narrow(WStringView text);

// A directory in which creating a file fails with "access denied", or an
// empty path when this machine offers none (root passes permission checks).
fs::path accessDeniedDirectory(const ScratchDir& scratch);

// What the engine sent to the host's callbacks, as "S:text" and "P:n".
std::vector<std::string>& callbackEvents();

// Puts the engine into the state a freshly loaded library is in, then makes
// it ready with the recording callbacks and the given log path.
void resetEngine(const fs::path& logPath);

// A run context for driving a routine, parser, writer or image object
// without the driver: the engine's log and report, no status, BMP output,
// and a break flag of its own that a test raises by setting breakFlag.
struct TestRun {
    unsigned char breakFlag = 0;
    SilentStatus status;
    RunContext run{.log = engineLog(),
                   .report = engineReport(),
                   .status = status,
                   .cancel = CancelToken(&breakFlag),
                   .outputExtension = ZOL_W(".bmp"),
                   .keepBitmap = 0,
                   .inputPath = {},
                   .resultPath = {}};

    TestRun() = default;
    TestRun(const TestRun&) = delete;
    TestRun& operator=(const TestRun&) = delete;
};

struct ReportRow {
    std::string name, value, code, description;
};
// The rows RecoveryReport hands out, summary row first.
std::vector<ReportRow> reportRows();

}  // namespace zol::test

#include "engine/dispatch.h"

namespace zol::test {

// Replaces the routine of one format for the life of the object.
class RoutineOverride {
public:
    RoutineOverride(FormatId format, DispatchRoutine routine);
    ~RoutineOverride();
    RoutineOverride(const RoutineOverride&) = delete;
    RoutineOverride& operator=(const RoutineOverride&) = delete;

private:
    DispatchEntry* entry_ = nullptr;
    DispatchRoutine saved_ = nullptr;
};

}  // namespace zol::test
