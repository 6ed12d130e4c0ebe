// The tolerant GIF scanner and its LZW frame decoder on files built here,
// damaged in the ways recovery meets, and on fixtures checked with Pillow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "codecs/gif/gif_frame.h"
#include "codecs/gif/gif_input.h"
#include "codecs/gif/gif_scanner.h"
#include "codecs/gif/gif_string_table.h"
#include "diagnostics/logger.h"
#include "gif_fixture.h"
#include "run/run_error.h"
#include "sha256.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

const fs::path fixtureDir = fs::path(ZOL_TEST_DATA_DIR) / "gif";

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The frame's pixels at its current size.
std::string pixelsOf(const GifFrame& frame) {
    if (!frame.Pixels()) return {};
    return std::string(reinterpret_cast<const char*>(frame.Pixels()), size_t{frame.Width()} * frame.Height() * 3);
}

GifScanner scanBytes(const std::string& bytes) {
    const std::vector<uint8_t> data = bytesOf(bytes);
    GifMemoryInput input(data);
    GifScanner scanner;
    scanner.Scan(input);
    return scanner;
}

// A frame decoded from LZW data as the scanner hands it over.
std::unique_ptr<GifFrame> decodeFrame(uint32_t width, uint32_t height, uint32_t bits, bool interlaced,
                                      const std::string& table, const std::string& lzw) {
    auto frame = std::make_unique<GifFrame>(width, height, bits, interlaced, bytesOf(table), bytesOf(lzw));
    frame->Decode();
    return frame;
}

// Codes at the sizes a decoder reads them: the size grows once the next
// dictionary entry no longer fits in it.
class CodeStream {
public:
    // The first code after the leading clear makes no entry; the first
    // entry code makes the entry clear + 2.
    explicit CodeStream(uint32_t bits) : bits_(bits), size_(bits + 1), next_((1u << bits) + 2) {}
    // A code that makes the decoder add an entry.
    void entryCode(uint32_t code) {
        codes_.emplace_back(code, size_);
        if (next_ >= (1u << size_) - 1) ++size_;
        ++next_;
    }
    void code(uint32_t code, uint32_t size) { codes_.emplace_back(code, size); }
    // After a clear code: the next entry is made at the end code's place.
    void cleared() { size_ = bits_ + 1, next_ = (1u << bits_) + 1; }
    uint32_t next() const { return next_; }
    uint32_t size() const { return size_; }
    std::string bytes() const { return packCodes(codes_); }

private:
    uint32_t bits_, size_, next_;
    std::vector<std::pair<uint32_t, uint32_t>> codes_;
};

class GifDecodeTest : public testing::Test {
protected:
    void SetUp() override {
        engineLog().OpenFile((dir / "engine.log").string().c_str(), true);
        engineLog().Enable();
    }
    void TearDown() override { engineLog().CloseFile(); }
    bool logged(const std::string& line) const {
        const auto lines = logMessages(dir / "engine.log");
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    ScratchDir dir;
};

// ---------------------------------------------------------------------------
// The frame decoder.

struct RoundTrip {
    uint32_t bits;
    uint16_t width, height;
    bool interlaced;
};

class GifFrameRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Standard LZW data, including dictionaries that fill up and are cleared,
// decodes to the colours of its indices in display order.
TEST_P(GifFrameRoundTrip, DecodesStandardDataToItsColours) {
    const RoundTrip c = GetParam();
    const std::string table = colourTable(c.bits, c.bits);
    GifImage image = patternImage(c.width, c.height, c.bits, c.width);
    image.interlaced = c.interlaced;
    GifFile file = gifFile(c.width, c.height, table, {image});
    const GifScanner scanner = scanBytes(gifBytes(file));
    ASSERT_EQ(scanner.Frames().size(), 1u);
    const GifFrame& frame = *scanner.Frames()[0];
    EXPECT_EQ(frame.Width(), c.width);
    EXPECT_EQ(frame.Height(), c.height);
    EXPECT_EQ(frame.PixelsWritten(), uint64_t{c.width} * c.height);
    EXPECT_EQ(pixelsOf(frame), rgbOf(image.indices, table));
}

INSTANTIATE_TEST_SUITE_P(Sizes, GifFrameRoundTrip,
                         testing::Values(RoundTrip{1, 1, 1, false}, RoundTrip{1, 33, 7, false},
                                         RoundTrip{1, 40, 21, true}, RoundTrip{2, 16, 16, false},
                                         RoundTrip{3, 5, 9, true}, RoundTrip{4, 64, 3, false},
                                         RoundTrip{5, 100, 100, false}, RoundTrip{8, 17, 9, true},
                                         RoundTrip{8, 200, 150, false}, RoundTrip{8, 1, 300, true},
                                         RoundTrip{7, 300, 1, false}, RoundTrip{8, 1000, 300, false},
                                         RoundTrip{3, 700, 500, true}),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             const RoundTrip& c = info.param;
                             return std::to_string(c.bits) + "bits_" + std::to_string(c.width) + "x" +
                                    std::to_string(c.height) + (c.interlaced ? "_interlaced" : "");
                         });

struct CodeSizeCase {
    uint32_t tableBits;
    uint8_t codeSize;  // the byte in the file
    uint32_t decodedWith;
    uint16_t width, height;
};

class GifFrameCodeSize : public testing::TestWithParam<CodeSizeCase> {};

