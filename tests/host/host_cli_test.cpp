// Exit codes, the engine calls each option leads to, and the per-file line.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host_fixture.h"

namespace zol::host::test {
namespace {

using Inputs = std::vector<std::pair<std::string, std::string>>;  // name, fake-engine script

bool contains(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ---------------------------------------------------------------- exit codes

struct ExitCase {
    std::string name;
    Inputs inputs;
    std::vector<std::string> args;
    int exit_code;
    std::string message;  // expected in stderr (or stdout for --help)
    bool engine_used;

    friend void PrintTo(const ExitCase &c, std::ostream *out) { *out << c.name; }
};

class ExitCodeTest : public HostTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodeTest, ExitsWithTheDocumentedCode) {
    const ExitCase &c = GetParam();
    for (const auto &[name, script] : c.inputs) input(name, script);
    write_file(work() / "taken.png", "keep me");
    subdir("out");

    const ProcessResult r = run(c.args);

    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    const std::string &shown = c.exit_code == 0 && !c.engine_used ? r.out : r.err;
    EXPECT_NE(shown.find(c.message), std::string::npos) << "stdout: " << r.out << "\nstderr: " << r.err;
    EXPECT_EQ(fs::exists(journal_path()), c.engine_used);
    EXPECT_EQ(read_file(work() / "taken.png"), "keep me");
    if (c.exit_code == 2) {
        EXPECT_TRUE(files_in(work() / "out").empty());
    }
}

const Inputs kTwoGood = {{"a.jpg", "result=0 write=1"}, {"b.jpg", "result=0 write=1"}};
const Inputs kGoodAndBad = {{"a.jpg", "result=0 write=1"}, {"b.jpg", "result=-3"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitCodeTest,
    ::testing::Values(
        ExitCase{"AllRecovered", kTwoGood, {"-o", "out", "a.jpg", "b.jpg"}, 0, "", true},
        ExitCase{"OneNotRecovered", kGoodAndBad, {"-o", "out", "a.jpg", "b.jpg"}, 1, "", true},
        ExitCase{"UnlistedResultCode", {{"a.jpg", "result=7"}}, {"-o", "out", "a.jpg"}, 1, "", true},
        ExitCase{"MissingInput", kTwoGood, {"-o", "out", "a.jpg", "nope.jpg"}, 1,
                 "zol-recover: nope.jpg: no such file", true},
        ExitCase{"UnknownOption", kTwoGood, {"--bogus", "a.jpg"}, 2, "'--bogus'", false},
        ExitCase{"BadFormat", kTwoGood, {"-f", "webp", "a.jpg"}, 2, "'webp'", false},
        ExitCase{"EmptyFormat", kTwoGood, {"--format=", "a.jpg"}, 2, "needs an argument", false},
        ExitCase{"NoFiles", kTwoGood, {"-o", "out"}, 2, "no input FILE", false},
        ExitCase{"OptionWithoutArgument", kTwoGood, {"a.jpg", "-o"}, 2, "'-o' needs an argument", false},
        // A missing -o for several inputs is a folder to make, with its parents.
        ExitCase{"OutputDirectoryMadeForTwoInputs", kTwoGood, {"-o", "new/dir", "a.jpg", "b.jpg"}, 0, "", true},
        ExitCase{"OutputDirectoryCannotBeMade", kTwoGood, {"-o", "a.jpg/dir", "a.jpg", "b.jpg"}, 2,
                 "cannot be created as a directory", false},
        ExitCase{"OutputFileExists", kTwoGood, {"-o", "taken.png", "a.jpg"}, 2, "already exists", false},
        ExitCase{"OutputParentMissing", kTwoGood, {"-o", "no/such/dir/x.png", "a.jpg"}, 2, "does not exist",
                 false},
        ExitCase{"EmptyOutput", kTwoGood, {"-o", "", "a.jpg"}, 2, "empty", false},
        // With one input a trailing separator says it is a folder.
        ExitCase{"OutputDirectoryMissing", kTwoGood, {"-o", "nodir/", "a.jpg"}, 0, "", true},
        ExitCase{"Help", kTwoGood, {"--help"}, 0, "Usage: zol-recover [options] FILE|DIR...", false},
        ExitCase{"HelpAmongFiles", kTwoGood, {"a.jpg", "-h", "b.jpg"}, 0, "Usage: zol-recover", false},
        ExitCase{"DashDashEndsOptions", {{"--json", "result=0"}}, {"-o", "out", "--", "--json"}, 0, "", true}),
    [](const auto &info) { return info.param.name; });

// The README's memory-card command on a fresh machine: the folder of the
// pictures and the page is made, and a directory input with a single file
// in it still means an output folder.
TEST_F(HostTest, MissingOutputFolderOfADirectoryInputIsMade) {
    const fs::path card = subdir("card");
    write_file(card / "a.jpg", "result=0 write=1");
    const ProcessResult r = run({"-r", "-j", "2", "-o", "recovered", "--html", "recovered/index.html", "card"});

    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(work() / "recovered"));
    EXPECT_TRUE(fs::exists(work() / "recovered/index.html"));
    EXPECT_FALSE(fs::exists(work() / "recovered.jpg"));
}

TEST_F(HostTest, UnwritableOutputDirectoryIsAUsageError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    input("a.jpg", "result=0 write=1");
    const fs::path locked = subdir("locked");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);

