// Derived Huffman tables, bit-serial decoding and the bit-buffer refill
// shared by the entropy decoders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_huffman_tables.h"
#include "entropy_test_support.h"

namespace zol {
namespace {

using namespace entropytest;

// ---------------------------------------------------------------- derivation and decoding

// The test encoder's codes are those of the published tables.
TEST(EntropyTables, TestEncoderGivesThePublishedCodes) {
    struct Case {
        const TableDef* def;
        int symbol;
        const char* code;
    };
    const Case cases[] = {
        {&dcLuminance(), 0, "00"},
        {&dcLuminance(), 1, "010"},
        {&dcLuminance(), 5, "110"},
        {&dcLuminance(), 11, "111111110"},
        {&dcChrominance(), 0, "00"},
        {&dcChrominance(), 3, "110"},
        {&dcChrominance(), 11, "11111111110"},
        {&acLuminance(), 0x00, "1010"},
        {&acLuminance(), 0x01, "00"},
        {&acLuminance(), 0x04, "1011"},
        {&acLuminance(), 0x11, "1100"},
        {&acLuminance(), 0xF0, "11111111001"},
        {&acLuminance(), 0x09, "1111111110000010"},
        {&acLuminance(), 0xFA, "1111111111111110"},
    };
    for (const Case& c : cases) {
        const Code code = codesOf(*c.def)[static_cast<size_t>(c.symbol)];
        std::string text;
        for (int i = code.length - 1; i >= 0; i--) text += ((code.bits >> i) & 1) ? '1' : '0';
        EXPECT_EQ(text, c.code) << "symbol 0x" << std::hex << c.symbol;
    }
}

class EntropyTablesTest : public ::testing::Test {
protected:
    // Decodes one symbol from `bits` (then 1-padding to a byte, and the end
    // of the data) through table `number` of the given class.
    int decodeOne(bool dc, int number, const std::string& bits, long& consumed) {
        BitWriter w;
        w.putBits(bits);
        w.flush();
        h.cinfo.unread_marker = 0;
        h.source.end = MemorySource::End::Empty;
        h.source.attach(&h.cinfo, w.bytes());
        bitread_working_state br = h.reader();
        int symbol = -2;
        EXPECT_TRUE(huffDecode(br, dc ? dcTables[number] : acTables[number], symbol));
        consumed = h.consumedBits(br);
        return symbol;
    }

