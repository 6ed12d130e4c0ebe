// A damaged picture whose every row fails the same way: with -q the
// terminal stays silent, in the tool and in its workers alike, and the
// engine's log holds the repeated message once with its count.
#include <regex>

#include "host_fixture.h"

namespace zol::host::test {
namespace {

const fs::path kGarbledPng = kSourceDir / "tests" / "data" / "png" / "damaged" / "garbled-rows-16x13000.png";

class QuietTerminalTest : public HostTest {
protected:
    void SetUp() override {
        if (kRealEngine.empty()) GTEST_SKIP() << "the engine is not part of this build";
    }

    ProcessResult run_real(std::vector<std::string> args, bool stderr_is_terminal = false) {
        std::vector<std::string> argv = {kTool.string(), "--engine", kRealEngine};
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess(argv, spawn_options(stderr_is_terminal)).finish();
    }

    // Copies of the damaged picture in the scratch directory.
    std::vector<std::string> inputs(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back("garbled" + std::to_string(i) + ".png");
            fs::copy_file(kGarbledPng, work() / names.back());
        }
        return names;
    }
};

// The zlib message of every row once, then its count, per file. Workers
// share the log file, so their lines may come between a line and its count.
void expectFoldedLog(const std::string &log, int files, bool shared) {
    const std::vector<std::string> lines = lines_of(log);
    static const std::regex count("\xE2\x80\xA6 \\(repeated ([0-9,]+) times\\)");
    int folded = 0;
    int messages = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "invalid bit length repeat") ++messages;
        std::smatch m;
        if (!std::regex_match(lines[i], m, count)) continue;
        if (!shared) {
            EXPECT_EQ(lines[i - 1], "invalid bit length repeat");
        }
        EXPECT_EQ(m[1].str(), "10,000");
        ++folded;
    }
    EXPECT_EQ(messages, files) << log;
    EXPECT_EQ(folded, files) << log;
    // Each file costs a few dozen lines, not one per row.
    EXPECT_LT(lines.size(), 60u * files) << log;
}

TEST_F(QuietTerminalTest, QuietRunOfADamagedPngPrintsNothingAndTheLogFoldsTheRepeats) {
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "stderr a terminal" : "stderr a pipe");
        const fs::path out = subdir(terminal ? "out-tty" : "out-pipe");
        const fs::path log = out / "run.log";
        const ProcessResult r =
            run_real({"-q", "-o", out.string(), "--log", log.string(), kGarbledPng.string()}, terminal);
        EXPECT_EQ(r.term_signal, 0);
        EXPECT_EQ(r.err, "");
        expectFoldedLog(read_file(log), 1, false);
    }
}

TEST_F(QuietTerminalTest, QuietBatchInWorkersPrintsNothing) {
    std::vector<std::string> args = {"-q", "-j", "2", "-o", subdir("out").string(), "--log", "run.log"};
    for (const std::string &name : inputs(3)) args.push_back(name);
    const ProcessResult r = run_real(args);
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_EQ(r.err, "");
    expectFoldedLog(read_file(work() / "run.log"), 3, true);
}

// Without -q the tool's own lines are there, but no codec message.
TEST_F(QuietTerminalTest, CodecMessagesNeverReachTheTerminal) {
    std::vector<std::string> args = {"-o", subdir("out").string()};
    for (const std::string &name : inputs(2)) args.push_back(name);
    const ProcessResult r = run_real(args);
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_EQ(r.err.find("libpng"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("invalid bit length repeat"), std::string::npos) << r.err;
    EXPECT_LT(lines_of(r.err).size(), 20u) << r.err;
}

}  // namespace
}  // namespace zol::host::test
