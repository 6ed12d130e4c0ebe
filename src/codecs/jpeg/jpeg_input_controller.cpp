// The input controller of decompression: alternates between reading
// markers and handing a scan's entropy-coded data to the coefficient
// controller, and derives the frame's and each scan's layout.
//
// Frame setup checks the frame header once, at the first scan header. A
// frame it cannot take (too large, not 8-bit, too many components, bad
// sampling factors) leaves the image with zero width and height, so that
// the client sees no image and nothing later works from half-derived
// values.
#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

namespace {

struct InputController {
    jpeg_input_controller pub;
    boolean inheader;     // no scan header seen yet
    boolean frame_ready;  // frame setup went through for this image
};

InputController& controllerOf(j_decompress_ptr cinfo) { return *reinterpret_cast<InputController*>(cinfo->inputctl); }

int consume_markers(j_decompress_ptr cinfo);

bool frameAcceptable(j_decompress_ptr cinfo) {
    if (!cinfo->comp_info) return false;
    if (cinfo->image_width == 0 || cinfo->image_height == 0) return false;
    if (cinfo->image_width > JPEG_MAX_DIMENSION || cinfo->image_height > JPEG_MAX_DIMENSION) return false;
    if (cinfo->data_precision != BITS_IN_JSAMPLE) return false;
    if (cinfo->num_components < 1 || cinfo->num_components > MAX_COMPONENTS) return false;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info& comp = cinfo->comp_info[ci];
        if (comp.h_samp_factor < 1 || comp.h_samp_factor > MAX_SAMP_FACTOR || comp.v_samp_factor < 1 ||
            comp.v_samp_factor > MAX_SAMP_FACTOR) {
            return false;
        }
    }
    return true;
}

// Called once, at the first scan header.
void initial_setup(j_decompress_ptr cinfo) {
    InputController& ctl = controllerOf(cinfo);
    ctl.frame_ready = 0;
    if (!frameAcceptable(cinfo)) {
        cinfo->image_width = 0;
        cinfo->image_height = 0;
        return;
    }
    cinfo->max_h_samp_factor = 1;
    cinfo->max_v_samp_factor = 1;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info& comp = cinfo->comp_info[ci];
        if (comp.h_samp_factor > cinfo->max_h_samp_factor) cinfo->max_h_samp_factor = comp.h_samp_factor;
        if (comp.v_samp_factor > cinfo->max_v_samp_factor) cinfo->max_v_samp_factor = comp.v_samp_factor;
    }
    cinfo->min_DCT_scaled_size = DCTSIZE;
    const long width = cinfo->image_width;
    const long height = cinfo->image_height;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        jpeg_component_info& comp = cinfo->comp_info[ci];
        comp.DCT_scaled_size = DCTSIZE;
        comp.width_in_blocks =
            static_cast<JDIMENSION>(jdiv_round_up(width * comp.h_samp_factor, long{cinfo->max_h_samp_factor} * DCTSIZE));
        comp.height_in_blocks = static_cast<JDIMENSION>(
            jdiv_round_up(height * comp.v_samp_factor, long{cinfo->max_v_samp_factor} * DCTSIZE));
        comp.downsampled_width =
            static_cast<JDIMENSION>(jdiv_round_up(width * comp.h_samp_factor, cinfo->max_h_samp_factor));
        comp.downsampled_height =
            static_cast<JDIMENSION>(jdiv_round_up(height * comp.v_samp_factor, cinfo->max_v_samp_factor));
        comp.component_needed = 1;
        comp.quant_table = nullptr;
    }
    cinfo->total_iMCU_rows =
        static_cast<JDIMENSION>(jdiv_round_up(height, long{cinfo->max_v_samp_factor} * DCTSIZE));
    ctl.pub.has_multiple_scans = cinfo->comps_in_scan < cinfo->num_components || cinfo->progressive_mode;
    ctl.frame_ready = 1;
}

// The MCU layout of the current scan. In a scan of several components a
// component whose blocks would take the MCU past D_MAX_BLOCKS_IN_MCU is
// left out of the MCU: it gets no MCU_membership entries and adds nothing
// to blocks_in_MCU.
bool per_scan_setup(j_decompress_ptr cinfo) {
    if (cinfo->comps_in_scan < 1 || cinfo->comps_in_scan > MAX_COMPS_IN_SCAN) return false;
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        if (!cinfo->cur_comp_info[ci]) return false;
    }
    if (cinfo->comps_in_scan == 1) {
        jpeg_component_info* comp = cinfo->cur_comp_info[0];
        cinfo->MCUs_per_row = comp->width_in_blocks;
        cinfo->MCU_rows_in_scan = comp->height_in_blocks;
        comp->MCU_width = 1;
        comp->MCU_height = 1;
        comp->MCU_blocks = 1;
        comp->MCU_sample_width = comp->DCT_scaled_size;
        comp->last_col_width = 1;
        int rows = static_cast<int>(comp->height_in_blocks % static_cast<JDIMENSION>(comp->v_samp_factor));
        if (rows == 0) rows = comp->v_samp_factor;
        comp->last_row_height = rows;
        cinfo->blocks_in_MCU = 1;
        cinfo->MCU_membership[0] = 0;
        return true;
    }
    cinfo->MCUs_per_row = static_cast<JDIMENSION>(
        jdiv_round_up(static_cast<long>(cinfo->image_width), long{cinfo->max_h_samp_factor} * DCTSIZE));
    cinfo->MCU_rows_in_scan = static_cast<JDIMENSION>(
        jdiv_round_up(static_cast<long>(cinfo->image_height), long{cinfo->max_v_samp_factor} * DCTSIZE));
    cinfo->blocks_in_MCU = 0;
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        jpeg_component_info* comp = cinfo->cur_comp_info[ci];
        comp->MCU_width = comp->h_samp_factor;
        comp->MCU_height = comp->v_samp_factor;
        comp->MCU_blocks = comp->MCU_width * comp->MCU_height;
        comp->MCU_sample_width = comp->MCU_width * comp->DCT_scaled_size;
        int cols = static_cast<int>(comp->width_in_blocks % static_cast<JDIMENSION>(comp->MCU_width));
        if (cols == 0) cols = comp->MCU_width;
        comp->last_col_width = cols;
        int rows = static_cast<int>(comp->height_in_blocks % static_cast<JDIMENSION>(comp->MCU_height));
        if (rows == 0) rows = comp->MCU_height;
        comp->last_row_height = rows;
        if (cinfo->blocks_in_MCU + comp->MCU_blocks > D_MAX_BLOCKS_IN_MCU) continue;
        for (int b = 0; b < comp->MCU_blocks; ++b) cinfo->MCU_membership[cinfo->blocks_in_MCU++] = ci;
    }
    return true;
}

