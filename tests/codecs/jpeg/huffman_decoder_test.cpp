// The sequential Huffman decoder on hand-encoded scans.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_huffman_tables.h"
#include "entropy_test_support.h"

namespace zol {
namespace {

using namespace entropytest;

struct BlockData {
    int dcDiff;
    std::vector<Coef> acs;
};

class EntropySequential : public ::testing::Test {
protected:
    EntropySequential() {
        h.defineTable(true, 0, dcLuminance());
        h.defineTable(false, 0, acLuminance());
        h.defineTable(true, 1, dcChrominance());
        h.defineTable(false, 1, acLuminance());
    }

    void start() {
        jinit_huff_decoder(&h.cinfo);
        ASSERT_NE(h.cinfo.entropy, nullptr);
        h.cinfo.entropy->start_pass(&h.cinfo);
    }

    // Decodes one MCU into freshly zeroed blocks.
    bool decodeMcu(std::vector<Block>& out) {
        out.assign(static_cast<size_t>(h.cinfo.blocks_in_MCU), Block{});
        JBLOCKROW rows[D_MAX_BLOCKS_IN_MCU];
        for (size_t b = 0; b < out.size(); b++) rows[b] = reinterpret_cast<JBLOCKROW>(out[b].data());
        return h.cinfo.entropy->decode_mcu(&h.cinfo, rows) != 0;
    }

    // Decodes `count` MCUs of one block each; stops at the first failure.
    std::vector<Block> decodeBlocks(size_t count) {
        std::vector<Block> all;
        for (size_t i = 0; i < count; i++) {
            std::vector<Block> mcu;
            if (!decodeMcu(mcu)) {
                ADD_FAILURE() << "decode_mcu failed at MCU " << i;
                break;
            }
            all.insert(all.end(), mcu.begin(), mcu.end());
        }
        return all;
    }

    void encode(BitWriter& w, const BlockData& b) { encodeSequentialBlock(w, dcCodes, acCodes, b.dcDiff, b.acs); }

    // What a run of blocks of one component decodes to.
    static std::vector<Block> expected(const std::vector<BlockData>& blocks, int dcStart = 0) {
        std::vector<Block> out;
        int dc = dcStart;
        for (const BlockData& b : blocks) {
            Block block{};
            dc += b.dcDiff;
            block[0] = static_cast<JCOEF>(dc);
            for (const Coef& c : b.acs)
                block[static_cast<size_t>(zigzag()[static_cast<size_t>(c.k)])] = static_cast<JCOEF>(c.value);
            out.push_back(block);
        }
        return out;
    }

    // A block decoded from zero bits: DC difference 0 (code 00), and each
    // AC position the code 00 (run 0, size 1) with magnitude bit 0, -1.
    static Block zeroBitBlock(int dc) {
        Block b{};
        b.fill(-1);
        b[0] = static_cast<JCOEF>(dc);
        return b;
    }

    static size_t countOf(const std::vector<Message>& messages, const Message& m) {
        size_t n = 0;
        for (const Message& x : messages) n += x == m;
        return n;
    }

