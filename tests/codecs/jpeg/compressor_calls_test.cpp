// The compressor's calls: creation checks, calls in the wrong state,
// refused images, the structure of what is written, tables-only streams,
// a destination that cannot always take data, and the frame-header limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "codecs/jpeg/jpeg_compress_private.h"
#include "compressor_test_support.h"

namespace zol::compresstest {
namespace {

std::vector<int> markersOf(const std::vector<JOCTET>& data) {
    std::vector<int> markers;
    for (const Segment& s : parseSegments(data)) markers.push_back(s.marker);
    return markers;
}

// Records the codes of the warnings and trace messages emitted.
void recordMessage(j_common_ptr cinfo, int) {
    static_cast<std::vector<int>*>(cinfo->client_data)->push_back(cinfo->err->msg_code);
}

// A compression object with an in-memory destination, fed a picture by
// hand so that each test can make its calls in its own order.
struct Session {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    MemoryDestination dest;
    Picture picture;
    std::vector<int> messages;

    explicit Session(const Picture& p, size_t chunk = 256) : dest(chunk), picture(p) {
        cinfo.err = jpeg_std_error(&err);
        err.emit_message = recordMessage;
        cinfo.client_data = &messages;
        jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
        dest.attach(cinfo);
        cinfo.image_width = p.width;
        cinfo.image_height = p.height;
        cinfo.input_components = p.components;
        cinfo.in_color_space = p.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
        jpeg_set_defaults(&cinfo);
    }
    ~Session() { jpeg_destroy_compress(&cinfo); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    JDIMENSION writeRow(JDIMENSION row) {
        JSAMPROW pointer =
            const_cast<JSAMPLE*>(picture.samples.data()) + size_t{row} * picture.width * picture.components;
        return jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    // Gives the rows from next_scanline up to `end`, one per call; on a
    // call that takes nothing, collects what the codec committed and
    // gives the same row again.
    void writeRows(JDIMENSION end) {
        for (int guard = 0; cinfo.next_scanline < end && guard < 10000; ++guard) {
            if (writeRow(cinfo.next_scanline) == 0) dest.drain();
        }
    }
};

Picture gradient(JDIMENSION width, JDIMENSION height, int components) {
    Picture p;
    p.width = width;
    p.height = height;
    p.components = components;
    for (JDIMENSION y = 0; y < height; ++y) {
        for (JDIMENSION x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c)
                p.samples.push_back(static_cast<JSAMPLE>((x * 7 + y * 13 + c * 50) & 0xFF));
        }
    }
    return p;
}

std::vector<JOCTET> referenceEncoding(const Picture& p) {
    Session s(p);
    jpeg_start_compress(&s.cinfo, 1);
    s.writeRows(p.height);
    jpeg_finish_compress(&s.cinfo);
    return s.dest.out;
}

TEST(JpegCompressorCalls, CreationRefusesWrongVersionOrSizeAndLaterCallsDoNothing) {
    struct Case {
        int version;
        size_t size;
    };
    const Case cases[] = {
        {61, sizeof(jpeg_compress_struct)},
        {63, sizeof(jpeg_compress_struct)},
        {JPEG_LIB_VERSION, sizeof(jpeg_compress_struct) - 1},
        {JPEG_LIB_VERSION, sizeof(jpeg_compress_struct) + 8},
        {JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct)},
    };
    const Picture p = gradient(16, 16, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        jpeg_compress_struct cinfo;
        std::memset(static_cast<void*>(&cinfo), 0xA5, sizeof cinfo);  // whatever was in memory
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_CreateCompress(&cinfo, c.version, c.size);
        EXPECT_EQ(cinfo.mem, nullptr);

        MemoryDestination dest;
        dest.attach(cinfo);
        cinfo.image_width = p.width;
        cinfo.image_height = p.height;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        JSAMPROW row = const_cast<JSAMPLE*>(p.samples.data());
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 50, 1);
        jpeg_suppress_tables(&cinfo, 1);
        jpeg_write_tables(&cinfo);
        jpeg_start_compress(&cinfo, 1);
        EXPECT_EQ(jpeg_write_scanlines(&cinfo, &row, 1), 0u);
        jpeg_finish_compress(&cinfo);
        jpeg_abort_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        EXPECT_FALSE(dest.initialised);
        EXPECT_FALSE(dest.terminated);
        EXPECT_EQ(cinfo.mem, nullptr);
    }
}

TEST(JpegCompressorCalls, CallsInTheWrongStateChangeNothing) {
    const Picture p = gradient(20, 20, 3);
    const std::vector<JOCTET> reference = referenceEncoding(p);
    ASSERT_FALSE(reference.empty());

    Session s(p);
    JSAMPROW row = s.picture.samples.data();
    // Before the start: no scanlines, no finishing.
    EXPECT_EQ(jpeg_write_scanlines(&s.cinfo, &row, 1), 0u);
    jpeg_finish_compress(&s.cinfo);
    EXPECT_FALSE(s.dest.initialised);

    jpeg_start_compress(&s.cinfo, 1);
    ASSERT_EQ(s.cinfo.global_state, CSTATE_SCANNING);
    ASSERT_TRUE(s.dest.initialised);
    s.dest.initialised = false;
    // While compressing: no parameter changes, no second start, no tables.
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, 10, 1);
    jpeg_set_colorspace(&s.cinfo, JCS_GRAYSCALE);
    jpeg_add_quant_table(&s.cinfo, 0, jpeg_std_chrominance_quant_tbl, 300, 0);
    jpeg_start_compress(&s.cinfo, 1);
    jpeg_write_tables(&s.cinfo);
    EXPECT_FALSE(s.dest.initialised);
    EXPECT_EQ(s.cinfo.num_components, 3);
    EXPECT_EQ(s.cinfo.quant_tbl_ptrs[0]->quantval[0], 8u);

