// The compressor's downsampler: reduces each component from the full
// (max_h x max_v) resolution of the colour-converted rows to its own
// sampling, averaging the input samples each output sample covers. The
// input is first padded on the right, by repeating the last column, to the
// width the component's blocks need. Full size and 2:1 in both directions
// can also smooth the image first (smoothing_factor, 0..100), which needs
// the row above and the row below each row group.
#include "codecs/jpeg/jpeg_compress_private.h"
#include "codecs/jpeg/jpeg_simd.h"

namespace zol {

namespace {

using downsample1_ptr = void (*)(j_compress_ptr cinfo, jpeg_component_info* compptr, JSAMPARRAY input_data,
                                 JSAMPARRAY output_data);

struct my_downsampler {
    jpeg_downsampler pub;
    downsample1_ptr methods[MAX_COMPONENTS];
    const jpeg_simd::Kernels* kernels;  // the vector rows, or nullptr
};

my_downsampler* downsamplerOf(j_compress_ptr cinfo) { return reinterpret_cast<my_downsampler*>(cinfo->downsample); }

void start_pass_downsample(j_compress_ptr) {}

// Repeats the last real sample of each row out to output_cols.
void expand_right_edge(JSAMPARRAY image_data, int num_rows, JDIMENSION input_cols, JDIMENSION output_cols) {
    if (output_cols <= input_cols) return;
    const JDIMENSION numcols = output_cols - input_cols;
    for (int row = 0; row < num_rows; ++row) {
        JSAMPLE* ptr = image_data[row] + input_cols;
        const JSAMPLE pixval = ptr[-1];
        for (JDIMENSION count = 0; count < numcols; ++count) *ptr++ = pixval;
    }
}

void sep_downsample(j_compress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION in_row_index, JSAMPIMAGE output_buf,
                    JDIMENSION out_row_group_index) {
    my_downsampler* downsample = downsamplerOf(cinfo);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        jpeg_component_info* compptr = &cinfo->comp_info[ci];
        JSAMPARRAY in_ptr = input_buf[ci] + in_row_index;
        JSAMPARRAY out_ptr = output_buf[ci] + out_row_group_index * static_cast<JDIMENSION>(compptr->v_samp_factor);
        downsample->methods[ci](cinfo, compptr, in_ptr, out_ptr);
    }
}

// Any integral factors: the rounded mean of each h_expand x v_expand box.
void int_downsample(j_compress_ptr cinfo, jpeg_component_info* compptr, JSAMPARRAY input_data,
                    JSAMPARRAY output_data) {
    const JDIMENSION output_cols = compptr->width_in_blocks * DCTSIZE;
    const int h_expand = cinfo->max_h_samp_factor / compptr->h_samp_factor;
    const int v_expand = cinfo->max_v_samp_factor / compptr->v_samp_factor;
    const int numpix = h_expand * v_expand;
    const int numpix2 = numpix / 2;
    expand_right_edge(input_data, cinfo->max_v_samp_factor, cinfo->image_width,
                      output_cols * static_cast<JDIMENSION>(h_expand));
    int inrow = 0;
    for (int outrow = 0; outrow < compptr->v_samp_factor; ++outrow) {
        JSAMPLE* outptr = output_data[outrow];
        JDIMENSION outcol_h = 0;
        for (JDIMENSION outcol = 0; outcol < output_cols; ++outcol, outcol_h += static_cast<JDIMENSION>(h_expand)) {
            INT32 outvalue = 0;
            for (int v = 0; v < v_expand; ++v) {
                const JSAMPLE* inptr = input_data[inrow + v] + outcol_h;
                for (int h = 0; h < h_expand; ++h) outvalue += *inptr++;
            }
            *outptr++ = static_cast<JSAMPLE>((outvalue + numpix2) / numpix);
        }
        inrow += v_expand;
    }
}

void fullsize_downsample(j_compress_ptr cinfo, jpeg_component_info* compptr, JSAMPARRAY input_data,
                         JSAMPARRAY output_data) {
    jcopy_sample_rows(input_data, 0, output_data, 0, cinfo->max_v_samp_factor, cinfo->image_width);
    expand_right_edge(output_data, cinfo->max_v_samp_factor, cinfo->image_width, compptr->width_in_blocks * DCTSIZE);
}

// 2:1 across: the rounding bias alternates 0, 1 along the row so that the
// halves do not all round the same way.
void h2v1_downsample(j_compress_ptr cinfo, jpeg_component_info* compptr, JSAMPARRAY input_data,
                     JSAMPARRAY output_data) {
    const JDIMENSION output_cols = compptr->width_in_blocks * DCTSIZE;
    expand_right_edge(input_data, cinfo->max_v_samp_factor, cinfo->image_width, output_cols * 2);
    const jpeg_simd::Kernels* kernels = downsamplerOf(cinfo)->kernels;
    for (int outrow = 0; outrow < compptr->v_samp_factor; ++outrow) {
        JSAMPLE* outptr = output_data[outrow];
        const JSAMPLE* inptr = input_data[outrow];
        if (kernels && kernels->h2v1_downsample_row) {
            kernels->h2v1_downsample_row(inptr, outptr, output_cols);
            continue;
        }
        int bias = 0;
        for (JDIMENSION outcol = 0; outcol < output_cols; ++outcol) {
            *outptr++ = static_cast<JSAMPLE>((inptr[0] + inptr[1] + bias) >> 1);
            bias ^= 1;
            inptr += 2;
        }
    }
}

// 2:1 both ways: bias alternating 1, 2.
void h2v2_downsample(j_compress_ptr cinfo, jpeg_component_info* compptr, JSAMPARRAY input_data,
                     JSAMPARRAY output_data) {
    const JDIMENSION output_cols = compptr->width_in_blocks * DCTSIZE;
    expand_right_edge(input_data, cinfo->max_v_samp_factor, cinfo->image_width, output_cols * 2);
    const jpeg_simd::Kernels* kernels = downsamplerOf(cinfo)->kernels;
    int inrow = 0;
    for (int outrow = 0; outrow < compptr->v_samp_factor; ++outrow) {
        JSAMPLE* outptr = output_data[outrow];
        const JSAMPLE* inptr0 = input_data[inrow];
        const JSAMPLE* inptr1 = input_data[inrow + 1];
        if (kernels && kernels->h2v2_downsample_row) {
            kernels->h2v2_downsample_row(inptr0, inptr1, outptr, output_cols);
            inrow += 2;
            continue;
        }
        int bias = 1;
        for (JDIMENSION outcol = 0; outcol < output_cols; ++outcol) {
            *outptr++ = static_cast<JSAMPLE>((inptr0[0] + inptr0[1] + inptr1[0] + inptr1[1] + bias) >> 2);
            bias ^= 3;
            inptr0 += 2;
            inptr1 += 2;
        }
        inrow += 2;
    }
}

// 2:1 both ways with smoothing. Each output is the mean of four smoothed
// inputs; a smoothed input keeps 1-8*SF of itself and takes SF of each of
// its eight neighbours (SF = smoothing_factor/1024). Summed up, the four
// members weigh (1-5*SF)/4, the eight edge neighbours SF/2 and the four
// corner neighbours SF/4, in 16-bit fixed point. Beyond the left and right
// edges the edge column is taken again.
void h2v2_smooth_downsample(j_compress_ptr cinfo, jpeg_component_info* compptr, JSAMPARRAY input_data,
                            JSAMPARRAY output_data) {
    const JDIMENSION output_cols = compptr->width_in_blocks * DCTSIZE;
    // The context rows above and below are padded as well.
    expand_right_edge(input_data - 1, cinfo->max_v_samp_factor + 2, cinfo->image_width, output_cols * 2);
    const INT32 memberscale = 16384 - cinfo->smoothing_factor * 80;  // (1-5*SF)/4
    const INT32 neighscale = cinfo->smoothing_factor * 16;           // SF/4
    int inrow = 0;
    for (int outrow = 0; outrow < compptr->v_samp_factor; ++outrow) {
        JSAMPLE* outptr = output_data[outrow];
        const JSAMPLE* inptr0 = input_data[inrow];
        const JSAMPLE* inptr1 = input_data[inrow + 1];
        const JSAMPLE* above_ptr = input_data[inrow - 1];
        const JSAMPLE* below_ptr = input_data[inrow + 2];

        // First column: column -1 is column 0 again.
        INT32 membersum = inptr0[0] + inptr0[1] + inptr1[0] + inptr1[1];
        INT32 neighsum = above_ptr[0] + above_ptr[1] + below_ptr[0] + below_ptr[1] + inptr0[0] + inptr0[2] +
                         inptr1[0] + inptr1[2];
        neighsum += neighsum;
        neighsum += above_ptr[0] + above_ptr[2] + below_ptr[0] + below_ptr[2];
        membersum = membersum * memberscale + neighsum * neighscale;
        *outptr++ = static_cast<JSAMPLE>((membersum + 32768) >> 16);
        inptr0 += 2;
        inptr1 += 2;
        above_ptr += 2;
        below_ptr += 2;

        for (JDIMENSION colctr = output_cols - 2; colctr > 0; --colctr) {
            membersum = inptr0[0] + inptr0[1] + inptr1[0] + inptr1[1];
            neighsum = above_ptr[0] + above_ptr[1] + below_ptr[0] + below_ptr[1] + inptr0[-1] + inptr0[2] +
                       inptr1[-1] + inptr1[2];
            neighsum += neighsum;  // edge neighbours count twice
            neighsum += above_ptr[-1] + above_ptr[2] + below_ptr[-1] + below_ptr[2];
            membersum = membersum * memberscale + neighsum * neighscale;
            *outptr++ = static_cast<JSAMPLE>((membersum + 32768) >> 16);
            inptr0 += 2;
            inptr1 += 2;
            above_ptr += 2;
            below_ptr += 2;
        }

        // Last column: column 2*output_cols is the one before it again.
        membersum = inptr0[0] + inptr0[1] + inptr1[0] + inptr1[1];
        neighsum = above_ptr[0] + above_ptr[1] + below_ptr[0] + below_ptr[1] + inptr0[-1] + inptr0[1] + inptr1[-1] +
                   inptr1[1];
        neighsum += neighsum;
        neighsum += above_ptr[-1] + above_ptr[1] + below_ptr[-1] + below_ptr[1];
        membersum = membersum * memberscale + neighsum * neighscale;
        *outptr = static_cast<JSAMPLE>((membersum + 32768) >> 16);

        inrow += 2;
    }
}

// Full size with smoothing: each sample keeps 1-8*SF of itself and takes SF
// of each of its eight neighbours, the edge columns standing in for those
// beyond them. Column sums are carried along the row.
void fullsize_smooth_downsample(j_compress_ptr cinfo, jpeg_component_info* compptr, JSAMPARRAY input_data,
                                JSAMPARRAY output_data) {
    const JDIMENSION output_cols = compptr->width_in_blocks * DCTSIZE;
    expand_right_edge(input_data - 1, cinfo->max_v_samp_factor + 2, cinfo->image_width, output_cols);
    const INT32 memberscale = 65536L - cinfo->smoothing_factor * 512L;  // 1-8*SF
    const INT32 neighscale = cinfo->smoothing_factor * 64;              // SF
    for (int outrow = 0; outrow < compptr->v_samp_factor; ++outrow) {
        JSAMPLE* outptr = output_data[outrow];
        const JSAMPLE* inptr = input_data[outrow];
        const JSAMPLE* above_ptr = input_data[outrow - 1];
        const JSAMPLE* below_ptr = input_data[outrow + 1];

        INT32 colsum = *above_ptr++ + *below_ptr++ + inptr[0];
        INT32 membersum = *inptr++;
        INT32 nextcolsum = above_ptr[0] + below_ptr[0] + inptr[0];
        INT32 neighsum = colsum + (colsum - membersum) + nextcolsum;
        membersum = membersum * memberscale + neighsum * neighscale;
        *outptr++ = static_cast<JSAMPLE>((membersum + 32768) >> 16);
        INT32 lastcolsum = colsum;
        colsum = nextcolsum;

        for (JDIMENSION colctr = output_cols - 2; colctr > 0; --colctr) {
            membersum = *inptr++;
            above_ptr++;
            below_ptr++;
            nextcolsum = above_ptr[0] + below_ptr[0] + inptr[0];
            neighsum = lastcolsum + (colsum - membersum) + nextcolsum;
            membersum = membersum * memberscale + neighsum * neighscale;
            *outptr++ = static_cast<JSAMPLE>((membersum + 32768) >> 16);
            lastcolsum = colsum;
            colsum = nextcolsum;
        }

        membersum = inptr[0];
        neighsum = lastcolsum + (colsum - membersum) + colsum;
        membersum = membersum * memberscale + neighsum * neighscale;
        *outptr = static_cast<JSAMPLE>((membersum + 32768) >> 16);
    }
}

}  // namespace

