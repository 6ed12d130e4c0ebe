// The public calls of decompression: creating and releasing the object,
// reading the header, starting the decompressor, handing out rows, and
// finishing.
//
// A call made in a state the classic library rejects returns 0 or false
// and changes nothing; so does any call on an object whose creation
// failed (its memory manager is null). The loops that absorb input until
// the end of the image end as soon as the input stops moving on.
#include <cstring>

#include "codecs/jpeg/jpeg_decompress_master.h"
#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

namespace {

j_common_ptr common(j_decompress_ptr cinfo) { return reinterpret_cast<j_common_ptr>(cinfo); }

bool usable(j_decompress_ptr cinfo) { return cinfo && cinfo->mem && cinfo->inputctl && cinfo->marker; }

// Watches a loop that calls consume_input until the end of the image.
// Each call must move the input on to a later scan or a later iMCU row of
// the current scan; a few calls in a row that do not end the loop.
class InputProgress {
public:
    explicit InputProgress(j_decompress_ptr cinfo)
        : cinfo_(cinfo), scan_(cinfo->input_scan_number), row_(cinfo->input_iMCU_row) {}

    bool movedOn() {
        const int scan = cinfo_->input_scan_number;
        const JDIMENSION row = cinfo_->input_iMCU_row;
        const bool moved = scan > scan_ || (scan == scan_ && row > row_ && row <= cinfo_->total_iMCU_rows);
        scan_ = scan;
        row_ = row;
        if (moved) {
            idle_ = 0;
            return true;
        }
        return ++idle_ <= maxIdleCalls;
    }

private:
    static constexpr int maxIdleCalls = 3;
    j_decompress_ptr cinfo_;
    int scan_;
    JDIMENSION row_;
    int idle_ = 0;
};

void reportProgress(j_decompress_ptr cinfo) {
    if (cinfo->progress && cinfo->progress->progress_monitor) cinfo->progress->progress_monitor(common(cinfo));
}

// Sets up the output pass (or moves on to it after a dummy pass, which
// this codec never runs).
boolean output_pass_setup(j_decompress_ptr cinfo) {
    if (!cinfo->master || cinfo->master->is_dummy_pass) return 0;
    if (cinfo->global_state != DSTATE_PRESCAN) {
        cinfo->master->prepare_for_output_pass(cinfo);
        cinfo->output_scanline = 0;
        cinfo->global_state = DSTATE_PRESCAN;
    }
    cinfo->global_state = cinfo->raw_data_out ? DSTATE_RAW_OK : DSTATE_SCANNING;
    return 1;
}

}  // namespace

void jpeg_CreateDecompress(j_decompress_ptr cinfo, int version, size_t structsize) {
    if (!cinfo) return;
    cinfo->mem = nullptr;
    if (version != JPEG_LIB_VERSION || structsize != sizeof(jpeg_decompress_struct)) return;
    // Messages go through the error manager from the first call on.
    if (!cinfo->err) return;
    jpeg_error_mgr* err = cinfo->err;
    void* client_data = cinfo->client_data;
    std::memset(static_cast<void*>(cinfo), 0, sizeof(jpeg_decompress_struct));
    cinfo->err = err;
    cinfo->client_data = client_data;
    cinfo->is_decompressor = 1;

    jinit_memory_mgr(common(cinfo));
    if (!cinfo->mem) return;
    cinfo->progress = nullptr;
    cinfo->src = nullptr;
    for (auto& table : cinfo->quant_tbl_ptrs) table = nullptr;
    for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
        cinfo->dc_huff_tbl_ptrs[i] = nullptr;
        cinfo->ac_huff_tbl_ptrs[i] = nullptr;
    }
    cinfo->marker_list = nullptr;
    cinfo->tables_and_scans_seen = 0;
    cinfo->endOfDataFlag = 0;
    jinit_marker_reader(cinfo);
    jinit_input_controller(cinfo);
    if (!cinfo->marker || !cinfo->inputctl) {
        jpeg_destroy(common(cinfo));
        return;
    }
    cinfo->global_state = DSTATE_START;
}

