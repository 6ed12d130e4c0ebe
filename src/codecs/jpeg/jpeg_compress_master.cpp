// The compression master: checks the image and its parameters, derives the
// component and MCU geometry, builds the modules of a compression, and
// sequences the passes (one pass, or a statistics pass followed by an
// output pass when the Huffman tables are optimised). It also keeps the
// failure latch of the compression side.
#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol {

namespace {

enum class PassType { main, huffOpt, output };

struct my_comp_master {
    jpeg_comp_master pub;
    PassType pass_type;
    int pass_number;
    int total_passes;
    int scan_number;
    bool failed;
};

my_comp_master* masterOf(j_compress_ptr cinfo) { return reinterpret_cast<my_comp_master*>(cinfo->master); }

// The image and component checks made before anything is allocated for an
// image, and the per-component geometry derived from them.
bool initial_setup(j_compress_ptr cinfo) {
    if (cinfo->image_height == 0 || cinfo->image_width == 0 || cinfo->num_components <= 0 ||
        cinfo->input_components <= 0) {
        return false;
    }
    if (cinfo->image_height > JPEG_MAX_DIMENSION || cinfo->image_width > JPEG_MAX_DIMENSION) return false;
    const long long samplesperrow = static_cast<long long>(cinfo->image_width) * cinfo->input_components;
    if (samplesperrow != static_cast<long long>(static_cast<JDIMENSION>(samplesperrow))) return false;
    if (cinfo->data_precision != BITS_IN_JSAMPLE) return false;
    if (cinfo->num_components > MAX_COMPONENTS || !cinfo->comp_info) return false;

    cinfo->max_h_samp_factor = 1;
    cinfo->max_v_samp_factor = 1;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info* compptr = &cinfo->comp_info[ci];
        if (compptr->h_samp_factor <= 0 || compptr->h_samp_factor > MAX_SAMP_FACTOR ||
            compptr->v_samp_factor <= 0 || compptr->v_samp_factor > MAX_SAMP_FACTOR) {
            return false;
        }
        if (compptr->h_samp_factor > cinfo->max_h_samp_factor) cinfo->max_h_samp_factor = compptr->h_samp_factor;
        if (compptr->v_samp_factor > cinfo->max_v_samp_factor) cinfo->max_v_samp_factor = compptr->v_samp_factor;
    }

    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        jpeg_component_info* compptr = &cinfo->comp_info[ci];
        compptr->component_index = ci;
        compptr->DCT_scaled_size = DCTSIZE;
        compptr->width_in_blocks = static_cast<JDIMENSION>(
            jdiv_round_up(static_cast<long>(cinfo->image_width) * compptr->h_samp_factor,
                          static_cast<long>(cinfo->max_h_samp_factor) * DCTSIZE));
        compptr->height_in_blocks = static_cast<JDIMENSION>(
            jdiv_round_up(static_cast<long>(cinfo->image_height) * compptr->v_samp_factor,
                          static_cast<long>(cinfo->max_v_samp_factor) * DCTSIZE));
        compptr->downsampled_width = static_cast<JDIMENSION>(jdiv_round_up(
            static_cast<long>(cinfo->image_width) * compptr->h_samp_factor, cinfo->max_h_samp_factor));
        compptr->downsampled_height = static_cast<JDIMENSION>(jdiv_round_up(
            static_cast<long>(cinfo->image_height) * compptr->v_samp_factor, cinfo->max_v_samp_factor));
        compptr->component_needed = 1;
    }

    cinfo->total_iMCU_rows = static_cast<JDIMENSION>(
        jdiv_round_up(static_cast<long>(cinfo->image_height), static_cast<long>(cinfo->max_v_samp_factor) * DCTSIZE));
    return true;
}

// Every component goes into the one scan of a sequential file.
bool select_scan_parameters(j_compress_ptr cinfo) {
    if (cinfo->num_components > MAX_COMPS_IN_SCAN) return false;
    cinfo->comps_in_scan = cinfo->num_components;
    for (int ci = 0; ci < cinfo->num_components; ++ci) cinfo->cur_comp_info[ci] = &cinfo->comp_info[ci];
    cinfo->Ss = 0;
    cinfo->Se = DCTSIZE2 - 1;
    cinfo->Ah = 0;
    cinfo->Al = 0;
    return true;
}

