// The public decompression calls: creation, the state rules, the results
// of jpeg_read_header, the loops of jpeg_start_decompress and
// jpeg_finish_decompress, the row calls, the per-object EOI counter, and
// the header of every reference fixture. Output-side modules are
// stand-ins hung on the object by hand where a test needs them.
#include <cstring>
#include <functional>

#include "front_test_support.h"

namespace zol {
namespace {

using namespace fronttest;

Bytes grayImage(int width, int height) { return cat({grayHeader(width, height), {0x12, 0x34}, eoi()}); }
// SOF 0xC2 makes the frame progressive, and its one scan carries only the DC coefficient. With 1x1
// sampling, 16 lines give 16 / 8 = 2 iMCU rows, which the scripted tests rely on.
Bytes progressiveImage() {
    return cat({soi(), dqt(0), sof(0xC2, 16, 16, {{1, 1, 1, 0}}), dht(dcTable(0)), sos({{1, 0, 0}}, 0, 0, 0),
                {0x11}, eoi()});
}

// ---------------------------------------------------------------- creation

TEST(JpegDecompressApi, CreationChecksVersionSizeAndErrorManager) {
    // Each case departs from a valid call in one argument only, so a refusal can be traced to that
    // argument.
    const struct {
        const char* name;
        int version;
        size_t size;
        bool withErrorManager;
    } cases[] = {
        {"version 61", 61, sizeof(jpeg_decompress_struct), true},
        {"version 80", 80, sizeof(jpeg_decompress_struct), true},
        {"smaller object", JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct) - 8, true},
        {"larger object", JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct) + 8, true},
        {"no error manager", JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct), false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        jpeg_decompress_struct cinfo;
        std::memset(static_cast<void*>(&cinfo), 0, sizeof cinfo);
        jpeg_error_mgr err{};
        cinfo.err = t.withErrorManager ? jpeg_std_error(&err) : nullptr;
        cinfo.mem = reinterpret_cast<jpeg_memory_mgr*>(&err);  // whatever was there before
        jpeg_CreateDecompress(&cinfo, t.version, t.size);
        // mem was set to a non-null pointer above, so this shows that creation clears it even when
        // it refuses the object.
        EXPECT_EQ(cinfo.mem, nullptr);
        // Every call on such an object returns without effect.
        MemorySource source(grayImage(8, 8));
        // A complete image is attached so that a call which got past the refusal would have data
        // to read and would show up in the refill count at the end.
        cinfo.src = source.manager();
        EXPECT_EQ(jpeg_read_header(&cinfo, 1), JPEG_SUSPENDED);
        EXPECT_EQ(jpeg_consume_input(&cinfo), JPEG_SUSPENDED);
        EXPECT_FALSE(jpeg_start_decompress(&cinfo));
        JSAMPLE row[8];
        JSAMPROW rows[1] = {row};
        EXPECT_EQ(jpeg_read_scanlines(&cinfo, rows, 1), 0u);
        EXPECT_EQ(jpeg_read_raw_data(&cinfo, nullptr, 8), 0u);
        EXPECT_FALSE(jpeg_finish_decompress(&cinfo));
        EXPECT_FALSE(jpeg_input_complete(&cinfo));
        EXPECT_FALSE(jpeg_has_multiple_scans(&cinfo));
        // The calls without a result are made only to show that they return; there is nothing else
        // to compare.
        jpeg_calc_output_dimensions(&cinfo);
        EXPECT_FALSE(jpeg_resync_to_restart(&cinfo, 0));
        jpeg_abort_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        EXPECT_EQ(source.refills(), 0);
    }
}