// Copies each scan component's quantization table the first time the
// component appears in a scan, so that later DQT segments cannot change
// the table its coefficients were quantized with. A component naming a
// table above 3 or one never defined stops the latching: it and the
// components after it keep no table (quant_table stays null).
void latch_quant_tables(j_decompress_ptr cinfo) {
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        jpeg_component_info* comp = cinfo->cur_comp_info[ci];
        if (comp->quant_table) continue;
        const int number = comp->quant_tbl_no;
        if (number < 0 || number >= NUM_QUANT_TBLS || !cinfo->quant_tbl_ptrs[number]) return;
        auto* copy = static_cast<JQUANT_TBL*>(
            cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(JQUANT_TBL)));
        if (!copy) return;
        *copy = *cinfo->quant_tbl_ptrs[number];
        comp->quant_table = copy;
    }
}

// Starts decoding a scan's data. Without a usable frame or the modules
// that decode it, the scan is passed over: input stays with the marker
// reader, which searches the scan's data for the next marker.
void start_input_pass(j_decompress_ptr cinfo) {
    InputController& ctl = controllerOf(cinfo);
    if (!ctl.frame_ready || !cinfo->entropy || !cinfo->coef) return;
    if (!per_scan_setup(cinfo)) return;
    latch_quant_tables(cinfo);
    cinfo->entropy->start_pass(cinfo);
    cinfo->coef->start_input_pass(cinfo);
    ctl.pub.consume_input = cinfo->coef->consume_data;
}

// Called by the coefficient controller at the end of a scan's data.
void finish_input_pass(j_decompress_ptr cinfo) { controllerOf(cinfo).pub.consume_input = consume_markers; }

int consume_markers(j_decompress_ptr cinfo) {
    InputController& ctl = controllerOf(cinfo);
    if (ctl.pub.eoi_reached) return JPEG_REACHED_EOI;
    if (!cinfo->marker) return JPEG_SUSPENDED;
    const int val = cinfo->marker->read_markers(cinfo);
    switch (val) {
    case JPEG_REACHED_SOS:
        if (ctl.inheader) {
            initial_setup(cinfo);
            ctl.inheader = 0;
        } else {
            // A stream set up as a single scan takes no second one; its
            // header has been read, its data is not decoded.
            if (!ctl.pub.has_multiple_scans) return JPEG_SUSPENDED;
            start_input_pass(cinfo);
        }
        break;
    case JPEG_REACHED_EOI:
        ctl.pub.eoi_reached = 1;
        if (ctl.inheader) {
            // A stream of tables only, unless a frame header came first:
            // then the image lacks its scans.
            if (cinfo->marker->saw_SOF) return JPEG_SUSPENDED;
        } else if (cinfo->output_scan_number > cinfo->input_scan_number) {
            cinfo->output_scan_number = cinfo->input_scan_number;
        }
        break;
    default:
        break;
    }
    return val;
}

void reset_input_controller(j_decompress_ptr cinfo) {
    InputController& ctl = controllerOf(cinfo);
    ctl.pub.consume_input = consume_markers;
    ctl.pub.has_multiple_scans = 0;
    ctl.pub.eoi_reached = 0;
    ctl.inheader = 1;
    ctl.frame_ready = 0;
    if (cinfo->err && cinfo->err->reset_error_mgr) cinfo->err->reset_error_mgr(reinterpret_cast<j_common_ptr>(cinfo));
    if (cinfo->marker) cinfo->marker->reset_marker_reader(cinfo);
    cinfo->coef_bits = nullptr;
}

}  // namespace

void jinit_input_controller(j_decompress_ptr cinfo) {
    cinfo->inputctl = nullptr;
    if (!cinfo->mem) return;
    auto* ctl = static_cast<InputController*>(
        cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(InputController)));
    if (!ctl) return;
    ctl->pub.consume_input = consume_markers;
    ctl->pub.reset_input_controller = reset_input_controller;
    ctl->pub.start_input_pass = start_input_pass;
    ctl->pub.finish_input_pass = finish_input_pass;
    ctl->pub.has_multiple_scans = 0;
    ctl->pub.eoi_reached = 0;
    ctl->inheader = 1;
    ctl->frame_ready = 0;
    cinfo->inputctl = &ctl->pub;
}

}  // namespace zol
