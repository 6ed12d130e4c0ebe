// The compressor's colour converter: interleaved input pixels into separate
// component planes, converting RGB to YCbCr (or to grey) and CMYK to YCCK
// on the way, or copying the samples unchanged.
//
// The conversion is the JFIF one,
//     Y  =  0.29900 R + 0.58700 G + 0.11400 B
//     Cb = -0.16874 R - 0.33126 G + 0.50000 B + CENTERJSAMPLE
//     Cr =  0.50000 R - 0.41869 G - 0.08131 B + CENTERJSAMPLE
// in 16-bit fixed point through a table of every product, with the
// rounding folded into the table: Y rounds to nearest, Cb and Cr with a
// bias a hair under one half, so that their largest results stay 255 and
// need no clamping.
#include "codecs/jpeg/jpeg_compress_private.h"
#include "codecs/jpeg/jpeg_simd.h"

namespace zol {

namespace {

constexpr int SCALEBITS = 16;
constexpr INT32 CBCR_OFFSET = static_cast<INT32>(CENTERJSAMPLE) << SCALEBITS;
constexpr INT32 ONE_HALF = static_cast<INT32>(1) << (SCALEBITS - 1);
constexpr INT32 FIX(double x) { return static_cast<INT32>(x * (1L << SCALEBITS) + 0.5); }

// Offsets of the eight sub-tables; Cr's R coefficient equals Cb's B one,
// so they share a table.
constexpr int R_Y_OFF = 0;
constexpr int G_Y_OFF = 1 * (MAXJSAMPLE + 1);
constexpr int B_Y_OFF = 2 * (MAXJSAMPLE + 1);
constexpr int R_CB_OFF = 3 * (MAXJSAMPLE + 1);
constexpr int G_CB_OFF = 4 * (MAXJSAMPLE + 1);
constexpr int B_CB_OFF = 5 * (MAXJSAMPLE + 1);
constexpr int R_CR_OFF = B_CB_OFF;
constexpr int G_CR_OFF = 6 * (MAXJSAMPLE + 1);
constexpr int B_CR_OFF = 7 * (MAXJSAMPLE + 1);
constexpr int TABLE_SIZE = 8 * (MAXJSAMPLE + 1);

struct my_color_converter {
    jpeg_color_converter pub;
    INT32* rgb_ycc_tab;
    // The vector RGB to YCbCr row, or nullptr for the table.
    decltype(jpeg_simd::Kernels::rgb_ycc_row) rgb_ycc_row;
};

my_color_converter* converterOf(j_compress_ptr cinfo) {
    return reinterpret_cast<my_color_converter*>(cinfo->cconvert);
}

bool build_rgb_ycc_table(j_compress_ptr cinfo, my_color_converter* cconvert) {
    auto* tab = static_cast<INT32*>(cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                             TABLE_SIZE * sizeof(INT32)));
    if (!tab) return false;
    for (INT32 i = 0; i <= MAXJSAMPLE; ++i) {
        tab[i + R_Y_OFF] = FIX(0.29900) * i;
        tab[i + G_Y_OFF] = FIX(0.58700) * i;
        tab[i + B_Y_OFF] = FIX(0.11400) * i + ONE_HALF;
        tab[i + R_CB_OFF] = (-FIX(0.16874)) * i;
        tab[i + G_CB_OFF] = (-FIX(0.33126)) * i;
        tab[i + B_CB_OFF] = FIX(0.50000) * i + CBCR_OFFSET + ONE_HALF - 1;
        tab[i + G_CR_OFF] = (-FIX(0.41869)) * i;
        tab[i + B_CR_OFF] = (-FIX(0.08131)) * i;
    }
    cconvert->rgb_ycc_tab = tab;
    return true;
}

// The table is built when the converter is set up, so a pass has nothing
// left to prepare.
void start_pass_noop(j_compress_ptr) {}

inline void ycc_from_rgb(const INT32* ctab, int r, int g, int b, JSAMPLE* y, JSAMPLE* cb, JSAMPLE* cr) {
    *y = static_cast<JSAMPLE>((ctab[r + R_Y_OFF] + ctab[g + G_Y_OFF] + ctab[b + B_Y_OFF]) >> SCALEBITS);
    *cb = static_cast<JSAMPLE>((ctab[r + R_CB_OFF] + ctab[g + G_CB_OFF] + ctab[b + B_CB_OFF]) >> SCALEBITS);
    *cr = static_cast<JSAMPLE>((ctab[r + R_CR_OFF] + ctab[g + G_CR_OFF] + ctab[b + B_CR_OFF]) >> SCALEBITS);
}

void rgb_ycc_convert(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf, JDIMENSION output_row,
                     int num_rows) {
    const INT32* ctab = converterOf(cinfo)->rgb_ycc_tab;
    const auto kernel = converterOf(cinfo)->rgb_ycc_row;
    const JDIMENSION num_cols = cinfo->image_width;
    while (--num_rows >= 0) {
        const JSAMPLE* inptr = *input_buf++;
        JSAMPROW outptr0 = output_buf[0][output_row];
        JSAMPROW outptr1 = output_buf[1][output_row];
        JSAMPROW outptr2 = output_buf[2][output_row];
        output_row++;
        if (kernel) {
            kernel(inptr, outptr0, outptr1, outptr2, num_cols);
            continue;
        }
        for (JDIMENSION col = 0; col < num_cols; ++col) {
            ycc_from_rgb(ctab, inptr[0], inptr[1], inptr[2], &outptr0[col], &outptr1[col], &outptr2[col]);
            inptr += 3;
        }
    }
}

void rgb_gray_convert(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf, JDIMENSION output_row,
                      int num_rows) {
    const INT32* ctab = converterOf(cinfo)->rgb_ycc_tab;
    const JDIMENSION num_cols = cinfo->image_width;
    while (--num_rows >= 0) {
        const JSAMPLE* inptr = *input_buf++;
        JSAMPROW outptr = output_buf[0][output_row];
        output_row++;
        for (JDIMENSION col = 0; col < num_cols; ++col) {
            const int r = inptr[0], g = inptr[1], b = inptr[2];
            inptr += 3;
            outptr[col] =
                static_cast<JSAMPLE>((ctab[r + R_Y_OFF] + ctab[g + G_Y_OFF] + ctab[b + B_Y_OFF]) >> SCALEBITS);
        }
    }
}

// Adobe-style CMYK (0 = full ink) to YCCK: the inverted C, M and Y are
// taken as R, G and B; K is passed through.
void cmyk_ycck_convert(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf, JDIMENSION output_row,
                       int num_rows) {
    const INT32* ctab = converterOf(cinfo)->rgb_ycc_tab;
    const JDIMENSION num_cols = cinfo->image_width;
    while (--num_rows >= 0) {
        const JSAMPLE* inptr = *input_buf++;
        JSAMPROW outptr0 = output_buf[0][output_row];
        JSAMPROW outptr1 = output_buf[1][output_row];
        JSAMPROW outptr2 = output_buf[2][output_row];
        JSAMPROW outptr3 = output_buf[3][output_row];
        output_row++;
        for (JDIMENSION col = 0; col < num_cols; ++col) {
            const int r = MAXJSAMPLE - inptr[0];
            const int g = MAXJSAMPLE - inptr[1];
            const int b = MAXJSAMPLE - inptr[2];
            outptr3[col] = inptr[3];
            inptr += 4;
            ycc_from_rgb(ctab, r, g, b, &outptr0[col], &outptr1[col], &outptr2[col]);
        }
    }
}

// The first sample of each pixel: grey input, or the Y of YCbCr input.
void grayscale_convert(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf, JDIMENSION output_row,
                       int num_rows) {
    const JDIMENSION num_cols = cinfo->image_width;
    const int instride = cinfo->input_components;
    while (--num_rows >= 0) {
        const JSAMPLE* inptr = *input_buf++;
        JSAMPROW outptr = output_buf[0][output_row];
        output_row++;
        for (JDIMENSION col = 0; col < num_cols; ++col) {
            outptr[col] = inptr[0];
            inptr += instride;
        }
    }
}

// Samples already in the JPEG colour space: only de-interleaved.
void null_convert(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf, JDIMENSION output_row,
                  int num_rows) {
    const JDIMENSION num_cols = cinfo->image_width;
    const int nc = cinfo->num_components;
    while (--num_rows >= 0) {
        for (int ci = 0; ci < nc; ++ci) {
            const JSAMPLE* inptr = *input_buf;
            JSAMPROW outptr = output_buf[ci][output_row];
            for (JDIMENSION col = 0; col < num_cols; ++col) {
                outptr[col] = inptr[ci];
                inptr += nc;
            }
        }
        input_buf++;
        output_row++;
    }
}

using ConvertMethod = void (*)(j_compress_ptr, JSAMPARRAY, JSAMPIMAGE, JDIMENSION, int);

// The conversion from the input colour space to the JPEG one, or null when
// there is none or the component counts do not fit the spaces.
ConvertMethod choose_conversion(j_compress_ptr cinfo, bool* needs_table) {
    *needs_table = false;
    switch (cinfo->in_color_space) {
        case JCS_GRAYSCALE:
            if (cinfo->input_components != 1) return nullptr;
            break;
        case JCS_RGB:
        case JCS_YCbCr:
            if (cinfo->input_components != 3) return nullptr;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            if (cinfo->input_components != 4) return nullptr;
            break;
        default:
            if (cinfo->input_components < 1) return nullptr;
            break;
    }
    const J_COLOR_SPACE in = cinfo->in_color_space;
    switch (cinfo->jpeg_color_space) {
        case JCS_GRAYSCALE:
            if (cinfo->num_components != 1) return nullptr;
            if (in == JCS_GRAYSCALE || in == JCS_YCbCr) return grayscale_convert;
            if (in == JCS_RGB) {
                *needs_table = true;
                return rgb_gray_convert;
            }
            return nullptr;
        case JCS_RGB:
            if (cinfo->num_components != 3) return nullptr;
            return in == JCS_RGB ? null_convert : nullptr;
        case JCS_YCbCr:
            if (cinfo->num_components != 3) return nullptr;
            if (in == JCS_RGB) {
                *needs_table = true;
                return rgb_ycc_convert;
            }
            return in == JCS_YCbCr ? null_convert : nullptr;
        case JCS_CMYK:
            if (cinfo->num_components != 4) return nullptr;
            return in == JCS_CMYK ? null_convert : nullptr;
        case JCS_YCCK:
            if (cinfo->num_components != 4) return nullptr;
            if (in == JCS_CMYK) {
                *needs_table = true;
                return cmyk_ycck_convert;
            }
            return in == JCS_YCCK ? null_convert : nullptr;
        default:
            // Any other space is copied as it is, if it is the input's.
            if (cinfo->jpeg_color_space != in || cinfo->num_components != cinfo->input_components) return nullptr;
            return null_convert;
    }
}

}  // namespace

void jinit_color_converter(j_compress_ptr cinfo) {
    cinfo->cconvert = nullptr;
    bool needs_table = false;
    const ConvertMethod method = choose_conversion(cinfo, &needs_table);
    if (!method) return;
    auto* cconvert = static_cast<my_color_converter*>(cinfo->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(my_color_converter)));
    if (!cconvert) return;
    cconvert->pub.start_pass = start_pass_noop;
    cconvert->pub.color_convert = method;
    cconvert->rgb_ycc_tab = nullptr;
    const jpeg_simd::Kernels* kernels = jpeg_simd::active();
    cconvert->rgb_ycc_row = kernels ? kernels->rgb_ycc_row : nullptr;
    if (needs_table && !build_rgb_ycc_table(cinfo, cconvert)) return;
    cinfo->cconvert = &cconvert->pub;
}


}  // namespace zol