TEST(JpegDecompressApi, CreationZeroesTheObjectButKeepsErrorManagerAndClientData) {
    jpeg_decompress_struct cinfo;
    // The 0xA5 fill makes a field that creation forgets to clear show as non-zero. err and
    // client_data are set after the fill and before creation, because those are the two values it
    // has to carry over.
    std::memset(static_cast<void*>(&cinfo), 0xA5, sizeof cinfo);
    jpeg_error_mgr err{};
    int client = 0;
    cinfo.err = jpeg_std_error(&err);
    cinfo.client_data = &client;
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    ASSERT_NE(cinfo.mem, nullptr);
    EXPECT_EQ(cinfo.err, &err);
    EXPECT_EQ(cinfo.client_data, &client);
    EXPECT_TRUE(cinfo.is_decompressor);
    EXPECT_EQ(cinfo.global_state, DSTATE_START);
    EXPECT_EQ(cinfo.src, nullptr);
    EXPECT_EQ(cinfo.progress, nullptr);
    EXPECT_EQ(cinfo.image_width, 0u);
    EXPECT_EQ(cinfo.comp_info, nullptr);
    EXPECT_EQ(cinfo.marker_list, nullptr);
    EXPECT_EQ(cinfo.tables_and_scans_seen, 0);
    EXPECT_EQ(cinfo.endOfDataFlag, 0);
    EXPECT_EQ(cinfo.unread_marker, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cinfo.quant_tbl_ptrs[i], nullptr);
        EXPECT_EQ(cinfo.dc_huff_tbl_ptrs[i], nullptr);
        EXPECT_EQ(cinfo.ac_huff_tbl_ptrs[i], nullptr);
    }
    // The marker reader and the input controller exist from creation on, since reading the header
    // needs them. The master and the entropy decoder depend on the image and are still null here.
    EXPECT_NE(cinfo.marker, nullptr);
    EXPECT_NE(cinfo.inputctl, nullptr);
    EXPECT_EQ(cinfo.master, nullptr);
    EXPECT_EQ(cinfo.entropy, nullptr);
    jpeg_destroy_decompress(&cinfo);
    EXPECT_EQ(cinfo.mem, nullptr);
}

// ---------------------------------------------------------------- states

TEST(JpegDecompressApi, CallsInTheWrongStateChangeNothing) {
    JSAMPLE row[64];
    JSAMPROW rows[1] = {row};
    JSAMPARRAY planes[1] = {rows};
    // afterHeader selects the state in which the call is made: DSTATE_START when false,
    // DSTATE_READY when true. The wrappers turn each result into an int, so one comparison with 0
    // covers false, no rows and JPEG_SUSPENDED, which is 0 as well.
    const struct {
        const char* name;
        bool afterHeader;
        std::function<int(j_decompress_ptr)> call;
    } cases[] = {
        {"start before the header", false, [](j_decompress_ptr c) { return int{jpeg_start_decompress(c)}; }},
        {"scanlines before the header", false,
         [&](j_decompress_ptr c) { return static_cast<int>(jpeg_read_scanlines(c, rows, 1)); }},
        {"raw data before the header", false,
         [&](j_decompress_ptr c) { return static_cast<int>(jpeg_read_raw_data(c, planes, 8)); }},
        {"finish before the header", false, [](j_decompress_ptr c) { return int{jpeg_finish_decompress(c)}; }},
        {"multiple scans before the header", false, [](j_decompress_ptr c) { return int{jpeg_has_multiple_scans(c)}; }},
        {"header twice", true, [](j_decompress_ptr c) { return jpeg_read_header(c, 1); }},
        {"scanlines before start", true,
         [&](j_decompress_ptr c) { return static_cast<int>(jpeg_read_scanlines(c, rows, 1)); }},
        {"raw data before start", true,
         [&](j_decompress_ptr c) { return static_cast<int>(jpeg_read_raw_data(c, planes, 8)); }},
        {"finish before start", true, [](j_decompress_ptr c) { return int{jpeg_finish_decompress(c)}; }},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        MemorySource source(grayImage(8, 8));
        Decoder d;
        d.attach(source);
        if (t.afterHeader) {
            ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        }
        // The snapshot is taken after the optional header read, because that read changes the
        // state and refills the source itself.
        const int state = d.cinfo.global_state;
        const int refills = source.refills();
        const size_t messages = d.messages.size();
        EXPECT_EQ(t.call(&d.cinfo), 0);
        EXPECT_EQ(d.cinfo.global_state, state);
        EXPECT_EQ(source.refills(), refills);
        EXPECT_EQ(d.messages.size(), messages);
    }
}