// The data is decoded from the stream's own minimum code size when that is
// 2 to 11, whatever the colour table's depth; a byte out of that range
// leaves the table's depth.
TEST_P(GifFrameCodeSize, DecodesFromTheStreamsMinimumCodeSize) {
    const CodeSizeCase c = GetParam();
    const std::string table = colourTable(c.tableBits, 5);
    GifImage image = patternImage(c.width, c.height, c.tableBits, 3);
    image.codeSize = c.codeSize;
    const GifScanner scanner = scanBytes(gifBytes(gifFile(c.width, c.height, table, {image})));
    ASSERT_EQ(scanner.Frames().size(), 1u);
    const GifFrame& frame = *scanner.Frames()[0];
    EXPECT_EQ(frame.CodeBits(), c.decodedWith);
    EXPECT_EQ(frame.Bits(), std::max(c.tableBits, 2u));
    EXPECT_EQ(frame.PixelsWritten(), uint64_t{c.width} * c.height);
    EXPECT_EQ(pixelsOf(frame), rgbOf(image.indices, table));
}

INSTANTIATE_TEST_SUITE_P(Sizes, GifFrameCodeSize,
                         testing::Values(CodeSizeCase{8, 11, 11, 100, 100}, CodeSizeCase{2, 8, 8, 40, 30},
                                         CodeSizeCase{1, 2, 2, 33, 7}, CodeSizeCase{4, 7, 7, 64, 64},
                                         CodeSizeCase{6, 9, 9, 300, 200}, CodeSizeCase{3, 11, 11, 200, 150},
                                         CodeSizeCase{8, 12, 8, 50, 50}, CodeSizeCase{3, 1, 3, 20, 20},
                                         CodeSizeCase{1, 1, 2, 20, 20}, CodeSizeCase{5, 255, 5, 30, 30}),
                         [](const testing::TestParamInfo<CodeSizeCase>& info) {
                             const CodeSizeCase& c = info.param;
                             return std::to_string(c.tableBits) + "bitTable_codeSize" + std::to_string(c.codeSize);
                         });

// A literal code beyond the colour table shows black and takes its pixel.
TEST_F(GifDecodeTest, LiteralBeyondTheColourTableIsBlack) {
    const std::string table = " 0@P`p °À";
    const auto frame = std::make_unique<GifFrame>(3, 1, 2, false, bytesOf(table), bytesOf(gifLzw({1, 200, 3}, 8)), 8);
    frame->Decode();
    EXPECT_EQ(frame->PixelsWritten(), 3u);
    EXPECT_EQ(pixelsOf(*frame), table.substr(3, 3) + std::string(3, '\0') + table.substr(9, 3));
}

// A full dictionary is kept as it is: the encoder goes on with 12-bit codes
// that make no entries until it sends its clear code, and decoding carries
// on after that.
TEST_F(GifDecodeTest, FullDictionaryWaitsForTheClearCode) {
    CodeStream s(2);
    s.code(4, 3);
    s.code(1, 3);     // 1
    s.entryCode(2);   // 2; entry 6 = 1 2
    uint64_t zeros = 0;
    while (s.next() <= 4095) s.entryCode(0), ++zeros;  // entry 7 = 2 0, the others 0 0
    s.code(6, 12);    // 1 2
    s.code(3, 12);    // 3
    s.code(7, 12);    // 2 0
    s.code(4095, 12);  // 0 0
    s.code(4, 12);    // the clear code
    s.cleared();
    s.code(1, 3);     // 1
    s.entryCode(6);   // not yet made again: 1 1
    s.code(5, s.size());
    std::vector<uint8_t> expected(2 + zeros, 0);
    expected[0] = 1, expected[1] = 2;
    for (uint8_t i : {1, 2, 3, 2, 0, 0, 0, 1, 1, 1}) expected.push_back(i);
    const std::string table = colourTable(2, 7);
    const auto frame = decodeFrame(static_cast<uint32_t>(expected.size()), 1, 2, false, table, s.bytes());
    EXPECT_EQ(frame->PixelsWritten(), expected.size());
    EXPECT_EQ(pixelsOf(*frame), rgbOf(expected, table));
    EXPECT_FALSE(logged("Bad chain in index while parsing GIF"));
}

// Two colours are decoded with 2 bits: clear code 4, end code 5, and codes
// of 3 bits until entry 7 is made.
TEST_F(GifDecodeTest, OneBitFrameUsesClearCodeFourAndThreeBitCodes) {
    const std::string table = "\x10\x20\x30\xF0\xE0\xD0";
    const std::string lzw = packCodes({{4, 3}, {1, 3}, {0, 3}, {1, 3}, {1, 4}, {6, 4}, {5, 4}});
    const auto frame = decodeFrame(6, 1, 1, false, table, lzw);
    EXPECT_EQ(frame->Bits(), 2u);
    ASSERT_EQ(frame->ColourTable().size(), 4u);
    EXPECT_EQ(frame->PixelsWritten(), 6u);
    EXPECT_EQ(pixelsOf(*frame), rgbOf({1, 0, 1, 1, 1, 0}, table));
}

// Stream row k goes to the k-th row of the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
TEST_F(GifDecodeTest, InterlacedRowsLandInFourPassOrder) {
    const std::string table = colourTable(4);
    std::vector<uint8_t> stream;
    for (uint8_t k = 0; k < 10; ++k) stream.insert(stream.end(), 2, k);
    const auto frame = decodeFrame(2, 10, 4, true, table, gifLzw(stream, 4));
    const uint8_t streamRowOfRow[10] = {0, 5, 3, 6, 2, 7, 4, 8, 1, 9};
    std::vector<uint8_t> shown;
    for (uint8_t k : streamRowOfRow) shown.insert(shown.end(), 2, k);
    EXPECT_EQ(pixelsOf(*frame), rgbOf(shown, table));
}

