// The GIF writer: the blocks it lays out, what it refuses, and that the
// pixel data decodes back to exactly the indices the images held.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/io/cx_mem_file.h"
#include "gif_stream_reader.h"
#include "image/cx_image.h"
#include "image/cx_image_gif.h"

namespace zol::test {
namespace {

using IndexAt = std::function<uint8_t(int x, int y)>;  // y = 0 is the top row

// Entry i of a colour table; the green channel keeps entries apart.
RgbQuad tableColour(uint32_t i, uint8_t seed) {
    return RgbQuad{static_cast<uint8_t>(i * 7 + seed), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ seed), 0};
}

std::unique_ptr<CxImage> paletted(uint32_t width, uint32_t height, uint32_t bpp, const IndexAt& index,
                                  uint8_t seed = 0) {
    auto image = std::make_unique<CxImage>();
    EXPECT_NE(image->Create(width, height, bpp), nullptr);
    for (uint32_t i = 0; i < image->Header().biClrUsed; ++i) image->SetPaletteColor(i, tableColour(i, seed));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            image->SetPixelIndex(x, height - 1 - y, index(static_cast<int>(x), static_cast<int>(y)));
        }
    }
    return image;
}

// The indices as a viewer shows them: top row first.
std::vector<uint8_t> pictureOrder(uint32_t width, uint32_t height, uint32_t bpp, const IndexAt& index) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            out.push_back(static_cast<uint8_t>(index(static_cast<int>(x), static_cast<int>(y)) & ((1u << bpp) - 1)));
        }
    }
    return out;
}

std::vector<uint8_t> tableBytes(const CxImage& image) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < (1u << image.GetBpp()); ++i) {
        const RgbQuad c = image.GetPaletteColor(i);
        out.insert(out.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
    }
    return out;
}

std::vector<uint8_t> contents(CxMemFile& file) {
    const int64_t size = file.Size();
    return size > 0 ? std::vector<uint8_t>(file.Buffer(), file.Buffer() + size) : std::vector<uint8_t>{};
}

struct Written {
    bool ok = false;
    std::vector<uint8_t> bytes;
    GifFileRead file;
};

Written encodeList(CxImageGIF& writer, std::vector<CxImage*> list, bool localTables = true) {
    CxMemFile sink;
    Written out;
    out.ok = writer.Encode(sink, list.data(), static_cast<int>(list.size()), localTables);
    out.bytes = contents(sink);
    out.file = readGif(out.bytes.data(), out.bytes.size());
    return out;
}

uint8_t diagonal(int x, int y) { return static_cast<uint8_t>(x * 3 + y * 5); }

// ---------------------------------------------------------------- layout

TEST(GifEncodeLayout, OneImageThroughTheImageObjectIsAOneFrameFile) {
    const auto image = paletted(7, 5, 8, diagonal);
    image->Settings().xOffset = 3;
    image->Settings().yOffset = 2;
    CxMemFile sink;
    ASSERT_TRUE(image->Encode(sink, FORMAT_GIF)) << image->GetLastError();
    const std::vector<uint8_t> bytes = contents(sink);

    const std::vector<uint8_t> screen = {'G', 'I', 'F', '8', '9', 'a', 7, 0, 5, 0, 0xE7, 0, 0};
    ASSERT_GT(bytes.size(), 13u + 768u + 19u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 13), screen);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13, bytes.begin() + 13 + 768), tableBytes(*image));
    const std::vector<uint8_t> loop = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13 + 768, bytes.begin() + 13 + 768 + 19), loop);

    const GifFileRead file = readGif(bytes.data(), bytes.size());
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.blocks, (std::vector<std::string>{"loop", "control", "image", "trailer"}));
    EXPECT_EQ(file.loopValue, 0);
    const GifImageRead& frame = file.images.at(0);
    EXPECT_TRUE(frame.hasControl);
    EXPECT_EQ(frame.packed, 0);
    EXPECT_TRUE(frame.localTable.empty());
    EXPECT_EQ((std::vector<int>{frame.left, frame.top, frame.width, frame.height}), (std::vector<int>{3, 2, 7, 5}));
    EXPECT_EQ(frame.minCodeSize, 8);
    EXPECT_EQ(frame.lzw.error, "");
    EXPECT_EQ(frame.lzw.pixels, pictureOrder(7, 5, 8, diagonal));
}

