// Batches: directories walked into files, -j workers, lines and JSON in
// input order whatever order the files finish in, the summary, dead
// workers and Ctrl-C with workers.
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "host_fixture.h"
#include "json_reader.h"

namespace zol::host::test {
namespace {

using Inputs = std::vector<std::pair<std::string, std::string>>;  // path, fake-engine script

// The inputs named by the per-file lines, in the order printed.
std::vector<std::string> inputs_of_lines(const std::string &out) {
    std::vector<std::string> inputs;
    for (const std::string &line : lines_of(out)) {
        // Skips the result code, then ends the input at ": " or, failing that, at " -> ". Both "0
        // card/B.jpg: recovered (nothing written)" and "0 card/B.jpg -> out/x.png" give
        // "card/B.jpg". Input names in these tests must therefore not contain either separator.
        const auto first = line.find(' ');
        auto end = line.find(": ", first + 1);
        if (end == std::string::npos) end = line.find(" -> ", first + 1);
        inputs.push_back(line.substr(first + 1, end - first - 1));
    }
    return inputs;
}

// Workers write into entries with this prefix inside the output folder, as
// EachWorkerGetsTheOptions checks. An empty list means the host has tidied them away. Only the top
// level of the folder is looked at.
std::vector<std::string> leftovers(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(".zol-recover")) names.push_back(entry.path().string());
    }
    return names;
}

// ------------------------------------------------------------------ walking

struct WalkCase {
    std::string name;
    std::vector<std::string> files;     // created with "result=0"
    std::vector<std::pair<std::string, std::string>> links;  // link -> target
    std::vector<std::string> args;
    std::vector<std::string> expected;  // inputs in the order recovered

    // GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
    // instead of dumping the struct.
    friend void PrintTo(const WalkCase &c, std::ostream *out) { *out << c.name; }
};

class WalkTest : public HostTest, public ::testing::WithParamInterface<std::tuple<WalkCase, int>> {};

TEST_P(WalkTest, RecoversTheFilesInSortedOrder) {
    const auto &[c, jobs] = GetParam();
    for (const std::string &file : c.files) input(file, "result=0");
    // Links come after the files because a link's folder, such as loop/sub, exists only once a
    // file has been put there. The target is stored as given and resolves from the link's own
    // folder, so ".." in loop/sub/up means loop.
    for (const auto &[link, target] : c.links) fs::create_directory_symlink(target, work() / link);
    subdir("out");
    std::vector<std::string> args = {"-j", std::to_string(jobs), "-o", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const ProcessResult r = run(args);

    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The scripts write nothing, so the lines have the ": recovered" form. The exact comparison
    // also catches a file recovered twice or left out.
    EXPECT_EQ(inputs_of_lines(r.out), c.expected) << r.out << r.err;
}

// Listed out of order on purpose, so the expected order cannot come from the order of creation.
// Capitals sort before small letters, which puts B.jpg ahead of DCIM and top.jpg last; the
// contents of DCIM come where its own name sorts.
const std::vector<std::string> kCard = {"card/DCIM/101/b.jpg", "card/DCIM/101/a.jpg", "card/DCIM/100/z.jpg",
                                        "card/top.jpg", "card/B.jpg"};

// Combine runs the five cases with one and with three jobs, ten tests in all. A file named twice
// is recovered twice, while a directory reached by two names is walked once, under the first name.
// The argument "d/" must not lead to a doubled slash in the printed paths.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkTest,
    ::testing::Combine(
        ::testing::Values(
            WalkCase{"OwnFilesOnlyWithoutR", kCard, {}, {"card"}, {"card/B.jpg", "card/top.jpg"}},
            WalkCase{"RecursiveDepthFirstSorted",
                     kCard,
                     {},
                     {"-r", "card"},
                     {"card/B.jpg", "card/DCIM/100/z.jpg", "card/DCIM/101/a.jpg", "card/DCIM/101/b.jpg",
                      "card/top.jpg"}},
            WalkCase{"ArgumentsKeepTheirOrder",
                     {"d/x.jpg", "d/y.jpg", "loose.jpg"},
                     {},
                     {"loose.jpg", "d/", "loose.jpg"},
                     {"loose.jpg", "d/x.jpg", "d/y.jpg", "loose.jpg"}},
            // A link back up the tree is followed once, never round and round.
            WalkCase{"SymlinkLoopEnds",
                     {"loop/a.jpg", "loop/sub/b.jpg"},
                     {{"loop/sub/up", ".."}},
                     {"-r", "loop"},
                     {"loop/a.jpg", "loop/sub/b.jpg"}},
            WalkCase{"LinkedDirectoryWalkedOnce",
                     {"real/a.jpg"},
                     {{"alias", "real"}},
                     {"-r", "alias", "real"},
                     {"alias/a.jpg"}}),
        ::testing::Values(1, 3)),
    [](const auto &info) {
        // Test names have to be unique within the suite, so the job count is added, as in
        // "SymlinkLoopEnds_j3".
        return std::get<0>(info.param).name + "_j" + std::to_string(std::get<1>(info.param));
    });