// Data that ends early keeps what it decoded; the rest of the frame is black.
TEST_F(GifDecodeTest, ShortDataLeavesTheRestBlack) {
    const std::string table = colourTable(8, 3);
    const GifImage image = patternImage(60, 40, 8, 9);
    const std::string lzw = gifLzw(image.indices, 8);
    const auto frame = decodeFrame(60, 40, 8, false, table, lzw.substr(0, lzw.size() / 2));
    const uint64_t written = frame->PixelsWritten();
    ASSERT_GT(written, 0u);
    ASSERT_LT(written, 2400u);
    const std::string pixels = pixelsOf(*frame);
    EXPECT_EQ(pixels.substr(0, written * 3), rgbOf(image.indices, table).substr(0, written * 3));
    EXPECT_EQ(pixels.substr(written * 3), std::string(pixels.size() - written * 3, '\0'));
}

// A clear code keeps the dictionary: a code above the next free one still
// finds its old string, and the entry made from it follows the previous
// code (here the code 6 itself, so the next free code moves on first).
TEST_F(GifDecodeTest, ClearCodeKeepsTheOldEntries) {
    const std::string table = colourTable(2);
    const std::string lzw = packCodes({{4, 3}, {1, 3}, {0, 3}, {4, 3}, {6, 3}, {6, 3}, {5, 4}});
    const auto frame = decodeFrame(7, 1, 2, false, table, lzw);
    EXPECT_EQ(frame->PixelsWritten(), 7u);
    EXPECT_EQ(pixelsOf(*frame), rgbOf({1, 0, 0, 1, 1, 0, 1}, table));
}

// The next free code pushed past 4095 by a previous code equal to it is a
// bad chain: logged, nothing emitted, and decoding goes on after the clear
// that a dictionary gone beyond its end implies (the code read at 13 bits
// gives one bit back).
TEST_F(GifDecodeTest, CodeBeyondTheDictionaryIsABadChain) {
    CodeStream s(2);
    s.code(4, 3);
    s.code(0, 3);
    while (s.next() <= 4095) s.entryCode(0);  // entries 6 to 4095: the dictionary is full
    s.code(4, 12);                           // the clear code, at 12 bits
    s.cleared();
    while (s.next() <= 4093) s.entryCode(0);  // entries 5 to 4093 over the old ones
    s.code(4095, 12);                        // the old entry 4095: entry 4094 made and emitted
    s.code(4095, 12);                        // previous 4095 = next 4095: entry 4096 is a bad chain
    s.code(0, 12);                           // read as a clear at 13 bits, one bit given back
    s.code(2, 3);                            // and decoding goes on: one more pixel
    s.code(5, 3);
    const std::string table = colourTable(2);
    const auto frame = decodeFrame(100, 100, 2, false, table, s.bytes());
    EXPECT_TRUE(logged("Bad chain in index while parsing GIF"));
    EXPECT_TRUE(logged("Starting to process next image LZW data..."));
    const uint64_t zeros = 1 + 4090 + 4089 + 2;
    ASSERT_EQ(frame->PixelsWritten(), zeros + 1);
    const std::string pixels = pixelsOf(*frame);
    EXPECT_EQ(pixels.substr(0, zeros * 3), rgbOf(std::vector<uint8_t>(zeros, 0), table));
    EXPECT_EQ(pixels.substr(zeros * 3, 3), rgbOf({2}, table));
}

// Arbitrary data decodes to a defined picture of at most the frame's size.
TEST_F(GifDecodeTest, GarbageDataStaysInsideTheFrame) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::string junk;
        uint32_t state = seed;
        for (int i = 0; i < 3000; ++i) {
            state = state * 1664525u + 1013904223u;
            junk.push_back(static_cast<char>(state >> 24));
        }
        const uint32_t bits = seed % 8 + 1;
        const auto frame = decodeFrame(31 + seed, 17, bits, seed % 2 == 0, colourTable(bits), junk);
        EXPECT_LE(frame->PixelsWritten(), uint64_t{31 + seed} * 17) << seed;
    }
}

TEST_F(GifDecodeTest, FramesOfNoSizeOrTooLargeAreNotDecoded) {
    const std::string lzw = gifLzw(std::vector<uint8_t>(16, 1), 2);
    const std::pair<uint32_t, uint32_t> sizes[] = {{0, 5}, {5, 0}, {MAX_GIF_FRAME_SIDE + 1, 1}, {1, MAX_GIF_FRAME_SIDE + 1}};
    for (const auto& [w, h] : sizes) {
        const auto frame = decodeFrame(w, h, 2, false, colourTable(2), lzw);
        EXPECT_EQ(frame->Width(), 0u) << w << "x" << h;
        EXPECT_EQ(frame->Height(), 0u) << w << "x" << h;
        EXPECT_EQ(frame->PixelsWritten(), 0u) << w << "x" << h;
        EXPECT_EQ(frame->Pixels(), nullptr) << w << "x" << h;
    }
    const auto widest = decodeFrame(MAX_GIF_FRAME_SIDE, 1, 2, false, colourTable(2), lzw);
    EXPECT_EQ(widest->Width(), MAX_GIF_FRAME_SIDE);
    EXPECT_EQ(widest->PixelsWritten(), 16u);
}