void jpeg_destroy_decompress(j_decompress_ptr cinfo) {
    if (cinfo) jpeg_destroy(common(cinfo));
}

void jpeg_abort_decompress(j_decompress_ptr cinfo) {
    if (cinfo) jpeg_abort(common(cinfo));
}

int jpeg_consume_input(j_decompress_ptr cinfo) {
    if (!usable(cinfo)) return JPEG_SUSPENDED;
    int retcode = JPEG_SUSPENDED;
    switch (cinfo->global_state) {
    case DSTATE_START:
        if (!cinfo->src || !cinfo->src->fill_input_buffer) return JPEG_SUSPENDED;
        cinfo->inputctl->reset_input_controller(cinfo);
        if (cinfo->src->init_source) cinfo->src->init_source(cinfo);
        cinfo->global_state = DSTATE_INHEADER;
        [[fallthrough]];
    case DSTATE_INHEADER:
        retcode = cinfo->inputctl->consume_input(cinfo);
        if (retcode == JPEG_REACHED_SOS) {
            jpegDefaultDecompressParms(cinfo);
            cinfo->global_state = DSTATE_READY;
        }
        break;
    case DSTATE_READY:
        retcode = JPEG_REACHED_SOS;
        break;
    case DSTATE_PRELOAD:
    case DSTATE_PRESCAN:
    case DSTATE_SCANNING:
    case DSTATE_RAW_OK:
    case DSTATE_BUFIMAGE:
    case DSTATE_BUFPOST:
    case DSTATE_STOPPING:
        retcode = cinfo->inputctl->consume_input(cinfo);
        break;
    default:
        break;
    }
    return retcode;
}

int jpeg_read_header(j_decompress_ptr cinfo, boolean require_image) {
    if (!usable(cinfo)) return JPEG_SUSPENDED;
    if (cinfo->global_state != DSTATE_START && cinfo->global_state != DSTATE_INHEADER) return JPEG_SUSPENDED;
    int retcode = jpeg_consume_input(cinfo);
    switch (retcode) {
    case JPEG_REACHED_SOS:
        retcode = JPEG_HEADER_OK;
        break;
    case JPEG_REACHED_EOI:
        // The end of the stream before any scan: an image that is required
        // is simply not there.
        if (require_image) return JPEG_SUSPENDED;
        jpeg_abort(common(cinfo));
        retcode = JPEG_HEADER_TABLES_ONLY;
        break;
    default:
        break;
    }
    return retcode;
}

boolean jpeg_input_complete(j_decompress_ptr cinfo) {
    if (!usable(cinfo)) return 0;
    if (cinfo->global_state < DSTATE_START || cinfo->global_state > DSTATE_STOPPING) return 0;
    return cinfo->inputctl->eoi_reached;
}

boolean jpeg_has_multiple_scans(j_decompress_ptr cinfo) {
    if (!usable(cinfo)) return 0;
    if (cinfo->global_state < DSTATE_READY || cinfo->global_state > DSTATE_STOPPING) return 0;
    return cinfo->inputctl->has_multiple_scans;
}

boolean jpeg_start_decompress(j_decompress_ptr cinfo) {
    if (!usable(cinfo)) return 0;
    if (cinfo->global_state == DSTATE_READY) {
        if (cinfo->quantize_colors) return 0;
        jinit_master_decompress(cinfo);
        if (!cinfo->master) return 0;
        if (cinfo->buffered_image) {
            cinfo->global_state = DSTATE_BUFIMAGE;
            return 1;
        }
        cinfo->global_state = DSTATE_PRELOAD;
    }
    if (cinfo->global_state == DSTATE_PRELOAD) {
        // A multi-scan image is read in whole before output starts.
        if (cinfo->inputctl->has_multiple_scans) {
            InputProgress progress(cinfo);
            for (;;) {
                reportProgress(cinfo);
                const int retcode = cinfo->inputctl->consume_input(cinfo);
                if (retcode == JPEG_REACHED_EOI) break;
                // The sources never suspend: a suspension, or input that no
                // longer moves on, means marker reading is stuck for good.
                // The scans read so far are all the picture there is, so
                // output starts from them instead of giving it up.
                if (retcode == JPEG_SUSPENDED || !progress.movedOn()) {
                    cinfo->inputctl->eoi_reached = 1;
                    break;
                }
                if (cinfo->progress && (retcode == JPEG_ROW_COMPLETED || retcode == JPEG_REACHED_SOS)) {
                    if (++cinfo->progress->pass_counter >= cinfo->progress->pass_limit) {
                        cinfo->progress->pass_limit += static_cast<long>(cinfo->total_iMCU_rows);
                    }
                }
            }
        }
        cinfo->output_scan_number = cinfo->input_scan_number;
    } else if (cinfo->global_state != DSTATE_PRESCAN) {
        return 0;
    }
    return output_pass_setup(cinfo);
}

JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines) {
    if (!usable(cinfo) || cinfo->global_state != DSTATE_SCANNING) return 0;
    if (cinfo->output_scanline >= cinfo->output_height) {
        jpegWarn(cinfo, JWRN_TOO_MUCH_DATA);
        return 0;
    }
    if (!cinfo->main || !cinfo->main->process_data || !scanlines) return 0;
    if (cinfo->progress) {
        cinfo->progress->pass_counter = static_cast<long>(cinfo->output_scanline);
        cinfo->progress->pass_limit = static_cast<long>(cinfo->output_height);
        reportProgress(cinfo);
    }
    JDIMENSION row_ctr = 0;
    cinfo->main->process_data(cinfo, scanlines, &row_ctr, max_lines);
    cinfo->output_scanline += row_ctr;
    return row_ctr;
}

JDIMENSION jpeg_read_raw_data(j_decompress_ptr cinfo, JSAMPIMAGE data, JDIMENSION max_lines) {
    if (!usable(cinfo) || cinfo->global_state != DSTATE_RAW_OK) return 0;
    if (cinfo->output_scanline >= cinfo->output_height) {
        jpegWarn(cinfo, JWRN_TOO_MUCH_DATA);
        return 0;
    }
    if (!cinfo->coef || !cinfo->coef->decompress_data || !data) return 0;
    if (cinfo->progress) {
        cinfo->progress->pass_counter = static_cast<long>(cinfo->output_scanline);
        cinfo->progress->pass_limit = static_cast<long>(cinfo->output_height);
        reportProgress(cinfo);
    }
    // The caller's buffer must take a whole iMCU row.
    const JDIMENSION lines_per_iMCU_row =
        static_cast<JDIMENSION>(cinfo->max_v_samp_factor) * static_cast<JDIMENSION>(cinfo->min_DCT_scaled_size);
    if (lines_per_iMCU_row == 0 || max_lines < lines_per_iMCU_row) return 0;
    if (!cinfo->coef->decompress_data(cinfo, data)) return 0;
    cinfo->output_scanline += lines_per_iMCU_row;
    return lines_per_iMCU_row;
}

boolean jpeg_finish_decompress(j_decompress_ptr cinfo) {
    if (!usable(cinfo)) return 0;
    const int state = cinfo->global_state;
    if ((state == DSTATE_SCANNING || state == DSTATE_RAW_OK) && !cinfo->buffered_image) {
        // Rows still owed: nothing is finished or released.
        if (cinfo->output_scanline < cinfo->output_height) return 0;
        if (cinfo->master) cinfo->master->finish_output_pass(cinfo);
        cinfo->global_state = DSTATE_STOPPING;
    } else if (state == DSTATE_BUFIMAGE) {
        cinfo->global_state = DSTATE_STOPPING;
    } else if (state != DSTATE_STOPPING) {
        return 0;
    }
    // Read the rest of the stream up to its end of image.
    InputProgress progress(cinfo);
    while (!cinfo->inputctl->eoi_reached) {
        if (cinfo->inputctl->consume_input(cinfo) == JPEG_SUSPENDED) return 0;
        if (!cinfo->inputctl->eoi_reached && !progress.movedOn()) return 0;
    }
    if (cinfo->src && cinfo->src->term_source) cinfo->src->term_source(cinfo);
    jpeg_abort(common(cinfo));
    return 1;
}

}  // namespace zol