    DecoderHarness h;
    CodeTable dcCodes = codesOf(dcLuminance());
    CodeTable acCodes = codesOf(acLuminance());
};

// ---------------------------------------------------------------- clean data

struct BlocksCase {
    const char* name;
    std::vector<BlockData> blocks;
};
std::ostream& operator<<(std::ostream& os, const BlocksCase& c) { return os << c.name; }

std::vector<BlockData> pseudoRandomBlocks() {
    std::vector<BlockData> blocks;
    uint32_t state = 12345;
    auto next = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
    };
    for (int i = 0; i < 40; i++) {
        BlockData b{next(401) - 200, {}};
        for (int k = 1 + next(6); k < 64; k += 1 + next(i % 2 ? 24 : 5)) {
            int v = next(2047) - 1023;
            if (v == 0) v = 1;
            b.acs.push_back({k, v});
        }
        blocks.push_back(b);
    }
    return blocks;
}

const BlocksCase kBlocksCases[] = {
    {"all-zero blocks", {{0, {}}, {0, {}}}},
    {"DC differences of every category",
     {{1, {}},
      {-1, {}},
      {2, {}},
      {-3, {}},
      {7, {}},
      {-15, {}},
      {31, {}},
      {-63, {}},
      {127, {}},
      {-255, {}},
      {511, {}},
      {-1023, {}},
      {2047, {}},
      {-2047, {}},
      {0, {}}}},
    {"first and last AC positions", {{5, {{1, 5}, {63, -1}}}, {-2, {{63, 1}}}, {0, {{1, -1}}}}},
    {"runs of exactly 15, 16 and 17 zeroes", {{0, {{16, 3}, {33, -3}, {51, 2}}}, {0, {{17, 1}}}}},
    {"run of 62 zeroes then the last coefficient", {{0, {{63, 7}}}}},
    {"every AC category, long codes",
     {{0, {{1, 1}, {2, -3}, {3, 7}, {4, -15}, {5, 31}, {6, -63}, {7, 127}, {8, -255}, {9, 511}, {10, -1023}}},
      {0, {{16, 1}, {32, -1}, {48, 1023}}}}},
    {"0xFF data bytes, stuffed", {{2047, {{1, 1023}}}, {-2047, {{2, -1023}}}, {2047, {}}}},
    {"full block",
     {{3,
       [] {
           std::vector<Coef> all;
           for (int k = 1; k < 64; k++) all.push_back({k, (k % 2 ? 1 : -1) * k});
           return all;
       }()}}},
    {"pseudo-random blocks", pseudoRandomBlocks()},
};

class EntropySequentialBlocks : public EntropySequential,
                                public ::testing::WithParamInterface<std::tuple<BlocksCase, size_t>> {};

TEST_P(EntropySequentialBlocks, DecodesHandEncodedBlocks) {
    const auto& [c, chunk] = GetParam();
    BitWriter w;
    for (const BlockData& b : c.blocks) encode(w, b);
    w.flush();
    w.raw({0xFF, 0xD9});
    if (std::string(c.name).find("stuffed") != std::string::npos) {
        bool stuffed = false;
        for (size_t i = 0; i + 1 < w.bytes().size(); i++) stuffed |= w.bytes()[i] == 0xFF && w.bytes()[i + 1] == 0x00;
        ASSERT_TRUE(stuffed) << "the case does not produce a stuffed byte";
    }
    h.source.chunk = chunk;
    h.source.attach(&h.cinfo, w.bytes());
    start();

    EXPECT_EQ(decodeBlocks(c.blocks.size()), expected(c.blocks));
    EXPECT_TRUE(h.messages.empty());
    EXPECT_FALSE(h.cinfo.entropy->insufficient_data);
}

INSTANTIATE_TEST_SUITE_P(EntropyCases, EntropySequentialBlocks,
                         ::testing::Combine(::testing::ValuesIn(kBlocksCases), ::testing::Values<size_t>(1, 3, 4096)));

// Three components with their own tables and predictions: Y 2x1, Cb, Cr.
TEST_F(EntropySequential, InterleavedComponentsKeepTheirOwnPredictions) {
    h.setComponents(3);
    h.setScan({{2, 1}, {1, 1}, {1, 1}});
    h.components[1].dc_tbl_no = h.components[2].dc_tbl_no = 1;
    h.components[1].ac_tbl_no = h.components[2].ac_tbl_no = 1;
    const CodeTable dcChroma = codesOf(dcChrominance());

    // Two MCUs: Y0 Y1 Cb Cr each.
    const std::vector<std::vector<BlockData>> mcus = {
        {{10, {{1, 2}}}, {-4, {}}, {100, {{5, -1}}}, {-50, {}}},
        {{1, {}}, {2, {{63, 9}}}, {-100, {}}, {25, {{2, 3}}}},
    };
    BitWriter w;
    for (const auto& mcu : mcus) {
        for (size_t b = 0; b < mcu.size(); b++) {
            encodeSequentialBlock(w, b < 2 ? dcCodes : dcChroma, acCodes, mcu[b].dcDiff, mcu[b].acs);
        }
    }
    w.flush();
    w.raw({0xFF, 0xD9});
    h.source.attach(&h.cinfo, w.bytes());
    start();

    std::vector<Block> first, second;
    ASSERT_TRUE(decodeMcu(first));
    ASSERT_TRUE(decodeMcu(second));
    const std::vector<Block> y = expected({mcus[0][0], mcus[0][1], mcus[1][0], mcus[1][1]});
    const std::vector<Block> cb = expected({mcus[0][2], mcus[1][2]});
    const std::vector<Block> cr = expected({mcus[0][3], mcus[1][3]});
    EXPECT_EQ(first, (std::vector<Block>{y[0], y[1], cb[0], cr[0]}));
    EXPECT_EQ(second, (std::vector<Block>{y[2], y[3], cb[1], cr[1]}));
    EXPECT_TRUE(h.messages.empty());
}

// A component that is not needed is read past and left alone; one scaled
// to 1/8 gets its DC coefficient only. The bits of both are consumed, so
// the blocks after them decode right.
TEST_F(EntropySequential, BlocksNotNeededAreReadPast) {
    h.setComponents(3);
    h.setScan({{1, 1}, {1, 1}, {1, 1}});
    h.components[1].component_needed = 0;
    h.components[2].DCT_scaled_size = 1;
    const std::vector<BlockData> blocks = {
        {5, {{1, 3}, {20, -7}}}, {6, {{2, 100}, {63, 1}}}, {7, {{3, -9}, {40, 2}}},
        {1, {{1, 1}}},           {2, {{1, -1}}},           {3, {{4, 4}}},
    };
    BitWriter w;
    for (const BlockData& b : blocks) encode(w, b);
    w.flush();
    w.raw({0xFF, 0xD9});
    h.source.attach(&h.cinfo, w.bytes());
    start();

    for (int m = 0; m < 2; m++) {
        std::vector<Block> mcu;
        ASSERT_TRUE(decodeMcu(mcu));
        const Block full = expected({blocks[0], blocks[3]})[static_cast<size_t>(m)];
        Block dcOnly{};
        dcOnly[0] = static_cast<JCOEF>(m == 0 ? 7 : 10);
        EXPECT_EQ(mcu[0], full) << m;
        EXPECT_EQ(mcu[1], Block{}) << m;
        EXPECT_EQ(mcu[2], dcOnly) << m;
    }
    EXPECT_TRUE(h.messages.empty());
}

TEST_F(EntropySequential, NonSequentialScanParametersOnlyWarn) {
    h.cinfo.Se = 0;
    BitWriter w;
    encode(w, {3, {{1, 1}, {63, 2}}});
    w.flush();
    h.source.attach(&h.cinfo, w.bytes());
    start();
    EXPECT_EQ(h.messages, std::vector<Message>{warning(JWRN_NOT_SEQUENTIAL)});
    EXPECT_EQ(decodeBlocks(1), expected({{3, {{1, 1}, {63, 2}}}}));
}

// ---------------------------------------------------------------- damaged data

// After the data ends at a marker, every MCU is decoded from zero bits:
// nothing is left zeroed for being out of data, and no more input is read.
TEST_F(EntropySequential, MarkerEndsTheDataAndTheRestDecodesFromZeroBits) {
    for (int marker : {0xD9, 0xC4, 0xDA}) {
        SCOPED_TRACE(marker);
        BitWriter w;
        // 16 bits exactly: category 1 difference, two size-2 ACs, EOB.
        encode(w, {1, {{1, 2}, {2, 2}}});
        ASSERT_EQ(w.bitCount(), 16u);
        w.raw({0xFF, static_cast<uint8_t>(marker), 0x12, 0x34});
        h.messages.clear();
        h.cinfo.unread_marker = 0;
        h.source.attach(&h.cinfo, w.bytes());
        start();

        const std::vector<Block> blocks = decodeBlocks(3);
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[0], expected({{1, {{1, 2}, {2, 2}}}})[0]);
        EXPECT_EQ(blocks[1], zeroBitBlock(1));
        EXPECT_EQ(blocks[2], zeroBitBlock(1));
        EXPECT_EQ(h.cinfo.unread_marker, marker);
        EXPECT_EQ(h.source.position(), 4u);  // nothing after the marker was read
        EXPECT_GE(countOf(h.messages, warning(JWRN_HIT_MARKER)), 2u);
        EXPECT_EQ(countOf(h.messages, warning(JWRN_HIT_MARKER)), h.messages.size());
        EXPECT_FALSE(h.cinfo.entropy->insufficient_data);
    }
}