TEST_F(GifDecodeTest, RaisedBreakFlagStopsDecodingWithARunError) {
    unsigned char flag = 1;
    const GifImage image = patternImage(20, 20, 4);
    GifFrame frame(20, 20, 4, false, bytesOf(colourTable(4)), bytesOf(gifLzw(image.indices, 4)));
    frame.SetCancelToken(CancelToken(&flag));
    EXPECT_THROW(frame.Decode(), RunError);
}

// ---------------------------------------------------------------------------
// The dictionary.

std::vector<uint8_t> stringOf(const GifStringTable& table, uint32_t code) {
    std::vector<uint8_t> s(table.Length(code));
    table.ForEachFromEnd(code, [&](uint32_t position, uint8_t index) { s.at(position) = index; });
    return s;
}

// Strings made from an entry keep their colours when the entry is made
// anew, also across the pool's clean-ups.
TEST(GifStringTable, OverwrittenEntriesLeaveTheirDescendantsIntact) {
    GifStringTable table(1000000);
    table.Reset(4);
    table.Extend(6, 1, 2);  // 1 2
    table.Extend(7, 6, 3);  // 1 2 3
    table.Extend(6, 0, 0);  // 0 0
    EXPECT_EQ(stringOf(table, 7), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(stringOf(table, 6), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(table.First(7), 1);
    // Many more entries than the pool holds before it drops what no entry
    // reaches; the one long string grows throughout.
    std::vector<uint8_t> expected = stringOf(table, 7);
    for (uint32_t i = 0; i < 300000; ++i) {
        table.Extend(8 + i % 4000, 0, static_cast<uint8_t>(i));
        table.Extend(4095, i == 0 ? 7 : 4095, static_cast<uint8_t>(i % 4));
        expected.push_back(static_cast<uint8_t>(i % 4));
    }
    EXPECT_EQ(stringOf(table, 4095), expected);
    EXPECT_EQ(stringOf(table, 7), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(stringOf(table, 8 + 299999 % 4000), (std::vector<uint8_t>{0, static_cast<uint8_t>(299999)}));
    EXPECT_FALSE(table.Has(5));
    table.Extend(4096, 0, 1);  // outside the table: nothing
    table.Extend(9, 5, 1);     // from an empty entry: nothing changes
    const uint32_t lastForNine = 296001;  // the last i with 8 + i % 4000 = 9
    EXPECT_EQ(stringOf(table, 9), (std::vector<uint8_t>{0, static_cast<uint8_t>(lastForNine)}));
}

// A string never keeps more indices than the limit; making it longer
// changes nothing the decoder could emit.
TEST(GifStringTable, StringsStopAtTheLengthLimit) {
    GifStringTable table(3);
    table.Reset(2);
    table.Extend(10, 1, 0);
    table.Extend(11, 10, 1);
    table.Extend(12, 11, 0);
    EXPECT_EQ(stringOf(table, 12), (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(table.First(12), 1);
}

// ---------------------------------------------------------------------------
// The scanner.

GifFile threeFrames() {
    GifFile file = gifFile(40, 30, colourTable(8));
    for (uint32_t i = 0; i < 3; ++i) {
        GifImage image =
            patternImage(static_cast<uint16_t>(20 + i), static_cast<uint16_t>(10 + i), i == 2 ? 4 : 8, i);
        image.left = static_cast<uint16_t>(i * 3);
        image.top = static_cast<uint16_t>(i);
        image.control = true;
        image.delay = static_cast<uint16_t>(10 * (i + 1));
        image.disposal = static_cast<uint8_t>(i + 1);
        image.transparent = i == 1;
        image.transparentIndex = 7;
        if (i == 2) image.localTable = colourTable(4, 9);
        file.images.push_back(image);
    }
    return file;
}

// What the scanner must find in threeFrames(): the first complete frames
// whole, then, when cutWritten is not 0, the frame the file ends in, with
// the first cutWritten pixels of its stream.
void expectThreeFrames(const GifScanner& scanner, size_t complete, uint64_t cutWritten = 0) {
    const GifFile file = threeFrames();
    const size_t count = complete + (cutWritten ? 1 : 0);
    ASSERT_EQ(scanner.Frames().size(), count);
    EXPECT_EQ(scanner.FrameCount(), count);
    for (size_t i = 0; i < count; ++i) {
        const GifFrame& frame = *scanner.Frames()[i];
        const GifImage& image = file.images[i];
        const bool cut = i == complete;
        SCOPED_TRACE(i);
        EXPECT_EQ(frame.Width(), image.width);
        EXPECT_EQ(frame.Height(), image.height);
        EXPECT_EQ(frame.Left(), image.left);
        EXPECT_EQ(frame.Top(), image.top);
        EXPECT_EQ(frame.Control().delay, image.delay);
        EXPECT_EQ(frame.Control().disposal, image.disposal);
        EXPECT_EQ(frame.Control().transparent, image.transparent);
        EXPECT_EQ(frame.Control().transparentIndex, image.transparent ? 7 : 255);
        const std::string& table = image.localTable.empty() ? file.globalTable : image.localTable;
        EXPECT_EQ(frame.Bits(), image.localTable.empty() ? 8u : 4u);
        EXPECT_EQ(frame.Colour(1), (GifColour{uint8_t(table[3]), uint8_t(table[4]), uint8_t(table[5]), 0}));
        EXPECT_EQ(frame.CutOff(), cut);
        const uint64_t size = uint64_t{image.width} * image.height;
        EXPECT_EQ(frame.PixelsWritten(), cut ? cutWritten : size);
        EXPECT_EQ(pixelsOf(frame), cut ? cutPixels(image, table, cutWritten) : rgbOf(image.indices, table));
        EXPECT_DOUBLE_EQ(frame.DecodedShare(), cut ? static_cast<double>(cutWritten) / size : 1.0);
    }
}

TEST_F(GifDecodeTest, IntactFileGivesEveryFrameWithItsAttributes) {
    const GifScanner scanner = scanBytes(gifBytes(threeFrames()));
    expectThreeFrames(scanner, 3);
    EXPECT_EQ(scanner.GlobalBits(), 8u);
    EXPECT_EQ(scanner.GlobalColourTable().size(), 768u);
}

TEST_F(GifDecodeTest, GarbageSignatureIsNotChecked) {
    std::string bytes = gifBytes(threeFrames());
    bytes.replace(0, 6, "\x00\xFFJUNK", 6);
    expectThreeFrames(scanBytes(bytes), 3);
}

// Damage between the blocks is passed over byte by byte.
TEST_F(GifDecodeTest, JunkBetweenImagesIsPassedOver) {
    GifFile file = threeFrames();
    file.between = std::string("\x00\x07\x99\x00\x00\xFE", 6);
    expectThreeFrames(scanBytes(gifBytes(file)), 3);
}

// The third frame cut in the middle of its data keeps the rows its data
// holds, says so in the log, and ends the scan.
TEST_F(GifDecodeTest, ThirdFrameCutInItsDataKeepsItsDecodedRows) {
    const GifFile file = threeFrames();
    const std::string bytes = gifBytes(file);
    const size_t cut = (gifDataStart(file, 2) + bytes.size()) / 2;
    const uint64_t written = gifPixelsBeforeCut(file, 2, cut);
    ASSERT_GT(written, 0u);
    ASSERT_LT(written, 22u * 12 - 22);
    expectThreeFrames(scanBytes(bytes.substr(0, cut)), 2, written);
    const uint64_t rows = (written + 21) / 22;
    EXPECT_TRUE(logged("GifScanner: frame 2 is truncated: " + std::to_string(rows) + " of 12 rows decoded (" +
                       std::to_string(written) + " of 264 pixels)"));
}

// Every cut keeps the frames whose blocks ended before it whole, and the
// frame it falls in with every pixel of the whole codes before it, the
// rest black. Cut in the control extension, the descriptor, the local
// table, at the LZW minimum code size or before the first whole code,
// the frame has no pixel and is not a frame.
TEST_F(GifDecodeTest, TruncationAtAnyByteKeepsTheFramesAndRowsBeforeIt) {
    const GifFile file = threeFrames();
    std::vector<size_t> ends;
    for (size_t n = 1; n <= 3; ++n) {
        GifFile part = file;
        part.images.resize(n);
        part.trailer = false;
        ends.push_back(gifBytes(part).size());
    }
    const std::string bytes = gifBytes(file);
    uint64_t previous = 0;
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        const size_t complete = static_cast<size_t>(std::count_if(ends.begin(), ends.end(), [&](size_t e) { return e <= cut; }));
        const uint64_t written = complete < 3 ? gifPixelsBeforeCut(file, complete, cut) : 0;
        if (complete < 3 && cut + 1 == ends[complete]) {
            // Only the chain's terminator is missing: the frame is whole.
            EXPECT_EQ(written, uint64_t{file.images[complete].width} * file.images[complete].height);
        }
        if (complete < 3 && cut < gifDataStart(file, complete) + 3) {
            EXPECT_EQ(written, 0u) << cut;
        }
        if (written) {
            EXPECT_GE(written, previous) << cut;
        }
        previous = written;
        SCOPED_TRACE(cut);
        expectThreeFrames(scanBytes(bytes.substr(0, cut)), complete, written);
        if (HasFailure()) break;
    }
}

// An interlaced frame cut off keeps the rows the passes delivered, in
// their places; the rows no pass reached stay black.
TEST_F(GifDecodeTest, InterlacedFrameCutOffKeepsTheRowsOfItsPasses) {
    const std::string table = colourTable(8, 4);
    GifImage image = patternImage(31, 40, 8, 6);
    image.interlaced = true;
    GifFile file = gifFile(31, 40, table, {image});
    const std::string bytes = gifBytes(file);
    const std::vector<uint8_t> coded = codedIndices(image);
    const size_t lzwSize = gifLzw(coded, 8).size();
    for (const size_t share : {10, 45, 80}) {
        const size_t cut = gifDataStart(file, 0) + (lzwSize + lzwSize / 255) * share / 100;
        SCOPED_TRACE(share);
        const uint64_t written = gifPixelsBeforeCut(file, 0, cut);
        ASSERT_GT(written, 0u);
        const GifScanner scanner = scanBytes(bytes.substr(0, cut));
        ASSERT_EQ(scanner.Frames().size(), 1u);
        const GifFrame& frame = *scanner.Frames()[0];
        EXPECT_TRUE(frame.CutOff());
        EXPECT_EQ(frame.PixelsWritten(), written);
        EXPECT_EQ(frame.DecodedRows(), (written + 30) / 31);
        EXPECT_EQ(pixelsOf(frame), cutPixels(image, table, written));
    }
}

struct ScreenCase {
    uint16_t width, height;
    uint32_t repairedWidth, repairedHeight;
};

class GifScreenRepair : public testing::TestWithParam<ScreenCase> {};

TEST_P(GifScreenRepair, OversizedSidesAreRepaired) {
    const ScreenCase c = GetParam();
    const GifScanner scanner = scanBytes(gifBytes(gifFile(c.width, c.height)));
    EXPECT_EQ(scanner.ScreenWidth(), c.repairedWidth);
    EXPECT_EQ(scanner.ScreenHeight(), c.repairedHeight);
    EXPECT_TRUE(scanner.Frames().empty());
}

INSTANTIATE_TEST_SUITE_P(Sides, GifScreenRepair,
                         testing::Values(ScreenCase{300, 200, 300, 200}, ScreenCase{100, 6000, 100, 100},
                                         ScreenCase{6000, 6000, 5000, 5000}, ScreenCase{5000, 6000, 5000, 6000},
                                         ScreenCase{6000, 100, 100, 100}, ScreenCase{6000, 5000, 5000, 5000},
                                         ScreenCase{5000, 5000, 5000, 5000}),
                         [](const testing::TestParamInfo<ScreenCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(GifDecodeTest, PositionBeyondTheScreenBecomesZero) {
    GifFile file = gifFile(20, 10, colourTable(2));
    const std::pair<uint16_t, uint16_t> positions[] = {{21, 11}, {20, 10}, {65535, 3}};
    for (const auto& [left, top] : positions) {
        GifImage image = patternImage(4, 4, 2);
        image.left = left, image.top = top;
        file.images.push_back(image);
    }
    const GifScanner scanner = scanBytes(gifBytes(file));
    ASSERT_EQ(scanner.Frames().size(), 3u);
    EXPECT_EQ(scanner.Frames()[0]->Left(), 0u);
    EXPECT_EQ(scanner.Frames()[0]->Top(), 0u);
    EXPECT_EQ(scanner.Frames()[1]->Left(), 20u);
    EXPECT_EQ(scanner.Frames()[1]->Top(), 10u);
    EXPECT_EQ(scanner.Frames()[2]->Left(), 0u);
    EXPECT_EQ(scanner.Frames()[2]->Top(), 3u);
}

// Only a graphic control extension right before the image counts.
TEST_F(GifDecodeTest, ControlExtensionMustDirectlyPrecedeTheImage) {
    GifImage image = patternImage(4, 4, 2);
    GifFile file = gifFile(4, 4, colourTable(2));
    file.images = {image};
    std::string bytes = gifBytes(file);
    const std::string control("\x21\xF9\x04\x05\x22\x00\x03\x00", 8);
    const std::string comment("\x21\xFE\x02hi\x00", 6);
    const size_t imageAt = 13 + 12;
    const GifScanner direct = scanBytes(bytes.substr(0, imageAt) + control + bytes.substr(imageAt));
    ASSERT_EQ(direct.Frames().size(), 1u);
    EXPECT_EQ(direct.Frames()[0]->Control().delay, 0x22);
    EXPECT_EQ(direct.Frames()[0]->Control().disposal, 1);
    EXPECT_TRUE(direct.Frames()[0]->Control().transparent);
    EXPECT_EQ(direct.Frames()[0]->Control().transparentIndex, 3);
    const GifScanner apart = scanBytes(bytes.substr(0, imageAt) + control + comment + bytes.substr(imageAt));
    ASSERT_EQ(apart.Frames().size(), 1u);
    EXPECT_EQ(apart.Frames()[0]->Control().delay, 0);
    EXPECT_FALSE(apart.Frames()[0]->Control().transparent);
    EXPECT_EQ(apart.Frames()[0]->Control().transparentIndex, 255);
}

// An extension's first sub-block is stepped over by its length, so a comma
// inside it is not taken for an image.
TEST_F(GifDecodeTest, ExtensionDataIsNotTakenForAnImage) {
    GifFile file = gifFile(4, 4, colourTable(2), {patternImage(4, 4, 2)});
    std::string bytes = gifBytes(file);
    bytes.insert(13 + 12, std::string("\x21\xFE\x05,,,,,\x00", 9));
    const GifScanner scanner = scanBytes(bytes);
    ASSERT_EQ(scanner.Frames().size(), 1u);
    EXPECT_EQ(pixelsOf(*scanner.Frames()[0]), rgbOf(file.images[0].indices, file.globalTable));
}

TEST_F(GifDecodeTest, LocalTableWinsAndNoTableGivesGreys) {
    GifImage local = patternImage(5, 3, 2, 1);
    local.localTable = colourTable(2, 4);
    const GifScanner withLocal =
        scanBytes(gifBytes(gifFile(5, 3, colourTable(2), {local})));
    ASSERT_EQ(withLocal.Frames().size(), 1u);
    EXPECT_EQ(pixelsOf(*withLocal.Frames()[0]), rgbOf(local.indices, local.localTable));

    // Neither table: the screen's bit count (1 here) gives black and white.
    GifImage bare = patternImage(5, 3, 1, 2);
    const GifScanner withNone = scanBytes(gifBytes(gifFile(5, 3, {}, {bare})));
    ASSERT_EQ(withNone.Frames().size(), 1u);
    EXPECT_EQ(pixelsOf(*withNone.Frames()[0]), rgbOf(bare.indices, std::string("\x00\x00\x00\xFF\xFF\xFF", 6)));
}

// A frame that decodes nothing ends the scan but stays in the list.
TEST_F(GifDecodeTest, EmptyFrameEndsTheScan) {
    GifFile file = gifFile(8, 8, colourTable(2));
    file.images = {patternImage(8, 8, 2), GifImage{}, patternImage(8, 8, 2, 5)};
    const GifScanner scanner = scanBytes(gifBytes(file));
    ASSERT_EQ(scanner.Frames().size(), 2u);
    EXPECT_EQ(scanner.FrameCount(), 2);
    EXPECT_EQ(scanner.Frames()[1]->Width(), 0u);
    EXPECT_EQ(scanner.Frames()[1]->Height(), 0u);
}

struct SizeCase {
    const char* what;
    uint16_t screenWidth, screenHeight, width, height;
    uint32_t pixels;  // indices in the data
    uint32_t repairedWidth, repairedHeight, screenWidthAfter, screenHeightAfter;
};

class GifSizeRepair : public testing::TestWithParam<SizeCase> {};

TEST_P(GifSizeRepair, FrameSizeFollowsWhatWasDecoded) {
    const SizeCase c = GetParam();
    GifImage image;
    image.width = c.width, image.height = c.height;
    image.indices.assign(c.pixels, 1);
    image.lzw = gifLzw(image.indices, 2);
    const std::string bytes = gifBytes(gifFile(c.screenWidth, c.screenHeight, colourTable(2), {image}));
    const GifScanner scanner = scanBytes(bytes);
    ASSERT_EQ(scanner.Frames().size(), 1u) << c.what;
    // Scanned letting the pixels go, the frame decoded again has the same
    // repaired size and pixels.
    const std::vector<uint8_t> data = bytesOf(bytes);
    GifMemoryInput input(data);
    GifScanner released;
    released.Scan(input, true);
    ASSERT_EQ(released.Frames().size(), 1u) << c.what;
    EXPECT_EQ(released.Frames()[0]->Pixels(), nullptr) << c.what;
    released.Frames()[0]->DecodeAgain();
    EXPECT_EQ(released.Frames()[0]->Width(), scanner.Frames()[0]->Width()) << c.what;
    EXPECT_EQ(released.Frames()[0]->Height(), scanner.Frames()[0]->Height()) << c.what;
    EXPECT_EQ(pixelsOf(*released.Frames()[0]), pixelsOf(*scanner.Frames()[0])) << c.what;
    const GifFrame& frame = *scanner.Frames()[0];
    EXPECT_EQ(frame.Width(), c.repairedWidth) << c.what;
    EXPECT_EQ(frame.Height(), c.repairedHeight) << c.what;
    EXPECT_EQ(scanner.ScreenWidth(), c.screenWidthAfter) << c.what;
    EXPECT_EQ(scanner.ScreenHeight(), c.screenHeightAfter) << c.what;
    const size_t shown = size_t{c.repairedWidth} * c.repairedHeight;
    const size_t coloured = std::min<size_t>(shown, c.pixels);
    EXPECT_EQ(pixelsOf(frame), rgbOf(std::vector<uint8_t>(coloured, 1), colourTable(2)) +
                                   std::string((shown - coloured) * 3, '\0'))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GifSizeRepair,
    testing::Values(SizeCase{"complete, inside the screen", 20, 20, 10, 10, 100, 10, 10, 20, 20},
                    SizeCase{"complete, larger than the screen", 20, 20, 30, 25, 750, 30, 25, 30, 25},
                    SizeCase{"nearly complete, larger", 20, 20, 30, 25, 720, 30, 25, 30, 25},
                    SizeCase{"short, wider than the screen", 20, 20, 30, 20, 200, 10, 20, 20, 20},
                    SizeCase{"short, taller than the screen", 20, 20, 10, 40, 150, 10, 15, 20, 20},
                    SizeCase{"short, both sides beyond", 10, 10, 40, 40, 100, 10, 10, 10, 10},
                    SizeCase{"short, inside the screen", 20, 20, 10, 10, 40, 10, 10, 20, 20}),
    [](const testing::TestParamInfo<SizeCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p) {
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
            else if (*p == ' ') name += '_';
        }
        return name;
    });

// A frame cut off by the end of the file lacks pixels because of the cut:
// beyond a logical screen of 0 x 0 or 10 x 10 it keeps its declared size,
// as a complete frame does, with black below the rows its data holds.
TEST_F(GifDecodeTest, CutFrameBeyondTheScreenKeepsItsSize) {
    for (const uint16_t screen : {0, 10}) {
        SCOPED_TRACE(screen);
        const std::string table = colourTable(8, 2);
        const GifFile file = gifFile(screen, screen, table, {patternImage(30, 20, 8, 4)});
        const std::string bytes = gifBytes(file);
        const size_t cut = (gifDataStart(file, 0) + bytes.size()) / 2;
        const uint64_t written = gifPixelsBeforeCut(file, 0, cut);
        ASSERT_GT(written, 60u);
        ASSERT_LT(written, 540u);
        const GifScanner scanner = scanBytes(bytes.substr(0, cut));
        ASSERT_EQ(scanner.Frames().size(), 1u);
        const GifFrame& frame = *scanner.Frames()[0];
        EXPECT_EQ(frame.Width(), 30u);
        EXPECT_EQ(frame.Height(), 20u);
        EXPECT_EQ(pixelsOf(frame), cutPixels(file.images[0], table, written));
        EXPECT_EQ(scanner.ScreenWidth(), 30u);
        EXPECT_EQ(scanner.ScreenHeight(), 20u);
    }
}

TEST_F(GifDecodeTest, CollectsAtMost255Frames) {
    GifFile file = gifFile(2, 2, colourTable(2));
    file.images.assign(300, patternImage(2, 2, 2));
    const GifScanner scanner = scanBytes(gifBytes(file));
    EXPECT_EQ(scanner.Frames().size(), MAX_GIF_FRAMES);
    EXPECT_EQ(scanner.FrameCount(), MAX_GIF_FRAMES);
}

// The file is read through a window; frames on both sides of a window
// boundary and far apart come out as from memory.
TEST_F(GifDecodeTest, FileScanMatchesTheMemoryScan) {
    GifFile file = threeFrames();
    file.between = std::string(GifFileInput::windowSize + 1000, '\x00');
    const std::string bytes = gifBytes(file);
    writeFile(dir / "in.gif", bytes);
    GifScanner fromFile;
    fromFile.Scan(wide(dir / "in.gif"));
    expectThreeFrames(fromFile, 3);

    GifScanner missing;
    missing.Scan(wide(dir / "no such file.gif"));
    EXPECT_TRUE(missing.Frames().empty());
    EXPECT_EQ(missing.FrameCount(), 0);
}

TEST_F(GifDecodeTest, RaisedBreakFlagStopsTheScanWithARunError) {
    unsigned char flag = 1;
    GifScanner scanner{CancelToken(&flag)};
    const std::string bytes = gifBytes(threeFrames());
    const std::vector<uint8_t> data = bytesOf(bytes);
    GifMemoryInput input(data);
    EXPECT_THROW(scanner.Scan(input), RunError);
}

// ---------------------------------------------------------------------------
// Fixtures written by Pillow and ImageMagick, decoded as Pillow decodes them
// (scripts/make-gif-fixtures.py).

struct ManifestFrame {
    std::string name;
    size_t frame;
    uint32_t width, height, left, top;
    std::string sha256;
};

std::vector<ManifestFrame> manifest() {
    std::vector<ManifestFrame> frames;
    std::istringstream in(readFile(fixtureDir / "manifest.txt"));
    ManifestFrame f;
    while (in >> f.name >> f.frame >> f.width >> f.height >> f.left >> f.top >> f.sha256) frames.push_back(f);
    return frames;
}

TEST_F(GifDecodeTest, FixtureFramesEqualWhatPillowDecodes) {
    const std::vector<ManifestFrame> frames = manifest();
    ASSERT_FALSE(frames.empty());
    for (const ManifestFrame& f : frames) {
        SCOPED_TRACE(f.name + " frame " + std::to_string(f.frame));
        GifScanner scanner;
        scanner.Scan(wide(fixtureDir / f.name));
        ASSERT_GT(scanner.Frames().size(), f.frame);
        const GifFrame& frame = *scanner.Frames()[f.frame];
        EXPECT_EQ(frame.Width(), f.width);
        EXPECT_EQ(frame.Height(), f.height);
        EXPECT_EQ(frame.Left(), f.left);
        EXPECT_EQ(frame.Top(), f.top);
        const std::string pixels = pixelsOf(frame);
        EXPECT_EQ(sha256Hex(pixels.data(), pixels.size()), f.sha256);
        // The same frame when the scan lets the pixels go and they are
        // decoded again, as recovery does.
        GifScanner released;
        released.Scan(wide(fixtureDir / f.name), true);
        ASSERT_GT(released.Frames().size(), f.frame);
        GifFrame& again = *released.Frames()[f.frame];
        again.DecodeAgain();
        EXPECT_EQ(again.Width(), f.width);
        EXPECT_EQ(pixelsOf(again), pixels);
    }
}

// The fixtures cut at 30, 60 and 90 % of their size keep at least every
// row that Pillow keeps of them (truncated.txt, by the same script), the
// frame each is cut in included; every pixel is the intact file's or black.
TEST_F(GifDecodeTest, CutFixturesKeepAtLeastTheRowsPillowKeeps) {
    std::istringstream in(readFile(fixtureDir / "truncated.txt"));
    std::string name;
    size_t percent = 0, index = 0, pillowRows = 0, lines = 0;
    while (in >> name >> percent >> index >> pillowRows) {
        ++lines;
        SCOPED_TRACE(name + " cut at " + std::to_string(percent) + "%, frame " + std::to_string(index));
        const std::string bytes = readFile(fixtureDir / name);
        const GifScanner intact = scanBytes(bytes);
        const GifScanner cut = scanBytes(bytes.substr(0, bytes.size() * percent / 100));
        ASSERT_GT(cut.Frames().size(), index);
        const GifFrame& frame = *cut.Frames()[index];
        const GifFrame& whole = *intact.Frames()[index];
        ASSERT_EQ(frame.Width(), whole.Width());
        ASSERT_EQ(frame.Height(), whole.Height());
        const std::string pixels = pixelsOf(frame), wholePixels = pixelsOf(whole);
        const size_t line = size_t{frame.Width()} * 3;
        size_t rows = 0;
        for (size_t y = 0; y < frame.Height(); ++y) rows += pixels.compare(y * line, line, wholePixels, y * line, line) == 0;
        EXPECT_GE(rows, pillowRows);
        size_t foreign = 0;
        for (size_t i = 0; i < pixels.size(); i += 3) {
            foreign += pixels.compare(i, 3, wholePixels, i, 3) != 0 && pixels.compare(i, 3, std::string(3, '\0')) != 0;
        }
        EXPECT_EQ(foreign, 0u);
    }
    EXPECT_GT(lines, 20u);
}

}  // namespace
}  // namespace zol::test
