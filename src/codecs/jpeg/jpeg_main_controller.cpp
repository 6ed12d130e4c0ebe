// The main buffer controller of decompression: holds one iMCU row of
// IDCT output per component and feeds it, row group by row group, to the
// post-processing (upsampling and colour conversion).
//
// Row groups: an iMCU row of each component is min_DCT_scaled_size (M)
// row groups high, a row group being v_samp_factor * DCT_scaled_size / M
// sample rows of that component.
//
// When the upsampler needs context (the row group above and below the one
// it works on), the buffer holds M + 2 row groups and is addressed through
// two lists of row pointers, xbuffer[0] and xbuffer[1], each with one row
// group of pointers before it and two after it. The lists alternate from
// one iMCU row to the next. List 1 names the same rows as list 0 except
// that row groups M-2, M-1 and M, M+1 are swapped, so that while one iMCU
// row is decoded into one list, the last two row groups of the previous
// one are still in place as its above-context, and the last row group of
// an iMCU row, whose below-context only arrives with the next iMCU row,
// is processed afterwards as row group M+1 of the other list. The pointer
// row groups at -1 and M+2 wrap around to give that list its neighbours;
// at the top of the image the above-context is the first row repeated,
// and at the bottom the last real row is repeated as below-context.
#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

namespace {

enum ContextState {
    CTX_PREPARE_FOR_IMCU,  // need to prepare for MCU row
    CTX_PROCESS_IMCU,      // feeding iMCU row to postprocessor
    CTX_POSTPONED_ROW,     // feeding postponed row group
};

struct MainController {
    jpeg_d_main_controller pub;

    // The sample rows of each component: M (or M + 2 with context) row
    // groups of the iMCU row being worked on.
    JSAMPARRAY buffer[MAX_COMPONENTS];
    boolean buffer_full;      // an iMCU row is in the buffer
    JDIMENSION rowgroup_ctr;  // row groups already handed on

    // With context rows only.
    JSAMPIMAGE xbuffer[2];  // the two pointer lists, per component
    int whichptr;           // the list the current iMCU row was read through
    int context_state;
    JDIMENSION rowgroups_avail;  // row groups to hand on from this list
    JDIMENSION iMCU_row_ctr;     // iMCU rows read so far
};

MainController* mainOf(j_decompress_ptr cinfo) { return reinterpret_cast<MainController*>(cinfo->main); }

int rowGroupHeight(j_decompress_ptr cinfo, const jpeg_component_info* compptr) {
    return compptr->v_samp_factor * compptr->DCT_scaled_size / cinfo->min_DCT_scaled_size;
}

// The two pointer lists: (M + 4) row groups each, the first of them at
// negative offsets.
bool alloc_funny_pointers(j_decompress_ptr cinfo, MainController* main) {
    auto* common = reinterpret_cast<j_common_ptr>(cinfo);
    const int M = cinfo->min_DCT_scaled_size;
    main->xbuffer[0] = static_cast<JSAMPIMAGE>(
        cinfo->mem->alloc_small(common, JPOOL_IMAGE, size_t(cinfo->num_components) * 2 * sizeof(JSAMPARRAY)));
    if (!main->xbuffer[0]) return false;
    main->xbuffer[1] = main->xbuffer[0] + cinfo->num_components;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const int rgroup = rowGroupHeight(cinfo, &cinfo->comp_info[ci]);
        auto xbuf = static_cast<JSAMPARRAY>(
            cinfo->mem->alloc_small(common, JPOOL_IMAGE, 2 * size_t(rgroup) * (M + 4) * sizeof(JSAMPROW)));
        if (!xbuf) return false;
        xbuf += rgroup;  // one row group at negative offsets
        main->xbuffer[0][ci] = xbuf;
        xbuf += rgroup * (M + 4);
        main->xbuffer[1][ci] = xbuf;
    }
    return true;
}

// Fills both lists at the start of a pass (see the file comment).
void make_funny_pointers(j_decompress_ptr cinfo, MainController* main) {
    const int M = cinfo->min_DCT_scaled_size;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const int rgroup = rowGroupHeight(cinfo, &cinfo->comp_info[ci]);
        JSAMPARRAY xbuf0 = main->xbuffer[0][ci];
        JSAMPARRAY xbuf1 = main->xbuffer[1][ci];
        JSAMPARRAY buf = main->buffer[ci];
        for (int i = 0; i < rgroup * (M + 2); ++i) xbuf0[i] = xbuf1[i] = buf[i];
        // In list 1 the last four row groups go in swapped order.
        for (int i = 0; i < rgroup * 2; ++i) {
            xbuf1[rgroup * (M - 2) + i] = buf[rgroup * M + i];
            xbuf1[rgroup * M + i] = buf[rgroup * (M - 2) + i];
        }
        // Until the wraparound pointers are set, the row group above the
        // first one repeats the image's first row (list 0 only is used
        // for the first iMCU row).
        for (int i = 0; i < rgroup; ++i) xbuf0[i - rgroup] = xbuf0[0];
    }
}