// MCU geometry of the current scan and the restart interval in MCUs.
bool per_scan_setup(j_compress_ptr cinfo) {
    if (cinfo->comps_in_scan == 1) {
        // A single component's MCU is one block, whatever its sampling.
        jpeg_component_info* compptr = cinfo->cur_comp_info[0];
        cinfo->MCUs_per_row = compptr->width_in_blocks;
        cinfo->MCU_rows_in_scan = compptr->height_in_blocks;
        compptr->MCU_width = 1;
        compptr->MCU_height = 1;
        compptr->MCU_blocks = 1;
        compptr->MCU_sample_width = DCTSIZE;
        compptr->last_col_width = 1;
        int tmp = static_cast<int>(compptr->height_in_blocks % compptr->v_samp_factor);
        if (tmp == 0) tmp = compptr->v_samp_factor;
        compptr->last_row_height = tmp;
        cinfo->blocks_in_MCU = 1;
        cinfo->MCU_membership[0] = 0;
    } else {
        if (cinfo->comps_in_scan <= 0 || cinfo->comps_in_scan > MAX_COMPS_IN_SCAN) return false;
        cinfo->MCUs_per_row = static_cast<JDIMENSION>(jdiv_round_up(
            static_cast<long>(cinfo->image_width), static_cast<long>(cinfo->max_h_samp_factor) * DCTSIZE));
        cinfo->MCU_rows_in_scan = static_cast<JDIMENSION>(jdiv_round_up(
            static_cast<long>(cinfo->image_height), static_cast<long>(cinfo->max_v_samp_factor) * DCTSIZE));
        cinfo->blocks_in_MCU = 0;
        for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
            jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
            compptr->MCU_width = compptr->h_samp_factor;
            compptr->MCU_height = compptr->v_samp_factor;
            compptr->MCU_blocks = compptr->MCU_width * compptr->MCU_height;
            compptr->MCU_sample_width = compptr->MCU_width * DCTSIZE;
            int tmp = static_cast<int>(compptr->width_in_blocks % compptr->MCU_width);
            if (tmp == 0) tmp = compptr->MCU_width;
            compptr->last_col_width = tmp;
            tmp = static_cast<int>(compptr->height_in_blocks % compptr->MCU_height);
            if (tmp == 0) tmp = compptr->MCU_height;
            compptr->last_row_height = tmp;
            int mcublks = compptr->MCU_blocks;
            if (cinfo->blocks_in_MCU + mcublks > C_MAX_BLOCKS_IN_MCU) return false;
            while (mcublks-- > 0) cinfo->MCU_membership[cinfo->blocks_in_MCU++] = ci;
        }
    }
    // A restart interval given in MCU rows becomes one in MCUs.
    if (cinfo->restart_in_rows > 0) {
        const long nominal = static_cast<long>(cinfo->restart_in_rows) * static_cast<long>(cinfo->MCUs_per_row);
        cinfo->restart_interval = static_cast<unsigned int>(nominal < 65535L ? nominal : 65535L);
    }
    return true;
}

bool setUpScan(j_compress_ptr cinfo) {
    if (!select_scan_parameters(cinfo) || !per_scan_setup(cinfo)) {
        jpegCompressFail(cinfo);
        return false;
    }
    return true;
}

void prepare_for_pass(j_compress_ptr cinfo) {
    my_comp_master* master = masterOf(cinfo);
    if (master->failed) return;
    switch (master->pass_type) {
        case PassType::main:
            // Colour conversion, downsampling, DCT and either entropy coding
            // or statistics gathering, all while the scanlines come in.
            if (!setUpScan(cinfo)) return;
            if (!cinfo->raw_data_in) {
                cinfo->cconvert->start_pass(cinfo);
                cinfo->downsample->start_pass(cinfo);
                cinfo->prep->start_pass(cinfo, JBUF_PASS_THRU);
            }
            cinfo->fdct->start_pass(cinfo);
            cinfo->entropy->start_pass(cinfo, cinfo->optimize_coding);
            cinfo->coef->start_pass(cinfo, master->total_passes > 1 ? JBUF_SAVE_AND_PASS : JBUF_PASS_THRU);
            cinfo->main->start_pass(cinfo, JBUF_PASS_THRU);
            // Without optimisation the headers go out with the first rows;
            // with it they wait for the tables of the output pass.
            master->pub.call_pass_startup = cinfo->optimize_coding ? 0 : 1;
            break;
        case PassType::huffOpt:
            // Statistics of a scan after the first one, from the kept
            // coefficients. A DC refinement scan of a progressive file
            // needs no table, and its gathering is skipped.
            if (!setUpScan(cinfo)) return;
            if (cinfo->Ss != 0 || cinfo->Ah == 0 || cinfo->arith_code) {
                cinfo->entropy->start_pass(cinfo, 1);
                cinfo->coef->start_pass(cinfo, JBUF_CRANK_DEST);
                master->pub.call_pass_startup = 0;
                break;
            }
            master->pass_type = PassType::output;
            master->pass_number++;
            [[fallthrough]];
        case PassType::output:
            if (!cinfo->optimize_coding && !setUpScan(cinfo)) return;
            cinfo->entropy->start_pass(cinfo, 0);
            cinfo->coef->start_pass(cinfo, JBUF_CRANK_DEST);
            if (master->failed) return;
            if (master->scan_number == 0) cinfo->marker->write_frame_header(cinfo);
            cinfo->marker->write_scan_header(cinfo);
            master->pub.call_pass_startup = 0;
            break;
    }
    master->pub.is_last_pass = master->pass_number == master->total_passes - 1 ? 1 : 0;
    if (cinfo->progress) {
        cinfo->progress->completed_passes = master->pass_number;
        cinfo->progress->total_passes = master->total_passes;
    }
}

