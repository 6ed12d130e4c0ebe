// Files that may reach the camera RAW decoder are recovered in a worker
// process, at -j 1 too: a crash there fails only that file.
#include <string>
#include <vector>

#include "host_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZOL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOL_ADDRESS_SANITIZER 1
#endif
#endif

namespace zol::host::test {
namespace {

std::vector<std::string> hidden_entries(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".zol-recover-")) names.push_back(name);
    }
    return names;
}

class RawIsolationTest : public HostTest, public ::testing::WithParamInterface<const char *> {};

// A decoder fault (SIGSEGV) on a file of the RAW route: by its unknown
// name, or TIFF-shaped under a JPEG name. The JPEG between them and the
// rest of the batch are recovered.
TEST_P(RawIsolationTest, CrashInTheRawRouteFailsOnlyThatFile) {
    input("1-bad.dng", "result=0 write=1 segv");
    input("2-good.jpg", "result=0 write=1");
    input("3-tiff.jpg", std::string("II*\0 result=0 write=1 segv", 26));
    input("4-good.jpg", "result=0 write=1");
    subdir("out");

    const ProcessResult r =
        run({"-j", GetParam(), "-f", "png", "-o", "out", "1-bad.dng", "2-good.jpg", "3-tiff.jpg", "4-good.jpg"});

    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{
                                   "-2 1-bad.dng: the camera RAW decoder crashed (nothing written)",
                                   "0 2-good.jpg -> out/Recovered 2-good.png",
                                   "-2 3-tiff.jpg: the camera RAW decoder crashed (nothing written)",
                                   "0 4-good.jpg -> out/Recovered 4-good.png",
                               }))
        << r.err;
    EXPECT_EQ(files_in(work() / "out"),
              (std::vector<std::string>{"Recovered 2-good.png", "Recovered 4-good.png"}));
    EXPECT_TRUE(hidden_entries(work() / "out").empty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, RawIsolationTest, ::testing::Values("1", "2"),
                         [](const auto &info) { return std::string("j") + info.param; });

// A single file of the RAW route, written straight to the output, crashes
// its worker; the tool reports it and ends normally.
TEST_F(HostTest, SingleRawFileCrashIsReported) {
    input("bad.nef", "result=0 segv");
    subdir("out");

    const ProcessResult r = run({"-o", "out", "bad.nef"});

    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_of(r.out),
              (std::vector<std::string>{"-2 bad.nef: the camera RAW decoder crashed (nothing written)"}))
        << r.err;
}

// With the real engine: the 64-byte file that crashes LibRaw 0.20.2 is
// refused before LibRaw and the good DNG beside it is recovered.
class RealRawIsolationTest : public HostTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(RealRawIsolationTest, LibRawCrashFileBesideAGoodDng) {
    if (kRealEngine.empty()) GTEST_SKIP() << "the engine is not part of this build";
    const fs::path data = kSourceDir / "tests/data/raw";
    fs::copy_file(data / "libraw-crash-64b.dng", work() / "a-crash.dng");
    fs::copy_file(data / "rggb16-64x48.dng", work() / "b-good.dng");
    subdir("out");

    std::vector<std::string> argv = {kTool.string(), "--engine", kRealEngine, "-j", GetParam(), "--log", "zol.log",
                                     "-f", "bmp", "-o", "out", "a-crash.dng", "b-good.dng"};
    const ProcessResult r = ChildProcess(argv, spawn_options()).finish();

    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out << r.err;
    EXPECT_EQ(lines[0], "-3 a-crash.dng: not recovered (nothing written)");
    EXPECT_TRUE(lines[1].starts_with("0 b-good.dng -> out/Recovered ")) << lines[1];
    EXPECT_EQ(files_in(work() / "out").size(), 1u);
    EXPECT_TRUE(hidden_entries(work() / "out").empty());
    EXPECT_NE(read_file(work() / "zol.log").find("Decode - not handed to LibRaw: TIFF structure refused: the directory "
                                                 "at offset 8 (24 entries) runs past the end of the file"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Jobs, RealRawIsolationTest, ::testing::Values("1", "2"),
                         [](const auto &info) { return std::string("j") + info.param; });

// 490 bytes declaring 12000 x 12000 samples, beside a good DNG, under a
// 600 MiB address-space limit: the engine refuses it after identification
// instead of letting LibRaw allocate for it, and the batch goes on.
TEST_F(HostTest, DeclaredHugeDngIsRefusedUnderAMemoryLimit) {
#ifdef ZOL_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: prlimit --as cannot apply";
#endif
    if (kRealEngine.empty()) GTEST_SKIP() << "the engine is not part of this build";
    if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "no /usr/bin/prlimit (util-linux)";
    const fs::path data = kSourceDir / "tests/data/raw";
    fs::copy_file(data / "declared-12000x12000-ljpeg.dng", work() / "a-huge.dng");
    fs::copy_file(data / "rggb16-64x48.dng", work() / "b-good.dng");
    subdir("out");

    const std::vector<std::string> argv = {"/usr/bin/prlimit", "--as=629145600", "--", kTool.string(), "--engine",
                                           kRealEngine, "--log", "zol.log", "-f", "png", "-o", "out", "a-huge.dng",
                                           "b-good.dng"};
    const ProcessResult r = ChildProcess(argv, spawn_options()).finish();

    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out << r.err;
    EXPECT_EQ(lines[0], "-3 a-huge.dng: not recovered (nothing written)");
    EXPECT_TRUE(lines[1].starts_with("0 b-good.dng -> out/Recovered ")) << lines[1];
    EXPECT_NE(read_file(work() / "zol.log").find("Decode - not decoded: the 12000 x 12000 picture would need 2198 MiB "
                                                 "to decode, more than the 560 MiB a decode may use"),
              std::string::npos);
}

}  // namespace
}  // namespace zol::host::test