TEST_F(HostTest, EmptyDirectoryHasNothingToRecover) {
    subdir("empty");
    const ProcessResult r = run({"-r", "empty"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("no files to recover"), std::string::npos) << r.err;
    // The fake engine creates the journal when DllInitialize is called, so a missing file shows
    // that no engine was started for an empty batch.
    EXPECT_FALSE(fs::exists(journal_path()));
}

TEST_F(HostTest, UnreadableDirectoryIsReportedAndSkipped) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any directory";
    input("card/a.jpg", "result=0");
    input("card/locked/b.jpg", "result=0");
    // Without read and search permission the folder can be neither listed nor entered. Root is not
    // held back by these bits, hence the skip above.
    fs::permissions(work() / "card/locked", fs::perms::owner_write);
    subdir("out");

    const ProcessResult r = run({"-r", "-o", "out", "card"});

    // One unreadable folder makes the whole run exit with 1, even though the readable file beside
    // it was recovered.
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("zol-recover: card/locked: cannot read directory"), std::string::npos) << r.err;
    EXPECT_EQ(inputs_of_lines(r.out), std::vector<std::string>{"card/a.jpg"});
}

// -------------------------------------------------- the same batch, any -j

// Files finishing out of order (the first one takes longest), a missing
// one, each kind of outcome.
const Inputs kMixed = {
    {"1-slow.jpg", "result=0 status=3 write=1 sleep=300\nType|JPEG image||"},
    {"2-partly.png", "result=0 status=2 write=1\nType|PNG image||"},
    {"3-bad.jpg", "result=-3\nType|JPEG image||"},
    {"4-odd.bin", "result=-4"},
    {"5-bad.gif", "result=-3\nType|GIF image||"},
    {"6-good.jpg", "result=0 status=3 write=1\nType|JPEG image||"},
};

// Six inputs from kMixed and the missing 7-gone.jpg make 7. Status 3 counts as recovered (1-slow,
// 6-good) and status 2 as partly recovered (2-partly). The -2 is 7-gone.jpg, which has no type
// row, and neither has 4-odd.bin, so "(none)" counts 2. The three JPEG images are 1-slow, 3-bad
// and 6-good.
const std::vector<std::string> kMixedSummary = {
    "Summary: 7 files",
    "  recovered            2",
    "  partly recovered     1",
    "  failed               4",
    "    -4 unknown format  1",
    "    -3 not recovered   2",
    "    -2 failed          1",
    "  by type",
    "    (none)             2",
    "    GIF image          1",
    "    JPEG image         3",
    "    PNG image          1",
};