    const ProcessResult r = run({"-o", "locked", "a.jpg"});

    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("not a writable directory"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(journal_path()));
}

TEST_F(HostTest, MissingInputStillGoesToTheEngine) {
    input("a.jpg", "result=0");
    const ProcessResult r = run({"-o", ".", "nope.jpg", "a.jpg"});

    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(lines_of(r.err), "zol-recover: nope.jpg: no such file")) << r.err;
    // Two files: the engine writes into the batch's work directory in ".".
    const auto calls = journal();
    for (const std::string name : {"nope.jpg", "a.jpg"}) {
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string &line) {
            return line.starts_with("FileRecover " + name + " -> ./.zol-recover-");
        })) << name;
    }
    EXPECT_TRUE(contains(lines_of(r.out), "-2 nope.jpg: failed (nothing written)")) << r.out;
}

// ------------------------------------------------------- engine set-up calls

struct SetupCase {
    std::string name;
    std::vector<std::string> options;
    std::string log_path;
    std::string mask;
    std::string extern_status;

    friend void PrintTo(const SetupCase &c, std::ostream *out) { *out << c.name; }
};

class EngineSetupTest : public HostTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(EngineSetupTest, PassesOptionsToTheEngineBeforeTheFirstFile) {
    const SetupCase &c = GetParam();
    input("a.jpg", "result=0");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", "out", "a.jpg"});
    subdir("out");

