// A full disk: the output folder is a 64 KiB tmpfs, mounted in a mount
// namespace of the test's own (unshare), so no privilege is needed where
// user namespaces are allowed. A picture that does not fit must fail the
// file with a negative result and leave nothing cut off behind.
#include <unistd.h>

#include "host_fixture.h"

namespace zol::host::test {
namespace {


std::string find_unshare() {
    for (const char *path : {"/usr/bin/unshare", "/bin/unshare"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return {};
}

// The command run with dir replaced by a 64 KiB tmpfs; what the tmpfs holds
// afterwards is listed in dir's sibling "left.txt", as the tmpfs goes with
// the namespace.
// With full set the tmpfs is filled up first.
std::vector<std::string> on_small_disk(const std::string &unshare, const fs::path &dir,
                                       const std::vector<std::string> &command, bool full = false) {
    const std::string fill = full ? "head -c 100000 /dev/zero >\"$d/filler\" 2>/dev/null; " : "";
    std::vector<std::string> argv = {unshare, "-rm", "sh", "-c",
                                     "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 97; d=$1; shift; " + fill +
                                         "\"$@\"; s=$?; rm -f \"$d/filler\"; ls -A \"$d\" >\"$d/../left.txt\"; exit $s",
                                     "sh",
                                     dir.string()};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

class RealFullDiskTest : public HostTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        if (kRealEngine.empty()) GTEST_SKIP() << "the engine is not part of this build";
        unshare_ = find_unshare();
        if (unshare_.empty()) GTEST_SKIP() << "no unshare here to mount a small tmpfs";
        const fs::path probe = subdir("probe");
        const ProcessResult r = ChildProcess(on_small_disk(unshare_, probe, {"true"}), spawn_options()).finish();
        if (r.exit_code != 0) GTEST_SKIP() << "cannot mount a tmpfs in a namespace of our own here: " << r.err;
    }
    std::string unshare_;
};

TEST_P(RealFullDiskTest, PictureThatDoesNotFitFailsAndLeavesNothing) {
    fs::copy_file(kSample, work() / "pic.jpg");
    const fs::path out = subdir("out");
    const ProcessResult r =
        ChildProcess(on_small_disk(unshare_, out,
                                   {kTool.string(), "--engine", kRealEngine, "-o", "out", "-f", GetParam(),
                                    "--log", "run.log", "pic.jpg"}),
                     spawn_options())
            .finish();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(lines_of(r.out), std::vector<std::string>{"-5 pic.jpg: bitmap failed (nothing written)"}) << r.err;
    EXPECT_EQ(read_file(work() / "left.txt"), "") << "a cut-off picture was left";
    EXPECT_NE(read_file(work() / "run.log").find("CreateBmp(): not enough free space"), std::string::npos);
}

// A disk that looks roomy but takes no more than 64 KiB (a file-size limit,
// as a quota or a full network share would): the free-space check passes,
// the writes fail, and the cut-off bitmap goes.
TEST_P(RealFullDiskTest, WriteThatFailsRemovesTheCutOffBitmap) {
    fs::copy_file(kSample, work() / "pic.jpg");
    const fs::path out = subdir("out");
    const ProcessResult r =
        ChildProcess({"/bin/sh", "-c", "trap '' XFSZ; exec /usr/bin/prlimit --fsize=65536 -- \"$@\"", "sh", kTool.string(),
                      "--engine", kRealEngine, "-o", "out", "-f", GetParam(), "--log", "run.log", "pic.jpg"},
                     spawn_options())
            .finish();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(lines_of(r.out), std::vector<std::string>{"-5 pic.jpg: bitmap failed (nothing written)"}) << r.err;
    EXPECT_TRUE(files_in(out).empty());
    EXPECT_NE(read_file(work() / "run.log").find("writing the bitmap failed (is the disk full?)"), std::string::npos);
}

// The log's disk is full, the pictures' is not: the run fails before it
// begins, as its log would be lost.
TEST_P(RealFullDiskTest, LogThatCannotBeWrittenFailsTheRun) {
    fs::copy_file(kSample, work() / "pic.jpg");
    const fs::path out = subdir("out");
    const fs::path logs = subdir("logs");
    const ProcessResult r =
        ChildProcess(on_small_disk(unshare_, logs,
                                   {kTool.string(), "--engine", kRealEngine, "-o", "out", "-f", GetParam(), "--log",
                                    "logs/run.log", "pic.jpg"},
                                   true),
                     spawn_options())
            .finish();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(lines_of(r.out), std::vector<std::string>{"-2 pic.jpg: failed (nothing written)"}) << r.err;
    EXPECT_TRUE(files_in(out).empty());
}

// The bitmap fits, the converted picture does not (noise grows in LZW): the
// cut-off output goes and the whole bitmap stays as the recovered picture.
using RealConversionCutTest = RealHostTest;

TEST_F(RealConversionCutTest, ConversionCutShortLeavesOnlyTheWholeBitmap) {
    // 140 x 140 pixels of noise: a 58,854-byte bitmap, a TIFF of about 80 KB.
    std::string noise;
    uint32_t state = 12345;
    for (int i = 0; i < 140 * 140 * 3; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 24);
    }
    std::string bmp = "BM";
    const auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i));
    };
    le32(54 + 140 * 140 * 3), le32(0), le32(54), le32(40), le32(140), le32(140);
    bmp += std::string("\x01\0\x18\0", 4);
    for (int i = 0; i < 6; ++i) le32(0);
    write_file(work() / "noise.bmp", bmp + noise);
    const fs::path out = subdir("out");
    const ProcessResult r =
        ChildProcess({"/bin/sh", "-c", "trap '' XFSZ; exec /usr/bin/prlimit --fsize=65536 -- \"$@\"", "sh",
                      kTool.string(), "--engine", kRealEngine, "-o", "out", "-f", "tif", "noise.bmp"},
                     spawn_options())
            .finish();
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> written = files_in(out);
    ASSERT_EQ(written.size(), 1u) << r.out;
    EXPECT_TRUE(written[0].ends_with(".bmp")) << written[0];
    EXPECT_EQ(fs::file_size(out / written[0]), bmp.size() + noise.size());
}

INSTANTIATE_TEST_SUITE_P(Formats, RealFullDiskTest, ::testing::Values("bmp", "png"),
                         [](const auto &info) { return info.param; });

}  // namespace
}  // namespace zol::host::test