TEST(JpegDecompressApi, ReadHeaderResults) {
    // A tables-only stream returns the object to DSTATE_START when no image is required. With
    // requireImage set, the same bytes count as a suspension and the object stays in
    // DSTATE_INHEADER, just like a stream that stops before its first scan.
    const struct {
        const char* name;
        Bytes stream;
        boolean requireImage;
        int result;
        int state;
    } cases[] = {
        {"image", grayImage(8, 8), 1, JPEG_HEADER_OK, DSTATE_READY},
        {"tables only", cat({soi(), dqt(0), dht(dcTable(0)), eoi()}), 0, JPEG_HEADER_TABLES_ONLY, DSTATE_START},
        {"tables only, image required", cat({soi(), dqt(0), dht(dcTable(0)), eoi()}), 1, JPEG_SUSPENDED,
         DSTATE_INHEADER},
        {"empty input", {}, 1, JPEG_SUSPENDED, DSTATE_INHEADER},
        {"no scan after the frame", cat({soi(), dqt(0), sof(0xC0, 8, 8, {{1, 1, 1, 0}}), dht(dcTable(0))}), 1,
         JPEG_SUSPENDED, DSTATE_INHEADER},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        MemorySource source(t.stream);
        Decoder d;
        d.attach(source);
        EXPECT_EQ(jpeg_read_header(&d.cinfo, t.requireImage), t.result);
        EXPECT_EQ(d.cinfo.global_state, t.state);
        // The source is initialised once even when it turns out to be empty.
        EXPECT_EQ(source.initCalls(), 1);
        // Once the header is in, asking for input again reads nothing.
        if (t.result == JPEG_HEADER_OK) {
            const int refills = source.refills();
            EXPECT_EQ(jpeg_consume_input(&d.cinfo), JPEG_REACHED_SOS);
            EXPECT_EQ(source.refills(), refills);
        }
    }
    // Without a data source.
    Decoder d;
    // The missing source is noticed before the state moves on, so the object stays in DSTATE_START
    // and not in DSTATE_INHEADER.
    EXPECT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_SUSPENDED);
    EXPECT_EQ(d.cinfo.global_state, DSTATE_START);
}

// The tables of a tables-only stream stay for the next image, which may
// then come without them.
TEST(JpegDecompressApi, TablesOnlyStreamServesTheNextImage) {
    // The value 40 marks this quantization table, so the check at the end can tell that the second
    // image uses it.
    MemorySource tables(cat({soi(), dqt(0, 40), dht(dcTable(0)), dht(acTable(0)), eoi()}));
    MemorySource image(cat({soi(), sof(0xC0, 24, 8, {{1, 1, 1, 0}}), sos({{1, 0, 0}}), {0x12}, eoi()}));
    Decoder d;
    d.attach(tables);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 0), JPEG_HEADER_TABLES_ONLY);
    // The source is changed on the same object without an abort or a new creation; the tables-only
    // result has already put it back into DSTATE_START.
    d.attach(image);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    EXPECT_EQ(image.initCalls(), 1);
    EXPECT_EQ(d.cinfo.image_width, 24u);
    // 24 samples across at 1x1 sampling make 24 / 8 = 3 blocks.
    EXPECT_EQ(d.cinfo.comp_info[0].width_in_blocks, 3u);
    ASSERT_NE(d.cinfo.quant_tbl_ptrs[0], nullptr);
    EXPECT_EQ(d.cinfo.quant_tbl_ptrs[0]->quantval[0], 40);
    EXPECT_NE(d.cinfo.ac_huff_tbl_ptrs[0], nullptr);
}

