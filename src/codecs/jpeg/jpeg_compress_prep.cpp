// The compressor's preprocessing controller: colour-converts incoming
// scanlines into a buffer of one row group (max_v_samp_factor rows), pads
// the bottom of the image by repeating its last row, and has each full row
// group downsampled into the main controller's buffer. When the downsampler
// smooths, it needs a row group above and below the one it works on: the
// buffer then holds three row groups in a ring, seen through a pointer list
// that wraps around at both ends.
#include <cstring>

#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol {

namespace {

struct my_prep_controller {
    jpeg_c_prep_controller pub;
    JSAMPARRAY color_buf[MAX_COMPONENTS];  // colour-converted rows per component
    JDIMENSION rows_to_go;                 // input rows still to come
    int next_buf_row;                      // where the next converted row goes
    int this_row_group;                    // first row of the group to downsample (context mode)
    int next_buf_stop;                     // downsample when next_buf_row reaches this (context mode)
};

my_prep_controller* prepOf(j_compress_ptr cinfo) { return reinterpret_cast<my_prep_controller*>(cinfo->prep); }

void start_pass_prep(j_compress_ptr cinfo, J_BUF_MODE pass_mode) {
    my_prep_controller* prep = prepOf(cinfo);
    if (pass_mode != JBUF_PASS_THRU) {
        jpegCompressFail(cinfo);
        return;
    }
    prep->rows_to_go = cinfo->image_height;
    prep->next_buf_row = 0;
    prep->this_row_group = 0;
    prep->next_buf_stop = 2 * cinfo->max_v_samp_factor;
}

// Fills rows input_rows..output_rows-1 with copies of the last real row.
void expand_bottom_edge(JSAMPARRAY image_data, JDIMENSION num_cols, int input_rows, int output_rows) {
    for (int row = input_rows; row < output_rows; ++row)
        jcopy_sample_rows(image_data, input_rows - 1, image_data, row, 1, num_cols);
}

void pre_process_data(j_compress_ptr cinfo, JSAMPARRAY input_buf, JDIMENSION* in_row_ctr, JDIMENSION in_rows_avail,
                      JSAMPIMAGE output_buf, JDIMENSION* out_row_group_ctr, JDIMENSION out_row_groups_avail) {
    my_prep_controller* prep = prepOf(cinfo);
    while (*in_row_ctr < in_rows_avail && *out_row_group_ctr < out_row_groups_avail) {
        const JDIMENSION inrows = in_rows_avail - *in_row_ctr;
        JDIMENSION numrows = static_cast<JDIMENSION>(cinfo->max_v_samp_factor - prep->next_buf_row);
        if (numrows > inrows) numrows = inrows;
        cinfo->cconvert->color_convert(cinfo, input_buf + *in_row_ctr, prep->color_buf,
                                       static_cast<JDIMENSION>(prep->next_buf_row), static_cast<int>(numrows));
        *in_row_ctr += numrows;
        prep->next_buf_row += static_cast<int>(numrows);
        prep->rows_to_go -= numrows;
        // The image ended inside a row group: repeat its last row.
        if (prep->rows_to_go == 0 && prep->next_buf_row < cinfo->max_v_samp_factor) {
            for (int ci = 0; ci < cinfo->num_components; ++ci) {
                expand_bottom_edge(prep->color_buf[ci], cinfo->image_width, prep->next_buf_row,
                                   cinfo->max_v_samp_factor);
            }
            prep->next_buf_row = cinfo->max_v_samp_factor;
        }
        if (prep->next_buf_row == cinfo->max_v_samp_factor) {
            cinfo->downsample->downsample(cinfo, prep->color_buf, 0, output_buf, *out_row_group_ctr);
            prep->next_buf_row = 0;
            (*out_row_group_ctr)++;
        }
        // At the bottom of the image, pad the rest of the iMCU row with
        // copies of the last downsampled row.
        if (prep->rows_to_go == 0 && *out_row_group_ctr < out_row_groups_avail) {
            for (int ci = 0; ci < cinfo->num_components; ++ci) {
                const jpeg_component_info* compptr = &cinfo->comp_info[ci];
                expand_bottom_edge(output_buf[ci], compptr->width_in_blocks * DCTSIZE,
                                   static_cast<int>(*out_row_group_ctr * compptr->v_samp_factor),
                                   static_cast<int>(out_row_groups_avail * compptr->v_samp_factor));
            }
            *out_row_group_ctr = out_row_groups_avail;
            break;
        }
    }
}

void pre_process_context(j_compress_ptr cinfo, JSAMPARRAY input_buf, JDIMENSION* in_row_ctr,
                         JDIMENSION in_rows_avail, JSAMPIMAGE output_buf, JDIMENSION* out_row_group_ctr,
                         JDIMENSION out_row_groups_avail) {
    my_prep_controller* prep = prepOf(cinfo);
    const int buf_height = cinfo->max_v_samp_factor * 3;
    while (*out_row_group_ctr < out_row_groups_avail) {
        if (*in_row_ctr < in_rows_avail) {
            const JDIMENSION inrows = in_rows_avail - *in_row_ctr;
            JDIMENSION numrows = static_cast<JDIMENSION>(prep->next_buf_stop - prep->next_buf_row);
            if (numrows > inrows) numrows = inrows;
            cinfo->cconvert->color_convert(cinfo, input_buf + *in_row_ctr, prep->color_buf,
                                           static_cast<JDIMENSION>(prep->next_buf_row), static_cast<int>(numrows));
            // Above the first row the image continues with copies of it.
            if (prep->rows_to_go == cinfo->image_height) {
                for (int ci = 0; ci < cinfo->num_components; ++ci) {
                    for (int row = 1; row <= cinfo->max_v_samp_factor; ++row) {
                        jcopy_sample_rows(prep->color_buf[ci], 0, prep->color_buf[ci], -row, 1, cinfo->image_width);
                    }
                }
            }
            *in_row_ctr += numrows;
            prep->next_buf_row += static_cast<int>(numrows);
            prep->rows_to_go -= numrows;
        } else {
            if (prep->rows_to_go != 0) break;  // wait for more input
            // Below the last row too.
            if (prep->next_buf_row < prep->next_buf_stop) {
                for (int ci = 0; ci < cinfo->num_components; ++ci) {
                    expand_bottom_edge(prep->color_buf[ci], cinfo->image_width, prep->next_buf_row,
                                       prep->next_buf_stop);
                }
                prep->next_buf_row = prep->next_buf_stop;
            }
        }
        if (prep->next_buf_row == prep->next_buf_stop) {
            cinfo->downsample->downsample(cinfo, prep->color_buf, static_cast<JDIMENSION>(prep->this_row_group),
                                          output_buf, *out_row_group_ctr);
            (*out_row_group_ctr)++;
            prep->this_row_group += cinfo->max_v_samp_factor;
            if (prep->this_row_group >= buf_height) prep->this_row_group = 0;
            if (prep->next_buf_row >= buf_height) prep->next_buf_row = 0;
            prep->next_buf_stop = prep->next_buf_row + cinfo->max_v_samp_factor;
        }
    }
}

// Converted rows per component: the component's share of the padded width,
// at the resolution before downsampling.
JDIMENSION colorBufWidth(j_compress_ptr cinfo, const jpeg_component_info* compptr) {
    return static_cast<JDIMENSION>(static_cast<long>(compptr->width_in_blocks) * DCTSIZE * cinfo->max_h_samp_factor /
                                   compptr->h_samp_factor);
}

// Three row groups of real rows per component, seen through a list of five
// groups' worth of pointers: the first group aliases the last real one and
// the fifth the first, so rows -rgroup..4*rgroup-1 relative to the real
// start are all addressable and wrap around the ring.
bool create_context_buffer(j_compress_ptr cinfo, my_prep_controller* prep) {
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    const int rgroup_height = cinfo->max_v_samp_factor;
    auto* fake_buffer = static_cast<JSAMPARRAY>(cinfo->mem->alloc_small(
        common, JPOOL_IMAGE, static_cast<size_t>(cinfo->num_components) * 5 * rgroup_height * sizeof(JSAMPROW)));
    if (!fake_buffer) return false;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info* compptr = &cinfo->comp_info[ci];
        JSAMPARRAY true_buffer = cinfo->mem->alloc_sarray(common, JPOOL_IMAGE, colorBufWidth(cinfo, compptr),
                                                          static_cast<JDIMENSION>(3 * rgroup_height));
        if (!true_buffer) return false;
        std::memcpy(fake_buffer + rgroup_height, true_buffer, 3 * rgroup_height * sizeof(JSAMPROW));
        for (int i = 0; i < rgroup_height; ++i) {
            fake_buffer[i] = true_buffer[2 * rgroup_height + i];
            fake_buffer[4 * rgroup_height + i] = true_buffer[i];
        }
        prep->color_buf[ci] = fake_buffer + rgroup_height;
        fake_buffer += 5 * rgroup_height;
    }
    return true;
}

}  // namespace

void jinit_c_prep_controller(j_compress_ptr cinfo, boolean need_full_buffer) {
    cinfo->prep = nullptr;
    if (need_full_buffer || !cinfo->downsample) return;  // no whole-image buffer here
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* prep =
        static_cast<my_prep_controller*>(cinfo->mem->alloc_small(common, JPOOL_IMAGE, sizeof(my_prep_controller)));
    if (!prep) return;
    prep->pub.start_pass = start_pass_prep;
    if (cinfo->downsample->need_context_rows) {
        prep->pub.pre_process_data = pre_process_context;
        if (!create_context_buffer(cinfo, prep)) return;
    } else {
        prep->pub.pre_process_data = pre_process_data;
        for (int ci = 0; ci < cinfo->num_components; ++ci) {
            prep->color_buf[ci] =
                cinfo->mem->alloc_sarray(common, JPOOL_IMAGE, colorBufWidth(cinfo, &cinfo->comp_info[ci]),
                                         static_cast<JDIMENSION>(cinfo->max_v_samp_factor));
            if (!prep->color_buf[ci]) return;
        }
    }
    cinfo->prep = &prep->pub;
}


}  // namespace zol