// After the first iMCU row: the pointer row groups before and after each
// list wrap around to its other end.
void set_wraparound_pointers(j_decompress_ptr cinfo, MainController* main) {
    const int M = cinfo->min_DCT_scaled_size;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const int rgroup = rowGroupHeight(cinfo, &cinfo->comp_info[ci]);
        JSAMPARRAY xbuf0 = main->xbuffer[0][ci];
        JSAMPARRAY xbuf1 = main->xbuffer[1][ci];
        for (int i = 0; i < rgroup; ++i) {
            xbuf0[i - rgroup] = xbuf0[rgroup * (M + 1) + i];
            xbuf1[i - rgroup] = xbuf1[rgroup * (M + 1) + i];
            xbuf0[rgroup * (M + 2) + i] = xbuf0[i];
            xbuf1[rgroup * (M + 2) + i] = xbuf1[i];
        }
    }
}

// For the last iMCU row: the last real sample row of each component is
// repeated over the padding rows and two row groups beyond, and only the
// row groups holding real rows are handed on.
void set_bottom_pointers(j_decompress_ptr cinfo, MainController* main) {
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info* compptr = &cinfo->comp_info[ci];
        const int iMCUheight = compptr->v_samp_factor * compptr->DCT_scaled_size;
        const int rgroup = iMCUheight / cinfo->min_DCT_scaled_size;
        int rows_left = static_cast<int>(compptr->downsampled_height % static_cast<JDIMENSION>(iMCUheight));
        if (rows_left == 0) rows_left = iMCUheight;
        // The same for every component; counted once.
        if (ci == 0) main->rowgroups_avail = static_cast<JDIMENSION>((rows_left - 1) / rgroup + 1);
        JSAMPARRAY xbuf = main->xbuffer[main->whichptr][ci];
        for (int i = 0; i < rgroup * 2; ++i) xbuf[rows_left + i] = xbuf[rows_left - 1];
    }
}

bool modulesReady(j_decompress_ptr cinfo) {
    return cinfo->coef && cinfo->coef->decompress_data && cinfo->post && cinfo->post->post_process_data;
}

// Without context: decode an iMCU row, hand its M row groups on. At the
// bottom of the image the padding row groups go along too; the
// post-processing stops at the image's last row.
void process_data_simple_main(j_decompress_ptr cinfo, JSAMPARRAY output_buf, JDIMENSION* out_row_ctr,
                              JDIMENSION out_rows_avail) {
    MainController* main = mainOf(cinfo);
    if (!modulesReady(cinfo)) return;
    if (!main->buffer_full) {
        if (!cinfo->coef->decompress_data(cinfo, main->buffer)) return;  // suspended: nothing more to do
        main->buffer_full = 1;
    }
    const JDIMENSION rowgroups_avail = static_cast<JDIMENSION>(cinfo->min_DCT_scaled_size);
    cinfo->post->post_process_data(cinfo, main->buffer, &main->rowgroup_ctr, rowgroups_avail, output_buf,
                                   out_row_ctr, out_rows_avail);
    if (main->rowgroup_ctr >= rowgroups_avail) {
        main->buffer_full = 0;
        main->rowgroup_ctr = 0;
    }
}