    // Finishing with rows missing does nothing; giving them then works.
    s.writeRows(11);
    jpeg_finish_compress(&s.cinfo);
    EXPECT_FALSE(s.dest.terminated);
    EXPECT_EQ(s.cinfo.global_state, CSTATE_SCANNING);
    s.writeRows(p.height);
    // A row too many is refused with a warning.
    s.messages.clear();
    EXPECT_EQ(s.writeRow(0), 0u);
    EXPECT_EQ(s.messages, std::vector<int>{JWRN_TOO_MUCH_DATA});
    jpeg_finish_compress(&s.cinfo);
    EXPECT_TRUE(s.dest.terminated);
    EXPECT_EQ(s.cinfo.global_state, CSTATE_START);
    EXPECT_EQ(s.dest.out, reference);

    // The object is reusable for the next image.
    s.dest.out.clear();
    s.dest.terminated = false;
    jpeg_start_compress(&s.cinfo, 1);
    s.writeRows(p.height);
    jpeg_finish_compress(&s.cinfo);
    EXPECT_EQ(s.dest.out, reference);
}

TEST(JpegCompressorCalls, RefusedImagesLeaveTheObjectAtTheStart) {
    struct Case {
        const char* what;
        std::function<void(jpeg_compress_struct&)> spoil;
        bool headerWritten;  // SOI and APP0 go out before the tables are checked
    };
    static JQUANT_TBL zeroStep;
    static const jpeg_scan_info script{3, {0, 1, 2, 0}, 0, 63, 0, 0};
    const Case cases[] = {
        {"zero width", [](jpeg_compress_struct& c) { c.image_width = 0; }, false},
        {"zero height", [](jpeg_compress_struct& c) { c.image_height = 0; }, false},
        {"height above 65500", [](jpeg_compress_struct& c) { c.image_height = JPEG_MAX_DIMENSION + 1; }, false},
        {"width of 70000", [](jpeg_compress_struct& c) { c.image_width = 70000; }, false},
        {"no input components", [](jpeg_compress_struct& c) { c.input_components = 0; }, false},
        {"12-bit samples", [](jpeg_compress_struct& c) { c.data_precision = 12; }, false},
        {"sampling factor 0", [](jpeg_compress_struct& c) { c.comp_info[1].v_samp_factor = 0; }, false},
        {"sampling factor 5", [](jpeg_compress_struct& c) { c.comp_info[0].h_samp_factor = 5; }, false},
        {"more than 10 blocks in an MCU",
         [](jpeg_compress_struct& c) { c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 4; }, false},
        {"fractional sampling",
         [](jpeg_compress_struct& c) {
             c.comp_info[0].h_samp_factor = 3;
             c.comp_info[1].h_samp_factor = 2;
         },
         false},
        {"five components in the scan",
         [](jpeg_compress_struct& c) {
             c.in_color_space = JCS_UNKNOWN;
             c.input_components = 5;
             jpeg_set_colorspace(&c, JCS_UNKNOWN);
         },
         false},
        {"grey input with three samples", [](jpeg_compress_struct& c) { c.in_color_space = JCS_GRAYSCALE; }, false},
        {"RGB stored from YCbCr input",
         [](jpeg_compress_struct& c) {
             c.in_color_space = JCS_YCbCr;
             jpeg_set_colorspace(&c, JCS_RGB);
         },
         false},
        {"arithmetic coding", [](jpeg_compress_struct& c) { c.arith_code = 1; }, false},
        {"a scan script", [](jpeg_compress_struct& c) { c.scan_info = &script, c.num_scans = 1; }, false},
        {"co-sited sampling", [](jpeg_compress_struct& c) { c.CCIR601_sampling = 1; }, false},
        {"raw input", [](jpeg_compress_struct& c) { c.raw_data_in = 1; }, false},
        {"missing quantisation table", [](jpeg_compress_struct& c) { c.comp_info[2].quant_tbl_no = 2; }, true},
        {"quantisation table number 4", [](jpeg_compress_struct& c) { c.comp_info[0].quant_tbl_no = 4; }, true},
        {"zero quantisation step",
         [](jpeg_compress_struct& c) {
             zeroStep = *c.quant_tbl_ptrs[1];
             zeroStep.quantval[5] = 0;
             c.quant_tbl_ptrs[1] = &zeroStep;
         },
         true},
        {"missing DC table", [](jpeg_compress_struct& c) { c.comp_info[1].dc_tbl_no = 3; }, true},
        {"AC table number 4", [](jpeg_compress_struct& c) { c.comp_info[0].ac_tbl_no = 4; }, true},
        {"invalid AC table", [](jpeg_compress_struct& c) { c.ac_huff_tbl_ptrs[1]->bits[1] = 3; }, true},
    };
    const Picture p = gradient(24, 17, 3);
    const std::vector<JOCTET> reference = referenceEncoding(p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(p);
        JQUANT_TBL* savedQuant = s.cinfo.quant_tbl_ptrs[1];
        c.spoil(s.cinfo);
        jpeg_start_compress(&s.cinfo, 1);
        EXPECT_EQ(s.cinfo.global_state, CSTATE_START);
        EXPECT_EQ(s.cinfo.master, nullptr);
        EXPECT_EQ(s.writeRow(0), 0u);
        jpeg_finish_compress(&s.cinfo);
        EXPECT_FALSE(s.dest.terminated);
        s.dest.drain();
        const std::vector<JOCTET> soiApp0 = {0xFF, 0xD8, 0xFF, 0xE0};
        if (c.headerWritten) {
            ASSERT_GE(s.dest.out.size(), 4u);
            EXPECT_TRUE(std::equal(soiApp0.begin(), soiApp0.end(), s.dest.out.begin()));
            EXPECT_EQ(s.dest.out.size(), 20u) << "SOI and APP0 only";
        } else {
            EXPECT_TRUE(s.dest.out.empty());
        }

        // With good parameters again the same object compresses normally.
        s.cinfo.quant_tbl_ptrs[1] = savedQuant;
        s.cinfo.image_width = p.width;
        s.cinfo.image_height = p.height;
        s.cinfo.input_components = 3;
        s.cinfo.in_color_space = JCS_RGB;
        s.cinfo.scan_info = nullptr;
        s.cinfo.num_scans = 0;
        jpeg_set_defaults(&s.cinfo);
        s.dest.out.clear();
        jpeg_start_compress(&s.cinfo, 1);
        s.writeRows(p.height);
        jpeg_finish_compress(&s.cinfo);
        EXPECT_EQ(s.dest.out, reference);
    }
}

