// The image object's conventional GIF decoder: well-formed files built here
// and written by Pillow and ImageMagick, and malformed ones that must fail
// without reading past the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "codecs/io/cx_mem_file.h"
#include "gif_fixture.h"
#include "image/cx_image.h"
#include "image/cx_image_gif.h"
#include "sha256.h"
#include "test_support.h"

namespace zol::test {
namespace {

const fs::path fixtureDir = fs::path(ZOL_TEST_DATA_DIR) / "gif";

// What one call of decodeGif leaves behind. decode() fills it whether the call succeeded or not,
// so the tests of malformed files can check the error text and the counts too.
struct Decoded {
    bool ok = false;
    std::string error;
    GifFileFacts facts;
    CxImage image;
    // The count the image itself reports, kept beside facts.frameCount because the two are checked
    // separately.
    int32_t frameCountSetting = 0;
    // The picture's colours as red, green, blue bytes, rows top to bottom.
    std::string rgb() const {
        std::string out;
        for (uint32_t y = 0; y < image.GetHeight(); ++y) {
            for (uint32_t x = 0; x < image.GetWidth(); ++x) {
                // The image counts its rows from the bottom, so output row y is read from row
                // height - 1 - y: with a height of 20 the first row written is row 19.
                const RgbQuad c = image.GetPixelColor(x, int64_t{image.GetHeight()} - 1 - y);
                out += {static_cast<char>(c.rgbRed), static_cast<char>(c.rgbGreen), static_cast<char>(c.rgbBlue)};
            }
        }
        return out;
    }
};

// Decodes from an exactly sized copy, so that a read past the end is seen.
std::unique_ptr<Decoded> decode(const std::string& bytes, int32_t frameIndex = 0) {
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    CxMemFile file(data.data(), data.size());
    auto d = std::make_unique<Decoded>();
    d->ok = decodeGif(file, d->image, frameIndex, d->facts);
    d->error = d->image.GetLastError();
    d->frameCountSetting = d->image.GetFrameCount();
    return d;
}

// Three frames that differ in what a decoder must handle: frame 0 is 12x7 with the global table,
// frame 1 is 13x8 with a local table and a transparent index, frame 2 is 14x9 and interlaced. The
// offsets (0,0), (2,3) and (4,6) keep them inside the 30x20 screen. The byte offsets used further
// down rely on the global table of 768 bytes and on the control extension before each image, so a
// change here moves them.
GifFile threeFrames() {
    GifFile file = gifFile(30, 20, colourTable(8));
    for (uint32_t i = 0; i < 3; ++i) {
        GifImage image = patternImage(static_cast<uint16_t>(12 + i), static_cast<uint16_t>(7 + i), i == 1 ? 3 : 8, i);
        image.left = static_cast<uint16_t>(i * 2);
        image.top = static_cast<uint16_t>(i * 3);
        image.control = true;
        image.delay = static_cast<uint16_t>(5 + i);
        image.disposal = static_cast<uint8_t>(i);
        image.transparent = i == 1;
        image.transparentIndex = 6;
        image.interlaced = i == 2;
        if (i == 1) image.localTable = colourTable(3, 4);
        file.images.push_back(image);
    }
    return file;
}

TEST(GifDecoder, EveryFrameOfAFileWithItsAttributes) {
    const GifFile file = threeFrames();
    const std::string bytes = gifBytes(file);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto d = decode(bytes, i);
        ASSERT_TRUE(d->ok) << d->error;
        const GifImage& image = file.images[i];
        // Frame 1 must take its colours from its own table, the other two from the global one.
        const std::string& table = image.localTable.empty() ? file.globalTable : image.localTable;
        EXPECT_EQ(d->image.GetWidth(), image.width);
        EXPECT_EQ(d->image.GetHeight(), image.height);
        EXPECT_EQ(d->image.GetBpp(), 8u);
        EXPECT_EQ(d->image.GetFormat(), FORMAT_GIF);
        EXPECT_EQ(d->rgb(), rgbOf(image.indices, table));
        const ImageSettings& s = d->image.Settings();
        EXPECT_EQ(s.xOffset, image.left);
        EXPECT_EQ(s.yOffset, image.top);
        EXPECT_EQ(s.frameDelay, image.delay);
        EXPECT_EQ(s.disposal, image.disposal);
        EXPECT_EQ(s.transparent, image.transparent);
        if (image.transparent) {
            EXPECT_EQ(s.transparentIndex, 6);
            // Entry 6 starts at byte 18 of the table, which stores red, green, blue. RgbQuad is
            // initialised blue first, hence the order 20, 19, 18.
            EXPECT_EQ(s.transparentColour, (RgbQuad{uint8_t(table[20]), uint8_t(table[19]), uint8_t(table[18]), 0}));
        }
        // The count is 3 whichever frame was asked for, so the decoder has to read on to the end
        // of the file after the wanted image.
        EXPECT_EQ(d->facts.frameCount, 3);
        EXPECT_EQ(d->frameCountSetting, 3);
        // A local table of 8 entries fills the first 8 palette entries.
        EXPECT_EQ(d->image.GetPaletteColor(7),
                  (RgbQuad{uint8_t(table[23]), uint8_t(table[22]), uint8_t(table[21]), 0}));
    }
}

TEST(GifDecoder, ReadsTheLoopCountAndComments) {
    std::string bytes = gifBytes(threeFrames());
    // The explicit length is needed because the block holds zero bytes, at which a string made
    // from the bare literal would end. The loop count is stored low byte first: 05 00 is 5.
    const std::string loop("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x05\x00\x00", 19);
    // Two sub-blocks of 3 and 4 bytes, whose texts must come out joined without the length bytes
    // between them.
    const std::string comment("\x21\xFE\x03one\x04 two\x00", 12);
    // 13 bytes of header and screen descriptor plus 768 of colour table put both extensions before
    // the first image. As frame 1 is decoded, they must be picked up on the way past frame 0.
    bytes.insert(13 + 768, loop + comment);
    const auto d = decode(bytes, 1);
    ASSERT_TRUE(d->ok) << d->error;
    EXPECT_TRUE(d->facts.looping);
    EXPECT_EQ(d->facts.loopCount, 5);
    EXPECT_EQ(d->facts.comment, "one two");
    EXPECT_EQ(d->facts.frameCount, 3);

    const auto plain = decode(gifBytes(threeFrames()));
    ASSERT_TRUE(plain->ok);
    EXPECT_FALSE(plain->facts.looping);
    EXPECT_TRUE(plain->facts.comment.empty());
}

// One line of manifest.txt, with the fields in the order they are read. The left and top values
// are read to keep the columns in step; the test below does not compare them.
struct ManifestFrame {
    std::string name;
    int32_t frame;
    uint32_t width, height, left, top;
    std::string sha256;
};

TEST(GifDecoder, FixtureFramesEqualWhatPillowDecodes) {
    std::istringstream in(readFile(fixtureDir / "manifest.txt"));
    std::vector<ManifestFrame> frames;
    ManifestFrame f;
    while (in >> f.name >> f.frame >> f.width >> f.height >> f.left >> f.top >> f.sha256) frames.push_back(f);
    // Without this, a manifest that yields no entry would let the test pass with nothing checked.
    ASSERT_FALSE(frames.empty());
    for (const ManifestFrame& m : frames) {
        SCOPED_TRACE(m.name + " frame " + std::to_string(m.frame));
        const auto d = decode(readFile(fixtureDir / m.name), m.frame);
        ASSERT_TRUE(d->ok) << d->error;
        EXPECT_EQ(d->image.GetWidth(), m.width);
        EXPECT_EQ(d->image.GetHeight(), m.height);
        const std::string rgb = d->rgb();
        EXPECT_EQ(sha256Hex(rgb.data(), rgb.size()), m.sha256);
        // The number of manifest lines with this name is the expected frame count, so the manifest
        // has to list every frame of a file, not a selection.
        const auto count = std::count_if(frames.begin(), frames.end(), [&](const ManifestFrame& o) { return o.name == m.name; });
        EXPECT_EQ(d->facts.frameCount, count);
    }
}

// The LZW data is decoded from the stream's own minimum code size, 2 to 11,
// whatever the colour table's depth.
TEST(GifDecoder, DecodesFromAnyMinimumCodeSize) {
    // The pairs cover both ends of the range, 2 and 11, and minimum code sizes well above the
    // table's depth. At 11 the first code is already 12 bits wide, the widest GIF allows.
    for (const auto& [tableBits, codeSize] : {std::pair{8u, 11}, std::pair{2u, 8}, std::pair{6u, 9}, std::pair{1u, 2},
                                              std::pair{3u, 11}}) {
        SCOPED_TRACE("table bits " + std::to_string(tableBits) + ", code size " + std::to_string(codeSize));
        const std::string table = colourTable(tableBits, 2);
        GifImage image = patternImage(90, 70, tableBits, 4);
        // Changes the code size alone: the indices still fit the table's depth, so the expected
        // colours stay the same.
        image.codeSize = static_cast<uint8_t>(codeSize);
        const auto d = decode(gifBytes(gifFile(90, 70, table, {image})));
        ASSERT_TRUE(d->ok) << d->error;
        EXPECT_EQ(d->rgb(), rgbOf(image.indices, table));
    }
}

// One damaged file with the frame to ask for and the failure expected. The frame count is the
// number of images counted before the decoder gave up: 3 when it fails after the last image, 0
// when it fails in the first.
struct Malformed {
    const char* what;
    std::string bytes;
    int32_t frameIndex;
    const char* error;
    int32_t frameCount;
};

// Takes the string by value, so the shared good file stays intact and calls can be nested to
// change two bytes. The offset must lie inside the string.
std::string withByte(std::string bytes, size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

// The offset of the first image's LZW minimum code size in threeFrames().
constexpr size_t firstCodeSize = 13 + 768 + 8 + 10;

class GifDecoderRefuses : public testing::TestWithParam<Malformed> {};

TEST_P(GifDecoderRefuses, MalformedFile) {
    const Malformed& c = GetParam();
    const auto d = decode(c.bytes, c.frameIndex);
    EXPECT_FALSE(d->ok);
    EXPECT_EQ(d->error, c.error);
    EXPECT_EQ(d->facts.frameCount, c.frameCount);
    EXPECT_EQ(d->frameCountSetting, c.frameCount);
}

const std::string good = gifBytes(threeFrames());

// Offsets into the good file start from 13 + 768, where the first control extension begins: 2
// further is its length byte, and 8 further the image descriptor, whose width is in bytes 5 and 6.
// The unknown block replaces the trailer, so the file is refused although the wanted frame 0 was
// complete and all 3 images were counted. A negative index is refused with a count of 0, an index
// of 3 only once the images are counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, GifDecoderRefuses,
    testing::Values(
        Malformed{"signature", withByte(good, 3, '9'), 0, "GIF: not a GIF file", 0},
        Malformed{"empty", "", 0, "GIF: not a GIF file", 0},
        Malformed{"short header", good.substr(0, 10), 0, "GIF: file ends inside the header", 0},
        Malformed{"short global table", good.substr(0, 300), 0, "GIF: file ends inside a colour table", 0},
        Malformed{"frame index beyond", good, 3, "GIF: no image with that frame index", 3},
        Malformed{"negative frame index", good, -1, "GIF: negative frame index", 0},
        Malformed{"no image", gifBytes(gifFile(4, 4, colourTable(1))), 0, "GIF: no image in the file", 0},
        Malformed{"code size 12", withByte(good, firstCodeSize, 12), 0, "GIF: bad LZW code size", 0},
        Malformed{"code size 1", withByte(good, firstCodeSize, 1), 0, "GIF: bad LZW code size", 0},
        Malformed{"unknown block", withByte(good, good.size() - 1, 0x42), 0, "GIF: unknown block in the data stream", 3},
        Malformed{"zero width", withByte(withByte(good, 13 + 768 + 8 + 5, 0), 13 + 768 + 8 + 6, 0), 0,
                  "GIF: image of no size", 0},
        Malformed{"cut in the data", good.substr(0, firstCodeSize + 40), 0,
                  "GIF: file ends inside a block", 0},
        Malformed{"bad control block", withByte(good, 13 + 768 + 2, 2), 0, "GIF: bad graphic control extension", 0},
        Malformed{"code beyond the dictionary",
                  gifBytes(gifFile(4, 1, colourTable(2), {[] {
                                       GifImage i;
                                       i.width = 4, i.height = 1;
                                       // Clear code 4, colour 1, then 7. After the first colour
                                       // the next free entry is 6, so 7 cannot exist yet; 5 would
                                       // be the end code.
                                       i.lzw = packCodes({{4, 3}, {1, 3}, {7, 3}, {5, 3}});
                                       return i;
                                   }()})),
                  0, "GIF: bad LZW code", 0},
        Malformed{"first code not a colour",
                  gifBytes(gifFile(4, 1, colourTable(2), {[] {
                                       GifImage i;
                                       i.width = 4, i.height = 1;
                                       // Right after the clear code 4 there is no previous string
                                       // to build on, so the first code must be a colour, 0 to 3;
                                       // 6 is not.
                                       i.lzw = packCodes({{4, 3}, {6, 3}, {5, 3}});
                                       return i;
                                   }()})),
                  0, "GIF: bad LZW code", 0},
        Malformed{"too few pixels",
                  gifBytes(gifFile(4, 2, colourTable(2), {[] {
                                       GifImage i;
                                       i.width = 4, i.height = 2;
                                       // Three indices for a picture of 4 x 2 = 8 pixels, followed
                                       // by a proper end, so the LZW codes themselves are valid.
                                       i.lzw = gifLzw({1, 2, 3}, 2);
                                       return i;
                                   }()})),
                  0, "GIF: image data ends before the picture is complete", 0}),
    [](const testing::TestParamInfo<Malformed>& info) {
        // Test names may hold only letters, digits and underscores, so a new case should be
        // described with letters, digits and spaces, and differently from the others.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Cut anywhere, the file decodes only when the cut falls between blocks
// after the wanted image; a missing trailer is accepted.
TEST(GifDecoder, TruncationAtAnyByte) {
    const GifFile file = threeFrames();
    // The lengths at which the cut file must still decode frame 0. There are six: the end of each
    // of the three images, the two ends of the control extensions that follow images 1 and 2, and
    // the whole file.
    std::set<size_t> clean;
    for (size_t n = 1; n <= 3; ++n) {
        GifFile part = file;
        part.images.resize(n);
        part.trailer = false;
        const size_t end = gifBytes(part).size();
        clean.insert(end);
        // A control extension takes 8 bytes, and a cut after it falls between blocks again. After
        // the third image comes the trailer instead, so nothing is added for n = 3.
        if (n < 3) clean.insert(end + 8);  // after the next image's control extension
    }
    clean.insert(good.size());
    // Runs from the empty file to the complete one, both included.
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        const auto d = decode(good.substr(0, cut));
        EXPECT_EQ(d->ok, clean.count(cut) == 1) << cut << ": " << d->error;
    }
}

// Excess data after a complete picture is ignored, and so is an end code
// that never comes.
TEST(GifDecoder, DataBeyondThePictureIsIgnored) {
    GifImage image;
    image.width = 3, image.height = 1;
    // Six indices for a picture of three pixels: the last three must be dropped without an error
    // or a write past the row.
    image.lzw = gifLzw({1, 2, 3, 0, 0, 1}, 2);
    const std::string table = colourTable(2);
    const auto extra = decode(gifBytes(gifFile(3, 1, table, {image})));
    ASSERT_TRUE(extra->ok) << extra->error;
    EXPECT_EQ(extra->rgb(), rgbOf({1, 2, 3}, table));

    // Clear code 4 and the colours 1, 2, 3, but no end code 5. The picture is complete with the
    // third colour, so the decoder must not insist on the end code.
    image.lzw = packCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}});
    const auto noEnd = decode(gifBytes(gifFile(3, 1, table, {image})));
    ASSERT_TRUE(noEnd->ok) << noEnd->error;
    EXPECT_EQ(noEnd->rgb(), rgbOf({1, 2, 3}, table));
}

TEST(GifDecoder, PictureBeyondTheImageLimitFails) {
    GifImage image = patternImage(2, 2, 1);
    // Only the declared size is raised; the data still holds four pixels. At 8 bits a pixel the
    // picture would need over 4 billion bytes, and the expected text shows that creating the image
    // has to fail before the short data is noticed.
    image.width = 65535, image.height = 65535;
    const auto d = decode(gifBytes(gifFile(2, 2, colourTable(1), {image})));
    EXPECT_FALSE(d->ok);
    EXPECT_EQ(d->error, "CxImage::Create Too big memory size for alloc");
}

}  // namespace
}  // namespace zol::test