// DHT and SOS markers count towards accepting an EOI; the count belongs
// to the object, so one file cannot change how another one ends.
TEST(JpegDecompressApi, EoiCounterBelongsToTheObject) {
    // Two DHT segments bring the counter to 2; the DQT segment does not count. The data then stops
    // without an EOI.
    const Bytes truncated = cat({soi(), dqt(0), dht(dcTable(0)), dht(acTable(0))});
    // The first EOI comes straight after SOI, before any DHT or SOS, and a complete image follows
    // it. Whether that image is found depends only on the counter at that moment.
    const Bytes earlyEoi = cat({soi(), eoi(), dqt(0), sof(0xC0, 8, 8, {{1, 1, 1, 0}}), dht(dcTable(0)),
                                dht(acTable(0)), sos({{1, 0, 0}}), {0x12}, eoi()});
    Decoder first;
    MemorySource cut(truncated);
    first.attach(cut);
    EXPECT_EQ(jpeg_read_header(&first.cinfo, 1), JPEG_SUSPENDED);
    // Asks the input controller once more past the end of the data, to show that further calls do
    // not change the counter either.
    first.cinfo.inputctl->consume_input(&first.cinfo);
    EXPECT_EQ(first.cinfo.tables_and_scans_seen, 2);  // no EOI was accepted

    // A fresh object starts from 0: the early EOI is ignored.
    Decoder second;
    MemorySource intact(earlyEoi);
    second.attach(intact);
    EXPECT_EQ(second.cinfo.tables_and_scans_seen, 0);
    EXPECT_EQ(jpeg_read_header(&second.cinfo, 1), JPEG_HEADER_OK);
    EXPECT_EQ(second.cinfo.image_width, 8u);

    // The same stream on the first object, whose count is still above 0,
    // ends at that EOI.
    jpeg_abort_decompress(&first.cinfo);
    MemorySource again(earlyEoi);
    first.attach(again);
    EXPECT_EQ(jpeg_read_header(&first.cinfo, 1), JPEG_SUSPENDED);
    // The frame header lies behind the accepted EOI and is not read, so the width stays 0.
    // Accepting the EOI also sets the counter back to 0.
    EXPECT_EQ(first.cinfo.image_width, 0u);
    EXPECT_EQ(first.cinfo.tables_and_scans_seen, 0);
}

// ---------------------------------------------------------------- start, rows, finish

struct Step {
    // What one consume_input call returns, followed by the scan number and iMCU row the object
    // shows after it.
    int retcode;
    int scan;
    JDIMENSION row;
};

// Stand-ins for the master, the input side and the output side.
struct FakeRun {
    std::vector<Step> script;
    size_t next = 0;
    int consumeCalls = 0;
    int prepareCalls = 0;
    int finishCalls = 0;
    // Caps the rows delivered by one process_data call, so tests see reads that return fewer rows
    // than they asked for.
    int rowsPerCall = 2;
    int decompressCalls = 0;
};
// Global because the module hooks are plain function pointers that receive no pointer to test
// data. The FakeOutput constructor resets it, so a script has to be assigned after that object is
// built.
FakeRun run;

int scriptedConsume(j_decompress_ptr cinfo) {
    ++run.consumeCalls;
    // The last step repeats once the script runs out: two steps are served as 0, 1, 1, 1. The
    // script must hold at least one step, since size() - 1 wraps around for an empty one.
    const Step& step = run.script[std::min(run.next++, run.script.size() - 1)];
    cinfo->input_scan_number = step.scan;
    cinfo->input_iMCU_row = step.row;
    // Only a scripted end of image sets the flag here. In the other scripts a set flag must come
    // from the code under test.
    if (step.retcode == JPEG_REACHED_EOI) cinfo->inputctl->eoi_reached = 1;
    return step.retcode;
}
void fakePrepare(j_decompress_ptr) { ++run.prepareCalls; }
void fakeFinish(j_decompress_ptr) { ++run.finishCalls; }
// Stops at whichever comes first: rowsPerCall, the room the caller offers, or the image height. It
// advances only row_ctr and leaves output_scanline to the caller, so the current row is the sum of
// the two. That number goes into the first sample of the row, which lets tests see which row
// landed where.
void fakeProcessData(j_decompress_ptr cinfo, JSAMPARRAY output, JDIMENSION* row_ctr, JDIMENSION rows_avail) {
    for (int i = 0; i < run.rowsPerCall && *row_ctr < rows_avail &&
                    cinfo->output_scanline + *row_ctr < cinfo->output_height;
         ++i) {
        output[*row_ctr][0] = static_cast<JSAMPLE>(cinfo->output_scanline + *row_ctr);
        ++*row_ctr;
    }
}
// The non-zero result reports a delivered iMCU row; the planes are left untouched, so callers may
// pass null row pointers.
int fakeDecompressData(j_decompress_ptr, JSAMPIMAGE) {
    ++run.decompressCalls;
    return 1;
}

