// The progressive Huffman decoder on hand-encoded scans: DC first and
// refinement, AC first with end-of-band runs, AC refinement, the
// progression bookkeeping, invalid scans and restarts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_huffman_tables.h"
#include "entropy_test_support.h"

namespace zol {
namespace {

using namespace entropytest;

// An AC table with the end-of-band run symbols the standard tables lack:
// EOB0..EOB14, ZRL, (r,1) for every run, (0,2..10), (1,2) and (2,3), all
// with 6-bit codes.
const TableDef& progressiveAc() {
    static const TableDef def = [] {
        TableDef s{};
        for (int r = 0; r < 15; r++) s.vals.push_back(static_cast<UINT8>(r << 4));
        s.vals.push_back(0xF0);
        for (int r = 0; r < 16; r++) s.vals.push_back(static_cast<UINT8>((r << 4) | 1));
        for (int size = 2; size <= 10; size++) s.vals.push_back(static_cast<UINT8>(size));
        s.vals.push_back(0x12);
        s.vals.push_back(0x23);
        s.bits[6] = static_cast<UINT8>(s.vals.size());
        return s;
    }();
    return def;
}

Block blockOf(const std::vector<Coef>& zz, int dc = 0) {
    Block b{};
    b[0] = static_cast<JCOEF>(dc);
    for (const Coef& c : zz) b[static_cast<size_t>(zigzag()[static_cast<size_t>(c.k)])] = static_cast<JCOEF>(c.value);
    return b;
}

class EntropyProgressive : public ::testing::Test {
protected:
    EntropyProgressive() {
        h.setComponents(3);
        h.defineTable(true, 0, dcLuminance());
        h.defineTable(true, 1, dcChrominance());
        h.defineTable(false, 0, progressiveAc());
        jinit_phuff_decoder(&h.cinfo);
        EXPECT_NE(h.cinfo.entropy, nullptr);
        EXPECT_NE(h.cinfo.coef_bits, nullptr);
    }

    // Starts a scan. With `history`, the progression so far is made the
    // one this scan expects, so that starting it warns about nothing.
    void startScan(int Ss, int Se, int Ah, int Al, const std::vector<std::pair<int, int>>& sampling = {{1, 1}},
                   const std::vector<int>& frameIndices = {}, bool history = true) {
        h.cinfo.Ss = Ss;
        h.cinfo.Se = Se;
        h.cinfo.Ah = Ah;
        h.cinfo.Al = Al;
        h.setScan(sampling, frameIndices);
        if (history) {
            for (int ci = 0; ci < h.cinfo.comps_in_scan; ci++) {
                int* bits = h.cinfo.coef_bits[h.cinfo.cur_comp_info[ci]->component_index];
                if (Ss > 0 && bits[0] < 0) bits[0] = 0;
                for (int k = Ss; k <= Se && k < DCTSIZE2; k++) bits[k] = Ah > 0 ? Ah : -1;
            }
        }
        h.cinfo.unread_marker = 0;
        h.cinfo.entropy->start_pass(&h.cinfo);
        ASSERT_NE(h.cinfo.entropy->decode_mcu, nullptr);
    }

    void feed(const BitWriter& w, size_t chunk = 4096) {
        h.source.chunk = chunk;
        h.source.attach(&h.cinfo, w.bytes());
    }

    bool decode(std::vector<Block*> blocks) {
        JBLOCKROW rows[D_MAX_BLOCKS_IN_MCU] = {};
        for (size_t i = 0; i < blocks.size(); i++) rows[i] = reinterpret_cast<JBLOCKROW>(blocks[i]->data());
        return h.cinfo.entropy->decode_mcu(&h.cinfo, rows) != 0;
    }

    // Decodes one single-block MCU per block.
    void decodeEach(std::vector<Block>& blocks) {
        for (size_t i = 0; i < blocks.size(); i++) ASSERT_TRUE(decode({&blocks[i]})) << "MCU " << i;
    }