TEST(GifEncodeLayout, LaterFramesCarryTheirOwnColourTables) {
    const IndexAt a = diagonal, b = [](int x, int y) { return uint8_t(x ^ y); }, c = [](int x, int) { return uint8_t(15 - x); };
    const auto first = paletted(10, 8, 4, a, 1);
    const auto second = paletted(6, 4, 4, b, 2);
    const auto third = paletted(3, 9, 4, c, 3);
    second->Settings().xOffset = 4;
    third->Settings().yOffset = 1;
    second->Settings().frameDelay = 20;
    CxImageGIF writer;
    const Written out = encodeList(writer, {first.get(), second.get(), third.get()});
    ASSERT_TRUE(out.ok) << writer.GetLastError();
    const GifFileRead& file = out.file;
    ASSERT_EQ(file.error, "");

    EXPECT_EQ((std::vector<int>{file.width, file.height, file.packed}), (std::vector<int>{10, 8, 0xE3}));
    EXPECT_EQ(file.globalTable, tableBytes(*first));
    EXPECT_EQ(file.blocks, (std::vector<std::string>{"loop", "control", "image", "control", "image", "control",
                                                     "image", "trailer"}));
    const CxImage* sources[] = {first.get(), second.get(), third.get()};
    const IndexAt* pictures[] = {&a, &b, &c};
    ASSERT_EQ(file.images.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const GifImageRead& frame = file.images[i];
        const CxImage& source = *sources[i];
        EXPECT_EQ(frame.packed, i == 0 ? 0 : 0x83);
        EXPECT_EQ(frame.localTable, i == 0 ? std::vector<uint8_t>{} : tableBytes(source));
        EXPECT_EQ((std::vector<int>{frame.left, frame.top, frame.width, frame.height, frame.delay}),
                  (std::vector<int>{source.Settings().xOffset, source.Settings().yOffset, int(source.GetWidth()),
                                    int(source.GetHeight()), int(source.Settings().frameDelay)}));
        EXPECT_EQ(frame.minCodeSize, 4);
        EXPECT_EQ(frame.lzw.error, "");
        EXPECT_EQ(frame.lzw.pixels, pictureOrder(source.GetWidth(), source.GetHeight(), 4, *pictures[i]));
    }
}

TEST(GifEncodeLayout, WithoutLocalTablesEveryFrameUsesTheGlobalOne) {
    const auto first = paletted(4, 4, 8, diagonal, 1);
    const auto second = paletted(4, 4, 8, diagonal, 2);
    CxImageGIF writer;
    const Written out = encodeList(writer, {first.get(), second.get()}, false);
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.file.error, "");
    EXPECT_EQ(out.file.globalTable, tableBytes(*first));
    ASSERT_EQ(out.file.images.size(), 2u);
    EXPECT_EQ(out.file.images[1].packed, 0);
    EXPECT_TRUE(out.file.images[1].localTable.empty());
}

TEST(GifEncodeLayout, OneBitImageUsesTheSmallestCodeSize) {
    const IndexAt stripes = [](int x, int y) { return uint8_t((x + y) % 3 == 0); };
    const auto image = paletted(9, 4, 1, stripes);
    CxImageGIF writer;
    const Written out = encodeList(writer, {image.get()});
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.file.error, "");
    EXPECT_EQ(out.file.packed, 0x80);
    EXPECT_EQ(out.file.globalTable, tableBytes(*image));
    const GifImageRead& frame = out.file.images.at(0);
    EXPECT_EQ(frame.minCodeSize, 2);
    ASSERT_GE(frame.lzw.codes.size(), 3u);
    EXPECT_EQ(frame.lzw.codes.front(), 4);  // the clear code
    EXPECT_EQ(frame.lzw.codeWidths[0], 3);
    EXPECT_EQ(frame.lzw.codeWidths[1], 3);
    EXPECT_EQ(frame.lzw.codes.back(), 5);  // the end code
    EXPECT_EQ(frame.lzw.error, "");
    EXPECT_EQ(frame.lzw.pixels, pictureOrder(9, 4, 1, stripes));
}

// ---------------------------------------------------------------- graphic control

struct ControlCase {
    const char* name;
    uint8_t disposal;
    bool transparent;
    uint32_t delay;
    RgbQuad transparentColour;
    uint8_t flags;
    uint16_t writtenDelay;
    uint8_t transparentIndex;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class GifEncodeControl : public testing::TestWithParam<ControlCase> {};

TEST_P(GifEncodeControl, FrameSettingsBecomeTheExtension) {
    const ControlCase& c = GetParam();
    const auto image = paletted(3, 3, 4, diagonal);
    image->Settings().disposal = c.disposal;
    image->Settings().transparent = c.transparent;
    image->Settings().frameDelay = c.delay;
    image->Settings().transparentColour = c.transparentColour;
    CxImageGIF writer;
    const Written out = encodeList(writer, {image.get()});
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.file.error, "");
    const GifImageRead& frame = out.file.images.at(0);
    ASSERT_TRUE(frame.hasControl);
    EXPECT_EQ(frame.controlFlags, c.flags);
    EXPECT_EQ(frame.delay, c.writtenDelay);
    EXPECT_EQ(frame.transparentIndex, c.transparentIndex);
    // The caller's image keeps its settings; only the written copy is reset.
    EXPECT_EQ(image->Settings().disposal, c.disposal);
}