struct FakeOutput {
    // Puts the object, after its header, where jinit_master_decompress
    // would leave it, with stand-in modules.
    explicit FakeOutput(Decoder& d, bool raw = false) {
        // Clears the counters and the script left by an earlier case of the same test.
        run = {};
        master.prepare_for_output_pass = fakePrepare;
        master.finish_output_pass = fakeFinish;
        main.process_data = fakeProcessData;
        coef.decompress_data = fakeDecompressData;
        // The object gets pointers into this struct, so the struct has to stay alive while calls
        // go through these modules. Hooks not assigned above are null.
        d.cinfo.master = &master;
        d.cinfo.main = &main;
        d.cinfo.coef = &coef;
        d.cinfo.raw_data_out = raw;
        d.cinfo.global_state = DSTATE_PRELOAD;
    }
    jpeg_decomp_master master{};
    jpeg_d_main_controller main{};
    jpeg_d_coef_controller coef{};
};

// Input stuck for good (a suspension, or nothing moving on) ends the
// reading: output starts from the scans read so far.
TEST(JpegDecompressApi, StartReadsAMultiScanImageInWholeAndAlwaysEnds) {
    // calls is the number of consume_input calls before the reading ends, and outputScan the scan
    // that output then starts from. A step that stays at scan 1, row 0 is given up after the
    // fourth call. In the last case rows 1 and 2 fit the image, and the sixth call, the fourth
    // beyond them, ends the reading although the script still has a step.
    const struct {
        const char* name;
        std::vector<Step> script;
        int calls;
        int outputScan;
    } cases[] = {
        {"to the end of the image",
         {{JPEG_ROW_COMPLETED, 1, 1},
          {JPEG_SCAN_COMPLETED, 1, 2},
          {JPEG_REACHED_SOS, 2, 0},
          {JPEG_ROW_COMPLETED, 2, 1},
          {JPEG_SCAN_COMPLETED, 2, 2},
          {JPEG_REACHED_EOI, 2, 2}},
         6, 2},
        {"suspension", {{JPEG_ROW_COMPLETED, 1, 1}, {JPEG_SUSPENDED, 1, 1}}, 2, 1},
        {"input that does not move on", {{JPEG_ROW_COMPLETED, 1, 0}}, 4, 1},
        {"scans that do not move on", {{JPEG_REACHED_SOS, 1, 0}}, 4, 1},
        {"rows past the end of the scan",
         {{JPEG_ROW_COMPLETED, 1, 1}, {JPEG_ROW_COMPLETED, 1, 2}, {JPEG_ROW_COMPLETED, 1, 3}, {JPEG_ROW_COMPLETED, 1, 4},
          {JPEG_ROW_COMPLETED, 1, 5}, {JPEG_ROW_COMPLETED, 1, 6}, {JPEG_ROW_COMPLETED, 1, 7}},
         6, 1},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        MemorySource source(progressiveImage());
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        // The scripts count in rows of this image, so their meaning depends on there being two.
        ASSERT_EQ(d.cinfo.total_iMCU_rows, 2u);
        FakeOutput fakes(d);
        run.script = t.script;
        // Replaced only now, because the header had to be read by the real input controller.
        d.cinfo.inputctl->consume_input = scriptedConsume;
        EXPECT_TRUE(jpeg_start_decompress(&d.cinfo));
        EXPECT_EQ(run.consumeCalls, t.calls);
        EXPECT_EQ(d.cinfo.global_state, DSTATE_SCANNING);
        EXPECT_EQ(d.cinfo.output_scan_number, t.outputScan);
        EXPECT_EQ(d.cinfo.output_scanline, 0u);
        EXPECT_EQ(run.prepareCalls, 1);
        // Holds for the stuck scripts too, where scriptedConsume does not set the flag:
        // jpeg_start_decompress marks the input as ended itself.
        EXPECT_TRUE(d.cinfo.inputctl->eoi_reached);
    }
}

TEST(JpegDecompressApi, StuckInputStillSetsUpRawOutput) {
    MemorySource source(progressiveImage());
    Decoder d;
    d.attach(source);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    FakeOutput fakes(d, true);
    // The very first call suspends, so nothing beyond the header has been read when output is set
    // up.
    run.script = {{JPEG_SUSPENDED, 1, 0}};
    d.cinfo.inputctl->consume_input = scriptedConsume;
    EXPECT_TRUE(jpeg_start_decompress(&d.cinfo));
    EXPECT_EQ(d.cinfo.global_state, DSTATE_RAW_OK);
    EXPECT_EQ(d.cinfo.output_scan_number, 1);
}

