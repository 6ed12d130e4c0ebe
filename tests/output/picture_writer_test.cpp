// Pictures written one at a time through a converter's PictureWriter give
// the same files, byte for byte and by name, as ConvertAll with all of them
// at once: the multi-page TIFF, the animated GIF, a GIF per picture and the
// numbered JPEG and PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "output/converter.h"
#include "test_support.h"

namespace zol::test {
namespace {

// Three pictures of different sizes; 8-bit on the standard palette when
// paletted (the GIF writer takes only such frames).
std::vector<std::unique_ptr<CxImage>> pictures(bool paletted, int count) {
    std::vector<std::unique_ptr<CxImage>> images;
    for (int i = 0; i < count; ++i) {
        auto image = std::make_unique<CxImage>();
        image->Create(static_cast<uint32_t>(9 + i), static_cast<uint32_t>(6 + 2 * i), 24);
        for (uint32_t y = 0; y < image->GetHeight(); ++y)
            for (uint32_t x = 0; x < image->GetWidth(); ++x)
                image->SetPixelColor(x, y, RgbQuad{uint8_t(70 * i), uint8_t(x * 25), uint8_t(y * 20), 0});
        if (paletted) image->DecreaseBpp(8, false, nullptr, 0);
        image->Settings().frameDelay = static_cast<uint32_t>(5 + i);
        images.push_back(std::move(image));
    }
    return images;
}

std::map<std::string, std::string> filesIn(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = readFile(e.path());
    return files;
}

struct Case {
    const char* extension;
    uint32_t source;
    bool paletted;
};

TEST(PictureWriter, WritesTheFilesConvertAllWrites) {
    const Case cases[] = {{".tif", FORMAT_TIF, false}, {".gif", FORMAT_GIF, true}, {".gif", FORMAT_TIF, false},
                          {".png", FORMAT_TIF, false}, {".jpg", FORMAT_GIF, false}};
    for (const Case& c : cases) {
        for (int count : {1, 3}) {
            ScratchDir dir;
            resetEngine(dir / "engine.log");
            engineLog().OpenAppend((dir / "engine.log").string().c_str());
            TestRun run;
            const fs::path together = dir / "together", oneByOne = dir / "one-by-one";
            fs::create_directory(together);
            fs::create_directory(oneByOne);
            const std::string what = std::string(c.extension) + " from " + std::to_string(c.source) + ", " +
                                     std::to_string(count) + " pictures";

            auto all = pictures(c.paletted, count);
            std::vector<CxImage*> pointers;
            for (auto& image : all) pointers.push_back(image.get());
            auto converter = CreateConverterForExtension(run.run, c.source, wide(c.extension));
            ASSERT_NE(converter, nullptr) << what;
            EXPECT_EQ(converter->ConvertAll(wide(together / "pic.bmp"), c.source, pointers), ConvertResult::written)
                << what;

            auto writer = converter->Begin(wide(oneByOne / "pic.bmp"), c.source, count > 1);
            ASSERT_NE(writer, nullptr) << what;
            for (auto& image : pictures(c.paletted, count)) writer->Add(*image);  // each freed at once
            EXPECT_EQ(writer->Finish(), ConvertResult::written) << what;

            const auto expected = filesIn(together);
            EXPECT_FALSE(expected.empty()) << what;
            EXPECT_TRUE(filesIn(oneByOne) == expected) << what;
        }
    }
}

// A writer given up before Finish (the run was cancelled between two
// pictures) leaves none of the files it wrote.
TEST(PictureWriter, AnUnfinishedOutputIsRemoved) {
    const Case cases[] = {{".tif", FORMAT_TIF, false}, {".gif", FORMAT_GIF, true}, {".gif", FORMAT_TIF, false},
                          {".png", FORMAT_TIF, false}, {".jpg", FORMAT_GIF, false}};
    for (const Case& c : cases) {
        ScratchDir dir;
        resetEngine(dir / "engine.log");
        fs::create_directory(dir / "out");
        TestRun run;
        auto converter = CreateConverterForExtension(run.run, c.source, wide(c.extension));
        {
            auto writer = converter->Begin(wide(dir / "out" / "pic.bmp"), c.source, true);
            for (auto& image : pictures(c.paletted, 2)) writer->Add(*image);
            EXPECT_FALSE(fs::is_empty(dir / "out")) << c.extension;
        }
        EXPECT_TRUE(fs::is_empty(dir / "out")) << c.extension << " from " << c.source;
    }
}

// A frame the animation cannot take (true colour) fails the output, as it
// fails ConvertAll; the frames before it were written.
TEST(PictureWriter, AnAnimationFrameThatCannotBeEncodedFailsTheOutput) {
    ScratchDir dir;
    resetEngine(dir / "engine.log");
    TestRun run;
    auto converter = CreateConverterForExtension(run.run, FORMAT_GIF, wide(".gif"));
    auto writer = converter->Begin(wide(dir / "pic.bmp"), FORMAT_GIF, true);
    auto good = pictures(true, 1);
    auto trueColour = pictures(false, 1);
    writer->Add(*good[0]);
    writer->Add(*trueColour[0]);
    EXPECT_EQ(writer->Finish(), ConvertResult::failed);
}

}  // namespace
}  // namespace zol::test
