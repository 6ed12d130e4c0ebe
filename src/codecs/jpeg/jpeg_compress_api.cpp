// The compressor's public calls: creating and releasing the object, starting
// a compression, handing over scanlines, finishing, and writing a tables-only
// stream. A call made in the wrong state, or on an object whose creation
// failed, returns without effect.
#include <cstring>

#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol {

namespace {

j_common_ptr common(j_compress_ptr cinfo) { return reinterpret_cast<j_common_ptr>(cinfo); }

bool inState(j_compress_ptr cinfo, int state) { return cinfo && cinfo->mem && cinfo->global_state == state; }

void forEachTable(j_compress_ptr cinfo, boolean sent) {
    for (int i = 0; i < NUM_QUANT_TBLS; ++i) {
        if (cinfo->quant_tbl_ptrs[i]) cinfo->quant_tbl_ptrs[i]->sent_table = sent;
    }
    for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
        if (cinfo->dc_huff_tbl_ptrs[i]) cinfo->dc_huff_tbl_ptrs[i]->sent_table = sent;
        if (cinfo->ac_huff_tbl_ptrs[i]) cinfo->ac_huff_tbl_ptrs[i]->sent_table = sent;
    }
}

// The modules live in the image pool: once it is freed, nothing may
// reach them.
void forgetModules(j_compress_ptr cinfo) {
    cinfo->master = nullptr;
    cinfo->main = nullptr;
    cinfo->prep = nullptr;
    cinfo->coef = nullptr;
    cinfo->marker = nullptr;
    cinfo->cconvert = nullptr;
    cinfo->downsample = nullptr;
    cinfo->fdct = nullptr;
    cinfo->entropy = nullptr;
}

// Drops the image's modules; the object is back in its start state with
// its tables and parameters.
void abortImage(j_compress_ptr cinfo) {
    jpeg_abort(common(cinfo));
    forgetModules(cinfo);
}

}  // namespace

void jpeg_CreateCompress(j_compress_ptr cinfo, int version, size_t structsize) {
    if (!cinfo) return;
    cinfo->mem = nullptr;  // so that destroying a refused object does nothing
    if (version != JPEG_LIB_VERSION || structsize != sizeof(jpeg_compress_struct)) {
        cinfo->global_state = 0;
        return;
    }
    // Everything but the client's error manager and data starts out zero.
    jpeg_error_mgr* err = cinfo->err;
    void* client_data = cinfo->client_data;
    std::memset(static_cast<void*>(cinfo), 0, sizeof(jpeg_compress_struct));
    cinfo->err = err;
    cinfo->client_data = client_data;
    cinfo->is_decompressor = 0;
    jinit_memory_mgr(common(cinfo));
    if (!cinfo->mem) return;  // global_state stays 0: every later call does nothing
    cinfo->input_gamma = 1.0;
    cinfo->global_state = CSTATE_START;
}

void jpeg_destroy_compress(j_compress_ptr cinfo) {
    if (cinfo) jpeg_destroy(common(cinfo));
}

void jpeg_abort_compress(j_compress_ptr cinfo) {
    if (cinfo && cinfo->mem) abortImage(cinfo);
}

void jpeg_suppress_tables(j_compress_ptr cinfo, boolean suppress) {
    if (!cinfo || !cinfo->mem) return;
    forEachTable(cinfo, suppress);
}

void jpeg_start_compress(j_compress_ptr cinfo, boolean write_all_tables) {
    if (!inState(cinfo, CSTATE_START) || !cinfo->dest || !cinfo->err) return;
    if (write_all_tables) jpeg_suppress_tables(cinfo, 0);  // mark every table to be written
    cinfo->err->reset_error_mgr(common(cinfo));
    cinfo->dest->init_destination(cinfo);
    jinit_compress_master(cinfo);
    if (!cinfo->master || jpegCompressFailed(cinfo)) {
        abortImage(cinfo);
        return;
    }
    cinfo->master->prepare_for_pass(cinfo);
    if (jpegCompressFailed(cinfo)) {
        abortImage(cinfo);
        return;
    }
    cinfo->next_scanline = 0;
    cinfo->global_state = cinfo->raw_data_in ? CSTATE_RAW_OK : CSTATE_SCANNING;
}

JDIMENSION jpeg_write_scanlines(j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines) {
    if (!inState(cinfo, CSTATE_SCANNING) || !scanlines || jpegCompressFailed(cinfo)) return 0;
    if (cinfo->next_scanline >= cinfo->image_height) {
        jpegWarn(cinfo, JWRN_TOO_MUCH_DATA);
        return 0;
    }
    if (cinfo->progress) {
        cinfo->progress->pass_counter = static_cast<long>(cinfo->next_scanline);
        cinfo->progress->pass_limit = static_cast<long>(cinfo->image_height);
        cinfo->progress->progress_monitor(common(cinfo));
    }
    // The headers of a single-pass compression are written with the first
    // scanlines, so that a client can add its own markers before them.
    if (cinfo->master->call_pass_startup) cinfo->master->pass_startup(cinfo);
    const JDIMENSION rows_left = cinfo->image_height - cinfo->next_scanline;
    if (num_lines > rows_left) num_lines = rows_left;
    JDIMENSION row_ctr = 0;
    cinfo->main->process_data(cinfo, scanlines, &row_ctr, num_lines);
    cinfo->next_scanline += row_ctr;
    return row_ctr;
}

void jpeg_finish_compress(j_compress_ptr cinfo) {
    if (!cinfo || !cinfo->mem) return;
    const int state = cinfo->global_state;
    if (state != CSTATE_SCANNING && state != CSTATE_RAW_OK && state != CSTATE_WRCOEFS) return;
    if (!cinfo->master || jpegCompressFailed(cinfo)) return;
    if (state == CSTATE_SCANNING || state == CSTATE_RAW_OK) {
        if (cinfo->next_scanline < cinfo->image_height) return;  // not every row was given
        cinfo->master->finish_pass(cinfo);
    }
    // The passes that need no more input: the output pass of optimised
    // tables.
    while (!cinfo->master->is_last_pass) {
        cinfo->master->prepare_for_pass(cinfo);
        if (jpegCompressFailed(cinfo)) return;
        for (JDIMENSION iMCU_row = 0; iMCU_row < cinfo->total_iMCU_rows; ++iMCU_row) {
            if (cinfo->progress) {
                cinfo->progress->pass_counter = static_cast<long>(iMCU_row);
                cinfo->progress->pass_limit = static_cast<long>(cinfo->total_iMCU_rows);
                cinfo->progress->progress_monitor(common(cinfo));
            }
            // Nothing waits here for a destination that cannot take the data.
            if (!cinfo->coef->compress_data(cinfo, nullptr)) {
                jpegCompressFail(cinfo);
                return;
            }
        }
        cinfo->master->finish_pass(cinfo);
    }
    if (jpegCompressFailed(cinfo)) return;
    cinfo->marker->write_file_trailer(cinfo);
    cinfo->dest->term_destination(cinfo);
    abortImage(cinfo);
}

void jpeg_write_tables(j_compress_ptr cinfo) {
    if (!inState(cinfo, CSTATE_START) || !cinfo->dest || !cinfo->err) return;
    cinfo->err->reset_error_mgr(common(cinfo));
    cinfo->dest->init_destination(cinfo);
    forgetModules(cinfo);
    jinit_marker_writer(cinfo);
    if (!cinfo->marker) return abortImage(cinfo);
    cinfo->marker->write_tables_only(cinfo);
    cinfo->dest->term_destination(cinfo);
    // The tables stay marked as sent.
    abortImage(cinfo);
}

}  // namespace zol
