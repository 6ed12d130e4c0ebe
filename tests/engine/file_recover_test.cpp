// One run from entry to result code: log lines, report rows, result codes,
// the output path and the exception guard.
#include <gtest/gtest.h>

#include <stdexcept>

#include "diagnostics/logger.h"
#include "engine/engine_state.h"
#include "run/result_codes.h"
#include "run/run_error.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
using namespace std::string_literals;
namespace {

using Lines = std::vector<std::string>;

// The literal is split after \xE0 because a hex escape takes in all the hex digits that follow,
// and "0123456789abcdef" consists of nothing else. The length is 4 + 16 = 20.
const std::string jpegBytes("\xFF\xD8\xFF\xE0" "0123456789abcdef", 20);

// The lines every run that passes the input checks begins with.
Lines runOpening(const fs::path& log, const fs::path& input, const fs::path& output) {
    return {"Log file name: [" + log.string() + "]", "File name: [" + input.string() + "]",
            "Result path: [" + output.string() + "]", "Opening file..."};
}

// These lines follow the opening only when the input could be opened and is not empty, so their
// absence from a log shows that the run ended earlier.
Lines runStarted(const fs::path& input) {
    return {"S: FileRecover()", "FileRecover() started", "Filename is [" + input.string() + "]"};
}

// The first list is taken by value and extended, so the caller's own list stays as it was and
// calls can be nested.
Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> names(const std::vector<ReportRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.name);
    return out;
}

class Run : public testing::Test {
protected:
    void SetUp() override { resetEngine(log()); }
    // Tests may hand the engine the address of a local flag, so the pointer is withdrawn before a
    // later test can run with it.
    void TearDown() override { SetBreakFlag(nullptr); }
    fs::path log() const { return dir / "engine.log"; }
    int recover(const fs::path& input, const fs::path& output) {
        return FileRecover(wide(input).c_str(), wide(output).c_str());
    }
    ScratchDir dir;
};

TEST_F(Run, MissingInputLogsInvalidHandleAndLeavesAnEmptyReport) {
    const fs::path input = dir / "gone.jpg";
    EXPECT_EQ(recover(input, dir.path()), -2);
    // The whole log is compared, so any line after the failure to open would be noticed as well.
    EXPECT_EQ(logMessages(log()), concat(runOpening(log(), input, dir.path()), {"INVALID_HANDLE_VALUE"}));
    const auto rows = reportRows();
    // Even a report without findings has one row, so the row counts in the tests below are one
    // higher than the number of named entries.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].code, "1");
}

TEST_F(Run, DirectoryAsInputCannotBeOpened) {
    fs::create_directory(dir / "sub");
    EXPECT_EQ(recover(dir / "sub", dir.path()), -2);
    EXPECT_EQ(lastLogMessage(log()), "INVALID_HANDLE_VALUE");
}

TEST_F(Run, EmptyInputIsNotRecovered) {
    const fs::path input = dir / "empty.png";
    writeFile(input, "");
    EXPECT_EQ(recover(input, dir.path()), -3);
    // There are no lines from runStarted here: an empty file is turned away after opening and
    // before the recovery proper begins.
    EXPECT_EQ(logMessages(log()), concat(runOpening(log(), input, dir.path()),
                                         {"File is empty (Size = 0). No data to recover detected."}));
    EXPECT_EQ(reportRows().size(), 1u);
}

TEST_F(Run, TooShortInputFailsDetectionWithFileAndSize) {
    const fs::path input = dir / "five.jpg";
    writeFile(input, "12345");
    EXPECT_EQ(recover(input, dir.path()), -4);
    const auto rows = reportRows();
    // There is no "Type" row, since detection failed before a type was known. The first row has an
    // empty name.
    EXPECT_EQ(names(rows), (std::vector<std::string>{"", "File", "Size"}));
    EXPECT_EQ(rows[1].value, input.string());
    EXPECT_EQ(rows[2].value, "0 bytes");
    EXPECT_EQ(logMessages(log()), concat(runOpening(log(), input, dir.path()), runStarted(input)));
}

// The two line lists hold what the dispatcher logs before and after the routine runs. In each case
// below one of them has a single line and the other is empty.
struct DispatchCase {
    const char* name;
    FormatId format;
    std::string fileName;
    std::string bytes;
    std::string type;
    Lines beforeRoutine;
    Lines afterRoutine;
    friend void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.name; }
};

// Run supplies the fixture with its scratch directory and log, and WithParamInterface adds the
// parameter without bringing in a second fixture base.
class Dispatch : public Run, public testing::WithParamInterface<DispatchCase> {};

