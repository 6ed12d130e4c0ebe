// Finding and loading the engine: --engine, the default beside the
// executable, and clear failures.
#include <algorithm>

#include "host_fixture.h"

namespace zol::host::test {
namespace {

struct LoadCase {
    std::string name;
    std::string engine;                  // "{work}" stands for the scratch directory
    std::vector<std::string> mentioned;  // each expected in the message

    friend void PrintTo(const LoadCase &c, std::ostream *out) { *out << c.name; }
};

class EngineLoadTest : public HostTest, public ::testing::WithParamInterface<LoadCase> {};

std::string expand(std::string text, const fs::path &work) {
    if (const auto at = text.find("{work}"); at != std::string::npos) text.replace(at, 6, work.string());
    return text;
}

TEST_P(EngineLoadTest, UnusableEngineExitsWith2AndSaysWhy) {
    const LoadCase &c = GetParam();
    input("a.jpg", "result=0");
    write_file(work() / "not-a-library.so", "plain text");

    const ProcessResult r = run_without_engine({"--engine", expand(c.engine, work()), "-o", ".", "a.jpg"});

    EXPECT_EQ(r.exit_code, 2);
    for (const auto &text : c.mentioned) {
        EXPECT_NE(r.err.find(expand(text, work())), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineLoadTest,
    ::testing::Values(LoadCase{"NoSuchFile", "{work}/nope/libzol.so", {"{work}/nope/libzol.so"}},
                      LoadCase{"NotALibrary", "{work}/not-a-library.so", {"{work}/not-a-library.so"}},
                      LoadCase{"MissingExport", ZOL_FAKE_ENGINE_PARTIAL_PATH,
                               {ZOL_FAKE_ENGINE_PARTIAL_PATH, "FileRecover"}}),
    [](const auto &info) { return info.param.name; });

TEST_F(HostTest, BareEngineNameIsAFileInTheCurrentDirectory) {
    fs::copy_file(kFakeEngine, work() / "libzol.so");
    input("a.jpg", "result=0");

    const ProcessResult r = run_without_engine({"--engine", "libzol.so", "-o", ".", "a.jpg"});

    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(journal().back(), "FileRecover a.jpg -> .");
}

// A copy of the tool in its own directory, optionally with an engine beside it.
class DefaultEngineTest : public HostTest {
protected:
    fs::path install_tool() {
        const fs::path bin = subdir("bin");
        fs::copy_file(kTool, bin / "zol-recover");
        return bin / "zol-recover";
    }
    ProcessResult run_tool(const fs::path &tool, const std::vector<std::string> &args) {
        std::vector<std::string> argv = {tool.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess(argv, spawn_options()).finish();
    }
};

TEST_F(DefaultEngineTest, LoadsTheEngineBesideTheExecutable) {
    const fs::path tool = install_tool();
    fs::copy_file(kFakeEngine, tool.parent_path() / "libzol.so");
    input("a.jpg", "result=0");

    const ProcessResult r = run_tool(tool, {"-o", ".", "a.jpg"});

    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(journal().back(), "FileRecover a.jpg -> .");
}

TEST_F(DefaultEngineTest, FollowsASymlinkToTheExecutable) {
    const fs::path tool = install_tool();
    fs::copy_file(kFakeEngine, tool.parent_path() / "libzol.so");
    const fs::path link = subdir("links") / "zol-recover";
    fs::create_symlink(tool, link);
    input("a.jpg", "result=0");

    const ProcessResult r = run_tool(link, {"-o", ".", "a.jpg"});

    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(DefaultEngineTest, NamesTheExpectedPathWhenNoEngineIsBeside) {
    const fs::path tool = install_tool();
    input("a.jpg", "result=0");

    const ProcessResult r = run_tool(tool, {"-o", ".", "a.jpg"});

    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find((tool.parent_path() / "libzol.so").string()), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(journal_path()));
}

}  // namespace
}  // namespace zol::host::test
