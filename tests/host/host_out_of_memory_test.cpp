// 24-megapixel pictures under an 80 MB address-space limit: every file ends
// with -6 and an "out of memory" log line, whichever codec ran short, with
// no other codec's message standing for the failure and no file left.
#include "host_fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define ZOL_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZOL_TEST_SANITIZED 1
#endif

namespace zol::host::test {
namespace {

const fs::path kPrlimit = "/usr/bin/prlimit";
const fs::path kPython = "/usr/bin/python3";

// 6000 x 4000 gradients, small files that need 72 MB as a bitmap.
constexpr const char *kMakePictures = R"(
import sys
from PIL import Image
g = Image.linear_gradient('L').resize((6000, 4000))
h = g.transpose(Image.Transpose.ROTATE_90).resize((6000, 4000))
im = Image.merge('RGB', (g, h, Image.eval(g, lambda v: 255 - v)))
im.save(sys.argv[1] + '/big.jpg', quality=90)
im.save(sys.argv[1] + '/big.png', compress_level=1)
im.save(sys.argv[1] + '/big.tif', compression='tiff_lzw')
im.quantize(64).save(sys.argv[1] + '/big.gif')
)";

class OutOfMemoryTest : public HostTest, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override {
#if defined(ZOL_TEST_SANITIZED)
        GTEST_SKIP() << "sanitized build: the sanitizer's reserved address space defeats prlimit --as";
#endif
        if (kRealEngine.empty()) GTEST_SKIP() << "the engine is not part of this build";
        if (!fs::exists(kPrlimit)) GTEST_SKIP() << "no " << kPrlimit;
        const ProcessResult made =
            ChildProcess({kPython.string(), "-c", kMakePictures, work().string()}, spawn_options()).finish();
        if (made.exit_code != 0) GTEST_SKIP() << "no Pillow for /usr/bin/python3: " << made.err;
    }

    ProcessResult run_real(std::vector<std::string> args, const std::string &limit) {
        std::vector<std::string> argv;
        if (!limit.empty()) argv = {kPrlimit.string(), "--as=" + limit};
        argv.insert(argv.end(), {kTool.string(), "--engine", kRealEngine});
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess(argv, spawn_options()).finish();
    }
};

std::vector<std::string> entries_of(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

TEST_P(OutOfMemoryTest, LargePicturesUnderAnAddressSpaceLimitEndWithOutOfMemory) {
    const fs::path out = subdir("out");
    const ProcessResult r =
        run_real({"-j", GetParam(), "-o", "out", "--log", "run.log", "big.jpg", "big.png", "big.tif", "big.gif"},
                 "80000000");

    EXPECT_EQ(r.term_signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{"-6 big.jpg: out of memory (nothing written)",
                                                         "-6 big.png: out of memory (nothing written)",
                                                         "-6 big.tif: out of memory (nothing written)",
                                                         "-6 big.gif: out of memory (nothing written)"}))
        << r.err;
    // No output, no bitmap, no work directory.
    EXPECT_TRUE(entries_of(out).empty());

    const std::string log = read_file(work() / "run.log");
    EXPECT_NE(log.find("RecoverJpeg(): out of memory\n"), std::string::npos) << log;
    EXPECT_NE(log.find("RecoverPNG(): out of memory\n"), std::string::npos) << log;
    EXPECT_NE(log.find("RecoverTIFF(): out of memory\n"), std::string::npos) << log;
    EXPECT_NE(log.find("RecoverGIF(): out of memory\n"), std::string::npos) << log;
    // The JPEG's failure is not retold by the codecs tried after it.
    EXPECT_EQ(log.find("Not a PNG file"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error reading BMP info"), std::string::npos) << log;
    EXPECT_EQ(r.err.find("libpng"), std::string::npos) << r.err;

    // Without the limit the same pictures are recovered: the limit is the
    // only reason for the failure.
    const ProcessResult free =
        run_real({"-q", "-j", GetParam(), "-o", "out", "big.jpg", "big.png", "big.tif", "big.gif"}, "");
    EXPECT_EQ(free.exit_code, 0) << free.err;
    EXPECT_EQ(files_in(out).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Jobs, OutOfMemoryTest, ::testing::Values("1", "2"),
                         [](const auto &info) { return std::string("j") + info.param; });

}  // namespace
}  // namespace zol::host::test
