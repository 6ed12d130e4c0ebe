// Output colour conversion: YCbCr to RGB and YCCK to CMYK with 16-bit
// fixed-point tables, grey output (component 0 copied, Y taken from
// YCbCr), grey to RGB, and the null conversion that interleaves the
// components of a colour space into itself. A combination not listed
// leaves the module unset.
//
// YCbCr to RGB goes to the vector kernel of jpeg_simd.h when the processor
// has one; it computes the same products as the tables here, exactly.
#include "codecs/jpeg/jpeg_internal.h"
#include "codecs/jpeg/jpeg_simd.h"

namespace zol {

namespace {

struct ColorDeconverter {
    jpeg_color_deconverter pub;
    // Per Cr or Cb sample: the red and blue offsets, and the two parts of
    // the green offset, kept at 16 fractional bits with the rounding half
    // already in the Cb part.
    int* Cr_r_tab;
    int* Cb_b_tab;
    INT32* Cr_g_tab;
    INT32* Cb_g_tab;
    const jpeg_simd::Kernels* simd;  // nullptr: the scalar code
};

constexpr int SCALEBITS = 16;
constexpr INT32 ONE_HALF = INT32{1} << (SCALEBITS - 1);
constexpr INT32 fix(double x) { return static_cast<INT32>(x * (1L << SCALEBITS) + 0.5); }

ColorDeconverter* deconverterOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<ColorDeconverter*>(cinfo->cconvert);
}

// R = Y + 1.40200 Cr, G = Y - 0.34414 Cb - 0.71414 Cr, B = Y + 1.77200 Cb,
// with Cb and Cr taken relative to CENTERJSAMPLE.
bool build_ycc_rgb_table(j_decompress_ptr cinfo, ColorDeconverter* cconvert) {
    auto* common = reinterpret_cast<j_common_ptr>(cinfo);
    const size_t entries = MAXJSAMPLE + 1;
    cconvert->Cr_r_tab = static_cast<int*>(cinfo->mem->alloc_small(common, JPOOL_IMAGE, entries * sizeof(int)));
    cconvert->Cb_b_tab = static_cast<int*>(cinfo->mem->alloc_small(common, JPOOL_IMAGE, entries * sizeof(int)));
    cconvert->Cr_g_tab = static_cast<INT32*>(cinfo->mem->alloc_small(common, JPOOL_IMAGE, entries * sizeof(INT32)));
    cconvert->Cb_g_tab = static_cast<INT32*>(cinfo->mem->alloc_small(common, JPOOL_IMAGE, entries * sizeof(INT32)));
    if (!cconvert->Cr_r_tab || !cconvert->Cb_b_tab || !cconvert->Cr_g_tab || !cconvert->Cb_g_tab) return false;
    for (int i = 0, x = -CENTERJSAMPLE; i <= MAXJSAMPLE; ++i, ++x) {
        cconvert->Cr_r_tab[i] = static_cast<int>(RIGHT_SHIFT(fix(1.40200) * x + ONE_HALF, SCALEBITS));
        cconvert->Cb_b_tab[i] = static_cast<int>(RIGHT_SHIFT(fix(1.77200) * x + ONE_HALF, SCALEBITS));
        cconvert->Cr_g_tab[i] = -fix(0.71414) * x;
        cconvert->Cb_g_tab[i] = -fix(0.34414) * x + ONE_HALF;
    }
    return true;
}

void ycc_rgb_convert(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY output_buf,
                     int num_rows) {
    const ColorDeconverter* cconvert = deconverterOf(cinfo);
    const JSAMPLE* range_limit = cinfo->sample_range_limit;
    const JDIMENSION num_cols = cinfo->output_width;
    // Held in locals: the sample stores could otherwise alias them.
    const int* const Cr_r_tab = cconvert->Cr_r_tab;
    const int* const Cb_b_tab = cconvert->Cb_b_tab;
    const INT32* const Cr_g_tab = cconvert->Cr_g_tab;
    const INT32* const Cb_g_tab = cconvert->Cb_g_tab;
    for (int row = 0; row < num_rows; ++row, ++input_row) {
        const JSAMPLE* inptr0 = input_buf[0][input_row];
        const JSAMPLE* inptr1 = input_buf[1][input_row];
        const JSAMPLE* inptr2 = input_buf[2][input_row];
        JSAMPROW outptr = output_buf[row];
        for (JDIMENSION col = 0; col < num_cols; ++col, outptr += 3) {
            const int y = inptr0[col];
            const int cb = inptr1[col];
            const int cr = inptr2[col];
            const JSAMPLE r = range_limit[y + Cr_r_tab[cr]];
            const JSAMPLE g = range_limit[y + static_cast<int>(RIGHT_SHIFT(Cb_g_tab[cb] + Cr_g_tab[cr], SCALEBITS))];
            const JSAMPLE b = range_limit[y + Cb_b_tab[cb]];
            outptr[0] = r;
            outptr[1] = g;
            outptr[2] = b;
        }
    }
}

void ycc_rgb_convert_simd(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY output_buf,
                          int num_rows) {
    const auto* simd = deconverterOf(cinfo)->simd;
    for (int row = 0; row < num_rows; ++row, ++input_row) {
        simd->ycc_rgb_row(input_buf[0][input_row], input_buf[1][input_row], input_buf[2][input_row], output_buf[row],
                          cinfo->output_width);
    }
}

// YCCK to CMYK: the YCbCr part as above, each result inverted; K as is.
void ycck_cmyk_convert(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY output_buf,
                       int num_rows) {
    const ColorDeconverter* cconvert = deconverterOf(cinfo);
    const JSAMPLE* range_limit = cinfo->sample_range_limit;
    const JDIMENSION num_cols = cinfo->output_width;
    for (int row = 0; row < num_rows; ++row, ++input_row) {
        const JSAMPLE* inptr0 = input_buf[0][input_row];
        const JSAMPLE* inptr1 = input_buf[1][input_row];
        const JSAMPLE* inptr2 = input_buf[2][input_row];
        const JSAMPLE* inptr3 = input_buf[3][input_row];
        JSAMPROW outptr = output_buf[row];
        for (JDIMENSION col = 0; col < num_cols; ++col, outptr += 4) {
            const int y = inptr0[col];
            const int cb = inptr1[col];
            const int cr = inptr2[col];
            outptr[0] = range_limit[MAXJSAMPLE - (y + cconvert->Cr_r_tab[cr])];
            outptr[1] = range_limit[MAXJSAMPLE - (y + static_cast<int>(RIGHT_SHIFT(
                                                          cconvert->Cb_g_tab[cb] + cconvert->Cr_g_tab[cr], SCALEBITS)))];
            outptr[2] = range_limit[MAXJSAMPLE - (y + cconvert->Cb_b_tab[cb])];
            outptr[3] = inptr3[col];
        }
    }
}

// The components interleaved into each output pixel, unchanged.
void null_convert(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY output_buf,
                  int num_rows) {
    const int num_components = cinfo->num_components;
    const JDIMENSION num_cols = cinfo->output_width;
    for (int row = 0; row < num_rows; ++row, ++input_row) {
        for (int ci = 0; ci < num_components; ++ci) {
            const JSAMPLE* inptr = input_buf[ci][input_row];
            JSAMPROW outptr = output_buf[row] + ci;
            for (JDIMENSION col = 0; col < num_cols; ++col, outptr += num_components) *outptr = inptr[col];
        }
    }
}

// Grey output: component 0's rows as they are.
void grayscale_convert(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY output_buf,
                       int num_rows) {
    jcopy_sample_rows(input_buf[0], static_cast<int>(input_row), output_buf, 0, num_rows, cinfo->output_width);
}

// Grey to RGB: the grey level three times.
void gray_rgb_convert(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY output_buf,
                      int num_rows) {
    const JDIMENSION num_cols = cinfo->output_width;
    for (int row = 0; row < num_rows; ++row, ++input_row) {
        const JSAMPLE* inptr = input_buf[0][input_row];
        JSAMPROW outptr = output_buf[row];
        for (JDIMENSION col = 0; col < num_cols; ++col, outptr += 3) outptr[0] = outptr[1] = outptr[2] = inptr[col];
    }
}

void start_pass_dcolor(j_decompress_ptr) {}

// The component count each colour space of the file must have.
bool componentCountFits(J_COLOR_SPACE space, int count) {
    switch (space) {
        case JCS_GRAYSCALE:
            return count == 1;
        case JCS_RGB:
        case JCS_YCbCr:
            return count == 3;
        case JCS_CMYK:
        case JCS_YCCK:
            return count == 4;
        default:  // unknown: anything the frame allows
            return count >= 1 && count <= MAX_COMPONENTS;
    }
}

}  // namespace