TEST(JpegDecompressApi, StartRefusesQuantizationAndImagesWithoutSize) {
    // These cases use the real start path without FakeOutput. The width 65501 is one above the
    // library's limit of 65500; the header is still reported as read, and the refusal comes at the
    // start.
    const struct {
        const char* name;
        Bytes stream;
        std::function<void(jpeg_decompress_struct&)> tweak;
    } cases[] = {
        {"colour quantization asked for", grayImage(8, 8), [](jpeg_decompress_struct& c) { c.quantize_colors = 1; }},
        {"arithmetic coding", grayImage(8, 8), [](jpeg_decompress_struct& c) { c.arith_code = 1; }},
        {"frame setup failed", grayImage(65501, 8), nullptr},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        MemorySource source(t.stream);
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        // Applied after the header, because reading it fills in the default decompression
        // parameters and would overwrite an earlier change.
        if (t.tweak) t.tweak(d.cinfo);
        EXPECT_FALSE(jpeg_start_decompress(&d.cinfo));
        EXPECT_EQ(d.cinfo.global_state, DSTATE_READY);
        // No master means that the refusal came before an output module was kept, and the
        // unchanged state shows that the start did not get under way.
        EXPECT_EQ(d.cinfo.master, nullptr);
    }
}

TEST(JpegDecompressApi, ScanlinesAndFinish) {
    MemorySource source(cat({grayHeader(8, 5), {0x12, 0x34}, eoi()}));
    Decoder d;
    d.attach(source);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    FakeOutput fakes(d);
    ASSERT_TRUE(jpeg_start_decompress(&d.cinfo));  // single scan: nothing read ahead
    ASSERT_EQ(d.cinfo.global_state, DSTATE_SCANNING);
    d.cinfo.output_height = 5;

    JSAMPLE samples[4][8] = {};
    JSAMPROW rows[4] = {samples[0], samples[1], samples[2], samples[3]};
    EXPECT_EQ(jpeg_read_scanlines(&d.cinfo, nullptr, 1), 0u);
    EXPECT_EQ(jpeg_read_scanlines(&d.cinfo, rows, 3), 2u);
    EXPECT_EQ(samples[1][0], 1);
    EXPECT_EQ(d.cinfo.output_scanline, 2u);
    // Rows still owed: nothing is finished.
    EXPECT_FALSE(jpeg_finish_decompress(&d.cinfo));
    EXPECT_EQ(d.cinfo.global_state, DSTATE_SCANNING);
    EXPECT_EQ(run.finishCalls, 0);
    EXPECT_EQ(jpeg_read_scanlines(&d.cinfo, rows, 4), 2u);
    // Rows 0 to 3 are out, so only row 4 is left although there is room for four. The next check
    // finds that number in the first buffer.
    EXPECT_EQ(jpeg_read_scanlines(&d.cinfo, rows, 4), 1u);
    EXPECT_EQ(samples[0][0], 4);
    EXPECT_EQ(d.cinfo.output_scanline, 5u);
    // Reading past the last row gives 0 and one warning; the earlier short reads and the null row
    // array gave none.
    EXPECT_EQ(jpeg_read_scanlines(&d.cinfo, rows, 1), 0u);
    EXPECT_EQ(d.countOf(JWRN_TOO_MUCH_DATA), 1);

    // The rest of the stream is read up to its end of image.
    EXPECT_TRUE(jpeg_finish_decompress(&d.cinfo));
    EXPECT_EQ(run.finishCalls, 1);
    // The source is closed once, after the end of the stream, and the object goes back to
    // DSTATE_START, ready for another header.
    EXPECT_EQ(source.termCalls(), 1);
    EXPECT_EQ(d.cinfo.global_state, DSTATE_START);
    EXPECT_EQ(d.dispatched().back(), 0xD9);
}

