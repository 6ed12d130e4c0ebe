// The tool against the real engine, on inputs whose outcome does not depend
// on which picture formats the engine supports.
#include "host_fixture.h"
#include "json_reader.h"

namespace zol::host::test {
namespace {

class RealEngineTest : public HostTest {
protected:
    void SetUp() override {
        if (kRealEngine.empty()) GTEST_SKIP() << "the engine is not part of this build";
    }

    ProcessResult run_real(std::vector<std::string> args) {
        std::vector<std::string> argv = {kTool.string(), "--engine", kRealEngine};
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess(argv, spawn_options()).finish();
    }
};

struct RealCase {
    std::string name;
    std::string file;     // created with content unless it is "missing.jpg"
    std::string content;
    int result;
    std::string text;

    friend void PrintTo(const RealCase &c, std::ostream *out) { *out << c.name; }
};

class RealEngineResultTest : public RealEngineTest, public ::testing::WithParamInterface<RealCase> {};

TEST_P(RealEngineResultTest, GivesTheStableResult) {
    const RealCase &c = GetParam();
    if (c.file != "missing.jpg") write_file(work() / c.file, c.content);
    const fs::path out = subdir("out");

    const ProcessResult r = run_real({"-o", "out", c.file});

    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_of(r.out), std::vector<std::string>{std::to_string(c.result) + " " + c.file + ": " + c.text +
                                                        " (nothing written)"})
        << r.err;
    EXPECT_TRUE(files_in(out).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RealEngineResultTest,
                         ::testing::Values(RealCase{"MissingFile", "missing.jpg", "", -2, "failed"},
                                           RealCase{"EmptyFile", "empty.jpg", "", -3, "not recovered"},
                                           RealCase{"FiveBytes", "five.bin", "zzzzz", -4, "unknown format"}),
                         [](const auto &info) { return info.param.name; });

TEST_F(RealEngineTest, FiveByteFileReportsFileAndSize) {
    write_file(work() / "five.bin", "zzzzz");
    subdir("out");

    const ProcessResult r = run_real({"--json", "-o", "out", "five.bin"});

    EXPECT_EQ(r.exit_code, 1) << r.err;
    const Json doc = parse_json(r.out);
    ASSERT_EQ(doc.size(), 1u);
    const Json &file = doc[0];
    EXPECT_EQ(file["result"].number, -4);
    EXPECT_EQ(file["status"].text, "1");
    const Json &rows = file["rows"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["name"].text, "File");
    EXPECT_TRUE(rows[0]["value"].text.ends_with("five.bin")) << rows[0]["value"].text;
    EXPECT_EQ(rows[1]["name"].text, "Size");
    EXPECT_EQ(rows[1]["value"].text, "0 bytes");
    for (const Json &row : rows.items) {
        EXPECT_EQ(row["code"].text, "");
        EXPECT_EQ(row["description"].text, " ");
    }
}

TEST_F(RealEngineTest, LogFileInTheOutputDirectoryIsNotCountedAsWritten) {
    write_file(work() / "five.bin", "zzzzz");
    const fs::path out = subdir("out");

    const ProcessResult r = run_real({"-o", "out", "--log", "out/run.log", "five.bin"});

    EXPECT_EQ(lines_of(r.out), std::vector<std::string>{"-4 five.bin: unknown format (nothing written)"}) << r.err;
    EXPECT_TRUE(fs::exists(out / "run.log"));
}

TEST_F(RealEngineTest, DefaultLookupFindsTheEngineBesideTheTool) {
    if (fs::path(kRealEngine).parent_path() != kTool.parent_path()) {
        GTEST_SKIP() << "the engine is not built beside the tool";
    }
    std::vector<std::string> argv = {kTool.string(), "-o", subdir("out").string(), "missing.jpg"};
    const ProcessResult r = ChildProcess(argv, spawn_options()).finish();

    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_of(r.out), std::vector<std::string>{"-2 missing.jpg: failed (nothing written)"});
}

}  // namespace
}  // namespace zol::host::test