class SameBatchTest : public HostTest, public ::testing::WithParamInterface<int> {
protected:
    // Creates the input files as well as building the arguments, so it has to be called before the
    // tool runs. 7-gone.jpg is never created, and it stands right after 3-bad.jpg so that input
    // order differs from name order; output that was merely sorted would fail.
    std::vector<std::string> mixed_args(const std::vector<std::string> &extra) {
        for (const auto &[name, script] : kMixed) input(name, script);
        subdir("out");
        std::vector<std::string> args = {"-j", std::to_string(GetParam()), "-o", "out", "-f", "png"};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const auto &[name, script] : kMixed) {
            args.push_back(name);
            if (name == "3-bad.jpg") args.push_back("7-gone.jpg");
        }
        return args;
    }
};

TEST_P(SameBatchTest, LinesComeInInputOrderThenTheSummary) {
    // 1-slow.jpg sleeps for 300 ms, so with several workers the later files are done first and
    // their lines have to be held back until its own is out.
    const ProcessResult r = run(mixed_args({}));

    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{
                                   "0 1-slow.jpg -> out/Recovered 1-slow.png",
                                   "0 2-partly.png -> out/Recovered 2-partly.png",
                                   "-3 3-bad.jpg: not recovered (nothing written)",
                                   "-2 7-gone.jpg: failed (nothing written)",
                                   "-4 4-odd.bin: unknown format (nothing written)",
                                   "-3 5-bad.gif: not recovered (nothing written)",
                                   "0 6-good.jpg -> out/Recovered 6-good.png",
                               }))
        << r.err;
    const std::vector<std::string> err = lines_of(r.err);
    // Has to stop the test on failure, because the iterator arithmetic below would step before the
    // start of a shorter list. Only the tail is compared, since the status lines ahead of the
    // summary come in no fixed order with several workers.
    ASSERT_GE(err.size(), kMixedSummary.size()) << r.err;
    EXPECT_EQ(std::vector<std::string>(err.end() - static_cast<long>(kMixedSummary.size()), err.end()),
              kMixedSummary)
        << r.err;
    EXPECT_NE(std::find(err.begin(), err.end(), "zol-recover: 7-gone.jpg: no such file"), err.end()) << r.err;
    EXPECT_EQ(files_in(work() / "out"),
              (std::vector<std::string>{"Recovered 1-slow.png", "Recovered 2-partly.png", "Recovered 6-good.png"}));
    EXPECT_TRUE(leftovers(work() / "out").empty());
}

TEST_P(SameBatchTest, JsonHasEveryFileInInputOrder) {
    const ProcessResult r = run(mixed_args({"--json", "-q"}));

    EXPECT_EQ(r.exit_code, 1) << r.err;
    // The exact match shows that -q drops both status lines and summary but keeps the error about
    // the missing file.
    EXPECT_EQ(r.err, "zol-recover: 7-gone.jpg: no such file\n");
    const Json doc = parse_json(r.out);
    std::vector<std::string> inputs;
    for (const Json &file : doc.items) inputs.push_back(file["input"].text);
    EXPECT_EQ(inputs, (std::vector<std::string>{"1-slow.jpg", "2-partly.png", "3-bad.jpg", "7-gone.jpg",
                                                "4-odd.bin", "5-bad.gif", "6-good.jpg"}));
    // Guards the indexing below. Item 1 is 2-partly.png, whose script sets status=2.
    ASSERT_EQ(doc.size(), 7u);
    EXPECT_EQ(doc[0]["written"][0].text, "out/Recovered 1-slow.png");
    EXPECT_EQ(doc[1]["status"].text, "2");
}

// The counts run from a single job to 16, more than the seven inputs.
INSTANTIATE_TEST_SUITE_P(Jobs, SameBatchTest, ::testing::Values(1, 2, 4, 16),
                         [](const auto &info) {
                             std::string name = "j";
                             name += std::to_string(info.param);
                             return name;
                         });

// ------------------------------------------------------------------ workers

