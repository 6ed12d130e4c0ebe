// Upsampling: brings every component to full size, one row group at a
// time, then hands the full-size rows to the colour converter.
//
// Per component, by the ratio of its row group to the full-size group:
// full size passes its rows through; 2:1 across uses the triangle filter
// (or plain doubling), 2:1 both ways the same with context rows from the
// main controller, and 1:2 (4:4:0) down the picture only, with context
// rows too; every other integral ratio (4:1:1, ...) is plain replication,
// which is all there is for them. The triangle filters are used only when
// fancy upsampling is asked for and the blocks are not scaled to 1x1; the
// ones across the picture also need the component more than 2 samples
// wide.
//
// A non-integral ratio (3:2 and the like, which no encoder writes) is
// brought to full size by nearest-neighbour resampling: output sample x of
// output row y takes input sample x*in/out of input row y*in/out, so it
// never reads outside the component's samples and the picture still comes
// out at its proportions.
//
// The three triangle filters have vector kernels (jpeg_simd.h) that give
// the same samples; they are used when the processor has them.
#include "codecs/jpeg/jpeg_internal.h"
#include "codecs/jpeg/jpeg_simd.h"

namespace zol {

namespace {

struct Upsampler;

using upsample1_ptr = void (*)(j_decompress_ptr cinfo, const Upsampler* upsample, jpeg_component_info* compptr,
                               JSAMPARRAY input_data, JSAMPARRAY* output_data_ptr);

struct Upsampler {
    jpeg_upsampler pub;
    // Full-size rows of one row group per component, handed to the colour
    // converter; fullsize components point straight into the input.
    JSAMPARRAY color_buf[MAX_COMPONENTS];
    upsample1_ptr methods[MAX_COMPONENTS];
    int next_row_out;      // next row of color_buf to emit
    JDIMENSION rows_to_go;  // rows still to emit in the image
    // Sample rows of each component in one row group, and its expansion
    // factors (replication and nearest-neighbour only).
    int rowgroup_height[MAX_COMPONENTS];
    int h_in[MAX_COMPONENTS], v_in[MAX_COMPONENTS];
    UINT8 h_expand[MAX_COMPONENTS];
    UINT8 v_expand[MAX_COMPONENTS];
    const jpeg_simd::Kernels* simd;  // nullptr: the scalar filters
};

void start_pass_upsample(j_decompress_ptr cinfo) {
    auto* upsample = reinterpret_cast<Upsampler*>(cinfo->upsample);
    // Mark the conversion buffer empty and count the image's rows.
    upsample->next_row_out = cinfo->max_v_samp_factor;
    upsample->rows_to_go = cinfo->output_height;
}

// Brings one row group of every component to full size when the previous
// one has been emitted, then colour-converts as many of its rows as the
// image and the caller's buffer take. The row group counts as consumed
// once all its rows are out.
void sep_upsample(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION* in_row_group_ctr, JDIMENSION,
                  JSAMPARRAY output_buf, JDIMENSION* out_row_ctr, JDIMENSION out_rows_avail) {
    auto* upsample = reinterpret_cast<Upsampler*>(cinfo->upsample);
    if (!cinfo->cconvert || !cinfo->cconvert->color_convert) return;

    if (upsample->next_row_out >= cinfo->max_v_samp_factor) {
        for (int ci = 0; ci < cinfo->num_components; ++ci) {
            // fullsize_upsample changes color_buf[ci] through the pointer.
            upsample->methods[ci](cinfo, upsample, &cinfo->comp_info[ci],
                                  input_buf[ci] + *in_row_group_ctr * upsample->rowgroup_height[ci],
                                  upsample->color_buf + ci);
        }
        upsample->next_row_out = 0;
    }

    JDIMENSION num_rows = static_cast<JDIMENSION>(cinfo->max_v_samp_factor - upsample->next_row_out);
    // Not past the end of the image, which need not end on a row group.
    if (num_rows > upsample->rows_to_go) num_rows = upsample->rows_to_go;
    // Not more than the caller can take.
    const JDIMENSION room = out_rows_avail > *out_row_ctr ? out_rows_avail - *out_row_ctr : 0;
    if (num_rows > room) num_rows = room;

    cinfo->cconvert->color_convert(cinfo, upsample->color_buf, static_cast<JDIMENSION>(upsample->next_row_out),
                                   output_buf + *out_row_ctr, static_cast<int>(num_rows));

    *out_row_ctr += num_rows;
    upsample->rows_to_go -= num_rows;
    upsample->next_row_out += static_cast<int>(num_rows);
    if (upsample->next_row_out >= cinfo->max_v_samp_factor) ++*in_row_group_ctr;
}

// Already full size: the input rows are the output rows.
void fullsize_upsample(j_decompress_ptr, const Upsampler*, jpeg_component_info*, JSAMPARRAY input_data,
                       JSAMPARRAY* output_data_ptr) {
    *output_data_ptr = input_data;
}

// A component the colour converter does not use.
void noop_upsample(j_decompress_ptr, const Upsampler*, jpeg_component_info*, JSAMPARRAY, JSAMPARRAY* output_data_ptr) {
    *output_data_ptr = nullptr;
}

// Any integral ratio by replication: each sample h_expand times across,
// each row v_expand times down.
void int_upsample(j_decompress_ptr cinfo, const Upsampler* upsample, jpeg_component_info* compptr,
                  JSAMPARRAY input_data, JSAMPARRAY* output_data_ptr) {
    JSAMPARRAY output_data = *output_data_ptr;
    const ptrdiff_t ci = compptr - cinfo->comp_info;
    const int h_expand = upsample->h_expand[ci];
    const int v_expand = upsample->v_expand[ci];
    for (int inrow = 0, outrow = 0; outrow < cinfo->max_v_samp_factor; ++inrow, outrow += v_expand) {
        const JSAMPLE* inptr = input_data[inrow];
        JSAMPROW outptr = output_data[outrow];
        const JSAMPROW outend = outptr + cinfo->output_width;
        while (outptr < outend) {
            const JSAMPLE invalue = *inptr++;
            for (int h = h_expand; h > 0; --h) *outptr++ = invalue;
        }
        if (v_expand > 1) {
            jcopy_sample_rows(output_data, outrow, output_data, outrow + 1, v_expand - 1, cinfo->output_width);
        }
    }
}

// 2:1 across, by doubling.
void h2v1_upsample(j_decompress_ptr cinfo, const Upsampler*, jpeg_component_info*, JSAMPARRAY input_data,
                   JSAMPARRAY* output_data_ptr) {
    JSAMPARRAY output_data = *output_data_ptr;
    for (int inrow = 0; inrow < cinfo->max_v_samp_factor; ++inrow) {
        const JSAMPLE* inptr = input_data[inrow];
        JSAMPROW outptr = output_data[inrow];
        const JSAMPROW outend = outptr + cinfo->output_width;
        while (outptr < outend) {
            const JSAMPLE invalue = *inptr++;
            *outptr++ = invalue;
            *outptr++ = invalue;
        }
    }
}

// 2:1 both ways, by doubling each sample and each row.
void h2v2_upsample(j_decompress_ptr cinfo, const Upsampler*, jpeg_component_info*, JSAMPARRAY input_data,
                   JSAMPARRAY* output_data_ptr) {
    JSAMPARRAY output_data = *output_data_ptr;
    for (int inrow = 0, outrow = 0; outrow < cinfo->max_v_samp_factor; ++inrow, outrow += 2) {
        const JSAMPLE* inptr = input_data[inrow];
        JSAMPROW outptr = output_data[outrow];
        const JSAMPROW outend = outptr + cinfo->output_width;
        while (outptr < outend) {
            const JSAMPLE invalue = *inptr++;
            *outptr++ = invalue;
            *outptr++ = invalue;
        }
        jcopy_sample_rows(output_data, outrow, output_data, outrow + 1, 1, cinfo->output_width);
    }
}

// 2:1 across with the triangle filter: each output sample is 3/4 of the
// nearer input sample and 1/4 of the further one, rounded with a bias
// that alternates between 1 and 2 so that rounding does not drift one
// way. The outermost output samples are the edge input samples.
// Needs downsampled_width >= 2.
void h2v1_fancy_upsample(j_decompress_ptr cinfo, const Upsampler*, jpeg_component_info* compptr,
                         JSAMPARRAY input_data, JSAMPARRAY* output_data_ptr) {
    JSAMPARRAY output_data = *output_data_ptr;
    for (int inrow = 0; inrow < cinfo->max_v_samp_factor; ++inrow) {
        const JSAMPLE* inptr = input_data[inrow];
        JSAMPROW outptr = output_data[inrow];
        // First column.
        int invalue = *inptr++;
        *outptr++ = static_cast<JSAMPLE>(invalue);
        *outptr++ = static_cast<JSAMPLE>((invalue * 3 + inptr[0] + 2) >> 2);
        for (JDIMENSION colctr = compptr->downsampled_width - 2; colctr > 0; --colctr) {
            invalue = *inptr++ * 3;
            *outptr++ = static_cast<JSAMPLE>((invalue + inptr[-2] + 1) >> 2);
            *outptr++ = static_cast<JSAMPLE>((invalue + inptr[0] + 2) >> 2);
        }
        // Last column.
        invalue = inptr[0];
        *outptr++ = static_cast<JSAMPLE>((invalue * 3 + inptr[-1] + 1) >> 2);
        *outptr++ = static_cast<JSAMPLE>(invalue);
    }
}

// h2v1_fancy_upsample with the vector kernel for the middle columns.
void h2v1_fancy_upsample_simd(j_decompress_ptr cinfo, const Upsampler* upsample, jpeg_component_info* compptr,
                              JSAMPARRAY input_data, JSAMPARRAY* output_data_ptr) {
    JSAMPARRAY output_data = *output_data_ptr;
    const size_t width = compptr->downsampled_width;
    for (int inrow = 0; inrow < cinfo->max_v_samp_factor; ++inrow) {
        const JSAMPLE* inptr = input_data[inrow];
        JSAMPROW outptr = output_data[inrow];
        outptr[0] = inptr[0];
        outptr[1] = static_cast<JSAMPLE>((inptr[0] * 3 + inptr[1] + 2) >> 2);
        upsample->simd->h2v1_fancy_middle(inptr, outptr, width);
        const size_t last = width - 1;
        outptr[2 * last] = static_cast<JSAMPLE>((inptr[last] * 3 + inptr[last - 1] + 1) >> 2);
        outptr[2 * last + 1] = inptr[last];
    }
}

// One output row of h2v2_fancy_upsample from its nearest input row (nearRow)
// and the next nearest one (farRow), width >= 2 input samples. Written with
// indices and unaliased rows (output rows never overlap input rows) so
// that the compiler can vectorize the middle part.
void h2v2FancyRow(const JSAMPLE* __restrict nearRow, const JSAMPLE* __restrict farRow, JSAMPROW __restrict outptr,
                  size_t width) {
    // First column.
    const int first = nearRow[0] * 3 + farRow[0];
    const int second = nearRow[1] * 3 + farRow[1];
    outptr[0] = static_cast<JSAMPLE>((first * 4 + 8) >> 4);
    outptr[1] = static_cast<JSAMPLE>((first * 3 + second + 7) >> 4);
    for (size_t i = 1; i + 1 < width; ++i) {
        const int thiscolsum = nearRow[i] * 3 + farRow[i];
        const int lastcolsum = nearRow[i - 1] * 3 + farRow[i - 1];
        const int nextcolsum = nearRow[i + 1] * 3 + farRow[i + 1];
        outptr[2 * i] = static_cast<JSAMPLE>((thiscolsum * 3 + lastcolsum + 8) >> 4);
        outptr[2 * i + 1] = static_cast<JSAMPLE>((thiscolsum * 3 + nextcolsum + 7) >> 4);
    }
    // Last column.
    const size_t last = width - 1;
    const int lastsum = nearRow[last] * 3 + farRow[last];
    const int beforesum = nearRow[last - 1] * 3 + farRow[last - 1];
    outptr[2 * last] = static_cast<JSAMPLE>((lastsum * 3 + beforesum + 8) >> 4);
    outptr[2 * last + 1] = static_cast<JSAMPLE>((lastsum * 4 + 7) >> 4);
}

// h2v2FancyRow with the vector kernel for the middle columns.
void h2v2FancyRowSimd(const jpeg_simd::Kernels* simd, const JSAMPLE* nearRow, const JSAMPLE* farRow, JSAMPROW outptr,
                      size_t width) {
    const int first = nearRow[0] * 3 + farRow[0];
    const int second = nearRow[1] * 3 + farRow[1];
    outptr[0] = static_cast<JSAMPLE>((first * 4 + 8) >> 4);
    outptr[1] = static_cast<JSAMPLE>((first * 3 + second + 7) >> 4);
    simd->h2v2_fancy_middle(nearRow, farRow, outptr, width);
    const size_t last = width - 1;
    const int lastsum = nearRow[last] * 3 + farRow[last];
    const int beforesum = nearRow[last - 1] * 3 + farRow[last - 1];
    outptr[2 * last] = static_cast<JSAMPLE>((lastsum * 3 + beforesum + 8) >> 4);
    outptr[2 * last + 1] = static_cast<JSAMPLE>((lastsum * 4 + 7) >> 4);
}

// 2:1 both ways with the triangle filter in each direction (weights 9, 3,
// 3 and 1 sixteenths). Each output row is taken from its nearest input row
// and the next nearest one, above for the first output row of a pair and
// below for the second: input_data[-1] and input_data[rowgroup_height]
// are the context rows the main controller provides. The rounding bias
// alternates between 8 and 7 across the row.
// Needs downsampled_width >= 2.
void h2v2_fancy_upsample(j_decompress_ptr cinfo, const Upsampler* upsample, jpeg_component_info* compptr,
                         JSAMPARRAY input_data, JSAMPARRAY* output_data_ptr) {
    JSAMPARRAY output_data = *output_data_ptr;
    const size_t width = compptr->downsampled_width;
    for (int inrow = 0, outrow = 0; outrow < cinfo->max_v_samp_factor; ++inrow) {
        for (int v = 0; v < 2; ++v) {
            const JSAMPLE* inptr0 = input_data[inrow];
            const JSAMPLE* inptr1 = v == 0 ? input_data[inrow - 1] : input_data[inrow + 1];
            if (upsample->simd) {
                h2v2FancyRowSimd(upsample->simd, inptr0, inptr1, output_data[outrow++], width);
            } else {
                h2v2FancyRow(inptr0, inptr1, output_data[outrow++], width);
            }
        }
    }
}

// 1:2, full width but half height (4:4:0), with the triangle filter down
// the picture: each output row is 3/4 of its nearest input row and 1/4 of
// the next nearest, above for the first output row of a pair and below for
// the second (the context rows as for h2v2_fancy_upsample). The rounding
// bias is 1 for the first row and 2 for the second.
void h1v2_fancy_upsample(j_decompress_ptr cinfo, const Upsampler* upsample, jpeg_component_info*, JSAMPARRAY input_data,
                         JSAMPARRAY* output_data_ptr) {
    JSAMPARRAY output_data = *output_data_ptr;
    const size_t width = cinfo->output_width;
    for (int inrow = 0, outrow = 0; outrow < cinfo->max_v_samp_factor; ++inrow) {
        for (int v = 0; v < 2; ++v) {
            const JSAMPLE* __restrict nearRow = input_data[inrow];
            const JSAMPLE* __restrict farRow = v == 0 ? input_data[inrow - 1] : input_data[inrow + 1];
            JSAMPROW __restrict outptr = output_data[outrow++];
            const int bias = v == 0 ? 1 : 2;
            if (upsample->simd) {
                upsample->simd->v2_fancy_row(nearRow, farRow, outptr, width, bias);
                continue;
            }
            for (size_t i = 0; i < width; ++i) outptr[i] = static_cast<JSAMPLE>((nearRow[i] * 3 + farRow[i] + bias) >> 2);
        }
    }
}

// A non-integral ratio, by nearest neighbour (see the file comment).
void nearest_upsample(j_decompress_ptr cinfo, const Upsampler* upsample, jpeg_component_info* compptr,
                      JSAMPARRAY input_data, JSAMPARRAY* output_data_ptr) {
    JSAMPARRAY output_data = *output_data_ptr;
    const ptrdiff_t ci = compptr - cinfo->comp_info;
    const JDIMENSION h_in = static_cast<JDIMENSION>(upsample->h_in[ci]);
    const int v_in = upsample->v_in[ci];
    const JDIMENSION h_out = static_cast<JDIMENSION>(cinfo->max_h_samp_factor);
    const int v_out = cinfo->max_v_samp_factor;
    for (int outrow = 0; outrow < v_out; ++outrow) {
        const JSAMPLE* inptr = input_data[outrow * v_in / v_out];
        JSAMPROW outptr = output_data[outrow];
        for (JDIMENSION x = 0; x < cinfo->output_width; ++x) outptr[x] = inptr[static_cast<uint64_t>(x) * h_in / h_out];
    }
}

// The frame values the per-component set-up divides by and indexes with.
bool frameFits(j_decompress_ptr cinfo) {
    if (!cinfo->comp_info || cinfo->num_components < 1 || cinfo->num_components > MAX_COMPONENTS) return false;
    if (cinfo->max_h_samp_factor < 1 || cinfo->max_h_samp_factor > MAX_SAMP_FACTOR) return false;
    if (cinfo->max_v_samp_factor < 1 || cinfo->max_v_samp_factor > MAX_SAMP_FACTOR) return false;
    if (cinfo->min_DCT_scaled_size < 1 || cinfo->output_width == 0) return false;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info& comp = cinfo->comp_info[ci];
        if (comp.DCT_scaled_size < 1) return false;
        if (comp.h_samp_factor < 1 || comp.h_samp_factor > cinfo->max_h_samp_factor) return false;
        if (comp.v_samp_factor < 1 || comp.v_samp_factor > cinfo->max_v_samp_factor) return false;
    }
    return true;
}

}  // namespace