// The synthetic end of image of an exhausted source ends the data the same
// way.
TEST_F(EntropySequential, TruncatedDataEndsAtTheSyntheticEndOfImage) {
    BitWriter w;
    encode(w, {1, {{1, 2}, {2, 2}}});
    h.source.attach(&h.cinfo, w.bytes());
    start();
    const std::vector<Block> blocks = decodeBlocks(2);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1], zeroBitBlock(1));
    EXPECT_EQ(h.cinfo.unread_marker, JPEG_EOI);
    EXPECT_EQ(h.cinfo.endOfDataFlag, 1);
}

// 0xFF followed by 0x01..0xBF inside the data is dropped. Placed where the
// decoder still has enough bits for the request in progress, the data
// simply goes on after it.
TEST_F(EntropySequential, DroppedCodeBetweenBlocksIsPassedOver) {
    for (int code : {0x01, 0x80, 0xBF}) {
        SCOPED_TRACE(code);
        BitWriter w;
        // 32 bits: the first refill reads exactly these four bytes.
        encode(w, {1, {{1, 2}, {2, 2}}});
        encode(w, {1, {{1, 2}, {2, 2}}});
        ASSERT_EQ(w.bitCount(), 32u);
        w.raw({0xFF, static_cast<uint8_t>(code)});
        encode(w, {-5, {{3, 3}}});
        w.flush();
        w.raw({0xFF, 0xD9});
        h.messages.clear();
        h.cinfo.unread_marker = 0;
        h.source.attach(&h.cinfo, w.bytes());
        start();
        const std::vector<Block> blocks = decodeBlocks(3);
        EXPECT_EQ(blocks, expected({{1, {{1, 2}, {2, 2}}}, {1, {{1, 2}, {2, 2}}}, {-5, {{3, 3}}}}));
        EXPECT_EQ(h.messages, std::vector<Message>{trace(1, JTRC_UNSUPPORTED_MARKER, code)});
    }
}

