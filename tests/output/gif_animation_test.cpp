// A recovered animated GIF written back as GIF: the frames, delays and
// disposal methods the outside tools read from it are those of the input,
// and every frame holds the engine's reduction of the recovered frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "image/cx_image.h"
#include "pillow_oracle.h"
#include "reduced_picture.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

const fs::path animation = fs::path(ZOL_TEST_DATA_DIR) / "gif" / "pillow-anim3-40x30.gif";

std::vector<fs::path> filesWith(const fs::path& dir, const std::string& extension) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == extension) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct PipeCloser {
    void operator()(std::FILE* pipe) const { pclose(pipe); }
};

// ImageMagick's "delay disposal|" per frame, or "" without ImageMagick.
std::string identifyTimings(const fs::path& file) {
    if (std::system("identify -version >/dev/null 2>&1") != 0) return "";
    const std::string command = "identify -format '%T %D|' '" + file.string() + "' 2>/dev/null";
    std::unique_ptr<std::FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    std::string text;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
    return text;
}

TEST(GifAnimationOutput, ToolsReadTheInputsFramesBack) {
    if (!pillowAvailable()) GTEST_SKIP() << "no Pillow for /usr/bin/python3";
    ScratchDir dir;
    resetEngine(dir / "engine.log");
    const fs::path out = dir / "out";
    fs::create_directory(out);
    SetOutputFormat(ZOL_W("*.*/bmp"));  // GIF output, frame bitmaps kept
    const int result = FileRecover(wide(animation).c_str(), wide(out).c_str());
    SetOutputFormat(ZOL_W("*.bmp"));
    ASSERT_EQ(result, 0);

    const auto gifs = filesWith(out, ".gif");
    const auto bitmaps = filesWith(out, ".bmp");
    ASSERT_EQ(gifs.size(), 1u);
    ASSERT_EQ(bitmaps.size(), 3u);
    for (int frame = 0; frame < 3; ++frame) {
        const auto input = decodeWithPillow(animation, frame);
        const auto written = decodeWithPillow(gifs[0], frame);
        ASSERT_TRUE(input && written) << frame;
        EXPECT_EQ(written->frames, input->frames);
        EXPECT_EQ(written->durationMs, input->durationMs) << frame;
        EXPECT_EQ(written->disposal, input->disposal) << frame;
        EXPECT_EQ(written->rgb, reducedTo8Bits(bitmaps[static_cast<size_t>(frame)])) << frame;
    }
    const std::string expected = identifyTimings(animation);
    if (!expected.empty()) {
        EXPECT_EQ(identifyTimings(gifs[0]), expected);
    }
}

}  // namespace
}  // namespace zol::test
