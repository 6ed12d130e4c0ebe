// Output colour conversion: the fixed-point YCbCr to RGB and YCCK to CMYK
// arithmetic against a direct formula, known colours, the copying
// conversions, the component counts it sets, and the combinations it
// refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "jpeg_backend_support.h"

namespace zol::test {
namespace {

// R = Y + 1.402 Cr, G = Y - 0.34414 Cb - 0.71414 Cr, B = Y + 1.772 Cb at
// 16 fractional bits (the constants rounded to 91881, 22554, 46802 and
// 116130), each term rounded by adding one half and shifting down, clamped.
std::array<int, 3> ycc(int y, int cb, int cr) {
    // Chroma is stored with 128 as its zero point, so it is centred first. With cb = cr = 128 each
    // term is 32768 >> 16 = 0 and all three channels equal y.
    cb -= 128;
    cr -= 128;
    const int r = y + ((91881 * cr + 32768) >> 16);
    // Both chroma products are summed before the one half and shift, so green is rounded once. The
    // shift has to round negative sums down: 76, 85, 255 gives -4941264 >> 16 = -76 and green 0,
    // where a division would give -75 and green 1.
    const int g = y + ((-46802 * cr - 22554 * cb + 32768) >> 16);
    const int b = y + ((116130 * cb + 32768) >> 16);
    // For 128, 0, 255 red is 128 + 178 = 306 and blue is 128 - 227 = -99, which become 255 and 0.
    return {std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
}

// An object of one row with the colour converter set up between two spaces.
class Converter {
public:
    // The colour spaces and quantize_colors must be set before jinit_color_deconverter, which
    // chooses the conversion and the component counts from them. The 1x1 shapes mean no
    // subsampling, so each component gets a one-row plane of the full width.
    Converter(J_COLOR_SPACE in, J_COLOR_SPACE out, int components, JDIMENSION width, bool quantize = false) {
        obj_.setFrame(width, 1, std::vector<ComponentShape>(components, {1, 1}));
        obj_.makeRangeLimit();
        obj_.cinfo.jpeg_color_space = in;
        obj_.cinfo.out_color_space = out;
        obj_.cinfo.quantize_colors = quantize;
        jinit_color_deconverter(&obj_.cinfo);
        for (int ci = 0; ci < components; ++ci) planes_.emplace_back(1, width);
    }
    jpeg_decompress_struct& cinfo() { return obj_.cinfo; }
    // A refused combination leaves cconvert null, so tests assert this before convert(), which
    // calls through the pointer.
    bool ready() const { return obj_.cinfo.cconvert != nullptr; }
    JSAMPLE& in(int ci, JDIMENSION col) { return planes_.at(ci).at(0, col); }

    // Converts the row; the output row has room for four samples a pixel
    // plus a sentinel tail that must stay untouched.
    std::vector<int> convert() {
        // Counts out_color_components, the samples the converter writes; output_components would
        // be 1 when quantization is on.
        const size_t used = size_t{cinfo().output_width} * cinfo().out_color_components;
        // Three RGB pixels use 9 of 3 * 4 + 8 = 20 samples, which leaves 11 sentinels to check.
        SampleRows out(1, size_t{cinfo().output_width} * 4 + 8, 0xA5);
        std::vector<JSAMPARRAY> image;
        for (auto& p : planes_) image.push_back(p.rows());
        cinfo().cconvert->start_pass(&cinfo());
        cinfo().cconvert->color_convert(&cinfo(), image.data(), 0, out.rows(), 1);
        for (size_t i = used; i < out.row(0).size(); ++i) EXPECT_EQ(out.at(0, i), 0xA5) << "written past the row at " << i;
        // Widens the samples to int, so that callers can compare them with the int arrays of ycc()
        // without casts.
        return {out.row(0).begin(), out.row(0).begin() + static_cast<long>(used)};
    }

private:
    BackendObject obj_;
    std::vector<SampleRows> planes_;
};

// Each call converts one (y, cb) pair with cr running along the 256 columns. That covers all 65536
// chroma pairs for nine luma values, chosen at and near both ends of the range as well as between
// them, so clamping is reached on both sides.
TEST(JpegColorDeconvert, YCbCrToRgbFollowsTheFixedPointFormulaEverywhere) {
    Converter c(JCS_YCbCr, JCS_RGB, 3, 256);
    ASSERT_TRUE(c.ready());
    for (int y : {0, 1, 16, 77, 128, 200, 235, 254, 255}) {
        for (int cb = 0; cb < 256; ++cb) {
            for (int cr = 0; cr < 256; ++cr) {
                c.in(0, cr) = static_cast<JSAMPLE>(y);
                c.in(1, cr) = static_cast<JSAMPLE>(cb);
                c.in(2, cr) = static_cast<JSAMPLE>(cr);
            }
            const std::vector<int> rgb = c.convert();
            for (int cr = 0; cr < 256; ++cr) {
                const std::array<int, 3> want = ycc(y, cb, cr);
                // The extra parentheses keep the commas of the braced list from being taken as
                // separate macro arguments.
                ASSERT_EQ((std::array<int, 3>{rgb[cr * 3], rgb[cr * 3 + 1], rgb[cr * 3 + 2]}), want)
                    << "y " << y << " cb " << cb << " cr " << cr;
            }
        }
    }
}

struct KnownColour {
    int y, cb, cr;
    std::array<int, 3> rgb;
};

TEST(JpegColorDeconvert, KnownColours) {
    // The expected values are literals rather than results of ycc(), so a mistake in that formula
    // cannot hide here. Several colours leave the range in at least one channel and depend on
    // clamping.
    const KnownColour colours[] = {
        {255, 128, 128, {255, 255, 255}}, {0, 128, 128, {0, 0, 0}},    {100, 128, 128, {100, 100, 100}},
        {76, 85, 255, {254, 0, 0}},       {150, 44, 21, {0, 255, 1}},  {128, 0, 255, {255, 81, 0}},
        {50, 200, 60, {0, 74, 178}},
    };
    Converter c(JCS_YCbCr, JCS_RGB, 3, std::size(colours));
    ASSERT_TRUE(c.ready());
    for (JDIMENSION i = 0; i < std::size(colours); ++i) {
        c.in(0, i) = static_cast<JSAMPLE>(colours[i].y);
        c.in(1, i) = static_cast<JSAMPLE>(colours[i].cb);
        c.in(2, i) = static_cast<JSAMPLE>(colours[i].cr);
    }
    const std::vector<int> rgb = c.convert();
    for (size_t i = 0; i < std::size(colours); ++i) {
        EXPECT_EQ((std::array<int, 3>{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}), colours[i].rgb) << "colour " << i;
    }
}

TEST(JpegColorDeconvert, YcckToCmykInvertsTheColourAndKeepsK) {
    Converter c(JCS_YCCK, JCS_CMYK, 4, 256);
    ASSERT_TRUE(c.ready());
    for (int y : {0, 90, 255}) {
        for (int cb = 0; cb < 256; cb += 5) {
            for (int cr = 0; cr < 256; ++cr) {
                c.in(0, cr) = static_cast<JSAMPLE>(y);
                c.in(1, cr) = static_cast<JSAMPLE>(cb);
                c.in(2, cr) = static_cast<JSAMPLE>(cr);
                // K runs against cr and never equals it, since cr = 255 - cr has no whole
                // solution. A K sample copied from the Cr plane would therefore show in every
                // column.
                c.in(3, cr) = static_cast<JSAMPLE>(255 - cr);
            }
            const std::vector<int> cmyk = c.convert();
            for (int cr = 0; cr < 256; ++cr) {
                const std::array<int, 3> rgb = ycc(y, cb, cr);
                // Clamping before or after the inversion gives the same value: a red of 306
                // becomes 255 - 255 = 0, and 255 - 306 = -51 also clamps to 0.
                const std::array<int, 4> want = {255 - rgb[0], 255 - rgb[1], 255 - rgb[2], 255 - cr};
                ASSERT_EQ((std::array<int, 4>{cmyk[cr * 4], cmyk[cr * 4 + 1], cmyk[cr * 4 + 2], cmyk[cr * 4 + 3]}),
                          want)
                    << "y " << y << " cb " << cb << " cr " << cr;
            }
        }
    }
}

struct CopyCase {
    const char* name;
    J_COLOR_SPACE in, out;
    int components;
    int out_components;
    // Output of three pixels whose component ci has samples 10*ci + 1,
    // 10*ci + 2, 10*ci + 3.
    std::vector<int> expected;
    // Found by GoogleTest through argument-dependent lookup, so a failing case prints its name
    // instead of its raw bytes.
    friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
};

class ColorCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(ColorCopy, PassesTheSamplesThrough) {
    const CopyCase& p = GetParam();
    Converter c(p.in, p.out, p.components, 3);
    ASSERT_TRUE(c.ready());
    EXPECT_EQ(c.cinfo().out_color_components, p.out_components);
    EXPECT_EQ(c.cinfo().output_components, p.out_components);
    for (int ci = 0; ci < p.components; ++ci) {
        // The value tells where a sample came from: 23 is component 2, third pixel, so a swapped
        // plane or column is visible in the failure output.
        for (JDIMENSION x = 0; x < 3; ++x) c.in(ci, x) = static_cast<JSAMPLE>(10 * ci + 1 + static_cast<int>(x));
    }
    EXPECT_EQ(c.convert(), p.expected);
}

// Test names are built from the index because GoogleTest accepts only letters, digits and
// underscores there, and the case names contain spaces and a comma.
INSTANTIATE_TEST_SUITE_P(
    JpegColorDeconvert, ColorCopy,
    testing::Values(CopyCase{"grey", JCS_GRAYSCALE, JCS_GRAYSCALE, 1, 1, {1, 2, 3}},
                    CopyCase{"Y of YCbCr", JCS_YCbCr, JCS_GRAYSCALE, 3, 1, {1, 2, 3}},
                    CopyCase{"grey to RGB", JCS_GRAYSCALE, JCS_RGB, 1, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3}},
                    CopyCase{"RGB", JCS_RGB, JCS_RGB, 3, 3, {1, 11, 21, 2, 12, 22, 3, 13, 23}},
                    CopyCase{"CMYK", JCS_CMYK, JCS_CMYK, 4, 4, {1, 11, 21, 31, 2, 12, 22, 32, 3, 13, 23, 33}},
                    CopyCase{"YCbCr kept", JCS_YCbCr, JCS_YCbCr, 3, 3, {1, 11, 21, 2, 12, 22, 3, 13, 23}},
                    CopyCase{"unknown, two components", JCS_UNKNOWN, JCS_UNKNOWN, 2, 2, {1, 11, 2, 12, 3, 13}}),
    [](const testing::TestParamInfo<CopyCase>& info) { return "case" + std::to_string(info.index); });

TEST(JpegColorDeconvert, GreyFromYCbCrNeedsOnlyY) {
    Converter c(JCS_YCbCr, JCS_GRAYSCALE, 3, 4);
    ASSERT_TRUE(c.ready());
    EXPECT_TRUE(c.cinfo().comp_info[0].component_needed);
    // Grey output is the Y plane alone, so the converter marks Cb and Cr as not needed for the
    // output.
    EXPECT_FALSE(c.cinfo().comp_info[1].component_needed);
    EXPECT_FALSE(c.cinfo().comp_info[2].component_needed);
}

TEST(JpegColorDeconvert, QuantizedOutputWouldBeOneComponent) {
    Converter c(JCS_YCbCr, JCS_RGB, 3, 4, true);
    ASSERT_TRUE(c.ready());
    EXPECT_EQ(c.cinfo().out_color_components, 3);
    // The converter still produces three samples a pixel, but the caller would receive a single
    // colormap index for each.
    EXPECT_EQ(c.cinfo().output_components, 1);
}

struct Refused {
    J_COLOR_SPACE in, out;
    int components;
};

TEST(JpegColorDeconvert, RefusesWhatItCannotConvert) {
    // The first seven entries are pairs with no conversion. The last five are pairs accepted
    // elsewhere in these tests, here with a component count that does not fit the colour space.
    const Refused refused[] = {
        {JCS_CMYK, JCS_RGB, 4},      {JCS_YCCK, JCS_RGB, 4},         {JCS_RGB, JCS_GRAYSCALE, 3},
        {JCS_GRAYSCALE, JCS_CMYK, 1}, {JCS_YCbCr, JCS_CMYK, 3},      {JCS_UNKNOWN, JCS_RGB, 3},
        {JCS_YCbCr, JCS_YCCK, 3},    {JCS_YCbCr, JCS_RGB, 1},        {JCS_GRAYSCALE, JCS_GRAYSCALE, 3},
        {JCS_CMYK, JCS_CMYK, 3},     {JCS_RGB, JCS_RGB, 4},          {JCS_UNKNOWN, JCS_UNKNOWN, 0},
    };
    for (const Refused& r : refused) {
        BackendObject obj;
        // The frame is built with at least one component even for the entry with 0; the count
        // under test is then written over num_components.
        obj.setFrame(4, 1, std::vector<ComponentShape>(std::max(r.components, 1), {1, 1}));
        obj.cinfo.num_components = r.components;
        obj.makeRangeLimit();
        obj.cinfo.jpeg_color_space = r.in;
        obj.cinfo.out_color_space = r.out;
        jinit_color_deconverter(&obj.cinfo);
        EXPECT_EQ(obj.cinfo.cconvert, nullptr) << "from " << r.in << " to " << r.out << " with " << r.components;
        EXPECT_EQ(obj.cinfo.out_color_components, 0);
        // A refusal must not leave components switched off, as the grey conversion does with its
        // chroma.
        for (int ci = 0; ci < r.components; ++ci) EXPECT_TRUE(obj.component(ci).component_needed);
    }
}

}  // namespace
}  // namespace zol::test