// Inside a block, the dropped code cuts the request short: that request is
// met with zero bits (warning 117, the buffered bits discarded) and the
// next refill reads on after the dropped bytes.
TEST_F(EntropySequential, DroppedCodeInsideABlockCostsTheBufferedBits) {
    BitWriter w;
    // Block 1: difference 2047 (category 11: 9-bit code, 11 magnitude bits)
    // then EOB: 24 bits. The refill reads three bytes, then 0xFF 0x01 ends
    // it with 24 bits buffered.
    encode(w, {2047, {}});
    ASSERT_EQ(w.bitCount(), 24u);
    w.raw({0xFF, 0x01});
    // Block 2 after the dropped code.
    encode(w, {-2, {{1, 1}}});
    w.flush();
    w.raw({0xFF, 0xD9});
    h.source.attach(&h.cinfo, w.bytes());
    start();

    const std::vector<Block> blocks = decodeBlocks(2);
    ASSERT_EQ(blocks.size(), 2u);
    // The first request (the look-ahead for the DC code) needs no bits, so
    // nothing is lost: block 1 decodes from the 24 buffered bits.
    EXPECT_EQ(blocks[0], expected({{2047, {}}})[0]);
    EXPECT_EQ(blocks[1], expected({{2047, {}}, {-2, {{1, 1}}}})[1]);
    EXPECT_EQ(h.messages, std::vector<Message>{trace(1, JTRC_UNSUPPORTED_MARKER, 0x01)});
}