TEST_F(HostTest, NoMoreWorkersThanFiles) {
    input("a.jpg", "result=0");
    input("b.jpg", "result=0");

    const ProcessResult r = run({"-j", "8", "-o", subdir("out").string(), "a.jpg", "b.jpg"});

    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto calls = journal();
    // The fake writes this line once per initialised engine, so counting it counts the workers:
    // two files get two, although -j allows eight.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DllInitialize zol-recover"), 2) << r.err;
}

struct WorkerSetupCase {
    std::string name;
    std::vector<std::string> options;
    std::vector<std::string> setup;  // each worker's calls before its first file

    friend void PrintTo(const WorkerSetupCase &c, std::ostream *out) { *out << c.name; }
};

class WorkerSetupTest : public HostTest, public ::testing::WithParamInterface<WorkerSetupCase> {};

// Every worker's engine is set up as the one engine would be without -j.
TEST_P(WorkerSetupTest, EachWorkerGetsTheOptions) {
    const WorkerSetupCase &c = GetParam();
    // The sleep holds a worker on its file for a while, leaving the second file for the other
    // worker.
    input("a.jpg", "result=0 sleep=100");
    input("b.jpg", "result=0 sleep=100");
    subdir("out");
    subdir("logs");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-j", "2", "-o", "out", "a.jpg", "b.jpg"});

    const ProcessResult r = run(args);

    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> calls = journal();
    // Two engines' journals interleave; each call of the set-up shows twice.
    std::vector<std::string> setup;
    std::vector<std::string> recovers;
    // Sends each line to one of two lists, so that the set-up calls can be compared apart from the
    // recoveries.
    for (const std::string &line : calls) (line.starts_with("FileRecover ") ? recovers : setup).push_back(line);
    std::vector<std::string> expected;
    // Doubled because two workers run: five expected calls become ten lines. Both lists are
    // sorted, so the test checks which calls were made and how often, but not their order.
    for (const std::string &call : c.setup) expected.insert(expected.end(), 2, call);
    std::sort(setup.begin(), setup.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(setup, expected);
    ASSERT_EQ(recovers.size(), 2u);
    // The engine is pointed at a hidden entry below the output folder, not at the folder itself.
    // Final names are thus given by the host, which keeps workers from colliding.
    for (const std::string &line : recovers) EXPECT_NE(line.find(" -> out/.zol-recover-"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerSetupTest,
    ::testing::Values(WorkerSetupCase{"Defaults",
                                      {},
                                      {"DllInitialize zol-recover", "SetLogPath ", "SetOutputFormat *.*",
                                       "UseExternStatusStrings 0", "SetBreakFlag set"}},
                      WorkerSetupCase{"AllSet",
                                      {"-f", "same+bmp", "--log", "logs/é.log", "--extern-status"},
                                      {"DllInitialize zol-recover", "SetLogPath logs/é.log", "SetOutputFormat *.*/bmp",
                                       "UseExternStatusStrings 1", "SetBreakFlag set"}}),
    [](const auto &info) { return info.param.name; });

// Inputs of one name in different folders, as on a camera card: each gets
// its own picture, numbered in input order.
TEST_F(HostTest, SameNamedInputsNeverShareAnOutputName) {
    // The third name differs only in case, so it counts as a new name and gets no number. The
    // fourth is then the third IMG_1 and becomes IMG_1(3), whichever worker finishes first.
    const std::vector<std::string> names = {"card/100/IMG_1.jpg", "card/101/IMG_1.jpg", "card/102/img_1.JPG",
                                            "card/103/IMG_1.jpg", "card/104/other.jpg"};
    for (const std::string &name : names) input(name, "result=0 write=1");
    subdir("out");

    const ProcessResult r = run({"-j", "4", "-r", "-f", "png", "-o", "out", "card"});

    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{
                                   "0 card/100/IMG_1.jpg -> out/Recovered IMG_1.png",
                                   "0 card/101/IMG_1.jpg -> out/Recovered IMG_1(2).png",
                                   "0 card/102/img_1.JPG -> out/Recovered img_1.png",
                                   "0 card/103/IMG_1.jpg -> out/Recovered IMG_1(3).png",
                                   "0 card/104/other.jpg -> out/Recovered other.png",
                               }));
}

TEST_F(HostTest, DeadWorkerFailsItsFileAndTheBatchGoesOn) {
    // The sleep keeps one worker busy while the other takes b.jpg and dies. c.jpg and d.jpg come
    // after the crash in the list and must still be recovered.
    input("a.jpg", "result=0 write=1 sleep=100");
    input("b.jpg", "result=0 write=1 crash");
    input("c.jpg", "result=0 write=1");
    input("d.jpg", "result=0 write=1");
    subdir("out");

    const ProcessResult r = run({"-j", "2", "-f", "png", "-o", "out", "a.jpg", "b.jpg", "c.jpg", "d.jpg"});

    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{
                                   "0 a.jpg -> out/Recovered a.png",
                                   "-2 b.jpg: worker process killed by signal 9 (Killed) (nothing written)",
                                   "0 c.jpg -> out/Recovered c.png",
                                   "0 d.jpg -> out/Recovered d.png",
                               }))
        << r.err;
    // What the dead worker's engine had written is not passed off as a picture.
    EXPECT_EQ(files_in(work() / "out"),
              (std::vector<std::string>{"Recovered a.png", "Recovered c.png", "Recovered d.png"}));
    // A process killed by SIGKILL cannot tidy up after itself, so this holds only if the host
    // removes what the dead worker left.
    EXPECT_TRUE(leftovers(work() / "out").empty());
}