void jinit_upsampler(j_decompress_ptr cinfo) {
    cinfo->upsample = nullptr;
    // Co-sited (CCIR 601) chroma is not supported.
    if (!cinfo->mem || cinfo->CCIR601_sampling || !frameFits(cinfo)) return;
    auto* common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* upsample = static_cast<Upsampler*>(cinfo->mem->alloc_small(common, JPOOL_IMAGE, sizeof(Upsampler)));
    if (!upsample) return;
    upsample->pub.start_pass = start_pass_upsample;
    upsample->pub.upsample = sep_upsample;
    upsample->pub.need_context_rows = 0;
    upsample->simd = jpeg_simd::active();

    // The main controller has no context rows for 1x1 blocks.
    const bool do_fancy = cinfo->do_fancy_upsampling && cinfo->min_DCT_scaled_size > 1;
    const int h_out_group = cinfo->max_h_samp_factor;
    const int v_out_group = cinfo->max_v_samp_factor;

    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        jpeg_component_info* compptr = &cinfo->comp_info[ci];
        // The size of one input group after IDCT scaling: this many samples
        // become max_h_samp_factor by max_v_samp_factor pixels.
        const int h_in_group = compptr->h_samp_factor * compptr->DCT_scaled_size / cinfo->min_DCT_scaled_size;
        const int v_in_group = compptr->v_samp_factor * compptr->DCT_scaled_size / cinfo->min_DCT_scaled_size;
        if (h_in_group < 1 || v_in_group < 1 || h_in_group > h_out_group || v_in_group > v_out_group) return;
        upsample->rowgroup_height[ci] = v_in_group;
        upsample->h_in[ci] = h_in_group;
        upsample->v_in[ci] = v_in_group;
        upsample->h_expand[ci] = upsample->v_expand[ci] = 1;
        upsample->color_buf[ci] = nullptr;
        bool need_buffer = true;
        const bool wide = compptr->downsampled_width > 2;
        if (!compptr->component_needed) {
            upsample->methods[ci] = noop_upsample;
            need_buffer = false;
        } else if (h_in_group == h_out_group && v_in_group == v_out_group) {
            upsample->methods[ci] = fullsize_upsample;
            need_buffer = false;
        } else if (h_in_group * 2 == h_out_group && v_in_group == v_out_group) {
            upsample->methods[ci] = !(do_fancy && wide) ? h2v1_upsample
                                    : upsample->simd    ? h2v1_fancy_upsample_simd
                                                        : h2v1_fancy_upsample;
        } else if (h_in_group * 2 == h_out_group && v_in_group * 2 == v_out_group) {
            if (do_fancy && wide) {
                upsample->methods[ci] = h2v2_fancy_upsample;
                upsample->pub.need_context_rows = 1;
            } else {
                upsample->methods[ci] = h2v2_upsample;
            }
        } else if (do_fancy && h_in_group == h_out_group && v_in_group * 2 == v_out_group) {
            upsample->methods[ci] = h1v2_fancy_upsample;
            upsample->pub.need_context_rows = 1;
        } else if (h_out_group % h_in_group == 0 && v_out_group % v_in_group == 0) {
            upsample->methods[ci] = int_upsample;
            upsample->h_expand[ci] = static_cast<UINT8>(h_out_group / h_in_group);
            upsample->v_expand[ci] = static_cast<UINT8>(v_out_group / v_in_group);
        } else {
            upsample->methods[ci] = nearest_upsample;
        }
        if (need_buffer) {
            upsample->color_buf[ci] = cinfo->mem->alloc_sarray(
                common, JPOOL_IMAGE, static_cast<JDIMENSION>(jround_up(cinfo->output_width, cinfo->max_h_samp_factor)),
                static_cast<JDIMENSION>(cinfo->max_v_samp_factor));
            if (!upsample->color_buf[ci]) return;
        }
    }
    cinfo->upsample = &upsample->pub;
}

}  // namespace zol