// The dropped code met by a request the buffered bits cannot satisfy:
// that request is served from zero bits (warning 117, the buffered bits
// discarded), and the next refill reads on after the dropped bytes.
TEST_F(EntropySequential, DroppedCodeCutsTheRequestInProgress) {
    BitWriter w;
    encode(w, {1, {{1, 2}, {2, 2}}});  // block A: 16 bits
    // Block B: the 9-bit code of category 11 and 7 of its 11 magnitude
    // bits; the first refill stops at these 32 bits.
    w.putBits(
        "111111110"
        "1111111");
    ASSERT_EQ(w.bitCount(), 32u);
    w.raw({0xFF, 0x01});
    // The magnitude request (11 bits, 7 buffered) meets the dropped code:
    // magnitude 0, so B's difference is -2047; then four AC codes 00 + 0
    // (-1 each) from the zero bits, leaving two. The fifth code's
    // magnitude bit and the EOB come from the data after the dropped bytes.
    w.putBits("0");
    w.putCode(acCodes, 0x00);
    encode(w, {5, {{1, 1}}});  // block C
    w.flush();
    w.raw({0xFF, 0xD9});
    h.source.attach(&h.cinfo, w.bytes());
    start();

    const std::vector<Block> got = decodeBlocks(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], expected({{1, {{1, 2}, {2, 2}}}})[0]);
    Block b{};
    b[0] = 1 - 2047;
    for (int k = 1; k <= 5; k++) b[static_cast<size_t>(zigzag()[static_cast<size_t>(k)])] = -1;
    EXPECT_EQ(got[1], b);
    EXPECT_EQ(got[2], expected({{5, {{1, 1}}}}, 1 - 2047)[0]);
    EXPECT_EQ(h.messages, (std::vector<Message>{trace(1, JTRC_UNSUPPORTED_MARKER, 0x01), warning(JWRN_HIT_MARKER)}));
}

// Restart intervals: the DC predictions start again after each RSTn, and
// the marker is read through the marker reader.
TEST_F(EntropySequential, RestartResetsThePredictions) {
    for (size_t chunk : {size_t{1}, size_t{4096}}) {
        SCOPED_TRACE(chunk);
        const std::vector<BlockData> blocks = {{5, {{1, 1}}}, {3, {}}, {7, {{2, -2}}}, {-2, {}}, {4, {}}};
        BitWriter w;
        encode(w, blocks[0]);
        encode(w, blocks[1]);
        w.flush();
        w.raw({0xFF, 0xD0});
        encode(w, blocks[2]);
        encode(w, blocks[3]);
        w.flush();
        w.raw({0xFF, 0xFF, 0xD1});  // fill bytes before the marker
        encode(w, blocks[4]);
        w.flush();
        w.raw({0xFF, 0xD9});
        h.messages.clear();
        h.cinfo.unread_marker = 0;
        h.restarts.seen.clear();
        h.restarts.pub.next_restart_num = 0;
        h.source.chunk = chunk;
        h.source.attach(&h.cinfo, w.bytes());
        h.cinfo.restart_interval = 2;
        start();

        const std::vector<Block> got = decodeBlocks(5);
        std::vector<Block> want = expected({blocks[0], blocks[1]});
        for (const Block& b : expected({blocks[2], blocks[3]})) want.push_back(b);
        want.push_back(expected({blocks[4]})[0]);
        EXPECT_EQ(got, want);
        EXPECT_EQ(h.restarts.seen, (std::vector<int>{0xD0, 0xD1}));
        EXPECT_TRUE(h.messages.empty());
    }
}

