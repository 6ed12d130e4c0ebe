// The compressor's main buffer controller: collects one iMCU row of
// downsampled data per component from the preprocessor and hands each full
// row to the coefficient controller.
#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol {

namespace {

struct my_main_controller {
    jpeg_c_main_controller pub;
    JDIMENSION cur_iMCU_row;   // iMCU rows done so far
    JDIMENSION rowgroup_ctr;   // row groups of the current iMCU row in the buffer
    boolean suspended;         // the coefficient controller could not take the last row
    J_BUF_MODE pass_mode;
    JSAMPARRAY buffer[MAX_COMPONENTS];  // one iMCU row per component
};

my_main_controller* mainOf(j_compress_ptr cinfo) { return reinterpret_cast<my_main_controller*>(cinfo->main); }

void process_data_simple_main(j_compress_ptr cinfo, JSAMPARRAY input_buf, JDIMENSION* in_row_ctr,
                              JDIMENSION in_rows_avail) {
    my_main_controller* main = mainOf(cinfo);
    while (main->cur_iMCU_row < cinfo->total_iMCU_rows) {
        // Fill the buffer with the row groups of one iMCU row.
        if (main->rowgroup_ctr < DCTSIZE) {
            cinfo->prep->pre_process_data(cinfo, input_buf, in_row_ctr, in_rows_avail, main->buffer,
                                          &main->rowgroup_ctr, static_cast<JDIMENSION>(DCTSIZE));
        }
        if (main->rowgroup_ctr != DCTSIZE) return;  // needs more input

        if (!cinfo->coef->compress_data(cinfo, main->buffer)) {
            // The destination cannot take more now. Report the last row as
            // not taken yet, or a caller at the last row would think the
            // image done; it is given again with the next call, and counted
            // then without being used.
            if (!main->suspended && *in_row_ctr > 0) {
                (*in_row_ctr)--;
                main->suspended = 1;
            }
            return;
        }
        if (main->suspended) {
            (*in_row_ctr)++;
            main->suspended = 0;
        }
        main->rowgroup_ctr = 0;
        main->cur_iMCU_row++;
    }
}

// A pass-through buffer is the only kind this controller has.
void process_data_refused(j_compress_ptr, JSAMPARRAY, JDIMENSION*, JDIMENSION) {}

void start_pass_main(j_compress_ptr cinfo, J_BUF_MODE pass_mode) {
    my_main_controller* main = mainOf(cinfo);
    if (cinfo->raw_data_in) return;
    main->cur_iMCU_row = 0;
    main->rowgroup_ctr = 0;
    main->suspended = 0;
    main->pass_mode = pass_mode;
    if (pass_mode == JBUF_PASS_THRU) {
        main->pub.process_data = process_data_simple_main;
    } else {
        main->pub.process_data = process_data_refused;
        jpegCompressFail(cinfo);
    }
}

}  // namespace

void jinit_c_main_controller(j_compress_ptr cinfo, boolean need_full_buffer) {
    cinfo->main = nullptr;
    if (need_full_buffer) return;  // a whole-image main buffer is never needed here
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* main =
        static_cast<my_main_controller*>(cinfo->mem->alloc_small(common, JPOOL_IMAGE, sizeof(my_main_controller)));
    if (!main) return;
    main->pub.start_pass = start_pass_main;
    main->pub.process_data = process_data_refused;
    for (auto& rows : main->buffer) rows = nullptr;
    if (!cinfo->raw_data_in) {
        // DCTSIZE row groups of v_samp_factor rows each: one iMCU row.
        for (int ci = 0; ci < cinfo->num_components; ++ci) {
            const jpeg_component_info* compptr = &cinfo->comp_info[ci];
            main->buffer[ci] = cinfo->mem->alloc_sarray(common, JPOOL_IMAGE, compptr->width_in_blocks * DCTSIZE,
                                                        static_cast<JDIMENSION>(compptr->v_samp_factor * DCTSIZE));
            if (!main->buffer[ci]) return;
        }
    }
    cinfo->main = &main->pub;
}


}  // namespace zol