    DecoderHarness h;
    d_derived_tbl* dcTables[NUM_HUFF_TBLS] = {};
    d_derived_tbl* acTables[NUM_HUFF_TBLS] = {};
};

// Every code of the standard tables decodes to its symbol and takes exactly
// its length: one to eight bits through the look-up tables, nine to
// sixteen bit by bit.
TEST_F(EntropyTablesTest, EveryCodeOfTheStandardTablesDecodes) {
    const TableDef* defs[] = {&dcLuminance(), &dcChrominance(), &acLuminance()};
    for (int t = 0; t < 3; t++) {
        const bool dc = t < 2;
        h.defineTable(dc, t, *defs[t]);
        d_derived_tbl** slot = dc ? &dcTables[t] : &acTables[t];
        ASSERT_TRUE(jpeg_make_d_derived_tbl(&h.cinfo, dc, t, slot));
        const CodeTable codes = codesOf(*defs[t]);
        for (UINT8 symbol : defs[t]->vals) {
            std::string bits;
            for (int i = codes[symbol].length - 1; i >= 0; i--) bits += ((codes[symbol].bits >> i) & 1) ? '1' : '0';
            // Follow the code with bits that would mislead a decoder that
            // looked too far.
            long consumed = 0;
            EXPECT_EQ(decodeOne(dc, t, bits + "0000000000000000", consumed), symbol) << "table " << t << " " << bits;
            EXPECT_EQ(consumed, codes[symbol].length) << "table " << t << " " << bits;
        }
    }
    EXPECT_TRUE(h.messages.empty());
}

// Codes longer than sixteen bits: warning 118 and symbol 0 after 17 bits.
TEST_F(EntropyTablesTest, CodesLongerThanSixteenBitsGiveSymbolZero) {
    struct Case {
        bool dc;
        std::string bits;
        int symbol;
        long consumed;
        bool warned;
    };
    const Case cases[] = {
        {false, "11111111111111110", 0, 17, true},  // one past the last 16-bit AC code
        {false, "11111111111111111", 0, 17, true}, {true, "11111111100000000", 0, 17, true},  // one past DC category 11
        {true, "111111110", 11, 9, false},         {false, "1111111111111110", 0xFA, 16, false},
    };
    h.defineTable(true, 0, dcLuminance());
    h.defineTable(false, 0, acLuminance());
    ASSERT_TRUE(jpeg_make_d_derived_tbl(&h.cinfo, 1, 0, &dcTables[0]));
    ASSERT_TRUE(jpeg_make_d_derived_tbl(&h.cinfo, 0, 0, &acTables[0]));
    for (const Case& c : cases) {
        h.messages.clear();
        long consumed = 0;
        EXPECT_EQ(decodeOne(c.dc, 0, c.bits + "1111", consumed), c.symbol) << c.bits;
        EXPECT_EQ(consumed, c.consumed) << c.bits;
        if (c.warned) {
            EXPECT_EQ(h.messages, std::vector<Message>{warning(JWRN_HUFF_BAD_CODE)}) << c.bits;
        } else {
            EXPECT_TRUE(h.messages.empty()) << c.bits;
        }
    }
}

TEST_F(EntropyTablesTest, NothingIsBuiltForAnAbsentOrOutOfRangeTable) {
    h.defineTable(true, 0, dcLuminance());
    h.defineTable(false, 1, acLuminance());
    struct Case {
        bool dc;
        int number;
    };
    for (const Case& c :
         {Case{true, 1}, Case{false, 0}, Case{true, 4}, Case{false, 4}, Case{true, -1}, Case{true, 99}}) {
        d_derived_tbl* table = nullptr;
        EXPECT_FALSE(jpeg_make_d_derived_tbl(&h.cinfo, c.dc, c.number, &table)) << c.dc << " " << c.number;
        EXPECT_EQ(table, nullptr) << c.dc << " " << c.number;
    }

    // A table derived for an earlier scan stays exactly as it was.
    d_derived_tbl* table = nullptr;
    ASSERT_TRUE(jpeg_make_d_derived_tbl(&h.cinfo, 1, 0, &table));
    ASSERT_NE(table, nullptr);
    const d_derived_tbl before = *table;
    EXPECT_FALSE(jpeg_make_d_derived_tbl(&h.cinfo, 1, 2, &table));
    EXPECT_EQ(std::memcmp(&before, table, sizeof(before)), 0);
    EXPECT_TRUE(h.messages.empty());
}

// A fault stops the derivation where it is found: the table already points
// at the new JHUFF_TBL, and everything derived from the lengths is as
// before (from an earlier table, or zero for a new one).
TEST_F(EntropyTablesTest, DerivationStopsAtAFault) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> lengths;  // (length, count)
        bool complete;
    };
    const Case cases[] = {
        {"257 symbols", {{15, 2}, {16, 255}}, false},
        {"three codes of length 1", {{1, 3}}, false},
        {"five codes of length 2", {{1, 0}, {2, 5}}, false},
        {"2 + 3 codes overflow length 2", {{1, 1}, {2, 3}}, false},
        {"all-ones code of length 1", {{1, 2}}, false},
        {"all-ones code of length 3", {{2, 1}, {3, 6}}, false},
        {"one code short of all ones", {{2, 1}, {3, 5}}, true},
        {"exactly 256 symbols", {{8, 255}, {9, 1}}, true},
        {"no codes at all", {}, true},
    };
    for (const Case& c : cases) {
        TableDef def{};
        int count = 0;
        for (auto [length, n] : c.lengths) {
            def.bits[static_cast<size_t>(length)] = static_cast<UINT8>(n);
            count += n;
        }
        for (int i = 0; i < count && i < 256; i++) def.vals.push_back(static_cast<UINT8>(i));

        // Over a fresh table.
        JHUFF_TBL* faulty = h.defineTable(false, 1, def);
        d_derived_tbl* fresh = nullptr;
        EXPECT_EQ(jpeg_make_d_derived_tbl(&h.cinfo, 0, 1, &fresh) != 0, c.complete) << c.name;
        ASSERT_NE(fresh, nullptr) << c.name;
        EXPECT_EQ(fresh->pub, faulty) << c.name;

        // Over a table an earlier scan derived from the standard AC table.
        h.defineTable(false, 0, acLuminance());
        d_derived_tbl* earlier = nullptr;
        ASSERT_TRUE(jpeg_make_d_derived_tbl(&h.cinfo, 0, 0, &earlier));
        const d_derived_tbl before = *earlier;
        h.defineTable(false, 0, def);
        EXPECT_EQ(jpeg_make_d_derived_tbl(&h.cinfo, 0, 0, &earlier) != 0, c.complete) << c.name;
        EXPECT_EQ(earlier->pub, h.cinfo.ac_huff_tbl_ptrs[0]) << c.name;
        const bool unchanged = std::memcmp(before.maxcode, earlier->maxcode, sizeof(before.maxcode)) == 0 &&
                               std::memcmp(before.valoffset, earlier->valoffset, sizeof(before.valoffset)) == 0 &&
                               std::memcmp(before.look_nbits, earlier->look_nbits, sizeof(before.look_nbits)) == 0 &&
                               std::memcmp(before.look_sym, earlier->look_sym, sizeof(before.look_sym)) == 0;
        EXPECT_EQ(unchanged, !c.complete) << c.name;
    }
    EXPECT_TRUE(h.messages.empty());
}

