// Progress on stderr: plain status lines into a pipe, a redrawn bar on a
// terminal, nothing with -q.
#include "host_fixture.h"

namespace zol::host::test {
namespace {

const std::vector<std::string> kPassLines = {
    "Pass 1: detecting picture type...",
    "Pass 2: writing the picture...",
    "done",
};

TEST_F(HostTest, StatusTextsArePlainLinesWhenStderrIsNotATerminal) {
    input("a.jpg", "result=0");
    input("b.jpg", "result=0");

    const ProcessResult r = run({"-o", ".", "a.jpg", "b.jpg"});

    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> expected = kPassLines;
    expected.insert(expected.end(), kPassLines.begin(), kPassLines.end());
    // Then the batch's summary.
    const std::vector<std::string> err = lines_of(r.err);
    ASSERT_GT(err.size(), expected.size()) << r.err;
    EXPECT_EQ(std::vector<std::string>(err.begin(), err.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(err[expected.size()], "Summary: 2 files");
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{"0 a.jpg: recovered (nothing written)",
                                                         "0 b.jpg: recovered (nothing written)"}));
}

TEST_F(HostTest, QuietPrintsOnlyErrors) {
    input("a.jpg", "result=-3");

    const ProcessResult r = run({"-q", "-o", ".", "a.jpg", "gone.jpg"});

    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines_of(r.err), std::vector<std::string>{"zol-recover: gone.jpg: no such file"});
}

TEST_F(HostTest, QuietOnATerminalDrawsNothing) {
    input("a.jpg", "result=0");
    const ProcessResult r = run({"-q", "-o", ".", "a.jpg"}, true);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(HostTest, ProgressBarIsRedrawnInPlaceOnATerminal) {
    input("a.jpg", "result=0 write=1");

    const ProcessResult r = run({"-o", subdir("out").string(), "a.jpg"}, true);

    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string &bar = r.err;
    EXPECT_NE(bar.find("\r["), std::string::npos) << bar;
    EXPECT_NE(bar.find("] 100% "), std::string::npos) << bar;
    EXPECT_NE(bar.find("Pass 1: detecting picture type..."), std::string::npos) << bar;
    EXPECT_NE(bar.find(" 70% Pass 2: writing the picture..."), std::string::npos) << bar;
    // Never a line per status, and cleared once the file is done.
    EXPECT_EQ(bar.find('\n'), std::string::npos) << bar;
    EXPECT_TRUE(bar.ends_with("\r\x1b[K")) << bar;
    // The per-file line still goes to stdout, untouched by the bar.
    EXPECT_EQ(lines_of(r.out).size(), 1u);
}

}  // namespace
}  // namespace zol::host::test