void jinit_downsampler(j_compress_ptr cinfo) {
    cinfo->downsample = nullptr;
    if (cinfo->CCIR601_sampling) return;  // co-sited sampling is not offered
    auto* downsample = static_cast<my_downsampler*>(cinfo->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(my_downsampler)));
    if (!downsample) return;
    downsample->pub.start_pass = start_pass_downsample;
    downsample->pub.downsample = sep_downsample;
    downsample->pub.need_context_rows = 0;
    downsample->kernels = jpeg_simd::active();

    bool smoothok = true;
    const int max_h = cinfo->max_h_samp_factor;
    const int max_v = cinfo->max_v_samp_factor;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info* compptr = &cinfo->comp_info[ci];
        const int h = compptr->h_samp_factor;
        const int v = compptr->v_samp_factor;
        if (h == max_h && v == max_v) {
            if (cinfo->smoothing_factor) {
                downsample->methods[ci] = fullsize_smooth_downsample;
                downsample->pub.need_context_rows = 1;
            } else {
                downsample->methods[ci] = fullsize_downsample;
            }
        } else if (h * 2 == max_h && v == max_v) {
            smoothok = false;
            downsample->methods[ci] = h2v1_downsample;
        } else if (h * 2 == max_h && v * 2 == max_v) {
            if (cinfo->smoothing_factor) {
                downsample->methods[ci] = h2v2_smooth_downsample;
                downsample->pub.need_context_rows = 1;
            } else {
                downsample->methods[ci] = h2v2_downsample;
            }
        } else if (max_h % h == 0 && max_v % v == 0) {
            smoothok = false;
            downsample->methods[ci] = int_downsample;
        } else {
            return;  // fractional factors are not offered
        }
    }
    if (cinfo->smoothing_factor && !smoothok) jpegTrace(cinfo, 0, JTRC_SMOOTH_NOTIMPL);
    cinfo->downsample = &downsample->pub;
}


}  // namespace zol
