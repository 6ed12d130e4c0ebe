// Ctrl-C: the engine sees the break byte, the batch stops, the exit code is
// 130, and a second Ctrl-C kills the program.
#include <signal.h>

#include <algorithm>

#include "host_fixture.h"
#include "json_reader.h"

namespace zol::host::test {
namespace {

bool called_for(const std::vector<std::string> &journal, const std::string &input) {
    return std::any_of(journal.begin(), journal.end(),
                       [&](const std::string &line) { return line.starts_with("FileRecover " + input + " "); });
}

struct InterruptCase {
    std::string name;
    std::string first_script;
    bool test_sends_sigint;  // else the fake engine raises it itself
    int first_result;

    friend void PrintTo(const InterruptCase &c, std::ostream *out) { *out << c.name; }
};

class InterruptTest : public HostTest, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptTest, StopsTheBatchAndExits130) {
    const InterruptCase &c = GetParam();
    input("first.jpg", c.first_script);
    input("later.jpg", "result=0 write=1");
    const fs::path out = subdir("out");

    ChildProcess child(tool_args({"--json", "-o", "out", "first.jpg", "later.jpg"}), spawn_options());
    if (c.test_sends_sigint) {
        ASSERT_TRUE(child.wait_for_stderr("waiting for break\n"));
        child.send_signal(SIGINT);
    }
    const ProcessResult r = child.finish();

    EXPECT_EQ(r.exit_code, 130) << r.err;
    const Json doc = parse_json(r.out);
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc[0]["input"].text, "first.jpg");
    EXPECT_EQ(doc[0]["result"].number, c.first_result);
    EXPECT_FALSE(called_for(journal(), "later.jpg"));
    EXPECT_TRUE(files_in(out).empty());
    if (c.first_result == -1000) {
        EXPECT_NE(r.err.find("break seen\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("-1000 first.jpg: cancelled (nothing written)\n"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptTest,
    ::testing::Values(
        // Ctrl-C while the engine is working on a file.
        InterruptCase{"DuringARun", "wait-break", true, -1000},
        // Ctrl-C after the engine finished one file, before the next starts.
        InterruptCase{"BetweenFiles", "result=0 raise-sigint", false, 0},
        // Ctrl-C just before the engine clears the byte at the start of a
        // run: the host must set it again.
        InterruptCase{"BeforeTheEngineClearsTheByte", "raise-sigint-early wait-break", false, -1000}),
    [](const auto &info) { return info.param.name; });

TEST_F(HostTest, SecondInterruptKills) {
    input("stubborn.jpg", "wait-break ignore-break");
    ChildProcess child(tool_args({"-o", subdir("out").string(), "stubborn.jpg"}), spawn_options());

    ASSERT_TRUE(child.wait_for_stderr("waiting for break\n"));
    child.send_signal(SIGINT);
    ASSERT_TRUE(child.wait_for_stderr("break seen\n"));
    child.send_signal(SIGINT);
    const ProcessResult r = child.finish();

    EXPECT_EQ(r.term_signal, SIGINT) << "exit code " << r.exit_code << "\n" << r.err;
}

}  // namespace
}  // namespace zol::host::test