// With context. The post-processing seldom takes all it is offered in one
// call (the caller's buffer fills first), so the state records where to
// go on; each state falls through to the next once it is done.
void process_data_context_main(j_decompress_ptr cinfo, JSAMPARRAY output_buf, JDIMENSION* out_row_ctr,
                               JDIMENSION out_rows_avail) {
    MainController* main = mainOf(cinfo);
    if (!modulesReady(cinfo)) return;
    if (!main->buffer_full) {
        if (!cinfo->coef->decompress_data(cinfo, main->xbuffer[main->whichptr])) return;  // suspended
        main->buffer_full = 1;
        ++main->iMCU_row_ctr;
    }

    switch (main->context_state) {
        case CTX_POSTPONED_ROW:
            // The previous iMCU row's last row group, now that its
            // below-context has been read.
            cinfo->post->post_process_data(cinfo, main->xbuffer[main->whichptr], &main->rowgroup_ctr,
                                           main->rowgroups_avail, output_buf, out_row_ctr, out_rows_avail);
            if (main->rowgroup_ctr < main->rowgroups_avail) return;  // caller's buffer full
            main->context_state = CTX_PREPARE_FOR_IMCU;
            if (*out_row_ctr >= out_rows_avail) return;
            [[fallthrough]];
        case CTX_PREPARE_FOR_IMCU:
            // The first M - 1 row groups of this iMCU row.
            main->rowgroup_ctr = 0;
            main->rowgroups_avail = static_cast<JDIMENSION>(cinfo->min_DCT_scaled_size - 1);
            if (main->iMCU_row_ctr == cinfo->total_iMCU_rows) set_bottom_pointers(cinfo, main);
            main->context_state = CTX_PROCESS_IMCU;
            [[fallthrough]];
        case CTX_PROCESS_IMCU:
            cinfo->post->post_process_data(cinfo, main->xbuffer[main->whichptr], &main->rowgroup_ctr,
                                           main->rowgroups_avail, output_buf, out_row_ctr, out_rows_avail);
            if (main->rowgroup_ctr < main->rowgroups_avail) return;  // caller's buffer full
            if (main->iMCU_row_ctr == 1) set_wraparound_pointers(cinfo, main);
            // Read the next iMCU row through the other list; this one's
            // last row group is handed on from there as row group M + 1.
            main->whichptr ^= 1;
            main->buffer_full = 0;
            main->rowgroup_ctr = static_cast<JDIMENSION>(cinfo->min_DCT_scaled_size + 1);
            main->rowgroups_avail = static_cast<JDIMENSION>(cinfo->min_DCT_scaled_size + 2);
            main->context_state = CTX_POSTPONED_ROW;
            break;
        default:
            break;
    }
}

// A pass mode this controller does not run: hands nothing on.
void process_data_none(j_decompress_ptr, JSAMPARRAY, JDIMENSION*, JDIMENSION) {}

void start_pass_main(j_decompress_ptr cinfo, J_BUF_MODE pass_mode) {
    MainController* main = mainOf(cinfo);
    if (pass_mode != JBUF_PASS_THRU) {
        // Two-pass colour quantization is not supported.
        main->pub.process_data = process_data_none;
        return;
    }
    if (main->xbuffer[0]) {
        main->pub.process_data = process_data_context_main;
        make_funny_pointers(cinfo, main);
        main->whichptr = 0;
        main->context_state = CTX_PREPARE_FOR_IMCU;
        main->iMCU_row_ctr = 0;
    } else {
        main->pub.process_data = process_data_simple_main;
    }
    main->buffer_full = 0;
    main->rowgroup_ctr = 0;
}

bool frameFits(j_decompress_ptr cinfo) {
    if (!cinfo->comp_info || cinfo->num_components < 1 || cinfo->num_components > MAX_COMPONENTS) return false;
    if (cinfo->min_DCT_scaled_size < 1 || cinfo->total_iMCU_rows < 1) return false;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info& comp = cinfo->comp_info[ci];
        if (comp.v_samp_factor < 1 || comp.v_samp_factor > MAX_SAMP_FACTOR || comp.DCT_scaled_size < 1) return false;
        if (rowGroupHeight(cinfo, &comp) < 1) return false;
    }
    return true;
}

}  // namespace

void jinit_d_main_controller(j_decompress_ptr cinfo, boolean need_full_buffer) {
    cinfo->main = nullptr;
    // A full-image buffer is never asked of this controller, and it needs
    // to know whether the upsampler wants context.
    if (need_full_buffer || !cinfo->mem || !cinfo->upsample || !frameFits(cinfo)) return;
    auto* common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* main = static_cast<MainController*>(cinfo->mem->alloc_small(common, JPOOL_IMAGE, sizeof(MainController)));
    if (!main) return;
    main->pub.start_pass = start_pass_main;
    main->pub.process_data = process_data_none;
    main->xbuffer[0] = main->xbuffer[1] = nullptr;

    int ngroups = cinfo->min_DCT_scaled_size;
    if (cinfo->upsample->need_context_rows) {
        // Context needs at least two row groups per iMCU row.
        if (cinfo->min_DCT_scaled_size < 2 || !alloc_funny_pointers(cinfo, main)) return;
        ngroups = cinfo->min_DCT_scaled_size + 2;
    }
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info* compptr = &cinfo->comp_info[ci];
        const int rgroup = rowGroupHeight(cinfo, compptr);
        main->buffer[ci] = cinfo->mem->alloc_sarray(
            common, JPOOL_IMAGE, compptr->width_in_blocks * static_cast<JDIMENSION>(compptr->DCT_scaled_size),
            static_cast<JDIMENSION>(rgroup * ngroups));
        if (!main->buffer[ci]) return;
    }
    cinfo->main = &main->pub;
}

}  // namespace zol