    DecoderHarness h;
    CodeTable dcCodes = codesOf(dcLuminance());
    CodeTable dcChroma = codesOf(dcChrominance());
    CodeTable acCodes = codesOf(progressiveAc());
};

void putDc(BitWriter& w, const CodeTable& codes, int diff) {
    const int cat = category(diff);
    w.putCode(codes, cat);
    w.put(magnitudeBits(diff, cat), cat);
}

// ---------------------------------------------------------------- DC scans

TEST_F(EntropyProgressive, DcFirstInterleavedScalesAndPredictsPerComponent) {
    for (size_t chunk : {size_t{1}, size_t{4096}}) {
        SCOPED_TRACE(chunk);
        h.messages.clear();
        h.components[1].dc_tbl_no = h.components[2].dc_tbl_no = 1;
        startScan(0, 0, 0, 1, {{2, 1}, {1, 1}, {1, 1}});
        const int diffs[2][4] = {{10, -3, 100, -7}, {0, 5, -100, 7}};
        BitWriter w;
        for (const auto& mcu : diffs) {
            for (int b = 0; b < 4; b++) putDc(w, b < 2 ? dcCodes : dcChroma, mcu[b]);
        }
        w.flush();
        w.raw({0xFF, 0xD9});
        feed(w, chunk);

        // The AC coefficients of earlier scans are left alone.
        std::vector<Block> blocks(8, blockOf({{1, 9}, {63, -9}}));
        ASSERT_TRUE(decode({&blocks[0], &blocks[1], &blocks[2], &blocks[3]}));
        ASSERT_TRUE(decode({&blocks[4], &blocks[5], &blocks[6], &blocks[7]}));
        const int want[8] = {20, 14, 200, -14, 14, 24, 0, 0};
        for (size_t i = 0; i < 8; i++) EXPECT_EQ(blocks[i], blockOf({{1, 9}, {63, -9}}, want[i])) << i;
        EXPECT_TRUE(h.messages.empty());
    }
}

// DC refinement reads one raw bit per block and needs no Huffman table.
TEST_F(EntropyProgressive, DcRefineAddsOneBitPerBlock) {
    h.cinfo.dc_huff_tbl_ptrs[0] = h.cinfo.dc_huff_tbl_ptrs[1] = nullptr;
    startScan(0, 0, 1, 0, {{2, 1}, {1, 1}, {1, 1}});
    BitWriter w;
    w.putBits(
        "1011"
        "0110");
    w.flush();
    feed(w);
    const int before[8] = {20, -6, 0, 14, -4, 2, -2, 0};
    const int bits[8] = {1, 0, 1, 1, 0, 1, 1, 0};
    std::vector<Block> blocks;
    for (int v : before) blocks.push_back(blockOf({{2, 4}}, v));
    ASSERT_TRUE(decode({&blocks[0], &blocks[1], &blocks[2], &blocks[3]}));
    ASSERT_TRUE(decode({&blocks[4], &blocks[5], &blocks[6], &blocks[7]}));
    for (size_t i = 0; i < 8; i++) EXPECT_EQ(blocks[i], blockOf({{2, 4}}, before[i] | bits[i])) << i;
    EXPECT_TRUE(h.messages.empty());
}

// ---------------------------------------------------------------- AC first

struct AcFirstCase {
    const char* name;
    int Ss, Se, Al;
    std::function<void(BitWriter&, const CodeTable&)> write;
    std::vector<std::vector<Coef>> expected;  // per block, zigzag positions
    std::vector<Coef> before = {};            // every block before the scan
};
std::ostream& operator<<(std::ostream& os, const AcFirstCase& c) { return os << c.name; }

void code(BitWriter& w, const CodeTable& codes, int symbol, uint32_t extra = 0, int extraBits = 0) {
    w.putCode(codes, symbol);
    w.put(extra, extraBits);
}

const AcFirstCase kAcFirstCases[] = {
    {"band 1..5 ended by EOB",
     1,
     5,
     0,
     [](BitWriter& w, const CodeTable& c) {
         code(w, c, 0x23, magnitudeBits(5, 3), 3);  // two zeroes, then 5 at k=3
         code(w, c, 0x00);
         code(w, c, 0x01, 0, 1);  // -1 at k=1
         code(w, c, 0x00);
     },
     {{{3, 5}}, {{1, -1}}}},
    {"values scaled by Al",
     1,
     63,
     2,
     [](BitWriter& w, const CodeTable& c) {
         code(w, c, 0x02, magnitudeBits(-3, 2), 2);
         code(w, c, 0x00);
         code(w, c, 0x11, 1, 1);
         code(w, c, 0x00);
     },
     {{{1, -12}}, {{2, 4}}}},
    {"coefficient at Se needs no EOB",
     1,
     5,
     0,
     [](BitWriter& w, const CodeTable& c) {
         code(w, c, 0x41, 1, 1);  // k=5
         code(w, c, 0x01, 1, 1);  // next block, k=1
         code(w, c, 0x00);
     },
     {{{5, 1}}, {{1, 1}}}},
    {"ZRL inside the band",
     1,
     63,
     0,
     [](BitWriter& w, const CodeTable& c) {
         code(w, c, 0xF0);
         code(w, c, 0x31, 1, 1);  // 16 + 3 zeroes: k=20
         code(w, c, 0x0A, magnitudeBits(-1000, 10), 10);
         code(w, c, 0x00);
     },
     {{{20, 1}, {21, -1000}}}},
    {"EOB2 with appended bits covers five blocks",
     1,
     63,
     0,
     [](BitWriter& w, const CodeTable& c) {
         code(w, c, 0x20, 1, 2);  // run 4 + 1
         code(w, c, 0x12, magnitudeBits(2, 2), 2);
         code(w, c, 0x00);
     },
     {{}, {}, {}, {}, {}, {{2, 2}}}},
    {"EOB1 with appended bit covers three blocks",
     1,
     63,
     1,
     [](BitWriter& w, const CodeTable& c) {
         code(w, c, 0x10, 1, 1);
         code(w, c, 0x01, 0, 1);
         code(w, c, 0x00);
     },
     {{}, {}, {}, {{1, -2}}}},
    {"a later band leaves earlier coefficients alone",
     6,
     63,
     0,
     [](BitWriter& w, const CodeTable& c) {
         code(w, c, 0x01, 1, 1);
         code(w, c, 0x00);
     },
     {{{1, 7}, {5, 7}, {6, 1}}},
     {{1, 7}, {5, 7}}},
    // Symbols no encoder writes: the block keeps what it held, and so does
    // the rest of the segment.
    {"coded past the band's end",
     1,
     2,
     0,
     [](BitWriter& w, const CodeTable& c) {
         code(w, c, 0xF1, 1, 1);  // a run of 15 in a band of two
         code(w, c, 0x01, 1, 1);  // the next block is not decoded
         code(w, c, 0x00);
     },
     {{{20, 3}}, {{20, 3}}},
     {{20, 3}}},
    {"run past coefficient 63",
     60,
     63,
     0,
     [](BitWriter& w, const CodeTable& c) { code(w, c, 0xF1, 1, 1); },
     {{}}},
};

class EntropyProgressiveAcFirst : public EntropyProgressive,
                                  public ::testing::WithParamInterface<std::tuple<AcFirstCase, size_t>> {};

TEST_P(EntropyProgressiveAcFirst, Decodes) {
    const auto& [c, chunk] = GetParam();
    startScan(c.Ss, c.Se, 0, c.Al);
    BitWriter w;
    c.write(w, acCodes);
    w.flush();
    w.raw({0xFF, 0xD9});
    feed(w, chunk);
    std::vector<Block> blocks(c.expected.size(), blockOf(c.before));
    decodeEach(blocks);
    for (size_t i = 0; i < blocks.size(); i++) EXPECT_EQ(blocks[i], blockOf(c.expected[i])) << "block " << i;
    EXPECT_TRUE(h.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(EntropyCases, EntropyProgressiveAcFirst,
                         ::testing::Combine(::testing::ValuesIn(kAcFirstCases), ::testing::Values<size_t>(1, 4096)));

// ---------------------------------------------------------------- AC refinement

// Five blocks of one AC refinement scan (band 1..20, Ah 1, Al 0):
// newly nonzero coefficients with correction bits for those passed, an EOB
// with corrections, an EOB run across two blocks, and a ZRL.
TEST_F(EntropyProgressive, AcRefineSetsNewCoefficientsAndCorrectsOldOnes) {
    for (size_t chunk : {size_t{1}, size_t{4096}}) {
        SCOPED_TRACE(chunk);
        h.messages.clear();
        startScan(1, 20, 1, 0);
        BitWriter w;
        // A: +1 at k=2 (correction 1 for k=1), -1 at k=5 (correction 1 for
        // k=3, k=4 a zero passed), EOB.
        code(w, acCodes, 0x01, 1, 1);
        w.putBits("1");
        code(w, acCodes, 0x11, 0, 1);
        w.putBits("1");
        code(w, acCodes, 0x00);
        // B: EOB at once, corrections 0 (k=1) and 1 (k=4).
        code(w, acCodes, 0x00);
        w.putBits("01");
        // C and D: EOB run of 2 (EOB1, bit 0); C's correction 1, D's 0.
        code(w, acCodes, 0x10, 0, 1);
        w.putBits("1");
        w.putBits("0");
        // E: ZRL passes sixteen zeroes and k=2 (correction 1); +1 at k=18;
        // EOB.
        code(w, acCodes, 0xF0);
        w.putBits("1");
        code(w, acCodes, 0x01, 1, 1);
        code(w, acCodes, 0x00);
        w.flush();
        w.raw({0xFF, 0xD9});
        feed(w, chunk);

        std::vector<Block> blocks = {
            blockOf({{1, 2}, {3, -2}}), blockOf({{1, 2}, {4, -2}}), blockOf({{2, 4}}),
            blockOf({{5, -2}}),         blockOf({{2, 2}}),
        };
        decodeEach(blocks);
        EXPECT_EQ(blocks[0], blockOf({{1, 3}, {2, 1}, {3, -3}, {5, -1}}));
        EXPECT_EQ(blocks[1], blockOf({{1, 2}, {4, -3}}));
        EXPECT_EQ(blocks[2], blockOf({{2, 5}}));
        EXPECT_EQ(blocks[3], blockOf({{5, -2}}));
        EXPECT_EQ(blocks[4], blockOf({{2, 3}, {18, 1}}));
        EXPECT_TRUE(h.messages.empty());
    }
}

// Damage inside an AC refinement scan: the block gets back what it held
// before (corrections already read included). A refinement to a bit above
// the lowest leaves the rest of the segment untouched too; the one to the
// lowest bit decodes on, where the data after the damage changes each
// coefficient by one step at most and what it holds is worth more.
TEST_F(EntropyProgressive, AcRefineLeavesDamagedBlocksAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(BitWriter&, const CodeTable&)> write;
        std::vector<Message> messages;
    };
    const Case cases[] = {
        {"a new coefficient of size two",
         [](BitWriter& w, const CodeTable& c) {
             code(w, c, 0x11, 1, 1);  // +1 at k=3, correction 1 for k=1
             w.putBits("1");
             code(w, c, 0x02, 1, 1);  // size 2: no encoder writes it
         },
         {warning(JWRN_HUFF_BAD_CODE)}},
        {"a new coefficient past the band's end",
         [](BitWriter& w, const CodeTable& c) {
             code(w, c, 0x01, 1, 1);  // +1 at k=2, correction 1 for k=1
             w.putBits("1");
             code(w, c, 0xE1, 1, 1);  // 14 zeroes wanted, 2 left
             w.putBits("1");          // correction for k=5
         },
         {}},
    };
    for (const int Al : {1, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (Al ? ", refining bit 1" : ", refining bit 0"));
            h.messages.clear();
            startScan(1, 5, Al + 1, Al);
            BitWriter w;
            c.write(w, acCodes);
            code(w, acCodes, 0x01, 1, 1);  // the next block: +1 at k=1 ...
            code(w, acCodes, 0x00);        // ... and EOB
            w.flush();
            w.raw({0xFF, 0xD9});
            feed(w);
            const Block earlier = Al ? blockOf({{1, 4}, {5, -4}}) : blockOf({{1, 2}, {5, -2}});
            std::vector<Block> blocks(2, earlier);
            decodeEach(blocks);
            EXPECT_EQ(blocks[0], earlier);
            if (Al) {
                EXPECT_EQ(blocks[1], earlier);
                EXPECT_EQ(h.messages, c.messages);
            } else if (!c.messages.empty()) {
                ASSERT_FALSE(h.messages.empty());
                EXPECT_EQ(h.messages[0], c.messages[0]);
            }
        }
    }
}

// A suspension inside an AC refinement block sets the coefficients that
// attempt made nonzero back to zero; its corrections stay, and the retry
// recognises them, so the block comes out right.
TEST_F(EntropyProgressive, AcRefineUndoesNewCoefficientsOnSuspension) {
    startScan(1, 20, 1, 0);
    BitWriter w;
    code(w, acCodes, 0x01, 1, 1);  // +1 at k=2, correction 1 for k=1
    w.putBits("1");
    code(w, acCodes, 0x01, 0, 1);  // -1 at k=4, correction 1 for k=3
    w.putBits("1");
    for (int k : {5, 6, 7, 8}) code(w, acCodes, 0x01, k == 7 ? 0 : 1, 1);
    code(w, acCodes, 0x00);
    w.flush();
    for (size_t i = 0; i < 4; i++) ASSERT_NE(w.bytes()[i], 0xFF);
    // The first refill reads these 32 bits; the fifth new coefficient needs
    // more and the source suspends.
    h.source.available = 4;
    feed(w);

    const Block initial = blockOf({{1, 2}, {3, -2}});
    Block block = initial;
    EXPECT_FALSE(decode({&block}));
    EXPECT_EQ(block, blockOf({{1, 3}, {3, -3}}));
    EXPECT_EQ(h.source.position(), 0u);
    EXPECT_EQ(h.source.suspensions, 1);

    h.source.available = SIZE_MAX;
    ASSERT_TRUE(decode({&block}));
    EXPECT_EQ(block, blockOf({{1, 3}, {2, 1}, {3, -3}, {4, -1}, {5, 1}, {6, 1}, {7, -1}, {8, 1}}));
    EXPECT_TRUE(h.messages.empty());
}

// ---------------------------------------------------------------- scan set-up

struct ProgressionCase {
    const char* name;
    std::vector<std::array<int, 4>> scans;      // Ss, Se, Ah, Al
    std::vector<std::pair<int, int>> warnings;  // (component index, coefficient)
    std::vector<int> coefBits;                  // coefficients 0..n-1 of the component after the scans
};
std::ostream& operator<<(std::ostream& os, const ProgressionCase& c) { return os << c.name; }

const ProgressionCase kProgressionCases[] = {
    {"a proper progression",
     {{0, 0, 0, 1}, {1, 5, 0, 2}, {1, 5, 2, 1}, {0, 0, 1, 0}, {1, 5, 1, 0}},
     {},
     {0, 0, 0, 0, 0, 0, -1}},
    {"AC before any DC", {{1, 2, 0, 0}}, {{1, 0}}, {-1, 0, 0, -1}},
    {"DC refinement without a first scan", {{0, 0, 1, 0}}, {{1, 0}}, {0, -1}},
    {"DC first scan twice", {{0, 0, 0, 1}, {0, 0, 0, 1}}, {{1, 0}}, {1, -1}},
    {"refinement that skips a bit",
     {{0, 0, 0, 0}, {1, 3, 0, 3}, {1, 3, 2, 1}},
     {{1, 1}, {1, 2}, {1, 3}},
     {0, 1, 1, 1, -1}},
};

class EntropyProgressiveSequence : public EntropyProgressive, public ::testing::WithParamInterface<ProgressionCase> {};

TEST_P(EntropyProgressiveSequence, WarnsAboutBogusProgressions) {
    const ProgressionCase& c = GetParam();
    for (const auto& s : c.scans) startScan(s[0], s[1], s[2], s[3], {{1, 1}}, {1}, false);
    std::vector<Message> want;
    for (auto [component, coefficient] : c.warnings)
        want.push_back(warning(JWRN_BOGUS_PROGRESSION, component, coefficient));
    EXPECT_EQ(h.messages, want);
    for (size_t i = 0; i < c.coefBits.size(); i++) EXPECT_EQ(h.cinfo.coef_bits[1][i], c.coefBits[i]) << i;
    for (int i = 0; i < DCTSIZE2; i++) {
        EXPECT_EQ(h.cinfo.coef_bits[0][i], -1);
        EXPECT_EQ(h.cinfo.coef_bits[2][i], -1);
    }
}

INSTANTIATE_TEST_SUITE_P(EntropyCases, EntropyProgressiveSequence, ::testing::ValuesIn(kProgressionCases));

// A scan whose parameters cannot be decoded gets a decode_mcu that reads
// nothing and changes nothing; the progression is not updated. A valid
// scan afterwards decodes normally.
TEST_F(EntropyProgressive, InvalidScanIsPassedOver) {
    struct Case {
        const char* name;
        int Ss, Se, Ah, Al;
        int components;
    };
    const Case cases[] = {
        {"DC band with Se 1", 0, 1, 0, 0, 1},
        {"Ss after Se", 5, 3, 0, 0, 1},
        {"Se 64", 1, 64, 0, 0, 1},
        {"Ah 2 with Al 0", 1, 5, 2, 0, 1},
        {"Ah 1 with Al 1", 0, 0, 1, 1, 1},
        {"Al 14", 0, 0, 0, 14, 1},
        {"AC scan of two components", 1, 63, 0, 0, 2},
    };
    BitWriter w;
    putDc(w, dcCodes, 3);
    w.flush();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feed(w);
        std::vector<std::pair<int, int>> sampling(static_cast<size_t>(c.components), {1, 1});
        startScan(c.Ss, c.Se, c.Ah, c.Al, sampling, {}, false);
        Block a = blockOf({{1, 5}}, 7), b = a;
        for (int i = 0; i < 3; i++) EXPECT_TRUE(decode({&a, &b}));
        EXPECT_EQ(a, blockOf({{1, 5}}, 7));
        EXPECT_EQ(b, blockOf({{1, 5}}, 7));
        EXPECT_EQ(h.source.fills, 0);
        EXPECT_TRUE(h.messages.empty());
        for (int i = 0; i < DCTSIZE2; i++) EXPECT_EQ(h.cinfo.coef_bits[0][i], -1);
    }
    startScan(0, 0, 0, 0, {{1, 1}}, {}, false);
    Block block{};
    ASSERT_TRUE(decode({&block}));
    EXPECT_EQ(block, blockOf({}, 3));
    EXPECT_TRUE(h.messages.empty());
}

// Before any scan is started there is a decode_mcu too, and it does nothing.
TEST(EntropyProgressiveSetUp, DecodeBeforeAnyScanDoesNothing) {
    DecoderHarness h;
    h.setComponents(2);
    jinit_phuff_decoder(&h.cinfo);
    ASSERT_NE(h.cinfo.entropy, nullptr);
    ASSERT_NE(h.cinfo.entropy->decode_mcu, nullptr);
    Block block = blockOf({{3, 3}}, 1);
    JBLOCKROW row = reinterpret_cast<JBLOCKROW>(block.data());
    EXPECT_TRUE(h.cinfo.entropy->decode_mcu(&h.cinfo, &row));
    EXPECT_EQ(block, blockOf({{3, 3}}, 1));
    for (int c = 0; c < 2; c++) {
        for (int i = 0; i < DCTSIZE2; i++) EXPECT_EQ(h.cinfo.coef_bits[c][i], -1);
    }
}

TEST(EntropyProgressiveSetUp, NoDecoderForAnUnusableComponentCount) {
    for (int count : {0, MAX_COMPONENTS + 1}) {
        DecoderHarness h;
        h.cinfo.num_components = count;
        jinit_phuff_decoder(&h.cinfo);
        EXPECT_EQ(h.cinfo.entropy, nullptr) << count;
        EXPECT_EQ(h.cinfo.coef_bits, nullptr) << count;
    }
}

// A scan whose Huffman table is absent reports suspension before reading
// anything; DC refinement needs no table.
TEST_F(EntropyProgressive, MissingTableMakesTheDecoderSuspend) {
    struct Case {
        const char* name;
        int Ss, Se, Ah, Al;
        int dcTable, acTable;
        bool decodes;
    };
    const Case cases[] = {
        {"DC first, table 2 undefined", 0, 0, 0, 0, 2, 0, false},
        {"DC first, table number 6", 0, 0, 0, 0, 6, 0, false},
        {"AC first, table 1 undefined", 1, 63, 0, 0, 0, 1, false},
        {"AC first, table number 9", 1, 63, 0, 0, 0, 9, false},
        {"AC refinement, table 3 undefined", 1, 63, 1, 0, 0, 3, false},
        {"DC refinement, no tables at all", 0, 0, 1, 0, 7, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderHarness d;
        d.setComponents(1);
        d.defineTable(true, 0, dcLuminance());
        d.defineTable(false, 0, progressiveAc());
        d.components[0].dc_tbl_no = c.dcTable;
        d.components[0].ac_tbl_no = c.acTable;
        jinit_phuff_decoder(&d.cinfo);
        ASSERT_NE(d.cinfo.entropy, nullptr);
        d.cinfo.Ss = c.Ss;
        d.cinfo.Se = c.Se;
        d.cinfo.Ah = c.Ah;
        d.cinfo.Al = c.Al;
        BitWriter w;
        w.putBits("10101010");
        w.flush();
        d.source.attach(&d.cinfo, w.bytes());
        d.cinfo.entropy->start_pass(&d.cinfo);
        d.messages.clear();  // progression warnings of this lone scan
        for (int attempt = 0; attempt < 2; attempt++) {
            Block block{};
            JBLOCKROW row = reinterpret_cast<JBLOCKROW>(block.data());
            EXPECT_EQ(d.cinfo.entropy->decode_mcu(&d.cinfo, &row) != 0, c.decodes) << attempt;
            if (!c.decodes) {
                EXPECT_EQ(block, Block{});
                EXPECT_EQ(d.source.fills, 0);
            }
        }
        EXPECT_TRUE(d.messages.empty());
    }
}

// DC and AC tables of one number share a slot. A scan whose own table is
// not defined decodes with what an earlier scan of the other class left
// there, symbols read as its own class reads them: for an AC scan, DC
// category 0 is an end of band; for a DC scan, AC symbol 0x12 is a
// category above 15 (a warning, no magnitude bits, difference 0).
TEST_F(EntropyProgressive, ATableLeftByTheOtherClassIsReadAsThisScansClass) {
    {
        SCOPED_TRACE("AC first over a DC table");
        h.components[0].dc_tbl_no = 1;
        startScan(0, 0, 0, 0, {{1, 1}});  // leaves DC table 1 in slot 1
        h.components[0].ac_tbl_no = 1;    // no AC table 1
        startScan(1, 63, 0, 0, {{1, 1}});
        BitWriter w;
        w.putCode(dcChroma, 1);
        w.putBits("1");
        w.putCode(dcChroma, 0);
        w.putCode(dcChroma, 2);
        w.putBits("11");
        w.putCode(dcChroma, 0);
        w.flush();
        w.raw({0xFF, 0xD9});
        feed(w);
        std::vector<Block> blocks(2, Block{});
        decodeEach(blocks);
        EXPECT_EQ(blocks[0], blockOf({{1, 1}}));
        EXPECT_EQ(blocks[1], blockOf({{1, 3}}));
    }
    {
        SCOPED_TRACE("DC first over an AC table");
        h.components[0].dc_tbl_no = 0;
        h.components[0].ac_tbl_no = 0;
        h.cinfo.dc_huff_tbl_ptrs[0] = nullptr;
        startScan(1, 63, 0, 0, {{1, 1}});  // leaves AC table 0 in slot 0
        startScan(0, 0, 0, 0, {{1, 1}});
        h.messages.clear();
        BitWriter w;
        w.putCode(acCodes, 0x02);
        w.putBits("11");
        w.putCode(acCodes, 0x12);
        w.putCode(acCodes, 0x02);
        w.putBits("10");
        w.flush();
        w.raw({0xFF, 0xD9});
        feed(w);
        std::vector<Block> blocks(3, Block{});
        decodeEach(blocks);
        EXPECT_EQ(blocks[0], blockOf({}, 3));
        EXPECT_EQ(blocks[1], blockOf({}, 3));
        EXPECT_EQ(blocks[2], blockOf({}, 5));
        EXPECT_EQ(h.messages, std::vector<Message>{warning(JWRN_HUFF_BAD_CODE)});
    }
}

// ---------------------------------------------------------------- restarts

TEST_F(EntropyProgressive, RestartEndsTheEndOfBandRun) {
    h.cinfo.restart_interval = 2;
    startScan(1, 63, 0, 0);
    BitWriter w;
    code(w, acCodes, 0x10, 1, 1);  // a run of three blocks ...
    w.flush();
    w.raw({0xFF, 0xD0});  // ... cut short after two by the restart
    code(w, acCodes, 0x01, 1, 1);
    code(w, acCodes, 0x00);
    code(w, acCodes, 0x00);
    w.flush();
    w.raw({0xFF, 0xD9});
    feed(w);
    std::vector<Block> blocks(4, Block{});
    decodeEach(blocks);
    EXPECT_EQ(blocks[0], Block{});
    EXPECT_EQ(blocks[1], Block{});
    EXPECT_EQ(blocks[2], blockOf({{1, 1}}));
    EXPECT_EQ(blocks[3], Block{});
    EXPECT_EQ(h.restarts.seen, std::vector<int>{0xD0});
    EXPECT_TRUE(h.messages.empty());
}

TEST_F(EntropyProgressive, RestartResetsTheDcPredictions) {
    h.cinfo.restart_interval = 1;
    startScan(0, 0, 0, 0);
    BitWriter w;
    putDc(w, dcCodes, 50);
    w.flush();
    w.raw({0xFF, 0xD0});
    putDc(w, dcCodes, -8);
    w.flush();
    w.raw({0xFF, 0xD1});
    putDc(w, dcCodes, 3);
    w.flush();
    w.raw({0xFF, 0xD9});
    feed(w);
    std::vector<Block> blocks(3, Block{});
    decodeEach(blocks);
    EXPECT_EQ(blocks[0], blockOf({}, 50));
    EXPECT_EQ(blocks[1], blockOf({}, -8));
    EXPECT_EQ(blocks[2], blockOf({}, 3));
    EXPECT_EQ(h.restarts.seen, (std::vector<int>{0xD0, 0xD1}));
    EXPECT_TRUE(h.messages.empty());
}

// The end of the data: the MCU that needs bits past a marker, and every
// later MCU of the scan, keep what the earlier scans gave their blocks.
TEST_F(EntropyProgressive, DataEndsAtAMarker) {
    const Block earlier = blockOf({{1, 5}}, 40);
    struct Case {
        const char* name;
        int Ss, Se, Ah, Al;
        std::function<void(BitWriter&, const CodeTable&, const CodeTable&)> write;
        Block first;  // block 0, decoded before the end
    };
    const Case cases[] = {
        {"DC first", 0, 0, 0, 0,
         [](BitWriter& w, const CodeTable& dc, const CodeTable&) { putDc(w, dc, 9); },  // padding "1"
         blockOf({{1, 5}}, 9)},
        {"AC first", 6, 63, 0, 0,
         [](BitWriter& w, const CodeTable&, const CodeTable& ac) {
             code(w, ac, 0x01, 1, 1);  // +1 at k=6
             code(w, ac, 0x00);
         },
         blockOf({{1, 5}, {6, 1}}, 40)},
        {"AC refinement", 1, 63, 1, 0,
         [](BitWriter& w, const CodeTable&, const CodeTable& ac) {
             code(w, ac, 0x01, 0, 1);  // -1 at k=2, correction 0 for k=1
             w.putBits("0");
             code(w, ac, 0x00);
         },
         blockOf({{1, 5}, {2, -1}}, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.messages.clear();
        startScan(c.Ss, c.Se, c.Ah, c.Al);
        BitWriter w;
        c.write(w, dcCodes, acCodes);
        w.flush();
        w.raw({0xFF, 0xC4});
        feed(w);
        std::vector<Block> blocks(4, earlier);
        decodeEach(blocks);
        EXPECT_EQ(blocks[0], c.first);
        for (size_t i = 1; i < blocks.size(); i++) EXPECT_EQ(blocks[i], earlier) << i;
        EXPECT_EQ(h.cinfo.unread_marker, 0xC4);
        ASSERT_FALSE(h.messages.empty());
        EXPECT_EQ(h.messages[0], warning(JWRN_HIT_MARKER));
    }
}

// A segment whose data ends early is passed over up to its restart
// marker; the next segment decodes again.
TEST_F(EntropyProgressive, RestartAfterTheDataEndedDecodesAgain) {
    h.cinfo.restart_interval = 2;
    startScan(0, 0, 0, 0);
    BitWriter w;
    putDc(w, dcCodes, 9);  // block 0; block 1 finds only the padding
    w.flush();
    w.raw({0xFF, 0xD0});
    putDc(w, dcCodes, -8);
    putDc(w, dcCodes, 3);
    w.flush();
    w.raw({0xFF, 0xD9});
    feed(w);
    std::vector<Block> blocks(4, blockOf({{1, 5}}, 77));
    decodeEach(blocks);
    EXPECT_EQ(blocks[0], blockOf({{1, 5}}, 9));
    EXPECT_EQ(blocks[1], blockOf({{1, 5}}, 77));
    EXPECT_EQ(blocks[2], blockOf({{1, 5}}, -8));
    EXPECT_EQ(blocks[3], blockOf({{1, 5}}, -5));
    EXPECT_EQ(h.restarts.seen, std::vector<int>{0xD0});
}

}  // namespace
}  // namespace zol