TEST(JpegDecompressApi, FinishEndsWhenTheStreamWillNotEnd) {
    // Each tail keeps the input from reaching a regular end: another scan where one was expected,
    // a second SOI, or a scripted controller that reports the same scan again and again.
    const struct {
        const char* name;
        Bytes tail;
        bool scripted;
    } cases[] = {
        {"second scan in a single-scan stream", cat({sos({{1, 0, 0}}), {0x01}, eoi()}), false},
        {"second SOI", cat({soi(), eoi()}), false},
        {"input that does not move on", eoi(), true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        MemorySource source(cat({grayHeader(8, 5), {0x12}, t.tail}));
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        FakeOutput fakes(d);
        ASSERT_TRUE(jpeg_start_decompress(&d.cinfo));
        // With a height of 0 no rows are owed, so jpeg_finish_decompress goes straight on to
        // reading the rest of the stream instead of refusing.
        d.cinfo.output_height = 0;
        if (t.scripted) {
            run.script = {{JPEG_REACHED_SOS, 1, 0}};
            d.cinfo.inputctl->consume_input = scriptedConsume;
        }
        EXPECT_FALSE(jpeg_finish_decompress(&d.cinfo));
        // Bounds the scripted case; in the other two the real controller runs and this counter
        // stays 0.
        EXPECT_LE(run.consumeCalls, 5);
        // A failed finish neither closes the source nor asks it for data beyond its end.
        EXPECT_EQ(source.termCalls(), 0);
        EXPECT_EQ(source.endRefills(), 0);
    }
}

TEST(JpegDecompressApi, RawDataComesOneIMCURowAtATime) {
    // The largest vertical sampling factor is 2, so an iMCU row is 2 * 8 = 16 lines and 20 lines
    // take two of them.
    MemorySource source(cat({colourHeader(16, 20, {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}), {0x12}, eoi()}));
    Decoder d;
    d.attach(source);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    FakeOutput fakes(d, true);
    ASSERT_TRUE(jpeg_start_decompress(&d.cinfo));
    ASSERT_EQ(d.cinfo.global_state, DSTATE_RAW_OK);
    d.cinfo.output_height = 20;
    JSAMPROW rows[16] = {};
    JSAMPARRAY planes[3] = {rows, rows, rows};
    JSAMPLE row[8];
    JSAMPROW one[1] = {row};
    EXPECT_EQ(jpeg_read_scanlines(&d.cinfo, one, 1), 0u);  // raw output only
    // Room for 15 lines cannot hold an iMCU row, so the call is refused before the coefficient
    // controller is asked.
    EXPECT_EQ(jpeg_read_raw_data(&d.cinfo, planes, 15), 0u);
    EXPECT_EQ(run.decompressCalls, 0);
    EXPECT_EQ(jpeg_read_raw_data(&d.cinfo, planes, 16), 16u);
    // Room for two iMCU rows still yields one, as each call delivers a single iMCU row.
    EXPECT_EQ(jpeg_read_raw_data(&d.cinfo, planes, 32), 16u);
    // The position counts whole iMCU rows, so it ends at 32, past the height of 20. The next call
    // sees that, returns 0 and warns.
    EXPECT_EQ(d.cinfo.output_scanline, 32u);
    EXPECT_EQ(jpeg_read_raw_data(&d.cinfo, planes, 16), 0u);
    EXPECT_EQ(run.decompressCalls, 2);
    EXPECT_EQ(d.countOf(JWRN_TOO_MUCH_DATA), 1);
}

// ---------------------------------------------------------------- fixtures

J_COLOR_SPACE colourSpaceOf(const std::string& name) {
    if (name == "grey") return JCS_GRAYSCALE;
    if (name == "RGB") return JCS_RGB;
    if (name == "YCbCr") return JCS_YCbCr;
    if (name == "CMYK") return JCS_CMYK;
    if (name == "YCCK") return JCS_YCCK;
    // A manifest name not listed above ends up here and fails the comparison, unless the header
    // gives an unknown colour space too.
    return JCS_UNKNOWN;
}

TEST(JpegDecompressApi, HeaderOfEveryFixtureMatchesTheManifest) {
    const std::vector<FixtureInfo> fixtures = fixtureManifest();
    // Without a lower bound, a missing or shortened manifest would let the loop pass with little
    // or nothing checked.
    ASSERT_GT(fixtures.size(), 70u);
    // The same file is read with different behaviour at the end of the data and with different
    // refill sizes. SIZE_MAX hands over the file at once, while 7 bytes split marker segments
    // across refills, so the header reader has to resume in the middle of them.
    const struct {
        const char* name;
        End end;
        size_t chunk;
    } sources[] = {{"whole", End::eoiAndFlag, SIZE_MAX},
                   {"no end flag", End::eoiOnly, SIZE_MAX},
                   {"failing at the end", End::failure, SIZE_MAX},
                   {"7-byte refills", End::eoiAndFlag, 7}};
    for (const FixtureInfo& f : fixtures) {
        SCOPED_TRACE(f.file);
        const Bytes bytes = readFixture(f.file);
        ASSERT_FALSE(bytes.empty());
        for (const auto& s : sources) {
            SCOPED_TRACE(s.name);
            MemorySource source(bytes, s.end, s.chunk);
            Decoder d;
            d.attach(source);
            ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
            EXPECT_EQ(d.cinfo.image_width, static_cast<JDIMENSION>(f.width));
            EXPECT_EQ(d.cinfo.image_height, static_cast<JDIMENSION>(f.height));
            EXPECT_EQ(d.cinfo.num_components, f.components);
            EXPECT_EQ(d.cinfo.jpeg_color_space, colourSpaceOf(f.colour));
            EXPECT_EQ(static_cast<bool>(d.cinfo.saw_JFIF_marker), f.jfif);
            // A negative adobeTransform in the manifest stands for a file without an Adobe marker,
            // so the transform is compared only when there is one.
            EXPECT_EQ(static_cast<bool>(d.cinfo.saw_Adobe_marker), f.adobeTransform >= 0);
            if (f.adobeTransform >= 0) {
                EXPECT_EQ(d.cinfo.Adobe_transform, f.adobeTransform);
            }
            EXPECT_EQ(d.cinfo.restart_interval, static_cast<unsigned>(f.restartInterval));
            EXPECT_EQ(static_cast<bool>(d.cinfo.progressive_mode), f.progressive);
            EXPECT_EQ(static_cast<bool>(jpeg_has_multiple_scans(&d.cinfo)), f.scans > 1);
            EXPECT_EQ(d.cinfo.input_scan_number, 1);
            // The header must be complete before the data ends, whichever way the source behaves
            // there.
            EXPECT_EQ(d.countOf(JWRN_JPEG_EOF), 0);
            // The conditional binds more loosely than ||, so one warning is expected when either
            // marker is present, and also just one when both are.
            EXPECT_EQ(d.countOf(JWRN_EXTRANEOUS_DATA), f.jfif || f.adobeTransform >= 0 ? 1 : 0);
        }
    }
}

// A client's whole decode, as the JPEG recovery drives it, with a guard
// the tests use to turn a decoder that stops advancing into a failure.
void decodeLikeAClient(const Bytes& stream, End end) {
    MemorySource source(stream, end);
    Decoder d;
    d.attach(source);
    // The result is ignored on purpose: after a failed header the object is in the wrong state,
    // and jpeg_start_decompress has to refuse it.
    jpeg_read_header(&d.cinfo, 1);
    if (jpeg_start_decompress(&d.cinfo) && d.cinfo.output_width > 0) {
        const size_t rowBytes = size_t{d.cinfo.output_width} * static_cast<size_t>(d.cinfo.output_components);
        std::vector<JSAMPLE> line(rowBytes);
        JSAMPROW rows[1] = {line.data()};
        JDIMENSION calls = 0;
        // A call that returns no row leaves output_scanline where it was, so the loop needs a
        // second limit. A height of 100 allows 208 calls, about twice what one row a call would
        // take.
        while (d.cinfo.output_scanline < d.cinfo.output_height && calls++ < 2 * d.cinfo.output_height + 8) {
            jpeg_read_scanlines(&d.cinfo, rows, 1);
        }
        jpeg_finish_decompress(&d.cinfo);
    }
    // Bounds how often the decoder asks for more data once the source has run out.
    EXPECT_LT(source.endRefills(), MemorySource::endRefillLimit);
}

// Pixels are not compared; the point is that each shortened file, with each way the source can
// end, brings the decoder to a stop.
TEST(JpegDecompressApi, TruncatedFixturesDecodeToAnEnd) {
    for (const FixtureInfo& f : fixtureManifest()) {
        SCOPED_TRACE(f.file);
        const Bytes bytes = readFixture(f.file);
        for (int part = 1; part <= 6; ++part) {
            // Multiplying before dividing keeps the cuts evenly spread: 1000 bytes give 142, 285
            // and so on up to 857. The full length is not among them.
            const size_t length = bytes.size() * static_cast<size_t>(part) / 7;
            SCOPED_TRACE(length);
            const Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
            for (const End end : allEnds) decodeLikeAClient(cut, end);
        }
    }
}

}  // namespace
}  // namespace zol