TEST(JpegCompressorCalls, OddSizesAndGreyHaveTheExpectedStructure) {
    struct Case {
        const char* what;
        Picture picture;
        bool grayscale;
        std::vector<int> markers;
        std::vector<uint8_t> components;  // id, sampling, table per component
    };
    const std::vector<int> colour = {0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9};
    const std::vector<int> grey = {0xD8, 0xE0, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA, 0xD9};
    const std::vector<uint8_t> ycc = {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    const Case cases[] = {
        {"1x1 RGB", loadPnm(fixturePath("src-1x1.ppm")), false, colour, ycc},
        {"17x9 RGB", loadPnm(fixturePath("src-17x9.ppm")), false, colour, ycc},
        {"17x9 RGB stored grey", loadPnm(fixturePath("src-17x9.ppm")), true, grey, {1, 0x11, 0}},
        {"1x1 grey", gradient(1, 1, 1), false, grey, {1, 0x11, 0}},
        {"40x24 grey", loadPnm(fixturePath("src-40x24.pgm")), false, grey, {1, 0x11, 0}},
        {"3x1000 grey", gradient(3, 1000, 1), false, grey, {1, 0x11, 0}},
        {"9x2 RGB", gradient(9, 2, 3), false, colour, ycc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.picture.width, 0u);
        EncodeOptions options;
        options.grayscale = c.grayscale;
        const std::vector<JOCTET> jpeg = encodePicture(c.picture, options);
        EXPECT_EQ(markersOf(jpeg), c.markers);
        for (const Segment& s : parseSegments(jpeg)) {
            if (s.marker == 0xE0) {
                const std::vector<uint8_t> jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
                EXPECT_EQ(s.payload, jfif);
            } else if (s.marker == 0xC0) {
                ASSERT_EQ(s.payload.size(), 6 + c.components.size());
                EXPECT_EQ(s.payload[0], 8);
                EXPECT_EQ(s.payload[1] << 8 | s.payload[2], static_cast<int>(c.picture.height));
                EXPECT_EQ(s.payload[3] << 8 | s.payload[4], static_cast<int>(c.picture.width));
                EXPECT_EQ(s.payload[5], c.components.size() / 3);
                EXPECT_TRUE(std::equal(c.components.begin(), c.components.end(), s.payload.begin() + 6));
            } else if (s.marker == 0xDA) {
                EXPECT_EQ(s.payload.size(), 4 + 2 * c.components.size() / 3);
                EXPECT_EQ(s.payload[s.payload.size() - 2], 63) << "Se";
            }
        }
        EXPECT_FALSE(scanData(jpeg).empty());
    }
}

TEST(JpegCompressorCalls, TablesOnlyStreamAndAbbreviatedImage) {
    const Picture p = loadPnm(fixturePath("src-17x9.ppm"));
    const std::vector<JOCTET> full = referenceEncoding(p);

    Session s(p);
    jpeg_write_tables(&s.cinfo);
    EXPECT_TRUE(s.dest.terminated);
    EXPECT_EQ(s.cinfo.global_state, CSTATE_START);
    const std::vector<Segment> segments = parseSegments(s.dest.out);
    ASSERT_EQ(markersOf(s.dest.out), (std::vector<int>{0xD8, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xD9}));
    EXPECT_EQ(segments[1].payload[0], 0x00);
    EXPECT_EQ(segments[2].payload[0], 0x01);
    const int dhtIds[] = {0x00, 0x10, 0x01, 0x11};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(segments[3 + i].payload[0], dhtIds[i]);

    // The tables are now marked as sent: an image without them follows.
    s.dest.out.clear();
    s.dest.terminated = false;
    jpeg_start_compress(&s.cinfo, 0);
    s.writeRows(p.height);
    jpeg_finish_compress(&s.cinfo);
    EXPECT_EQ(markersOf(s.dest.out), (std::vector<int>{0xD8, 0xE0, 0xC0, 0xDA, 0xD9}));
    EXPECT_EQ(scanData(s.dest.out), scanData(full));

    // Writing all tables again gives the full file; suppressing them, the
    // abbreviated one.
    s.dest.out.clear();
    jpeg_start_compress(&s.cinfo, 1);
    s.writeRows(p.height);
    jpeg_finish_compress(&s.cinfo);
    EXPECT_EQ(s.dest.out, full);
    s.dest.out.clear();
    jpeg_suppress_tables(&s.cinfo, 1);
    jpeg_start_compress(&s.cinfo, 0);
    s.writeRows(p.height);
    jpeg_finish_compress(&s.cinfo);
    EXPECT_EQ(markersOf(s.dest.out), (std::vector<int>{0xD8, 0xE0, 0xC0, 0xDA, 0xD9}));
}

TEST(JpegCompressorCalls, DestinationThatCannotAlwaysTakeDataGivesTheSameBytes) {
    struct Case {
        const char* what;
        int restartMcus;
    };
    const Case cases[] = {{"plain", 0}, {"restarts every MCU", 1}};
    const Picture p = loadPnm(fixturePath("src-127x65.ppm"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncodeOptions options;
        options.quality = 100;
        options.restartMcus = c.restartMcus;
        options.chunk = 1024;
        const std::vector<JOCTET> reference = encodePicture(p, options);
        ASSERT_FALSE(reference.empty());

        Session s(p, 1024);
        jpeg_set_quality(&s.cinfo, 100, 1);
        s.cinfo.restart_interval = static_cast<unsigned>(c.restartMcus);
        jpeg_start_compress(&s.cinfo, 1);
        s.writeRows(1);  // the headers go out with the first row
        // Every request to empty the buffer is refused once: the call then
        // takes no row, and the row is given again after the committed
        // bytes were collected.
        int refused = 0;
        for (int guard = 0; s.cinfo.next_scanline < p.height && guard < 1000; ++guard) {
            s.dest.refusals = 1;
            if (s.writeRow(s.cinfo.next_scanline) == 0) {
                refused++;
                s.dest.drain();
            }
        }
        s.dest.refusals = 0;
        jpeg_finish_compress(&s.cinfo);
        EXPECT_GE(refused, 10);
        EXPECT_TRUE(s.dest.terminated);
        EXPECT_EQ(s.dest.out, reference);
    }
}

// Under every memory limit the compression is either refused at its start,
// or runs to the same bytes as without a limit.
TEST(JpegCompressorCalls, MemoryLimitsRefuseTheStartOrChangeNothing) {
    const Picture p = loadPnm(fixturePath("src-64x48.ppm"));
    for (const bool optimize : {false, true}) {
        SCOPED_TRACE(optimize ? "optimised" : "standard tables");
        EncodeOptions options;
        options.optimize = optimize;
        options.chunk = 256;
        const std::vector<JOCTET> reference = encodePicture(p, options);
        ASSERT_FALSE(reference.empty());
        int refused = 0, completed = 0;
        for (long limit = 2000; limit <= 160000; limit += limit / 8) {
            Session s(p);
            s.cinfo.optimize_coding = optimize ? 1 : 0;
            s.cinfo.mem->max_memory_to_use = limit;
            jpeg_start_compress(&s.cinfo, 1);
            if (s.cinfo.global_state == CSTATE_START) {
                refused++;
                continue;
            }
            s.writeRows(p.height);
            jpeg_finish_compress(&s.cinfo);
            EXPECT_EQ(s.dest.out, reference) << limit;
            completed++;
        }
        EXPECT_GT(refused, 5);
        EXPECT_GT(completed, 3);
    }
}

TEST(JpegCompressorCalls, FrameHeaderHoldsAtMost65535) {
    struct Case {
        JDIMENSION width, height;
        bool written;
    };
    const Case cases[] = {{65535, 65535, true}, {65536, 8, false}, {8, 65536, false}, {100000, 100000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Session s(gradient(8, 8, 3));
        s.cinfo.image_width = c.width;
        s.cinfo.image_height = c.height;
        s.cinfo.dest->init_destination(&s.cinfo);
        jinit_marker_writer(&s.cinfo);
        ASSERT_NE(s.cinfo.marker, nullptr);
        s.cinfo.marker->write_frame_header(&s.cinfo);
        s.dest.drain();
        // Two quantisation tables, then the frame header or nothing.
        ASSERT_GE(s.dest.out.size(), 2 * 69u);
        std::vector<JOCTET> rest(s.dest.out.begin() + 2 * 69, s.dest.out.end());
        if (c.written) {
            const std::vector<JOCTET> sof = {0xFF, 0xC0, 0, 17, 8, 0xFF, 0xFF, 0xFF, 0xFF, 3};
            ASSERT_EQ(rest.size(), 19u);
            EXPECT_TRUE(std::equal(sof.begin(), sof.end(), rest.begin()));
        } else {
            EXPECT_TRUE(rest.empty());
        }
    }
}

TEST(JpegCompressorCalls, BaselineUnlessSixteenBitTables) {
    // Quality 1 without forced baseline needs 16-bit quantisation entries:
    // written as such, in an extended-sequential (SOF1) frame.
    EncodeOptions options;
    options.quality = 1;
    options.forceBaseline = false;
    const std::vector<JOCTET> jpeg = encodePicture(gradient(16, 16, 3), options);
    const std::vector<Segment> segments = parseSegments(jpeg);
    ASSERT_EQ(markersOf(jpeg), (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC1, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));
    ASSERT_EQ(segments[2].payload.size(), 129u);
    EXPECT_EQ(segments[2].payload[0], 0x10);  // 16-bit table 0
    EXPECT_EQ(segments[2].payload[1] << 8 | segments[2].payload[2], 800);
    options.forceBaseline = true;
    EXPECT_EQ(markersOf(encodePicture(gradient(16, 16, 3), options))[4], 0xC0);
}

}  // namespace
}  // namespace zol::compresstest
