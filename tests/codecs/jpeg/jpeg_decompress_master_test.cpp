// The decompression master: output dimensions, the sample range-limit
// table, module set-up, and the default parameters jpeg_read_header
// installs (colour space guessing among them).
#include <algorithm>
#include <functional>

#include "front_test_support.h"

namespace zol {
namespace {

using namespace fronttest;

const std::vector<FrameComponent> ycc420 = {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}};

TEST(JpegDecompressMaster, OutputDimensionsFollowTheOutputColourSpace) {
    const struct {
        J_COLOR_SPACE space;
        int components;
    } cases[] = {
        {JCS_GRAYSCALE, 1}, {JCS_RGB, 3}, {JCS_YCbCr, 3}, {JCS_CMYK, 4}, {JCS_YCCK, 4}, {JCS_UNKNOWN, 3},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.space);
        MemorySource source(colourHeader(33, 17, ycc420));
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        d.cinfo.out_color_space = t.space;
        d.cinfo.scale_num = 1;
        d.cinfo.scale_denom = 2;  // taken as 1/1
        jpeg_calc_output_dimensions(&d.cinfo);
        EXPECT_EQ(d.cinfo.output_width, 33u);
        EXPECT_EQ(d.cinfo.output_height, 17u);
        EXPECT_EQ(d.cinfo.out_color_components, t.components);
        EXPECT_EQ(d.cinfo.output_components, t.components);
        EXPECT_EQ(d.cinfo.rec_outbuf_height, 1);
        EXPECT_EQ(d.cinfo.min_DCT_scaled_size, DCTSIZE);
        const JDIMENSION widths[3] = {33, 17, 17};
        const JDIMENSION heights[3] = {17, 9, 9};
        for (int ci = 0; ci < 3; ++ci) {
            EXPECT_EQ(d.cinfo.comp_info[ci].DCT_scaled_size, DCTSIZE);
            EXPECT_EQ(d.cinfo.comp_info[ci].downsampled_width, widths[ci]);
            EXPECT_EQ(d.cinfo.comp_info[ci].downsampled_height, heights[ci]);
        }
        d.cinfo.quantize_colors = 1;
        jpeg_calc_output_dimensions(&d.cinfo);
        EXPECT_EQ(d.cinfo.output_components, 1);
    }
}

TEST(JpegDecompressMaster, OutputDimensionsOnlyOnceTheHeaderIsIn) {
    for (const bool readHeader : {false, true}) {
        MemorySource source(cat({soi(), dqt(0), sof(0xC0, 8, 8, {{1, 1, 1, 0}}), dht(dcTable(0))}));
        Decoder d;
        d.attach(source);
        if (readHeader) {
            EXPECT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_SUSPENDED);  // no scan: still in the header
        }
        d.cinfo.output_width = 77;
        d.cinfo.out_color_components = 9;
        jpeg_calc_output_dimensions(&d.cinfo);
        EXPECT_EQ(d.cinfo.output_width, 77u);
        EXPECT_EQ(d.cinfo.out_color_components, 9);
    }
}

int clampSample(int x) { return std::clamp(x, 0, MAXJSAMPLE); }