int logsOneLine(const RunContext& run) {
    run.log.WriteLine("routine ran");
    return -3;
}

TEST_P(Dispatch, EachFormatGoesToItsRoutineWithItsLogLineAndType) {
    const DispatchCase& c = GetParam();
    const fs::path input = dir / c.fileName;
    writeFile(input, c.bytes);
    RoutineOverride routine(c.format, logsOneLine);
    EXPECT_EQ(recover(input, dir.path()), -3);
    Lines lines = logMessages(log());
    const Lines head = concat(runOpening(log(), input, dir.path()), runStarted(input));
    // Stops the test if the log is too short, because the slices taken below would otherwise reach
    // past its end.
    ASSERT_GE(lines.size(), head.size() + 1);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + head.size()), head);
    // Then the routine's own line, with the dispatch line before or after it.
    const Lines tail(lines.begin() + head.size(), lines.end());
    EXPECT_EQ(tail, concat(concat(c.beforeRoutine, {"routine ran"}), c.afterRoutine));
    const auto rows = reportRows();
    // The unnamed row, "File" and "Size" come first, which puts "Type" at index 3.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].name, "Type");
    EXPECT_EQ(rows[3].value, c.type);
}

// GIF, JPEG and the RAW fallback are logged before their routine, but TIFF, BMP and PNG after it.
// The "raw" and "tiff" cases have the same bytes and differ only in the file name, so the
// extension .nef is what sends the file to the RAW path. The s suffix keeps the zero byte in those
// literals, which would otherwise end the string at "II*".
INSTANTIATE_TEST_SUITE_P(
    Formats, Dispatch,
    testing::Values(
        DispatchCase{"gif", fidGif, "a.gif", "GIF89a-----------", "GIF image", {"DetectFormat returned 'fidGif'"}, {}},
        DispatchCase{"jpeg", fidJpeg, "a.jpg", jpegBytes, "JPEG image", {"DetectFormat returned 'fidJpeg'"}, {}},
        DispatchCase{"tiff", fidTiff, "a.tif", "II*\0-----------"s, "TIFF image", {}, {"DetectFormat returned 'fidTiff'"}},
        DispatchCase{"bmp", fidBMP, "a.bmp", "BM---------------", "Windows bitmap", {}, {"DetectFormat returned 'fidBMP'"}},
        DispatchCase{"png", fidPNG, "a.png", "\x89PNG\r\n\x1a\n-------", "Portable Network Graphics file", {},
                     {"DetectFormat returned 'fidPNG'"}},
        DispatchCase{"raw", fidUnknown, "a.nef", "II*\0-----------"s, "RAW image", {"Trying to recover picture as RAW"}, {}},
        DispatchCase{"unknown", fidUnknown, "a.dat", "nothing at all here", "RAW image", {"Trying to recover picture as RAW"},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

int throwsCode(const RunContext&) { throw RunError{rcNotRecovered}; }
int throwsOther(const RunContext&) { throw std::runtime_error("boom"); }
int cancelsAndThrows(const RunContext&) {
    // The host raises its flag while the routine runs.
    *engineState().breakFlag = 1;
    throw RunError{rcCancelled};
}

struct GuardCase {
    const char* name;
    DispatchRoutine routine;
    int expected;
    std::string lastLine;
    friend void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }
};

class Guard : public Run, public testing::WithParamInterface<GuardCase> {};

TEST_P(Guard, ExceptionsBecomeResultCodesWithoutTheFinalStatus) {
    const fs::path input = dir / "a.jpg";
    writeFile(input, jpegBytes);
    RoutineOverride routine(fidJpeg, GetParam().routine);
    EXPECT_EQ(recover(input, dir.path()), GetParam().expected);
    EXPECT_EQ(lastLogMessage(log()), GetParam().lastLine);
    // Calling back() on an empty vector is undefined, so the list is checked first. "P:100" would
    // be the closing progress report, which must not appear after an exception.
    ASSERT_FALSE(callbackEvents().empty());
    EXPECT_NE(callbackEvents().back(), "P:100");
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, Guard,
    testing::Values(GuardCase{"code", throwsCode, -3, "Unresolved exception while Recovering picture"},
                    GuardCase{"other", throwsOther, -2, "Unhandled exception while Recovering picture"},
                    GuardCase{"cancelled", cancelsAndThrows, -1000, "DetectFormat returned 'fidJpeg'"}),
    [](const auto& info) { return std::string(info.param.name); });

int returnsResultPath(const RunContext&) { return 0; }

TEST_F(Run, OutputDirectoryGetsAGeneratedNameAndAFileNameIsKept) {
    const fs::path input = dir / "IMG_7.jpg";
    writeFile(input, jpegBytes);
    SetOutputFormat(ZOL_W("*.png"));
    RoutineOverride routine(fidJpeg, returnsResultPath);

    ASSERT_EQ(recover(input, dir.path()), 0);
    const std::string generated = narrow(engineState().resultPath);
    EXPECT_EQ(fs::path(generated).parent_path(), dir.path());
    EXPECT_TRUE(fs::path(generated).filename().string().starts_with("Recovered "));
    // The generated name ends in the stem of the input and the extension of the output format:
    // IMG_7.jpg with "*.png" becomes IMG_7.png. What lies between "Recovered " and the stem is
    // left open.
    EXPECT_TRUE(generated.ends_with(" IMG_7.png"));
    EXPECT_FALSE(fs::exists(generated));  // the probe file is gone again

    // A path that names a file is kept to the letter, including an extension that differs from the
    // output format. Its directory does not exist, yet the run succeeds.
    const fs::path named = dir / "nowhere" / "out.jpeg";
    ASSERT_EQ(recover(input, named), 0);
    EXPECT_EQ(narrow(engineState().resultPath), named.string());
}

TEST_F(Run, OutputPathLongerThanThePathBufferIsRefused) {
    const fs::path input = dir / "a.jpg";
    writeFile(input, jpegBytes);
    const fs::path longPath = dir / (std::string(600, 'x') + ".jpg");
    EXPECT_EQ(recover(input, longPath), -2);
    EXPECT_EQ(lastLogMessage(log()), "Unable to create output file");
    // Only the starting progress was reported, so the run stopped before any routine was called.
    EXPECT_EQ(callbackEvents(), (std::vector<std::string>{"P:0"}));
}

TEST_F(Run, UnwritableOutputDirectoryIsRefused) {
    const fs::path denied = accessDeniedDirectory(dir);
    // The helper answers with an empty path when it finds no directory that refuses new files; the
    // test is then skipped and does not count as failed.
    if (denied.empty()) GTEST_SKIP() << "no directory here refuses new files";
    const fs::path input = dir / "a.jpg";
    writeFile(input, jpegBytes);
    EXPECT_EQ(recover(input, denied), -2);
    EXPECT_EQ(lastLogMessage(log()), "Unable to create output file");
}

TEST_F(Run, HostFlagIsClearedAndTheEngineKeepsItsOwnWhenNoneWasGiven) {
    const fs::path input = dir / "five.bin";
    writeFile(input, "12345");
    // Starts at 1, which would read as a cancel request, to show that a run clears a flag left
    // over from before.
    unsigned char hostFlag = 1;
    SetBreakFlag(&hostFlag);
    recover(input, dir.path());
    EXPECT_EQ(hostFlag, 0);

    // From here the engine has to provide a flag itself. The pointer is compared across two runs,
    // so replacing the flag on each run would be noticed.
    SetBreakFlag(nullptr);
    recover(input, dir.path());
    unsigned char* own = engineState().breakFlag;
    ASSERT_NE(own, nullptr);
    recover(input, dir.path());
    EXPECT_EQ(engineState().breakFlag, own);
}

TEST_F(Run, TwoRunsAppendToOneLog) {
    const fs::path input = dir / "five.bin";
    writeFile(input, "12345");
    recover(input, dir.path());
    const Lines first = logMessages(log());
    recover(input, dir.path());
    const Lines both = logMessages(log());
    // The second half must match the first line for line, so each run writes its full opening
    // again and neither truncates the log.
    ASSERT_EQ(both.size(), 2 * first.size());
    EXPECT_EQ(Lines(both.begin() + first.size(), both.end()), first);
}

TEST_F(Run, EmptyLogPathKeepsWritingToTheFileOpenedBefore) {
    const fs::path input = dir / "five.bin";
    writeFile(input, "12345");
    recover(input, dir.path());
    const size_t before = logMessages(log()).size();
    SetLogPath(ZOL_W(""));
    recover(input, dir.path());
    EXPECT_GT(logMessages(log()).size(), before);
    // The first new line is the file name, where a run with a log path would begin with "Log file
    // name". The empty path drops that line but does not close the log already open.
    EXPECT_EQ(logMessages(log())[before], "File name: [" + input.string() + "]");
}

}  // namespace
}  // namespace zol::test