    const ProcessResult r = run(args);

    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> expected = {
        "DllInitialize zol-recover",
        "SetLogPath " + c.log_path,
        "SetOutputFormat " + c.mask,
        "UseExternStatusStrings " + c.extern_status,
        "SetBreakFlag set",
        "FileRecover a.jpg -> out",
    };
    EXPECT_EQ(journal(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineSetupTest,
    ::testing::Values(SetupCase{"Defaults", {}, "", "*.*", "0"},
                      SetupCase{"Jpg", {"-f", "jpg"}, "", "*.jpg", "0"},
                      SetupCase{"Png", {"-f", "png"}, "", "*.png", "0"},
                      SetupCase{"Tif", {"-f", "tif"}, "", "*.tif", "0"},
                      SetupCase{"Gif", {"-f", "gif"}, "", "*.gif", "0"},
                      SetupCase{"Bmp", {"-f", "bmp"}, "", "*.bmp", "0"},
                      SetupCase{"Same", {"-f", "same"}, "", "*.*", "0"},
                      SetupCase{"SameAndBitmap", {"-f", "same+bmp"}, "", "*.*/bmp", "0"},
                      SetupCase{"AttachedFormat", {"-fgif"}, "", "*.gif", "0"},
                      SetupCase{"LongFormat", {"--format=tif"}, "", "*.tif", "0"},
                      SetupCase{"LastFormatWins", {"-f", "jpg", "-f", "png"}, "", "*.png", "0"},
                      SetupCase{"Log", {"--log", "run.log"}, "run.log", "*.*", "0"},
                      SetupCase{"LogAttached", {"--log=logs/é.log"}, "logs/é.log", "*.*", "0"},
                      SetupCase{"ExternStatus", {"--extern-status"}, "", "*.*", "1"}),
    [](const auto &info) { return info.param.name; });

TEST_F(HostTest, DefaultOutputIsTheCurrentDirectory) {
    input("a.jpg", "result=0");
    const ProcessResult r = run({"a.jpg"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(journal(), "FileRecover a.jpg -> " + fs::canonical(work()).string()));
}

// ------------------------------------------------------------ per-file line

struct LineCase {
    std::string name;
    std::string script;
    std::vector<std::string> args;  // before the input IMG_7.jpg
    std::string line;               // "{cwd}" stands for the scratch directory

    friend void PrintTo(const LineCase &c, std::ostream *out) { *out << c.name; }
};

class FileLineTest : public HostTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(FileLineTest, TellsTheResultAndWhatWasWritten) {
    const LineCase &c = GetParam();
    input("IMG_7.jpg", c.script);
    write_file(subdir("out") / "old.png", "there before");
    std::vector<std::string> args = c.args;
    args.push_back("IMG_7.jpg");

    const ProcessResult r = run(args);

    std::string expected = c.line;
    if (const auto at = expected.find("{cwd}"); at != std::string::npos) {
        expected.replace(at, 5, fs::canonical(work()).string());
    }
    EXPECT_EQ(lines_of(r.out), std::vector<std::string>{expected}) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileLineTest,
    ::testing::Values(
        LineCase{"IntoDirectory", "result=0 write=1", {"-o", "out", "-f", "png"},
                 "0 IMG_7.jpg -> out/Recovered IMG_7.png"},
        LineCase{"IntoDirectoryWithSlash", "result=0 write=1", {"-o", "out/", "-f", "gif"},
                 "0 IMG_7.jpg -> out/Recovered IMG_7.gif"},
        LineCase{"IntoCurrentDirectory", "result=0 write=1", {}, "0 IMG_7.jpg -> {cwd}/Recovered IMG_7.jpg"},
        LineCase{"AsFile", "result=0 write=1", {"-o", "out/new.png"}, "0 IMG_7.jpg -> out/new.png"},
        LineCase{"AsFileHere", "result=0 write=1", {"-o", "new.png"}, "0 IMG_7.jpg -> new.png"},
        LineCase{"TwoFilesSorted", "result=0 write=2", {"-o", "out", "-f", "png"},
                 "0 IMG_7.jpg -> out/Recovered IMG_7 1.png, out/Recovered IMG_7.png"},
        LineCase{"RecoveredNothingWritten", "result=0", {"-o", "out"}, "0 IMG_7.jpg: recovered (nothing written)"},
        LineCase{"FailedButWrote", "result=-5 write=1", {"-o", "out", "-f", "bmp"},
                 "-5 IMG_7.jpg: bitmap failed -> out/Recovered IMG_7.bmp"},
        LineCase{"Failed", "result=-2", {"-o", "out"}, "-2 IMG_7.jpg: failed (nothing written)"},
        LineCase{"NotRecovered", "result=-3", {"-o", "out"}, "-3 IMG_7.jpg: not recovered (nothing written)"},
        LineCase{"UnknownFormat", "result=-4", {"-o", "out"}, "-4 IMG_7.jpg: unknown format (nothing written)"},
        LineCase{"OutOfMemory", "result=-6", {"-o", "out"}, "-6 IMG_7.jpg: out of memory (nothing written)"},
        LineCase{"Cancelled", "result=-1000", {"-o", "out"}, "-1000 IMG_7.jpg: cancelled (nothing written)"},
        LineCase{"OtherCode", "result=9", {"-o", "out"}, "9 IMG_7.jpg: error 9 (nothing written)"}),
    [](const auto &info) { return info.param.name; });

TEST_F(HostTest, EachFileGetsItsOwnWrittenFiles) {
    input("a.jpg", "result=0 write=1");
    input("b.jpg", "result=0 write=2");
    subdir("out");

    const ProcessResult r = run({"-o", "out", "-f", "png", "a.jpg", "b.jpg"});

    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{
                                   "0 a.jpg -> out/Recovered a.png",
                                   "0 b.jpg -> out/Recovered b 1.png, out/Recovered b.png",
                               }));
}

}  // namespace
}  // namespace zol::host::test