// The codes of a complete derivation decode; a table whose first
// derivation faulted decodes every code as a bad code, within bounds.
TEST_F(EntropyTablesTest, DecodingThroughDerivedEdgeTables) {
    TableDef shortest{};
    shortest.bits[1] = 1;
    shortest.bits[2] = 1;
    shortest.vals = {7, 9};
    h.defineTable(false, 0, shortest);
    ASSERT_TRUE(jpeg_make_d_derived_tbl(&h.cinfo, 0, 0, &acTables[0]));
    long consumed = 0;
    EXPECT_EQ(decodeOne(false, 0, "10", consumed), 9);
    EXPECT_EQ(consumed, 2);
    EXPECT_EQ(decodeOne(false, 0, "0", consumed), 7);
    EXPECT_EQ(consumed, 1);
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(decodeOne(false, 0, "11111111111111111111", consumed), 0);  // "11" is no code
    EXPECT_EQ(consumed, 17);
    EXPECT_EQ(h.messages, std::vector<Message>{warning(JWRN_HUFF_BAD_CODE)});
    h.messages.clear();

    TableDef many{};
    many.bits[8] = 255;
    many.bits[9] = 1;
    for (int i = 0; i < 256; i++) many.vals.push_back(static_cast<UINT8>(255 - i));
    h.defineTable(false, 1, many);
    ASSERT_TRUE(jpeg_make_d_derived_tbl(&h.cinfo, 0, 1, &acTables[1]));
    EXPECT_EQ(decodeOne(false, 1, "111111110", consumed), 0);  // the 256th symbol, 9 bits
    EXPECT_EQ(consumed, 9);
    EXPECT_EQ(decodeOne(false, 1, "11111110", consumed), 1);
    EXPECT_EQ(consumed, 8);
    EXPECT_TRUE(h.messages.empty());

    TableDef tooMany{};
    tooMany.bits[16] = 255;
    tooMany.bits[15] = 2;
    h.defineTable(false, 2, tooMany);
    EXPECT_FALSE(jpeg_make_d_derived_tbl(&h.cinfo, 0, 2, &acTables[2]));
    for (const char* bits : {"0", "10", "11111111", "0000000000000000"}) {
        h.messages.clear();
        EXPECT_EQ(decodeOne(false, 2, std::string(bits) + "1111111111111111", consumed), 0) << bits;
        EXPECT_EQ(consumed, 17) << bits;
        EXPECT_EQ(h.messages, std::vector<Message>{warning(JWRN_HUFF_BAD_CODE)}) << bits;
    }
}

// DC symbols are not range-checked: a table with symbols above 15 derives.
TEST_F(EntropyTablesTest, DcSymbolsAreNotRangeChecked) {
    TableDef def{};
    def.bits[2] = 3;
    def.vals = {0, 200, 16};
    h.defineTable(true, 3, def);
    EXPECT_TRUE(jpeg_make_d_derived_tbl(&h.cinfo, 1, 3, &dcTables[3]));
    long consumed = 0;
    EXPECT_EQ(decodeOne(true, 3, "01", consumed), 200);
    EXPECT_TRUE(h.messages.empty());
}