TEST_F(HostTest, WorkersShareOneBarOnATerminal) {
    input("a.jpg", "result=0 write=1");
    input("b.jpg", "result=0 write=1");
    subdir("out");

    const ProcessResult r = run({"-j", "2", "-o", "out", "a.jpg", "b.jpg"}, true);

    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The captured stream keeps each redraw, so states the bar has long overwritten on screen can
    // still be found: 0/2 before a file is done, 1/2 after the first. The sequence searched for
    // further down is a carriage return followed by "erase to end of line".
    EXPECT_NE(r.err.find("] 0/2 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("] 1/2"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("a.jpg "), std::string::npos) << r.err;
    // Status texts only ever show up in the bar, never as lines.
    EXPECT_EQ(r.err.find("Pass 1: detecting picture type...\n"), std::string::npos) << r.err;
    // The bar is gone before the summary starts.
    EXPECT_NE(r.err.find("\r\x1b[KSummary: 2 files"), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(r.out).size(), 2u);
}

TEST_F(HostTest, OneEngineBarShowsThePlaceInTheBatch) {
    input("dir/a.jpg", "result=0");
    input("dir/b.jpg", "result=0");

    const ProcessResult r = run({"-o", subdir("out").string(), "dir/a.jpg", "dir/b.jpg"}, true);

    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The carriage return shows that the bar is redrawn in place. It carries the bare file name,
    // without "dir/", and the number is the file's position in the batch, not a count of finished
    // files.
    EXPECT_NE(r.err.find("\r1/2 a.jpg ["), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\r2/2 b.jpg ["), std::string::npos) << r.err;
}

TEST_F(HostTest, WorkerStatusLinesNameTheirFile) {
    input("a.jpg", "result=0");
    input("b.jpg", "result=0");

    const ProcessResult r = run({"-j", "2", "-o", subdir("out").string(), "a.jpg", "b.jpg"});

    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> err = lines_of(r.err);
    // Lines of two workers can interleave, so the prefix is what tells them apart. Whole lines are
    // looked up, without regard to their order.
    for (const std::string name : {"a.jpg", "b.jpg"}) {
        EXPECT_NE(std::find(err.begin(), err.end(), name + ": Pass 1: detecting picture type..."), err.end())
            << r.err;
    }
}

// ------------------------------------------------------ Ctrl-C with workers

TEST_F(HostTest, InterruptStopsEveryWorker) {
    // Both workers are held by the first two files, so c.jpg is still waiting for a free worker
    // when the interrupt comes.
    input("a.jpg", "wait-break");
    input("b.jpg", "wait-break");
    input("c.jpg", "result=0 write=1");
    const fs::path out = subdir("out");

    ChildProcess child(tool_args({"-j", "2", "--json", "-o", "out", "a.jpg", "b.jpg", "c.jpg"}), spawn_options());
    // Both files must be inside their wait before the signal goes out, because an engine that
    // starts later clears the break byte first. The output is collected as it arrives, so it does
    // not matter which of the two texts comes first.
    ASSERT_TRUE(child.wait_for_stderr("a.jpg: waiting for break\n"));
    ASSERT_TRUE(child.wait_for_stderr("b.jpg: waiting for break\n"));
    child.send_signal(SIGINT);
    const ProcessResult r = child.finish();

    // 130 is 128 plus 2, the number of SIGINT, as shells report it.
    EXPECT_EQ(r.exit_code, 130) << r.err;
    const Json doc = parse_json(r.out);
    // JSON lists only the files that were started; c.jpg appears in the summary alone, as "not
    // started". Stopping here on failure also protects the indexing below.
    ASSERT_EQ(doc.size(), 2u) << r.out;
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(doc[i]["result"].number, -1000) << r.out;
    const auto calls = journal();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string &line) { return line.starts_with("FileRecover c.jpg"); }),
              0);
    EXPECT_TRUE(files_in(out).empty());
    EXPECT_TRUE(leftovers(out).empty());
    EXPECT_NE(r.err.find("\n  not started          1\n"), std::string::npos) << r.err;
}

