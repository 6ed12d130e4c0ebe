// Ctrl-C with the real engine while a large picture is being written, and
// the work directories a killed batch leaves: nothing half-written stays,
// nothing abandoned outlives the next run.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include "host_fixture.h"
#include "json_reader.h"

namespace zol::host::test {
namespace {

// A 24-bit bitmap of width x height with a pattern (a picture of one colour
// would not be recovered at all).
void write_large_bitmap(const fs::path &path, int width, int height) {
    const int stride = (width * 3 + 3) / 4 * 4;
    std::string file(54 + std::size_t(stride) * height, '\0');
    const auto le32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    le32(2, static_cast<uint32_t>(file.size()));
    le32(10, 54);
    le32(14, 40);
    le32(18, static_cast<uint32_t>(width));
    le32(22, static_cast<uint32_t>(height));
    file[26] = 1;
    file[28] = 24;
    for (std::size_t i = 54; i < file.size(); ++i) file[i] = static_cast<char>((i * 31) >> 8);
    write_file(path, file);
}

class RealInterruptTest : public HostTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        if (kRealEngine.empty()) GTEST_SKIP() << "the engine is not part of this build";
    }
};

TEST_P(RealInterruptTest, PictureBeingWrittenIsRemovedAndReportedCancelled) {
    write_large_bitmap(work() / "big.bmp", 6000, 4000);
    write_large_bitmap(work() / "big2.bmp", 6000, 4000);
    const fs::path out = subdir("out");
    ChildProcess child({kTool.string(), "--engine", kRealEngine, "--json", "-j", std::to_string(GetParam()), "-o",
                        "out", "-f", "bmp", "big.bmp", "big2.bmp"},
                       spawn_options());
    ASSERT_TRUE(child.wait_for_stderr(GetParam() == 1 ? "Pass 3" : "big.bmp")) << "no sign of work";
    child.send_signal(SIGINT);
    const ProcessResult r = child.finish();

    EXPECT_EQ(r.exit_code, 130) << r.err;
    const Json doc = parse_json(r.out);
    for (const Json &file : doc.items) {
        if (file["result"].number == 0) continue;  // finished before the break arrived
        EXPECT_EQ(file["result"].number, -1000) << r.out;
        EXPECT_EQ(file["written"].size(), 0u) << r.out;
    }
    // Every bitmap left is whole: the header's promise is kept.
    for (const std::string &name : files_in(out)) {
        EXPECT_EQ(fs::file_size(out / name), 54u + 18000u * 4000u) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, RealInterruptTest, ::testing::Values(1, 2), [](const auto &info) {
    std::string name = "j";
    name += std::to_string(info.param);
    return name;
});

// A work directory nobody holds is what a killed batch left: the next run
// into that folder removes it; one that a live run holds stays.
TEST_F(HostTest, AbandonedWorkDirectoriesAreRemovedHeldOnesStay) {
    input("a.jpg", "result=0 write=1");
    const fs::path out = subdir("out");
    const fs::path abandoned = out / ".zol-recover-abc123";
    const fs::path held = out / ".zol-recover-def456";
    const fs::path lookalike = out / ".zol-recover-notmine";
    for (const fs::path &dir : {abandoned, held, lookalike}) {
        fs::create_directory(dir);
        write_file(dir / "Recovered x.jpg", "left behind");
    }
    const int fd = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    const ProcessResult r = run({"-o", "out", "a.jpg"});
    ::close(fd);

    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(held / "Recovered x.jpg"));
    EXPECT_TRUE(fs::exists(lookalike / "Recovered x.jpg"));
}

}  // namespace
}  // namespace zol::host::test