TEST(JpegDecompressMaster, RangeLimitTableClampsAndWrapsForTheIdct) {
    MemorySource source(cat({grayHeader(8, 8), {0x12}, eoi()}));
    Decoder d;
    d.attach(source);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    jpeg_start_decompress(&d.cinfo);  // the table comes before the modules
    const JSAMPLE* limit = d.cinfo.sample_range_limit;
    ASSERT_NE(limit, nullptr);
    // Simple clamping: from -(MAXJSAMPLE+1) up to 2*(MAXJSAMPLE+1)+CENTERJSAMPLE-1.
    for (int x = -(MAXJSAMPLE + 1); x < 2 * (MAXJSAMPLE + 1) + CENTERJSAMPLE; ++x) {
        ASSERT_EQ(limit[x], clampSample(x)) << x;
    }
    // The wrapped part: zeros, then the first CENTERJSAMPLE identity entries.
    for (int i = 0; i < 2 * (MAXJSAMPLE + 1) - CENTERJSAMPLE; ++i) {
        ASSERT_EQ(limit[2 * (MAXJSAMPLE + 1) + CENTERJSAMPLE + i], 0) << i;
    }
    for (int i = 0; i < CENTERJSAMPLE; ++i) ASSERT_EQ(limit[4 * (MAXJSAMPLE + 1) + i], i) << i;
    // As the IDCT uses it: a result v, masked, gives v + CENTERJSAMPLE clamped.
    const JSAMPLE* idct = IDCT_range_limit(&d.cinfo);
    for (int v = -2 * (MAXJSAMPLE + 1); v < 2 * (MAXJSAMPLE + 1); ++v) {
        ASSERT_EQ(idct[v & RANGE_MASK], clampSample(v + CENTERJSAMPLE)) << v;
    }
}

// Holds whether or not every module of the decoder is present in the
// build: either setup fails cleanly, or every module is in place.
TEST(JpegDecompressMaster, SetupEitherFailsCleanlyOrSetsUpEveryModule) {
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw output" : "scanlines");
        MemorySource source(cat({colourHeader(33, 17, ycc420), {0x12}, eoi()}));
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        d.cinfo.raw_data_out = raw;
        if (!jpeg_start_decompress(&d.cinfo)) {
            EXPECT_EQ(d.cinfo.master, nullptr);
            EXPECT_EQ(d.cinfo.global_state, DSTATE_READY);
            continue;
        }
        EXPECT_EQ(d.cinfo.global_state, raw ? DSTATE_RAW_OK : DSTATE_SCANNING);
        EXPECT_NE(d.cinfo.master, nullptr);
        EXPECT_NE(d.cinfo.idct, nullptr);
        EXPECT_NE(d.cinfo.entropy, nullptr);
        EXPECT_NE(d.cinfo.coef, nullptr);
        EXPECT_EQ(d.cinfo.cquantize, nullptr);
        EXPECT_EQ(d.cinfo.cconvert != nullptr, !raw);
        EXPECT_EQ(d.cinfo.upsample != nullptr, !raw);
        EXPECT_EQ(d.cinfo.main != nullptr, !raw);
        EXPECT_EQ(d.cinfo.output_width, 33u);
        EXPECT_EQ(d.cinfo.output_components, 3);
        EXPECT_EQ(d.cinfo.output_scanline, 0u);
        // The first scan's input pass has begun.
        EXPECT_NE(d.cinfo.comp_info[0].quant_table, nullptr);
    }
}

// ---------------------------------------------------------------- default parameters