// A segment that lost data: its missing MCUs decode from zero bits, and
// the restart marker puts decoding back on track.
TEST_F(EntropySequential, RestartRecoversAfterADamagedSegment) {
    const std::vector<BlockData> blocks = {{5, {{1, 1}}}, {7, {{2, -2}}}, {-2, {}}};
    BitWriter w;
    encode(w, blocks[0]);  // the segment's second MCU is missing
    w.flush();
    w.raw({0xFF, 0xD0});
    encode(w, blocks[1]);
    encode(w, blocks[2]);
    w.flush();
    w.raw({0xFF, 0xD9});
    h.source.attach(&h.cinfo, w.bytes());
    h.cinfo.restart_interval = 2;
    start();

    const std::vector<Block> got = decodeBlocks(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], expected({blocks[0]})[0]);
    // The segment's three padding bits are used first: "111" and a zero bit
    // make code 1110, category 6, and six zero bits of magnitude give -63.
    // The AC coefficients all come from zero bits.
    EXPECT_EQ(got[1], zeroBitBlock(5 - 63));
    EXPECT_EQ(got[2], expected({blocks[1]})[0]);
    EXPECT_EQ(got[3], expected({blocks[1], blocks[2]})[1]);
    EXPECT_EQ(h.restarts.seen, std::vector<int>{0xD0});
    EXPECT_GE(h.messages.size(), 1u);
    EXPECT_EQ(countOf(h.messages, warning(JWRN_HIT_MARKER)), h.messages.size());
}

TEST_F(EntropySequential, FailedRestartMarkerReadSuspends) {
    BitWriter w;
    encode(w, {5, {}});
    w.flush();
    w.raw({0xFF, 0xD0});
    encode(w, {6, {}});
    w.flush();
    h.source.attach(&h.cinfo, w.bytes());
    h.cinfo.restart_interval = 1;
    start();
    std::vector<Block> mcu;
    ASSERT_TRUE(decodeMcu(mcu));
    h.restarts.fail = true;
    EXPECT_FALSE(decodeMcu(mcu));
    h.restarts.fail = false;
    ASSERT_TRUE(decodeMcu(mcu));
    EXPECT_EQ(mcu[0][0], 6);  // prediction reset by the restart
}