void jinit_color_deconverter(j_decompress_ptr cinfo) {
    cinfo->cconvert = nullptr;
    if (!cinfo->mem || !cinfo->comp_info || !componentCountFits(cinfo->jpeg_color_space, cinfo->num_components)) {
        return;
    }
    auto* cconvert = static_cast<ColorDeconverter*>(cinfo->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(ColorDeconverter)));
    if (!cconvert) return;
    cconvert->pub.start_pass = start_pass_dcolor;
    cconvert->pub.color_convert = nullptr;
    cconvert->simd = jpeg_simd::active();

    const J_COLOR_SPACE in = cinfo->jpeg_color_space;
    int out_components = 0;
    bool grayFromColour = false;
    switch (cinfo->out_color_space) {
        case JCS_GRAYSCALE:
            out_components = 1;
            if (in == JCS_GRAYSCALE || in == JCS_YCbCr) {
                cconvert->pub.color_convert = grayscale_convert;
                grayFromColour = true;
            }
            break;
        case JCS_RGB:
            out_components = 3;
            if (in == JCS_YCbCr) {
                if (build_ycc_rgb_table(cinfo, cconvert)) {
                    cconvert->pub.color_convert = cconvert->simd ? ycc_rgb_convert_simd : ycc_rgb_convert;
                }
            } else if (in == JCS_GRAYSCALE) {
                cconvert->pub.color_convert = gray_rgb_convert;
            } else if (in == JCS_RGB) {
                cconvert->pub.color_convert = null_convert;
            }
            break;
        case JCS_CMYK:
            out_components = 4;
            if (in == JCS_YCCK) {
                if (build_ycc_rgb_table(cinfo, cconvert)) cconvert->pub.color_convert = ycck_cmyk_convert;
            } else if (in == JCS_CMYK) {
                cconvert->pub.color_convert = null_convert;
            }
            break;
        default:
            // Any other space only into itself, unchanged.
            if (cinfo->out_color_space == in) {
                out_components = cinfo->num_components;
                cconvert->pub.color_convert = null_convert;
            }
            break;
    }
    if (!cconvert->pub.color_convert) return;  // unsupported conversion (or no memory for its tables)

    // Grey output from YCbCr needs only Y.
    if (grayFromColour) {
        for (int ci = 1; ci < cinfo->num_components; ++ci) cinfo->comp_info[ci].component_needed = 0;
    }
    cinfo->out_color_components = out_components;
    cinfo->output_components = cinfo->quantize_colors ? 1 : out_components;
    cinfo->cconvert = &cconvert->pub;
}

}  // namespace zol
