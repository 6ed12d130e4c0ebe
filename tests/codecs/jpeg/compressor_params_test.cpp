// Compression parameters: quality scaling, quantisation tables, defaults,
// colour spaces and their component layouts, and the Huffman tables built
// for encoding and by optimisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol::compresstest {
namespace {

// Holds one compressor for the length of a test. `cinfo` points at `err` in the same object, so a
// copy would keep a pointer into its source and both destructors would destroy the same
// compressor; hence the deleted copy operations.
struct Compressor {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    explicit Compressor(J_COLOR_SPACE in = JCS_RGB, int components = 3) {
        // The error manager has to be in place before creation, since libjpeg reports creation
        // failures through it.
        cinfo.err = jpeg_std_error(&err);
        jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
        // These fields are set after creation because libjpeg clears the struct there. The tests
        // stop at parameter setup and table building, so a nominal 8x8 image is enough.
        cinfo.in_color_space = in;
        cinfo.input_components = components;
        cinfo.image_width = cinfo.image_height = 8;
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

TEST(JpegCompressorParams, QualityScaling) {
    // Quality is first limited to 1..100. Below 50 the scale is 5000 / quality in integer
    // arithmetic, so 49 gives 102; from 50 up it is 200 - 2 * quality, so 75 gives 50. The pairs
    // at 49, 50 and 51 sit on the switch between the two formulas.
    const std::pair<int, int> cases[] = {
        {-5, 5000}, {0, 5000}, {1, 5000}, {10, 500}, {25, 200}, {49, 102}, {50, 100},
        {51, 98},   {75, 50},  {95, 10},  {99, 2},   {100, 0},  {150, 0},
    };
    for (const auto& [quality, scale] : cases) EXPECT_EQ(jpeg_quality_scaling(quality), scale) << quality;
}

TEST(JpegCompressorParams, QuantTablesScaleRoundAndClamp) {
    struct Case {
        const char* what;
        int scale;  // percent, as jpeg_set_linear_quality takes it
        bool baseline;
        int table;
        int index;
        unsigned expected;
    };
    // An entry is (base * scale + 50) / 100, then limited to 1..32767, or to 1..255 for baseline.
    // With base 99 and scale 100000 the result is 99000, cut to 32767. With base 16 and scale -10
    // the division gives -1, raised to 1. Scale 0 also ends at 1, because a zero entry could not
    // serve as a divisor.
    const Case cases[] = {
        {"q75 luminance DC", 50, true, 0, 0, 8},           // (16*50+50)/100
        {"q75 chrominance DC", 50, true, 1, 0, 9},         // (17*50+50)/100
        {"q75 rounds half up", 50, true, 0, 1, 6},         // 11*50+50 = 600
        {"q50 keeps the base", 100, true, 0, 63, 99},
        {"q100 all ones", 0, true, 1, 63, 1},
        {"q1 baseline clamps to 255", 5000, true, 0, 0, 255},
        {"q1 without baseline", 5000, false, 0, 0, 800},
        {"q1 chrominance without baseline", 5000, false, 1, 63, 4950},
        {"largest 16-bit entry", 100000, false, 1, 63, 32767},
        {"below the largest", 100000, false, 0, 1, 11000},
        {"negative scale gives 1", -10, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        Compressor object;
        jpeg_set_linear_quality(&object.cinfo, c.scale, c.baseline ? 1 : 0);
        ASSERT_NE(object.cinfo.quant_tbl_ptrs[c.table], nullptr) << c.what;
        EXPECT_EQ(object.cinfo.quant_tbl_ptrs[c.table]->quantval[c.index], c.expected) << c.what;
        // A cleared flag marks the table as still to be written to the output, which a newly
        // filled table must be.
        EXPECT_FALSE(object.cinfo.quant_tbl_ptrs[c.table]->sent_table) << c.what;
    }
    // jpeg_set_quality is the same tables through the quality scaling.
    Compressor a, b;
    jpeg_set_quality(&a.cinfo, 30, 1);
    jpeg_set_linear_quality(&b.cinfo, jpeg_quality_scaling(30), 1);
    // Only slots 0 and 1 are filled by the quality calls, so the comparison stops there.
    for (int t = 0; t < 2; ++t) {
        EXPECT_TRUE(std::equal(a.cinfo.quant_tbl_ptrs[t]->quantval, a.cinfo.quant_tbl_ptrs[t]->quantval + 64,
                               b.cinfo.quant_tbl_ptrs[t]->quantval));
    }
}

TEST(JpegCompressorParams, AddQuantTableRefusesBadSlots) {
    Compressor object;
    // Covers the values just outside both ends of the valid range and one far beyond. Each call
    // has to return normally and leave every slot empty.
    for (int slot : {-1, NUM_QUANT_TBLS, 100}) {
        jpeg_add_quant_table(&object.cinfo, slot, jpeg_std_luminance_quant_tbl, 50, 1);
    }
    for (JQUANT_TBL* table : object.cinfo.quant_tbl_ptrs) EXPECT_EQ(table, nullptr);
    // Slot 3 is the last valid one. Scale 200 doubles the base: (16 * 200 + 50) / 100 = 32.
    jpeg_add_quant_table(&object.cinfo, 3, jpeg_std_luminance_quant_tbl, 200, 1);
    ASSERT_NE(object.cinfo.quant_tbl_ptrs[3], nullptr);
    EXPECT_EQ(object.cinfo.quant_tbl_ptrs[3]->quantval[0], 32u);
}

TEST(JpegCompressorParams, DefaultsForRgbInput) {
    Compressor object;
    jpeg_compress_struct& c = object.cinfo;
    // Both fields get non-default values first, so the later checks show that the defaults
    // overwrite earlier settings and don't merely find a zeroed struct.
    c.optimize_coding = 1;
    c.restart_interval = 7;
    jpeg_set_defaults(&c);
    EXPECT_EQ(c.data_precision, 8);
    EXPECT_EQ(c.jpeg_color_space, JCS_YCbCr);
    EXPECT_TRUE(c.write_JFIF_header);
    EXPECT_FALSE(c.write_Adobe_marker);
    EXPECT_EQ(c.JFIF_major_version, 1);
    EXPECT_EQ(c.JFIF_minor_version, 1);
    EXPECT_EQ(c.density_unit, 0);
    EXPECT_EQ(c.X_density, 1);
    EXPECT_EQ(c.Y_density, 1);
    EXPECT_EQ(c.dct_method, JDCT_ISLOW);
    EXPECT_FALSE(c.optimize_coding);
    EXPECT_FALSE(c.arith_code);
    EXPECT_FALSE(c.raw_data_in);
    EXPECT_FALSE(c.CCIR601_sampling);
    EXPECT_EQ(c.restart_interval, 0u);
    EXPECT_EQ(c.restart_in_rows, 0);
    EXPECT_EQ(c.smoothing_factor, 0);
    EXPECT_EQ(c.scan_info, nullptr);
    EXPECT_EQ(c.num_scans, 0);
    // Index 15 is the last arithmetic conditioning entry, so these three checks show that the fill
    // reaches the end of each array.
    EXPECT_EQ(c.arith_dc_L[15], 0);
    EXPECT_EQ(c.arith_dc_U[15], 1);
    EXPECT_EQ(c.arith_ac_K[15], 5);
    // Quality 75, baseline.
    EXPECT_EQ(c.quant_tbl_ptrs[0]->quantval[0], 8u);
    EXPECT_EQ(c.quant_tbl_ptrs[1]->quantval[0], 9u);
    EXPECT_EQ(c.quant_tbl_ptrs[2], nullptr);
    // The four standard Huffman tables: 12 DC and 162 AC symbols.
    for (int t = 0; t < 2; ++t) {
        ASSERT_NE(c.dc_huff_tbl_ptrs[t], nullptr);
        ASSERT_NE(c.ac_huff_tbl_ptrs[t], nullptr);
        // `bits[n]` counts the codes of length n for n from 1 to 16, and `bits[0]` holds no count.
        // The sum from `bits + 1` up to but excluding `bits + 17` is therefore the number of
        // symbols.
        EXPECT_EQ(std::accumulate(c.dc_huff_tbl_ptrs[t]->bits + 1, c.dc_huff_tbl_ptrs[t]->bits + 17, 0), 12);
        EXPECT_EQ(std::accumulate(c.ac_huff_tbl_ptrs[t]->bits + 1, c.ac_huff_tbl_ptrs[t]->bits + 17, 0), 162);
    }
    EXPECT_EQ(c.dc_huff_tbl_ptrs[2], nullptr);
}

TEST(JpegCompressorParams, ColourSpacesAndTheirComponents) {
    // Expected layout of one component: its id, horizontal and vertical sampling factors, and the
    // numbers of its quantisation, DC and AC tables.
    struct Comp {
        int id, h, v, quant, dc, ac;
    };
    struct Case {
        J_COLOR_SPACE in;
        int input_components;
        J_COLOR_SPACE expected;
        bool jfif, adobe;
        std::vector<Comp> comps;
    };
    // Only RGB changes its space on the way in, to YCbCr. Where luminance is separate it is
    // sampled 2x2 against 1x1 for chrominance, and K in YCCK follows luminance in both sampling
    // and tables. CMYK ids are letters, while ids in an unknown space count from 0.
    const Case cases[] = {
        {JCS_GRAYSCALE, 1, JCS_GRAYSCALE, true, false, {{1, 1, 1, 0, 0, 0}}},
        {JCS_RGB, 3, JCS_YCbCr, true, false, {{1, 2, 2, 0, 0, 0}, {2, 1, 1, 1, 1, 1}, {3, 1, 1, 1, 1, 1}}},
        {JCS_YCbCr, 3, JCS_YCbCr, true, false, {{1, 2, 2, 0, 0, 0}, {2, 1, 1, 1, 1, 1}, {3, 1, 1, 1, 1, 1}}},
        {JCS_CMYK, 4, JCS_CMYK, false, true,
         {{'C', 1, 1, 0, 0, 0}, {'M', 1, 1, 0, 0, 0}, {'Y', 1, 1, 0, 0, 0}, {'K', 1, 1, 0, 0, 0}}},
        {JCS_YCCK, 4, JCS_YCCK, false, true,
         {{1, 2, 2, 0, 0, 0}, {2, 1, 1, 1, 1, 1}, {3, 1, 1, 1, 1, 1}, {4, 2, 2, 0, 0, 0}}},
        {JCS_UNKNOWN, 2, JCS_UNKNOWN, false, false, {{0, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.in));
        Compressor object(c.in, c.input_components);
        jpeg_set_defaults(&object.cinfo);
        EXPECT_EQ(object.cinfo.jpeg_color_space, c.expected);
        EXPECT_EQ(object.cinfo.write_JFIF_header != 0, c.jfif);
        EXPECT_EQ(object.cinfo.write_Adobe_marker != 0, c.adobe);
        // This must stop the test on a mismatch, since the loop below indexes `comp_info` by the
        // expected count.
        ASSERT_EQ(object.cinfo.num_components, static_cast<int>(c.comps.size()));
        for (size_t i = 0; i < c.comps.size(); ++i) {
            const jpeg_component_info& info = object.cinfo.comp_info[i];
            EXPECT_EQ(info.component_id, c.comps[i].id) << i;
            EXPECT_EQ(info.h_samp_factor, c.comps[i].h) << i;
            EXPECT_EQ(info.v_samp_factor, c.comps[i].v) << i;
            EXPECT_EQ(info.quant_tbl_no, c.comps[i].quant) << i;
            EXPECT_EQ(info.dc_tbl_no, c.comps[i].dc) << i;
            EXPECT_EQ(info.ac_tbl_no, c.comps[i].ac) << i;
        }
    }

    // RGB stored as it is: Adobe marker, ids R G B, no subsampling.
    Compressor rgb;
    jpeg_set_defaults(&rgb.cinfo);
    // The defaults have just chosen YCbCr for this RGB input, so this call has to replace both the
    // layout and the marker flags.
    jpeg_set_colorspace(&rgb.cinfo, JCS_RGB);
    EXPECT_TRUE(rgb.cinfo.write_Adobe_marker);
    EXPECT_FALSE(rgb.cinfo.write_JFIF_header);
    EXPECT_EQ(rgb.cinfo.comp_info[0].component_id, 'R');
    EXPECT_EQ(rgb.cinfo.comp_info[2].component_id, 'B');
    EXPECT_EQ(rgb.cinfo.comp_info[0].h_samp_factor, 1);
    // Not a colour space: nothing changes.
    jpeg_set_colorspace(&rgb.cinfo, static_cast<J_COLOR_SPACE>(42));
    EXPECT_EQ(rgb.cinfo.jpeg_color_space, JCS_RGB);
    EXPECT_TRUE(rgb.cinfo.write_Adobe_marker);
    // An unknown space with too many input components keeps the count,
    // for the start of compression to refuse.
    Compressor wide(JCS_UNKNOWN, MAX_COMPONENTS + 1);
    jpeg_set_defaults(&wide.cinfo);
    EXPECT_EQ(wide.cinfo.num_components, MAX_COMPONENTS + 1);
}

// Code lengths of a table, symbol by symbol.
std::vector<int> codeLengths(const JHUFF_TBL& table, int* symbols) {
    // Length 0 means the symbol has no code. `huffval` lists symbols by increasing code length, so
    // one running index pairs each with its length. A symbol listed twice keeps the later length
    // but is counted twice in `*symbols`.
    std::vector<int> lengths(256, 0);
    int p = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < table.bits[len]; ++i) lengths[table.huffval[p++]] = len;
    }
    *symbols = p;
    return lengths;
}

TEST(JpegCompressorParams, OptimalTablesAreValidLengthLimitedAndFrequencyOrdered) {
    struct Case {
        const char* what;
        std::vector<long> counts;  // symbol 0, 1, ...
    };
    // Fibonacci counts give the most lopsided Huffman tree: each merge yields a sum that is merged
    // again with the next count, so depth grows by about one per symbol. Thirty symbols go well
    // past 16 levels and force the length limit to act.
    std::vector<long> fibonacci(30);
    fibonacci[0] = fibonacci[1] = 1;
    for (size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    const Case cases[] = {
        {"one symbol", {0, 0, 0, 9}},
        {"two equal symbols", {5, 5}},
        {"twelve DC categories", {3, 80, 200, 340, 270, 160, 90, 40, 12, 4, 1, 1}},
        {"all 256 symbols alike", std::vector<long>(256, 7)},
        {"Fibonacci counts need codes above 16 bits", fibonacci},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Compressor object;
        // The extra entry, index 256, is where libjpeg places a reserved pseudo-symbol that takes
        // the all-ones code. libjpeg also alters this array while merging, so the later checks
        // read `c.counts` instead.
        long freq[257] = {};
        std::copy(c.counts.begin(), c.counts.end(), freq);
        JHUFF_TBL* table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&object.cinfo));
        ASSERT_NE(table, nullptr);
        // Set beforehand to show that generating a table clears the flag.
        table->sent_table = 1;
        jpeg_gen_optimal_table(&object.cinfo, table, freq);
        EXPECT_FALSE(table->sent_table);

        int symbols = 0;
        const std::vector<int> lengths = codeLengths(*table, &symbols);
        const int used =
            static_cast<int>(std::count_if(c.counts.begin(), c.counts.end(), [](long n) { return n > 0; }));
        EXPECT_EQ(symbols, used);
        // Every used symbol has a code, and the codes leave room: no code
        // is all ones (the sum of 2^-length stays below 1).
        double kraft = 0;
        for (size_t s = 0; s < c.counts.size(); ++s) {
            if (c.counts[s] == 0) continue;
            ASSERT_GE(lengths[s], 1) << s;
            ASSERT_LE(lengths[s], 16) << s;
            kraft += 1.0 / (1 << lengths[s]);
        }
        // With counts {5, 5} and the reserved symbol, the lengths are 1 and 2, giving 0.75. For
        // 256 equal counts, 255 symbols get length 8 and one gets 9, giving 511/512. Sums of such
        // powers of two are exact in a double, so the strict comparison is reliable.
        EXPECT_LT(kraft, 1.0);
        for (size_t a = 0; a < c.counts.size(); ++a) {
            for (size_t b = 0; b < c.counts.size(); ++b) {
                // Only strictly larger counts are compared, because equal counts may get different
                // lengths, as the two-symbol case does.
                if (c.counts[b] > 0 && c.counts[a] > c.counts[b]) {
                    EXPECT_LE(lengths[a], lengths[b]) << a << " " << b;
                }
            }
        }
        // And the encoder accepts it.
        object.cinfo.ac_huff_tbl_ptrs[0] = table;
        c_derived_tbl* derived = nullptr;
        // Checked as an AC table, since a DC table may not hold symbols above 15 and some cases
        // use more.
        EXPECT_TRUE(jpeg_make_c_derived_tbl(&object.cinfo, 0, 0, &derived));
    }
}

TEST(JpegCompressorParams, EncodingTablesFromStandardAndBrokenDefinitions) {
    Compressor object;
    jpeg_set_defaults(&object.cinfo);
    j_compress_ptr cinfo = &object.cinfo;

    // The standard DC luminance table: categories 0..5 have codes 00, 010,
    // 011, 100, 101, 110; 6..11 are 1110, 11110, ...
    c_derived_tbl* dc = nullptr;
    ASSERT_TRUE(jpeg_make_c_derived_tbl(cinfo, 1, 0, &dc));
    // Codes are consecutive within a length; moving to a longer one adds 1 and shifts left. After
    // 00 comes 01, shifted to 010; after 110 comes 111, shifted to 1110.
    const std::pair<unsigned, int> dcCodes[] = {{0b00, 2},    {0b010, 3},    {0b011, 3},     {0b100, 3},
                                                {0b101, 3},   {0b110, 3},    {0b1110, 4},    {0b11110, 5},
                                                {0b111110, 6}, {0b1111110, 7}, {0b11111110, 8}, {0b111111110, 9}};
    for (int s = 0; s < 12; ++s) {
        EXPECT_EQ(dc->ehufco[s], dcCodes[s].first) << s;
        EXPECT_EQ(dc->ehufsi[s], dcCodes[s].second) << s;
    }
    // Size 0 marks a symbol without a code; 12 is the first one past the standard DC categories.
    EXPECT_EQ(dc->ehufsi[12], 0);

    struct Case {
        const char* what;
        bool isDC;
        int tblno;
        void (*spoil)(JHUFF_TBL*);
    };
    // Each case breaks one rule. One bit allows only two codes, so three of length 1 can't fit.
    // The chrominance AC table has 119 codes of length 16; raising that to 255 lifts the total
    // from 162 to 298, more than `huffval` can hold.
    const Case cases[] = {
        {"table number out of range", true, NUM_HUFF_TBLS, [](JHUFF_TBL*) {}},
        {"missing table", false, 2, [](JHUFF_TBL*) {}},
        {"three codes of length 1", true, 0, [](JHUFF_TBL* t) { t->bits[1] = 3; }},
        {"DC symbol above 15", true, 0, [](JHUFF_TBL* t) { t->huffval[0] = 16; }},
        {"symbol listed twice", false, 0, [](JHUFF_TBL* t) { t->huffval[1] = t->huffval[0]; }},
        {"more than 256 symbols", false, 1, [](JHUFF_TBL* t) { t->bits[16] = 255; }},
    };
    for (const Case& c : cases) {
        // A new object for each case, because `spoil` edits the tables in place and damage would
        // otherwise carry over.
        Compressor broken;
        jpeg_set_defaults(&broken.cinfo);
        // The out-of-range number must not index the pointer arrays here, and slot 2 is null after
        // the defaults. Both cases skip `spoil` and hand the bad number itself to the call under
        // test.
        if (c.tblno < NUM_HUFF_TBLS) {
            JHUFF_TBL* table = c.isDC ? broken.cinfo.dc_huff_tbl_ptrs[c.tblno] : broken.cinfo.ac_huff_tbl_ptrs[c.tblno];
            if (table) c.spoil(table);
        }
        c_derived_tbl* derived = nullptr;
        EXPECT_FALSE(jpeg_make_c_derived_tbl(&broken.cinfo, c.isDC, c.tblno, &derived)) << c.what;
    }
}

}  // namespace
}  // namespace zol::compresstest