// Missing tables: decode_mcu returns false before reading anything through
// them, on every attempt, and leaves the input where it was.
TEST_F(EntropySequential, MissingTableMakesTheDecoderSuspend) {
    struct Case {
        const char* name;
        int components;
        int dcTable[2];
        int acTable[2];
        bool undefineDc0;
        bool undefineAc0;
    };
    const Case cases[] = {
        {"AC table undefined", 1, {0, 0}, {0, 0}, false, true},
        {"DC table undefined", 1, {0, 0}, {0, 0}, true, false},
        {"AC table number 2 never defined", 1, {0, 0}, {2, 0}, false, false},
        {"DC table number 3 never defined", 1, {3, 0}, {0, 0}, false, false},
        {"AC table number 5", 1, {0, 0}, {5, 0}, false, false},
        {"DC table number 15", 1, {15, 0}, {0, 0}, false, false},
        {"second component's AC table undefined", 2, {0, 1}, {0, 3}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderHarness d;
        d.defineTable(true, 0, dcLuminance());
        d.defineTable(false, 0, acLuminance());
        d.defineTable(true, 1, dcChrominance());
        if (c.undefineDc0) d.cinfo.dc_huff_tbl_ptrs[0] = nullptr;
        if (c.undefineAc0) d.cinfo.ac_huff_tbl_ptrs[0] = nullptr;
        d.setComponents(c.components);
        std::vector<std::pair<int, int>> sampling(static_cast<size_t>(c.components), {1, 1});
        d.setScan(sampling);
        for (int i = 0; i < c.components; i++) {
            d.components[static_cast<size_t>(i)].dc_tbl_no = c.dcTable[i];
            d.components[static_cast<size_t>(i)].ac_tbl_no = c.acTable[i];
        }
        BitWriter w;
        for (int i = 0; i < 4; i++) encode(w, {1, {{1, 1}}});
        w.flush();
        d.source.attach(&d.cinfo, w.bytes());
        jinit_huff_decoder(&d.cinfo);
        ASSERT_NE(d.cinfo.entropy, nullptr);
        d.cinfo.entropy->start_pass(&d.cinfo);

        // Nothing is committed: the source's position stays at the start of
        // what it has handed out (its first fill may happen on the way).
        for (int attempt = 0; attempt < 3; attempt++) {
            Block blocks[2] = {};
            JBLOCKROW rows[2] = {reinterpret_cast<JBLOCKROW>(blocks[0].data()),
                                 reinterpret_cast<JBLOCKROW>(blocks[1].data())};
            EXPECT_FALSE(d.cinfo.entropy->decode_mcu(&d.cinfo, rows)) << attempt;
            EXPECT_EQ(d.source.position(), 0u) << attempt;
            EXPECT_EQ(d.source.pub.bytes_in_buffer, d.source.handedOut) << attempt;
        }
        EXPECT_TRUE(d.messages.empty());
    }
}

// Codes longer than 16 bits: warning 118 and symbol 0, as a DC category
// (difference 0) or as an AC symbol (end of block).
TEST_F(EntropySequential, BadCodeDecodesAsSymbolZero) {
    BitWriter w;
    w.put(0x1FFFF, 17);        // block 1: no DC code
    w.put(0x1FFFF, 17);        // and no AC code: symbol 0, end of block
    encode(w, {3, {{1, 1}}});  // block 2
    w.flush();
    w.raw({0xFF, 0xD9});
    h.source.attach(&h.cinfo, w.bytes());
    start();
    const std::vector<Block> got = decodeBlocks(2);
    EXPECT_EQ(got, expected({{0, {}}, {3, {{1, 1}}}}));
    EXPECT_EQ(h.messages, (std::vector<Message>{warning(JWRN_HUFF_BAD_CODE), warning(JWRN_HUFF_BAD_CODE)}));
}

// A DC table may hold symbols above 15 (not checked when it is derived):
// such a category gives warning 118 and difference 0, and reads no
// magnitude bits.
TEST_F(EntropySequential, DcCategoryAbove15ReadsNoMagnitudeBits) {
    TableDef odd{};
    odd.bits[2] = 2;
    odd.bits[3] = 2;
    odd.vals = {0, 1, 16, 20};  // 00, 01, 100, 101
    h.defineTable(true, 0, odd);
    BitWriter w;
    w.putBits("100");  // category 16
    w.putCode(acCodes, 0x00);
    w.putBits("101");  // category 20
    w.putCode(acCodes, 0x00);
    w.putBits(
        "01"
        "1");  // category 1, +1
    w.putCode(acCodes, 0x00);
    w.flush();
    h.source.attach(&h.cinfo, w.bytes());
    start();
    EXPECT_EQ(decodeBlocks(3), expected({{0, {}}, {0, {}}, {1, {}}}));
    EXPECT_EQ(h.messages, (std::vector<Message>{warning(JWRN_HUFF_BAD_CODE), warning(JWRN_HUFF_BAD_CODE)}));
}

// Suspension in the middle of an MCU: nothing of it is kept, and once the
// data is there the same MCU decodes completely.
TEST_F(EntropySequential, SuspendedMcuIsDecodedAgain) {
    const std::vector<BlockData> blocks = {{9, {{1, 100}, {2, -100}}}, {-20, {{3, 500}, {10, -500}, {40, 900}}}};
    BitWriter w;
    encode(w, blocks[0]);
    encode(w, blocks[1]);
    w.flush();
    w.raw({0xFF, 0xD9});
    // One buffer of everything available: a suspending source keeps the
    // data back to the last committed position.
    h.source.available = w.bytes().size() - 4;  // two data bytes short
    h.source.attach(&h.cinfo, w.bytes());
    start();

    std::vector<Block> mcu;
    ASSERT_TRUE(decodeMcu(mcu));
    EXPECT_EQ(mcu[0], expected(blocks)[0]);
    const JOCTET* committed = h.source.pub.next_input_byte;
    EXPECT_FALSE(decodeMcu(mcu));
    EXPECT_FALSE(decodeMcu(mcu));
    EXPECT_EQ(h.source.pub.next_input_byte, committed);
    EXPECT_GE(h.source.suspensions, 2);

    h.source.available = SIZE_MAX;
    ASSERT_TRUE(decodeMcu(mcu));
    EXPECT_EQ(mcu[0], expected(blocks)[1]);
    EXPECT_TRUE(h.messages.empty());
}

}  // namespace
}  // namespace zol