TEST(JpegDecompressMaster, ColourSpaceIsGuessedFromTheMarkersAndIds) {
    const struct {
        const char* name;
        std::vector<int> ids;
        bool jfif;
        int adobeTransform;  // -1: no Adobe marker
        J_COLOR_SPACE in, out;
        int message;  // a warning or trace expected, 0: none
    } cases[] = {
        {"grey", {1}, true, -1, JCS_GRAYSCALE, JCS_GRAYSCALE, 0},
        {"two components", {1, 2}, false, -1, JCS_UNKNOWN, JCS_UNKNOWN, 0},
        {"JFIF wins over ids", {'R', 'G', 'B'}, true, -1, JCS_YCbCr, JCS_RGB, 0},
        {"JFIF wins over Adobe", {1, 2, 3}, true, 0, JCS_YCbCr, JCS_RGB, 0},
        {"Adobe transform 0", {1, 2, 3}, false, 0, JCS_RGB, JCS_RGB, 0},
        {"Adobe transform 1", {'R', 'G', 'B'}, false, 1, JCS_YCbCr, JCS_RGB, 0},
        {"Adobe transform 7", {1, 2, 3}, false, 7, JCS_YCbCr, JCS_RGB, JWRN_ADOBE_XFORM},
        {"ids 1 2 3", {1, 2, 3}, false, -1, JCS_YCbCr, JCS_RGB, 0},
        {"ids R G B", {'R', 'G', 'B'}, false, -1, JCS_RGB, JCS_RGB, 0},
        {"other ids", {4, 5, 6}, false, -1, JCS_YCbCr, JCS_RGB, JTRC_UNKNOWN_IDS},
        {"four, no Adobe", {1, 2, 3, 4}, false, -1, JCS_CMYK, JCS_CMYK, 0},
        {"four, Adobe 0", {'C', 'M', 'Y', 'K'}, false, 0, JCS_CMYK, JCS_CMYK, 0},
        {"four, Adobe 2", {1, 2, 3, 4}, false, 2, JCS_YCCK, JCS_CMYK, 0},
        {"four, Adobe 1", {1, 2, 3, 4}, false, 1, JCS_YCCK, JCS_CMYK, JWRN_ADOBE_XFORM},
        {"five", {1, 2, 3, 4, 5}, false, 0, JCS_UNKNOWN, JCS_UNKNOWN, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<FrameComponent> components;
        for (const int id : t.ids) components.push_back({id, 1, 1, 0});
        const Bytes stream = cat({soi(), t.jfif ? jfif(0, 1, 1) : Bytes{},
                                  t.adobeTransform >= 0 ? adobe(t.adobeTransform) : Bytes{}, dqt(0),
                                  sof(0xC0, 8, 8, components), dht(dcTable(0)), dht(acTable(0)),
                                  sos({{t.ids[0], 0, 0}})});
        MemorySource source(stream);
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        EXPECT_EQ(d.cinfo.jpeg_color_space, t.in);
        EXPECT_EQ(d.cinfo.out_color_space, t.out);
        for (const int code : {int{JWRN_ADOBE_XFORM}, int{JTRC_UNKNOWN_IDS}}) {
            EXPECT_EQ(d.countOf(code), code == t.message ? 1 : 0) << code;
        }
    }
}

TEST(JpegDecompressMaster, ReadHeaderInstallsTheDefaultParameters) {
    MemorySource source(cat({grayHeader(8, 8), {0x12}, eoi()}));
    Decoder d;
    d.attach(source);
    // Whatever the client set before the header is replaced.
    d.cinfo.scale_num = 3;
    d.cinfo.output_gamma = 2.2;
    d.cinfo.buffered_image = 1;
    d.cinfo.raw_data_out = 1;
    d.cinfo.dct_method = JDCT_FLOAT;
    d.cinfo.quantize_colors = 1;
    d.cinfo.desired_number_of_colors = 3;
    d.cinfo.enable_2pass_quant = 1;
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    const jpeg_decompress_struct& c = d.cinfo;
    EXPECT_EQ(c.scale_num, 1u);
    EXPECT_EQ(c.scale_denom, 1u);
    EXPECT_EQ(c.output_gamma, 1.0);
    EXPECT_FALSE(c.buffered_image);
    EXPECT_FALSE(c.raw_data_out);
    EXPECT_EQ(c.dct_method, JDCT_ISLOW);
    EXPECT_TRUE(c.do_fancy_upsampling);
    EXPECT_TRUE(c.do_block_smoothing);
    EXPECT_FALSE(c.quantize_colors);
    EXPECT_EQ(c.dither_mode, JDITHER_FS);
    EXPECT_TRUE(c.two_pass_quantize);
    EXPECT_EQ(c.desired_number_of_colors, 256);
    EXPECT_EQ(c.colormap, nullptr);
    EXPECT_FALSE(c.enable_1pass_quant);
    EXPECT_FALSE(c.enable_external_quant);
    EXPECT_FALSE(c.enable_2pass_quant);
}

}  // namespace
}  // namespace zol
