// The input controller: frame setup at the first scan header, the MCU
// layout of each scan, quantization-table latching, and how it alternates
// between markers and scan data. The entropy decoder and coefficient
// controller are stand-ins hung on the object by hand.
#include "front_test_support.h"

namespace zol {
namespace {

using namespace fronttest;

// File-level counters, because the module callbacks are plain function pointers that receive
// nothing but the decompress object and so cannot reach a fixture of their own.
struct FakeCounts {
    int entropyStarts = 0;
    int coefStarts = 0;
};
FakeCounts fakeCounts;

void fakeEntropyStart(j_decompress_ptr) { ++fakeCounts.entropyStarts; }
void fakeCoefStart(j_decompress_ptr) { ++fakeCounts.coefStarts; }
// Compared by address in the tests below: finding it in consume_input proves that the input
// controller has switched from markers to scan data.
int fakeConsumeData(j_decompress_ptr) { return JPEG_ROW_COMPLETED; }

// Hangs stand-in entropy and coefficient modules on the object.
struct FakeScanModules {
    // The object keeps plain pointers to the two members, so this must stay in scope for as long
    // as the test calls start_input_pass or consume_input. It is created after jpeg_read_header,
    // when the frame is already set up.
    explicit FakeScanModules(jpeg_decompress_struct& cinfo) {
        // Starting from zero for each new set of fakes lets the table-driven loops expect absolute
        // counts such as 1, whatever earlier cases did.
        fakeCounts = {};
        entropy.start_pass = fakeEntropyStart;
        coef.start_input_pass = fakeCoefStart;
        coef.consume_data = fakeConsumeData;
        cinfo.entropy = &entropy;
        cinfo.coef = &coef;
    }
    jpeg_entropy_decoder entropy{};
    jpeg_d_coef_controller coef{};
};

// Builds a stream that ends right after its first scan header, which is as far as jpeg_read_header
// has to get. scanIndices are positions in components, not component ids: with ids 1, 2, 3, index
// 2 puts id 3 in the scan.
Bytes frameStream(int sofCode, int width, int height, const std::vector<FrameComponent>& components,
                  const std::vector<int>& scanIndices, int precision = 8) {
    std::vector<ScanComponent> scan;
    for (const int i : scanIndices) scan.push_back({components[static_cast<size_t>(i)].id, 0, 0});
    // Quantization tables 0 and 1 are both defined because the colour cases give chroma table 1.
    // One DC and one AC Huffman table suffice, since the scan components above all select table 0.
    return cat({soi(), dqt(0), dqt(1, 5), sof(sofCode, width, height, components, precision), dht(dcTable(0)),
                dht(acTable(0)), sos(scan)});
}

// ---------------------------------------------------------------- frame setup

TEST(JpegInputController, FrameSetupDerivesComponentSizes) {
    // Width and height in blocks, then downsampled width and height in samples, all rounded up.
    // For 4:2:0 at 33x17, chroma has half the luma sampling: 33/2 gives 17 samples and 33/16 gives
    // 3 blocks across, 17/2 gives 9 samples and 17/16 gives 2 blocks down.
    struct Sizes {
        JDIMENSION wib, hib, dsw, dsh;
    };
    const struct {
        const char* name;
        int sofCode;
        int width, height;
        std::vector<FrameComponent> components;
        std::vector<int> scan;
        int maxH, maxV;
        // Image height divided by maxV * 8, rounded up: 65 rows at maxV 1 make 9, while 20 rows at
        // maxV 2 make 2.
        JDIMENSION iMCURows;
        // True when the first scan leaves out some of the frame's components, or when the frame is
        // progressive (0xC2), even if its one component is in that scan.
        bool multipleScans;
        std::vector<Sizes> sizes;
    } cases[] = {
        {"grey 17x9", 0xC0, 17, 9, {{1, 1, 1, 0}}, {0}, 1, 1, 2, false, {{3, 2, 17, 9}}},
        {"4:2:0 33x17", 0xC0, 33, 17, {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}, {0, 1, 2}, 2, 2, 2, false,
         {{5, 3, 33, 17}, {3, 2, 17, 9}, {3, 2, 17, 9}}},
        {"4:2:0 33x17, first scan of one component", 0xC0, 33, 17, {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}, {0}, 2,
         2, 2, true, {{5, 3, 33, 17}, {3, 2, 17, 9}, {3, 2, 17, 9}}},
        {"4:1:1 127x65", 0xC0, 127, 65, {{1, 4, 1, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}, {0, 1, 2}, 4, 1, 9, false,
         {{16, 9, 127, 65}, {4, 9, 32, 65}, {4, 9, 32, 65}}},
        {"4:4:0 10x20", 0xC0, 10, 20, {{1, 1, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}, {0, 1, 2}, 1, 2, 2, false,
         {{2, 3, 10, 20}, {2, 2, 10, 10}, {2, 2, 10, 10}}},
        {"progressive grey 16x16", 0xC2, 16, 16, {{1, 1, 1, 0}}, {0}, 1, 1, 2, true, {{2, 2, 16, 16}}},
        {"widest accepted", 0xC0, 65500, 1, {{1, 1, 1, 0}}, {0}, 1, 1, 1, false, {{8188, 1, 65500, 1}}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        MemorySource source(frameStream(t.sofCode, t.width, t.height, t.components, t.scan));
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        const jpeg_decompress_struct& c = d.cinfo;
        EXPECT_EQ(c.image_width, static_cast<JDIMENSION>(t.width));
        EXPECT_EQ(c.max_h_samp_factor, t.maxH);
        EXPECT_EQ(c.max_v_samp_factor, t.maxV);
        EXPECT_EQ(c.min_DCT_scaled_size, DCTSIZE);
        EXPECT_EQ(c.total_iMCU_rows, t.iMCURows);
        EXPECT_EQ(static_cast<bool>(jpeg_has_multiple_scans(&d.cinfo)), t.multipleScans);
        for (size_t ci = 0; ci < t.sizes.size(); ++ci) {
            SCOPED_TRACE(ci);
            const jpeg_component_info& comp = c.comp_info[ci];
            EXPECT_EQ(comp.width_in_blocks, t.sizes[ci].wib);
            EXPECT_EQ(comp.height_in_blocks, t.sizes[ci].hib);
            EXPECT_EQ(comp.downsampled_width, t.sizes[ci].dsw);
            EXPECT_EQ(comp.downsampled_height, t.sizes[ci].dsh);
            EXPECT_EQ(comp.DCT_scaled_size, DCTSIZE);
            EXPECT_TRUE(comp.component_needed);
            // Still null after the header: tables are latched by start_input_pass, which has not
            // run yet.
            EXPECT_EQ(comp.quant_table, nullptr);
        }
    }
}

// A rejected frame is not reported by jpeg_read_header, which still returns JPEG_HEADER_OK. The
// failure shows in the zero dimensions and in jpeg_start_decompress returning false.
TEST(JpegInputController, FrameSetupThatFailsLeavesNoImage) {
    std::vector<FrameComponent> eleven;
    // Eleven components with valid ids and factors, so that their number is the sole reason for
    // the rejection.
    for (int i = 1; i <= 11; ++i) eleven.push_back({i, 1, 1, 0});
    const struct {
        const char* name;
        int width, height;
        std::vector<FrameComponent> components;
        int precision;
    } cases[] = {
        {"width above 65500", 65501, 8, {{1, 1, 1, 0}}, 8},
        {"height above 65500", 8, 65501, {{1, 1, 1, 0}}, 8},
        {"12-bit samples", 8, 8, {{1, 1, 1, 0}}, 12},
        {"eleven components", 8, 8, eleven, 8},
        {"horizontal factor 0", 8, 8, {{1, 0, 1, 0}}, 8},
        {"vertical factor 5", 8, 8, {{1, 1, 5, 0}}, 8},
        {"factor 5 in the last component", 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 5, 1, 0}}, 8},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        MemorySource source(frameStream(0xC0, t.width, t.height, t.components, {0}, t.precision));
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        EXPECT_EQ(d.cinfo.image_width, 0u);
        EXPECT_EQ(d.cinfo.image_height, 0u);
        EXPECT_EQ(d.cinfo.total_iMCU_rows, 0u);
        // The cases with several components put just one in the scan, which would count as
        // multiple scans had the frame been accepted.
        EXPECT_FALSE(jpeg_has_multiple_scans(&d.cinfo));
        EXPECT_FALSE(jpeg_start_decompress(&d.cinfo));
        EXPECT_EQ(d.cinfo.output_width, 0u);
        EXPECT_EQ(d.cinfo.output_height, 0u);
        // No scan of such a frame is ever started.
        FakeScanModules fakes(d.cinfo);
        // Called directly, past the refusal of jpeg_start_decompress, to show that the input
        // controller itself also declines to start the modules.
        d.cinfo.inputctl->start_input_pass(&d.cinfo);
        EXPECT_EQ(fakeCounts.entropyStarts, 0);
        EXPECT_EQ(fakeCounts.coefStarts, 0);
    }
}

// ---------------------------------------------------------------- scans

TEST(JpegInputController, ScanLayoutAndTheTenBlockLimit) {
    // lastCol and lastRow are the blocks of the component that hold image data in the last MCU
    // across and down: the remainder of its size in blocks by its MCU size, or the full MCU size
    // when that is zero. Luma 5 blocks wide in MCUs of 2 gives 1; 4 blocks wide gives 2.
    struct Layout {
        int mcuWidth, mcuHeight, mcuBlocks, lastCol, lastRow;
    };
    const std::vector<FrameComponent> ycc420 = {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}};
    const struct {
        const char* name;
        int width, height;
        std::vector<FrameComponent> components;
        std::vector<int> scan;
        // An interleaved scan divides the image by the largest MCU, so 33x17 in 16x16 MCUs gives 3
        // by 2. A scan of one component has one block per MCU and counts that component's own
        // blocks instead, 5 by 3 for luma alone.
        JDIMENSION mcusPerRow, mcuRows;
        // One entry per block of the MCU, holding the component's position in the scan rather than
        // in the frame. That is why the third component scanned alone appears as 0.
        std::vector<int> membership;
        // One entry per component of the scan, including a component whose blocks were left out of
        // the MCU.
        std::vector<Layout> layouts;
    } cases[] = {
        {"4:2:0 interleaved", 33, 17, ycc420, {0, 1, 2}, 3, 2, {0, 0, 0, 0, 1, 2},
         {{2, 2, 4, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}},
        {"luma alone", 33, 17, ycc420, {0}, 5, 3, {0}, {{1, 1, 1, 1, 1}}},
        {"one chroma component alone", 33, 17, ycc420, {2}, 3, 2, {0}, {{1, 1, 1, 1, 1}}},
        {"4:2:2", 17, 9, {{1, 2, 1, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}, {0, 1, 2}, 2, 2, {0, 0, 1, 2},
         {{2, 1, 2, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}},
        {"four components", 17, 9, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}}, {0, 1, 2, 3}, 3, 2,
         {0, 1, 2, 3}, {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}},
        {"exactly ten blocks", 32, 32, {{1, 2, 2, 0}, {2, 2, 2, 0}, {3, 2, 1, 0}}, {0, 1, 2}, 2, 2,
         {0, 0, 0, 0, 1, 1, 1, 1, 2, 2}, {{2, 2, 4, 2, 2}, {2, 2, 4, 2, 2}, {2, 1, 2, 2, 1}}},
        {"third component would make twelve: left out", 32, 32, {{1, 2, 2, 0}, {2, 2, 2, 0}, {3, 2, 2, 0}},
         {0, 1, 2}, 2, 2, {0, 0, 0, 0, 1, 1, 1, 1}, {{2, 2, 4, 2, 2}, {2, 2, 4, 2, 2}, {2, 2, 4, 2, 2}}},
        {"sixteen-block component left out, the others kept", 64, 64, {{1, 4, 4, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}},
         {0, 1, 2}, 2, 2, {1, 2}, {{4, 4, 16, 4, 4}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        MemorySource source(frameStream(0xC0, t.width, t.height, t.components, t.scan));
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        FakeScanModules fakes(d.cinfo);
        d.cinfo.inputctl->start_input_pass(&d.cinfo);
        const jpeg_decompress_struct& c = d.cinfo;
        EXPECT_EQ(c.MCUs_per_row, t.mcusPerRow);
        EXPECT_EQ(c.MCU_rows_in_scan, t.mcuRows);
        // Checked before the membership list is read, because blocks_in_MCU sets how many array
        // entries the next comparison copies.
        ASSERT_EQ(c.blocks_in_MCU, static_cast<int>(t.membership.size()));
        EXPECT_EQ(std::vector<int>(c.MCU_membership, c.MCU_membership + c.blocks_in_MCU), t.membership);
        // Dropping a component's blocks does not shorten the scan. With 4, 4 and 4 blocks, the
        // third would take the MCU from 8 to 12, so membership stays at 8 entries while
        // comps_in_scan is still 3.
        ASSERT_EQ(c.comps_in_scan, static_cast<int>(t.layouts.size()));
        for (size_t i = 0; i < t.layouts.size(); ++i) {
            SCOPED_TRACE(i);
            const jpeg_component_info& comp = *c.cur_comp_info[i];
            EXPECT_EQ(comp.MCU_width, t.layouts[i].mcuWidth);
            EXPECT_EQ(comp.MCU_height, t.layouts[i].mcuHeight);
            EXPECT_EQ(comp.MCU_blocks, t.layouts[i].mcuBlocks);
            EXPECT_EQ(comp.MCU_sample_width, t.layouts[i].mcuWidth * DCTSIZE);
            EXPECT_EQ(comp.last_col_width, t.layouts[i].lastCol);
            EXPECT_EQ(comp.last_row_height, t.layouts[i].lastRow);
        }
        EXPECT_EQ(fakeCounts.entropyStarts, 1);
        EXPECT_EQ(fakeCounts.coefStarts, 1);
        EXPECT_EQ(c.inputctl->consume_input, fakes.coef.consume_data);
    }
}

// Components are latched in order, and the first one whose table is out of range or undefined ends
// the loop. With tables 0, 5, 1 the third component stays without a table although table 1 is
// defined.
TEST(JpegInputController, QuantizationTablesAreLatchedUntilAMissingOne) {
    const struct {
        const char* name;
        std::vector<int> tableNumbers;  // of the three components
        std::vector<int> defined;       // DQT tables in the stream
        std::vector<bool> latched;
    } cases[] = {
        {"all defined", {0, 1, 1}, {0, 1}, {true, true, true}},
        {"table 3", {3, 3, 0}, {0, 3}, {true, true, true}},
        {"number 5 stops the latching", {0, 5, 1}, {0, 1}, {true, false, false}},
        {"undefined table stops the latching", {0, 2, 1}, {0, 1}, {true, false, false}},
        {"first one undefined", {2, 0, 0}, {0, 1}, {false, false, false}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Bytes tables;
        // The second argument differs with the table number (10 for table 0, 20 for table 1, 40
        // for table 3), so that a copy taken from the wrong table fails the value comparison
        // below.
        for (const int n : t.defined) tables = cat({tables, dqt(n, 10 * (n + 1))});
        std::vector<FrameComponent> components;
        for (int ci = 0; ci < 3; ++ci) components.push_back({ci + 1, 1, 1, t.tableNumbers[static_cast<size_t>(ci)]});
        MemorySource source(cat({soi(), tables, sof(0xC0, 8, 8, components), dht(dcTable(0)), dht(acTable(0)),
                                 sos({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}})}));
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        FakeScanModules fakes(d.cinfo);
        d.cinfo.inputctl->start_input_pass(&d.cinfo);
        for (int ci = 0; ci < 3; ++ci) {
            SCOPED_TRACE(ci);
            const jpeg_component_info& comp = d.cinfo.comp_info[ci];
            ASSERT_EQ(comp.quant_table != nullptr, t.latched[static_cast<size_t>(ci)]);
            if (!comp.quant_table) continue;
            // A copy of its own, with the table's values.
            const JQUANT_TBL* source = d.cinfo.quant_tbl_ptrs[comp.quant_tbl_no];
            EXPECT_NE(comp.quant_table, source);
            for (int i = 0; i < DCTSIZE2; ++i) EXPECT_EQ(comp.quant_table->quantval[i], source->quantval[i]);
        }
        // A missing table cuts the latching short but does not stop the scan: the entropy decoder
        // is started in all five cases.
        EXPECT_EQ(fakeCounts.entropyStarts, 1);
    }
}

// A second input pass must neither replace the component's copy nor refresh it, so blocks of later
// scans are still dequantized with the values in force when the component was first seen.
TEST(JpegInputController, LatchedTableIsKeptWhenTheTableIsRedefined) {
    MemorySource source(cat({grayHeader(8, 8), {0x00}}));
    Decoder d;
    d.attach(source);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    FakeScanModules fakes(d.cinfo);
    d.cinfo.inputctl->start_input_pass(&d.cinfo);
    const JQUANT_TBL* latched = d.cinfo.comp_info[0].quant_table;
    ASSERT_NE(latched, nullptr);
    // Saved by value before the change. The same pointer alone would not prove much, since the
    // copy could have been overwritten in place.
    const UINT16 first = latched->quantval[0];
    d.cinfo.quant_tbl_ptrs[0]->quantval[0] = 999;  // as a later DQT would
    d.cinfo.inputctl->start_input_pass(&d.cinfo);
    EXPECT_EQ(d.cinfo.comp_info[0].quant_table, latched);
    EXPECT_EQ(latched->quantval[0], first);
}

// ---------------------------------------------------------------- markers and scans

TEST(JpegInputController, SecondScanOfASingleScanStreamSuspends) {
    for (const End end : allEnds) {
        SCOPED_TRACE(endName(end));
        // The header already contains the first scan header, so 0x12 0x34 is that scan's data,
        // which the marker reader has to pass over to find the second scan header.
        MemorySource source(cat({grayHeader(8, 8), {0x12, 0x34}, sos({{1, 0, 0}}), {0x56}, eoi()}), end);
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        FakeScanModules fakes(d.cinfo);
        jpeg_input_controller& ctl = *d.cinfo.inputctl;
        // Remembered so that the test can tell later whether consume_input still points at the
        // marker reader.
        const auto consumeMarkers = ctl.consume_input;
        // The first scan held the frame's one component, so the stream counts as single-scan. A
        // further scan header is read and counted, but no input pass is started for it.
        EXPECT_EQ(ctl.consume_input(&d.cinfo), JPEG_SUSPENDED);
        EXPECT_EQ(d.cinfo.input_scan_number, 2);  // the header was read
        EXPECT_EQ(fakeCounts.entropyStarts, 0);   // its data is not decoded
        EXPECT_EQ(ctl.consume_input, consumeMarkers);
        // Deliberately beyond the two scans in the stream. Reaching the end must lower it to the
        // last scan read, so that output does not wait for a scan that will never come.
        d.cinfo.output_scan_number = 7;
        EXPECT_EQ(ctl.consume_input(&d.cinfo), JPEG_REACHED_EOI);
        EXPECT_TRUE(ctl.eoi_reached);
        EXPECT_EQ(d.cinfo.output_scan_number, 2);
        // Once the end has been reached, further calls must answer from the recorded state without
        // asking the source for more data.
        const int refills = source.refills();
        EXPECT_EQ(ctl.consume_input(&d.cinfo), JPEG_REACHED_EOI);
        EXPECT_EQ(source.refills(), refills);
    }
}

TEST(JpegInputController, LaterScansOfAMultiScanStreamStartInputPasses) {
    // The AC table comes between the two scans, so it is not yet defined when jpeg_read_header
    // stops at the first scan header. Finding it later shows that markers between scans are
    // processed.
    MemorySource source(cat({soi(), dqt(0), sof(0xC2, 16, 16, {{1, 1, 1, 0}}), dht(dcTable(0)),
                             sos({{1, 0, 0}}, 0, 0, 0), {0x11, 0x22}, dht(acTable(0)), sos({{1, 0, 0}}, 1, 63, 0),
                             {0x33}, eoi()}));
    Decoder d;
    d.attach(source);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    FakeScanModules fakes(d.cinfo);
    jpeg_input_controller& ctl = *d.cinfo.inputctl;
    const auto consumeMarkers = ctl.consume_input;
    // One call skips the rest of the first scan, reads the table and the second scan header, and
    // starts the input pass by itself. The test never starts the first scan, so the counts of 1
    // below belong to the second.
    EXPECT_EQ(ctl.consume_input(&d.cinfo), JPEG_REACHED_SOS);
    EXPECT_EQ(d.cinfo.input_scan_number, 2);
    EXPECT_EQ(d.cinfo.Ss, 1);
    EXPECT_EQ(fakeCounts.entropyStarts, 1);
    EXPECT_EQ(fakeCounts.coefStarts, 1);
    EXPECT_EQ(ctl.consume_input, fakes.coef.consume_data);
    EXPECT_NE(d.cinfo.ac_huff_tbl_ptrs[0], nullptr);
    // Scan data and markers share the consume_input pointer. Without this call it would stay on
    // the coefficient controller and the end marker would never be read.
    ctl.finish_input_pass(&d.cinfo);
    EXPECT_EQ(ctl.consume_input, consumeMarkers);
    EXPECT_EQ(ctl.consume_input(&d.cinfo), JPEG_REACHED_EOI);
    EXPECT_TRUE(jpeg_input_complete(&d.cinfo));
}

}  // namespace
}  // namespace zol