// ---------------------------------------------------------------- refill

struct Read {
    int nbits;
    int value;
};

struct RefillCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<Read> reads;
    std::vector<Message> messages;
    int pendingMarker;
    size_t position;  // offset of the working state's next byte at the end
    MemorySource::End end = MemorySource::End::Empty;
};

std::ostream& operator<<(std::ostream& os, const RefillCase& c) { return os << c.name; }

const Message kHitMarker = warning(JWRN_HIT_MARKER);
Message dropped(int code) { return trace(1, JTRC_UNSUPPORTED_MARKER, code); }

const RefillCase kRefillCases[] = {
    {"plain bytes",
     {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
     {{8, 0x12}, {16, 0x3456}, {4, 0x7}, {12, 0x89A}, {16, 0xBCDE}},
     {},
     0,
     7},
    {"stuffed zero after 0xFF and after a run of 0xFF",
     {0xFF, 0x00, 0x12, 0xFF, 0xFF, 0xFF, 0x00, 0x34},
     {{8, 0xFF}, {8, 0x12}, {8, 0xFF}, {8, 0x34}},
     {},
     0,
     8},
    {"0xFF 0x01 dropped, request met from the buffered bits",
     {0x12, 0x34, 0x56, 0xFF, 0x01, 0x78, 0x9A, 0xBC, 0xDE},
     {{8, 0x12}, {16, 0x3456}, {8, 0x78}, {24, 0x9ABCDE}},
     {dropped(0x01)},
     0,
     9},
    {"0xFF 0x80 dropped, request met with zero bits",
     {0x12, 0xFF, 0x80, 0x56, 0x78, 0x9A, 0xBC},
     {{16, 0}, {9, 0}, {8, 0x56}, {24, 0x789ABC}},
     {dropped(0x80), kHitMarker},
     0,
     7},
    {"0xFF run then 0xBF dropped, reading goes on after it",
     {0xFF, 0xFF, 0xFF, 0xBF, 0x77, 0x88, 0x99, 0xAA},
     {{8, 0}, {17, 0}, {16, 0x7788}},
     {dropped(0xBF), kHitMarker},
     0,
     8},
    {"two dropped codes, one per request",
     {0x12, 0xFF, 0x05, 0x34, 0xFF, 0x06, 0x56},
     {{4, 0x1}, {4, 0x2}, {8, 0x34}, {8, 0x56}, {1, 0}},
     {dropped(0x05), dropped(0x06), kHitMarker},
     0,
     7},
    {"0xFF 0xC4 pending, rest from zero bits",
     {0x12, 0xFF, 0xC4, 0x56, 0x78},
     {{16, 0}, {9, 0}, {8, 0}, {25, 0}},
     {kHitMarker, kHitMarker, kHitMarker},
     0xC4,
     3},
    {"0xFF 0xDA pending after a full request",
     {0x12, 0x34, 0x56, 0xFF, 0xDA, 0x00},
     {{8, 0x12}, {16, 0x3456}, {1, 0}},
     {kHitMarker},
     0xDA,
     5},
    {"0xFF run before 0xD9", {0xAB, 0xFF, 0xFF, 0xFF, 0xD9, 0x11}, {{8, 0xAB}, {8, 0}}, {kHitMarker}, 0xD9, 5},
    {"source exhausted", {0x12}, {{4, 0x1}, {4, 0x2}, {4, 0}}, {kHitMarker}, 0, 1},
    {"0xFF at the very end of the data", {0x12, 0xFF}, {{8, 0x12}, {1, 0}}, {kHitMarker}, 0, 2},
    {"synthetic end of image",
     {0x12, 0x34},
     {{16, 0x1234}, {1, 0}},
     {kHitMarker},
     0xD9,
     2,
     MemorySource::End::SyntheticEoi},
};

class EntropyBitReader : public ::testing::TestWithParam<std::tuple<RefillCase, size_t>> {};

TEST_P(EntropyBitReader, RefillRule) {
    const auto& [c, chunk] = GetParam();
    DecoderHarness h;
    h.source.chunk = chunk;
    h.source.end = c.end;
    h.source.attach(&h.cinfo, c.bytes);
    bitread_working_state br = h.reader();
    for (size_t i = 0; i < c.reads.size(); i++) {
        ASSERT_TRUE(checkBitBuffer(br, c.reads[i].nbits)) << "read " << i;
        ASSERT_GE(br.bits_left, c.reads[i].nbits);
        EXPECT_EQ(getBits(br, c.reads[i].nbits), c.reads[i].value) << "read " << i;
    }
    EXPECT_EQ(h.messages, c.messages);
    EXPECT_EQ(h.cinfo.unread_marker, c.pendingMarker);
    if (c.end == MemorySource::End::Empty) {
        EXPECT_EQ(h.offsetOf(br), c.position);
    }
    EXPECT_FALSE(h.cinfo.entropy && h.cinfo.entropy->insufficient_data);
}

INSTANTIATE_TEST_SUITE_P(EntropyCases, EntropyBitReader,
                         ::testing::Combine(::testing::ValuesIn(kRefillCases), ::testing::Values<size_t>(1, 2, 4096)));

// Every code byte after 0xFF: 0xC0..0xFE becomes the pending marker and
// nothing after it is read; 0x01..0xBF is dropped with trace 126 and
// reading goes on after it. Either way the request that could not be met
// is met with zero bits, and the byte that was buffered is discarded.
TEST(EntropyBitReaderCodes, EveryCodeByte) {
    for (int code = 0x01; code <= 0xFE; code++) {
        if (code == 0xFF) continue;
        DecoderHarness h;
        h.source.end = MemorySource::End::Empty;
        h.source.attach(&h.cinfo, {0x12, 0xFF, static_cast<uint8_t>(code), 0x56, 0x78, 0x9A, 0xBC});
        bitread_working_state br = h.reader();
        ASSERT_TRUE(checkBitBuffer(br, 16));
        EXPECT_EQ(getBits(br, 16), 0) << code;
        ASSERT_TRUE(checkBitBuffer(br, 9));
        EXPECT_EQ(getBits(br, 9), 0) << code;
        ASSERT_TRUE(checkBitBuffer(br, 8));
        const bool marker = code >= 0xC0;
        EXPECT_EQ(getBits(br, 8), marker ? 0 : 0x56) << code;
        if (marker) {
            EXPECT_EQ(h.cinfo.unread_marker, code);
            EXPECT_EQ(h.offsetOf(br), 3u) << code;
            EXPECT_EQ(h.messages, (std::vector<Message>{kHitMarker, kHitMarker})) << code;
        } else {
            EXPECT_EQ(h.cinfo.unread_marker, 0);
            EXPECT_EQ(h.offsetOf(br), 7u) << code;
            EXPECT_EQ(h.messages, (std::vector<Message>{dropped(code), kHitMarker})) << code;
        }
    }
}

// A source that suspends makes the refill fail and leaves the working
// state as it was; once data comes, reading starts where it stood.
TEST(EntropyBitReaderCodes, SuspensionLeavesTheStateUntouched) {
    DecoderHarness h;
    h.source.available = 2;
    h.source.attach(&h.cinfo, {0x12, 0x34, 0x56, 0x78});
    bitread_working_state br = h.reader();
    const bitread_working_state before = br;
    EXPECT_FALSE(checkBitBuffer(br, 8));
    EXPECT_EQ(br.next_input_byte, before.next_input_byte);
    EXPECT_EQ(br.bytes_in_buffer, before.bytes_in_buffer);
    EXPECT_EQ(br.bits_left, 0);
    EXPECT_EQ(h.source.suspensions, 1);

    h.source.available = SIZE_MAX;
    br = h.reader();  // as the decoder reloads its state on the next call
    ASSERT_TRUE(checkBitBuffer(br, 8));
    EXPECT_EQ(getBits(br, 16), 0x1234);
    ASSERT_TRUE(checkBitBuffer(br, 16));
    EXPECT_EQ(getBits(br, 16), 0x5678);
    EXPECT_TRUE(h.messages.empty());
}

}  // namespace
}  // namespace zol