INSTANTIATE_TEST_SUITE_P(
    Gif, GifEncodeControl,
    testing::Values(ControlCase{"NothingSet", 0, false, 0, {}, 0x00, 0, 0},
                    ControlCase{"DisposalFour", 4, false, 0, {}, 0x10, 0, 0},
                    ControlCase{"DisposalFiveIsNone", 5, false, 0, {}, 0x00, 0, 0},
                    ControlCase{"DisposalSevenIsNone", 7, true, 0, {}, 0x01, 0, 0},
                    ControlCase{"RestoreToBackgroundWithTransparency", 2, true, 0, {}, 0x09, 0, 0},
                    ControlCase{"DelayOverOneByte", 1, false, 300, {}, 0x04, 300, 0},
                    ControlCase{"ExactTransparentColour", 0, true, 0, tableColour(9, 0), 0x01, 0, 9},
                    ControlCase{"NearTransparentColour", 0, true, 0,
                                RgbQuad{tableColour(5, 0).rgbBlue, uint8_t(tableColour(5, 0).rgbGreen - 2),
                                        uint8_t(tableColour(5, 0).rgbRed + 1), 0},
                                0x01, 0, 5}),
    [](const testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- loop count

struct LoopCase {
    const char* name;
    int32_t loops;
    bool extension;
    uint16_t value;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class GifEncodeLoops : public testing::TestWithParam<LoopCase> {};

TEST_P(GifEncodeLoops, LoopCountDecidesTheApplicationExtension) {
    const LoopCase& c = GetParam();
    const auto image = paletted(2, 2, 8, diagonal);
    CxImageGIF writer;
    if (c.loops != 0) writer.SetLoops(c.loops);
    EXPECT_EQ(writer.GetLoops(), c.loops);
    const Written out = encodeList(writer, {image.get(), image.get()});
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.file.error, "");
    ASSERT_FALSE(out.file.blocks.empty());
    EXPECT_EQ(out.file.blocks.front() == "loop", c.extension);
    EXPECT_EQ(std::count(out.file.blocks.begin(), out.file.blocks.end(), "loop"), c.extension ? 1 : 0);
    if (c.extension) {
        EXPECT_EQ(out.file.loopValue, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Gif, GifEncodeLoops,
                         testing::Values(LoopCase{"FreshWriterLoopsForever", 0, true, 0},
                                         LoopCase{"OncePlaysWithoutExtension", 1, false, 0},
                                         LoopCase{"TwiceRepeatsOnce", 2, true, 1},
                                         LoopCase{"TenTimes", 10, true, 9},
                                         LoopCase{"NegativeLoopsForever", -5, true, 0},
                                         LoopCase{"BeyondSixteenBitsIsCapped", 70000, true, 0xFFFF}),
                         [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char* name;
    bool withFile;
    bool withList;
    int count;
    // One letter per list entry: p paletted, t true colour, e empty, n null.
    const char* entries;
    const char* error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class GifEncodeRefusal : public testing::TestWithParam<RefusalCase> {};

constexpr char trueColourRefusal[] =
    "CxImageGIF::Encode cannot create animated GIFs with a true color frame. Use DecreaseBpp before";

TEST_P(GifEncodeRefusal, FailsWithItsTextAndWritesNothing) {
    const RefusalCase& c = GetParam();
    std::vector<std::unique_ptr<CxImage>> owned;
    std::vector<CxImage*> list;
    for (const char* e = c.entries; *e; ++e) {
        if (*e == 'n') {
            list.push_back(nullptr);
            continue;
        }
        owned.push_back(*e == 'p' ? paletted(4, 3, 8, diagonal) : std::make_unique<CxImage>());
        if (*e == 't') owned.back()->Create(4, 3, 24);
        list.push_back(owned.back().get());
    }
    CxMemFile sink;
    CxImageGIF writer;
    EXPECT_FALSE(writer.Encode(c.withFile ? &sink : nullptr, c.withList ? list.data() : nullptr, c.count, true));
    EXPECT_STREQ(writer.GetLastError(), c.error);
    EXPECT_TRUE(contents(sink).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Gif, GifEncodeRefusal,
    testing::Values(RefusalCase{"NoFileComesFirst", false, false, 0, "", "invalid file pointer"},
                    RefusalCase{"NoFileWithGoodImages", false, true, 1, "p", "invalid file pointer"},
                    RefusalCase{"NoList", true, false, 1, "p", "multipage GIF, no images!"},
                    RefusalCase{"ZeroCount", true, true, 0, "p", "multipage GIF, no images!"},
                    RefusalCase{"NegativeCount", true, true, -1, "p", "multipage GIF, no images!"},
                    RefusalCase{"NullFirstImage", true, true, 2, "np", "multipage GIF, no images!"},
                    RefusalCase{"NullLaterImage", true, true, 3, "ppn", "Bad image pointer"},
                    RefusalCase{"EmptyFirstImage", true, true, 2, "ep", "Empty image"},
                    RefusalCase{"EmptyLaterImage", true, true, 2, "pe", "Empty image"},
                    RefusalCase{"TrueColourLaterFrame", true, true, 3, "ppt", trueColourRefusal},
                    RefusalCase{"TrueColourBeforeANullEntry", true, true, 3, "ptn", trueColourRefusal},
                    RefusalCase{"EmptyBeforeATrueColourFrame", true, true, 3, "pet", "Empty image"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(GifEncodeRefusals, TrueColourImageThroughTheImageObject) {
    CxImage image;
    ASSERT_NE(image.Create(4, 4, 24), nullptr);
    CxMemFile sink;
    EXPECT_FALSE(image.Encode(sink, FORMAT_GIF));
    EXPECT_STREQ(image.GetLastError(), trueColourRefusal);
    EXPECT_TRUE(contents(sink).empty());
}

// A file that takes every byte but then reports a failure.
class FailingFile : public CxMemFile {
public:
    long Error() override { return 1; }
};

TEST(GifEncodeRefusals, WriteErrorIsReportedButTheEncodeStands) {
    const auto image = paletted(5, 5, 8, diagonal);
    CxImageGIF writer;
    CxImage* list[] = {image.get()};
    FailingFile failing;
    EXPECT_TRUE(writer.Encode(failing, list, 1, true));
    EXPECT_STREQ(writer.GetLastError(), "Write Error in GIF file");

    CxImageGIF clean;
    CxMemFile sink;
    EXPECT_TRUE(clean.Encode(sink, list, 1, true));
    EXPECT_STREQ(clean.GetLastError(), "");
}

// ---------------------------------------------------------------- pixel data

struct PictureCase {
    const char* name;
    uint32_t width, height, bpp;
    IndexAt index;
    bool passesCodeSpace;  // enough distinct strings for a clear code mid-stream
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class GifEncodePixels : public testing::TestWithParam<PictureCase> {};

// Deterministic per position, so the expectation needs no stored copy.
uint8_t noise(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<uint8_t>(h >> 8);
}

TEST_P(GifEncodePixels, DecodeBackExactly) {
    const PictureCase& c = GetParam();
    const auto image = paletted(c.width, c.height, c.bpp, c.index);
    CxImageGIF writer;
    const Written out = encodeList(writer, {image.get()});
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.file.error, "");
    const GifImageRead& frame = out.file.images.at(0);
    ASSERT_EQ(frame.lzw.error, "");
    EXPECT_TRUE(frame.lzw.pixels == pictureOrder(c.width, c.height, c.bpp, c.index)) << "pixels differ";
    if (c.passesCodeSpace) {
        EXPECT_GT(frame.lzw.clearCodes, 0);
    }
    ASSERT_FALSE(frame.subBlockSizes.empty());
    for (size_t i = 0; i + 1 < frame.subBlockSizes.size(); ++i) ASSERT_EQ(frame.subBlockSizes[i], 254) << i;
    EXPECT_LE(frame.subBlockSizes.back(), 254);
}

INSTANTIATE_TEST_SUITE_P(
    Gif, GifEncodePixels,
    testing::Values(PictureCase{"EightBitNoise", 160, 120, 8, noise, true},
                    PictureCase{"FourBitNoise", 200, 150, 4, noise, true},
                    PictureCase{"OneBitNoise", 300, 200, 1, noise, true},
                    PictureCase{"SparseOnZero", 257, 190, 8,
                                [](int x, int y) { return uint8_t(noise(x, y) < 40 ? noise(y, x) : 0); }, true},
                    PictureCase{"UniformLarge", 640, 480, 8, [](int, int) { return uint8_t(0); }, false},
                    PictureCase{"RepeatingPattern", 333, 101, 8, diagonal, false},
                    PictureCase{"SinglePixel", 1, 1, 8, [](int, int) { return uint8_t(200); }, false},
                    PictureCase{"OneColumn", 1, 700, 4, noise, false}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zol::test