// Writes the headers of a single-pass compression when the first
// scanlines arrive.
void pass_startup(j_compress_ptr cinfo) {
    cinfo->master->call_pass_startup = 0;
    cinfo->marker->write_frame_header(cinfo);
    cinfo->marker->write_scan_header(cinfo);
}

void finish_pass_master(j_compress_ptr cinfo) {
    my_comp_master* master = masterOf(cinfo);
    cinfo->entropy->finish_pass(cinfo);
    switch (master->pass_type) {
        case PassType::main:
            master->pass_type = PassType::output;
            if (!cinfo->optimize_coding) master->scan_number++;
            break;
        case PassType::huffOpt: master->pass_type = PassType::output; break;
        case PassType::output:
            if (cinfo->optimize_coding) master->pass_type = PassType::huffOpt;
            master->scan_number++;
            break;
    }
    master->pass_number++;
}

}  // namespace

void jpegCompressFail(j_compress_ptr cinfo) {
    if (cinfo && cinfo->master) masterOf(cinfo)->failed = true;
}

bool jpegCompressFailed(j_compress_ptr cinfo) { return !cinfo || !cinfo->master || masterOf(cinfo)->failed; }

void jinit_c_master_control(j_compress_ptr cinfo, boolean transcode_only) {
    cinfo->master = nullptr;
    // Only single-scan sequential Huffman coding is written: no scan
    // scripts, no progressive mode, no arithmetic coding.
    if (cinfo->scan_info || cinfo->arith_code || !initial_setup(cinfo)) return;
    cinfo->progressive_mode = 0;
    cinfo->num_scans = 1;
    // The single scan must hold every component within the MCU limit; the
    // check is made here so that nothing is written for a refused image.
    if (!select_scan_parameters(cinfo) || !per_scan_setup(cinfo)) return;

    auto* master = static_cast<my_comp_master*>(
        cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(my_comp_master)));
    if (!master) return;
    master->pub.prepare_for_pass = prepare_for_pass;
    master->pub.pass_startup = pass_startup;
    master->pub.finish_pass = finish_pass_master;
    master->pub.call_pass_startup = 0;
    master->pub.is_last_pass = 0;
    if (transcode_only) {
        master->pass_type = cinfo->optimize_coding ? PassType::huffOpt : PassType::output;
    } else {
        master->pass_type = PassType::main;
    }
    master->scan_number = 0;
    master->pass_number = 0;
    master->total_passes = cinfo->optimize_coding ? cinfo->num_scans * 2 : cinfo->num_scans;
    master->failed = false;
    cinfo->master = &master->pub;
}

void jinit_compress_master(j_compress_ptr cinfo) {
    jinit_c_master_control(cinfo, 0);
    if (!cinfo->master) return;
    // Each set-up below leaves its module unset when it cannot work; the
    // master is then marked failed and the start of compression stops.
    if (cinfo->raw_data_in) {
        // Raw (already downsampled) input has no call to write it with.
        jpegCompressFail(cinfo);
        return;
    }
    jinit_color_converter(cinfo);
    if (!cinfo->cconvert) return jpegCompressFail(cinfo);
    jinit_downsampler(cinfo);
    if (!cinfo->downsample) return jpegCompressFail(cinfo);
    jinit_c_prep_controller(cinfo, 0);
    if (!cinfo->prep) return jpegCompressFail(cinfo);
    jinit_forward_dct(cinfo);
    if (!cinfo->fdct) return jpegCompressFail(cinfo);
    jinit_huff_encoder(cinfo);
    if (!cinfo->entropy) return jpegCompressFail(cinfo);
    jinit_c_coef_controller(cinfo, cinfo->num_scans > 1 || cinfo->optimize_coding ? 1 : 0);
    if (!cinfo->coef) return jpegCompressFail(cinfo);
    jinit_c_main_controller(cinfo, 0);
    if (!cinfo->main) return jpegCompressFail(cinfo);
    jinit_marker_writer(cinfo);
    if (!cinfo->marker) return jpegCompressFail(cinfo);
    cinfo->mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(cinfo));
    if (!jpegCoefBuffersReady(cinfo)) return jpegCompressFail(cinfo);
    cinfo->marker->write_file_header(cinfo);
}



}  // namespace zol