TEST_F(HostTest, InterruptSeenByAWorkerStopsTheBatch) {
    // The fake raises the signal in its own worker process, not in the host, so the batch ends
    // early only if the worker passes the news on. It does so once a.jpg is finished, which is why
    // that file still counts as recovered.
    input("a.jpg", "result=0 raise-sigint");
    for (const std::string name : {"b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}) input(name, "result=0 sleep=200");

    const ProcessResult r =
        run({"-j", "2", "-o", subdir("out").string(), "a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"});

    EXPECT_EQ(r.exit_code, 130) << r.err;
    // How many files were already under way depends on timing, so only an upper bound is checked:
    // the 200 ms sleeps keep the batch from completing before it is stopped.
    EXPECT_LT(lines_of(r.out).size(), 6u) << r.out;
    EXPECT_EQ(lines_of(r.out).front(), "0 a.jpg: recovered (nothing written)");
}

TEST_F(HostTest, SecondInterruptKillsABatch) {
    input("a.jpg", "wait-break ignore-break");
    input("b.jpg", "wait-break ignore-break");
    ChildProcess child(tool_args({"-j", "2", "-o", subdir("out").string(), "a.jpg", "b.jpg"}), spawn_options());

    ASSERT_TRUE(child.wait_for_stderr("b.jpg: waiting for break\n"));
    ASSERT_TRUE(child.wait_for_stderr("a.jpg: waiting for break\n"));
    child.send_signal(SIGINT);
    // Pending signals of one kind merge into one, so the second interrupt may go out only once the
    // first has visibly taken effect. The engines then sleep for 20 seconds, which leaves ample
    // time for it.
    ASSERT_TRUE(child.wait_for_stderr("break seen\n"));
    child.send_signal(SIGINT);
    const ProcessResult r = child.finish();

    // The process has to die from the signal itself; an orderly exit with 130 would leave
    // term_signal at 0.
    EXPECT_EQ(r.term_signal, SIGINT) << "exit code " << r.exit_code << "\n" << r.err;
}

}  // namespace
}  // namespace zol::host::test
