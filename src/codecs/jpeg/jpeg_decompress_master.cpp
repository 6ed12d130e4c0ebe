// The master of decompression: chooses the output dimensions, prepares the
// sample range-limit table, sets up the decompression modules in their
// classic order and starts and ends the output pass.
//
// Only full-size output is offered (any scale ratio is taken as 1/1),
// colour quantization is not supported, and upsampling and colour
// conversion are always separate modules. Setup fails, leaving
// cinfo->master null, whenever a module cannot be set up.
#include <cstring>
#include <limits>

#include "codecs/jpeg/jpeg_decompress_master.h"
#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

namespace {

struct DecompressMaster {
    jpeg_decomp_master pub;
    int pass_number;  // output passes begun
};

bool frameUsable(j_decompress_ptr cinfo) {
    return cinfo->comp_info && cinfo->num_components >= 1 && cinfo->num_components <= MAX_COMPONENTS &&
           cinfo->max_h_samp_factor >= 1 && cinfo->max_v_samp_factor >= 1;
}

void calcOutputDimensions(j_decompress_ptr cinfo) {
    cinfo->output_width = cinfo->image_width;
    cinfo->output_height = cinfo->image_height;
    cinfo->min_DCT_scaled_size = DCTSIZE;
    if (frameUsable(cinfo)) {
        for (int ci = 0; ci < cinfo->num_components; ++ci) {
            jpeg_component_info& comp = cinfo->comp_info[ci];
            comp.DCT_scaled_size = DCTSIZE;
            comp.downsampled_width = static_cast<JDIMENSION>(
                jdiv_round_up(static_cast<long>(cinfo->image_width) * comp.h_samp_factor * comp.DCT_scaled_size,
                              long{cinfo->max_h_samp_factor} * DCTSIZE));
            comp.downsampled_height = static_cast<JDIMENSION>(
                jdiv_round_up(static_cast<long>(cinfo->image_height) * comp.v_samp_factor * comp.DCT_scaled_size,
                              long{cinfo->max_v_samp_factor} * DCTSIZE));
        }
    }
    switch (cinfo->out_color_space) {
    case JCS_GRAYSCALE: cinfo->out_color_components = 1; break;
    case JCS_RGB:
    case JCS_YCbCr: cinfo->out_color_components = 3; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo->out_color_components = 4; break;
    default: cinfo->out_color_components = cinfo->num_components; break;
    }
    cinfo->output_components = cinfo->quantize_colors ? 1 : cinfo->out_color_components;
    cinfo->rec_outbuf_height = 1;
}

// The table the colour converter and the IDCT clamp samples with. Indexed
// from sample_range_limit: -(MAXJSAMPLE+1)..-1 give 0, 0..MAXJSAMPLE give
// the index itself, and from there up to 2*(MAXJSAMPLE+1)+CENTERJSAMPLE-1
// give MAXJSAMPLE. The IDCT indexes it from CENTERJSAMPLE with its result
// masked by RANGE_MASK, so the table then carries on with a stretch of
// zeros and a copy of the first CENTERJSAMPLE entries of the identity part
// for the negative results that the mask wrapped around.
bool prepare_range_limit_table(j_decompress_ptr cinfo) {
    constexpr size_t entries = 5 * (MAXJSAMPLE + 1) + CENTERJSAMPLE;
    auto* table = static_cast<JSAMPLE*>(
        cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, entries * sizeof(JSAMPLE)));
    if (!table) return false;
    table += MAXJSAMPLE + 1;
    cinfo->sample_range_limit = table;
    std::memset(table - (MAXJSAMPLE + 1), 0, (MAXJSAMPLE + 1) * sizeof(JSAMPLE));
    for (int i = 0; i <= MAXJSAMPLE; ++i) table[i] = static_cast<JSAMPLE>(i);
    table += CENTERJSAMPLE;
    for (int i = CENTERJSAMPLE; i < 2 * (MAXJSAMPLE + 1); ++i) table[i] = MAXJSAMPLE;
    std::memset(table + 2 * (MAXJSAMPLE + 1), 0, (2 * (MAXJSAMPLE + 1) - CENTERJSAMPLE) * sizeof(JSAMPLE));
    std::memcpy(table + (4 * (MAXJSAMPLE + 1) - CENTERJSAMPLE), cinfo->sample_range_limit,
                CENTERJSAMPLE * sizeof(JSAMPLE));
    return true;
}

void prepare_for_output_pass(j_decompress_ptr cinfo) {
    auto* master = reinterpret_cast<DecompressMaster*>(cinfo->master);
    if (cinfo->idct && cinfo->idct->start_pass) cinfo->idct->start_pass(cinfo);
    if (cinfo->coef && cinfo->coef->start_output_pass) cinfo->coef->start_output_pass(cinfo);
    if (!cinfo->raw_data_out) {
        if (cinfo->cconvert && cinfo->cconvert->start_pass) cinfo->cconvert->start_pass(cinfo);
        if (cinfo->upsample && cinfo->upsample->start_pass) cinfo->upsample->start_pass(cinfo);
        if (cinfo->post && cinfo->post->start_pass) cinfo->post->start_pass(cinfo, JBUF_PASS_THRU);
        if (cinfo->main && cinfo->main->start_pass) cinfo->main->start_pass(cinfo, JBUF_PASS_THRU);
    }
    if (cinfo->progress) {
        cinfo->progress->completed_passes = master->pass_number;
        cinfo->progress->total_passes = master->pass_number + 1;
        if (cinfo->buffered_image && cinfo->inputctl && !cinfo->inputctl->eoi_reached) {
            ++cinfo->progress->total_passes;
        }
    }
}

void finish_output_pass(j_decompress_ptr cinfo) { ++reinterpret_cast<DecompressMaster*>(cinfo->master)->pass_number; }

// Sets up the modules in the classic order. False as soon as one cannot
// be set up; the modules set up before it stay in the image pool.
bool master_selection(j_decompress_ptr cinfo, DecompressMaster* master) {
    if (!cinfo->inputctl || cinfo->quantize_colors || cinfo->arith_code) return false;
    calcOutputDimensions(cinfo);
    if (cinfo->output_width == 0 || cinfo->output_height == 0 || !frameUsable(cinfo)) return false;
    if (!prepare_range_limit_table(cinfo)) return false;
    const long long samplesPerRow = static_cast<long long>(cinfo->output_width) * cinfo->out_color_components;
    if (samplesPerRow <= 0 || samplesPerRow > std::numeric_limits<JDIMENSION>::max()) return false;

    master->pass_number = 0;
    cinfo->enable_1pass_quant = 0;
    cinfo->enable_external_quant = 0;
    cinfo->enable_2pass_quant = 0;
    cinfo->cquantize = nullptr;

    cinfo->cconvert = nullptr;
    cinfo->upsample = nullptr;
    cinfo->post = nullptr;
    if (!cinfo->raw_data_out) {
        jinit_color_deconverter(cinfo);
        if (!cinfo->cconvert) return false;
        jinit_upsampler(cinfo);
        if (!cinfo->upsample) return false;
        // Without quantization the post-processing controller only hands
        // row groups on to the upsampler.
        jinit_d_post_controller(cinfo, 0);
        if (!cinfo->post) return false;
    }
    cinfo->idct = nullptr;
    jinit_inverse_dct(cinfo);
    if (!cinfo->idct) return false;
    cinfo->entropy = nullptr;
    if (cinfo->progressive_mode) {
        jinit_phuff_decoder(cinfo);
    } else {
        jinit_huff_decoder(cinfo);
    }
    if (!cinfo->entropy) return false;
    cinfo->coef = nullptr;
    jinit_d_coef_controller(cinfo, cinfo->inputctl->has_multiple_scans || cinfo->buffered_image);
    if (!cinfo->coef) return false;
    cinfo->main = nullptr;
    if (!cinfo->raw_data_out) {
        jinit_d_main_controller(cinfo, 0);
        if (!cinfo->main) return false;
    }

    cinfo->mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(cinfo));
    cinfo->inputctl->start_input_pass(cinfo);

    if (cinfo->progress && !cinfo->buffered_image && cinfo->inputctl->has_multiple_scans) {
        // Rough number of scans, for the progress of the input pass.
        const int scans = cinfo->progressive_mode ? 2 + 3 * cinfo->num_components : cinfo->num_components;
        cinfo->progress->pass_counter = 0;
        cinfo->progress->pass_limit = static_cast<long>(cinfo->total_iMCU_rows) * scans;
        cinfo->progress->completed_passes = 0;
        cinfo->progress->total_passes = 2;
        ++master->pass_number;
    }
    return true;
}

}  // namespace

void jpeg_calc_output_dimensions(j_decompress_ptr cinfo) {
    if (!cinfo || !cinfo->mem || cinfo->global_state != DSTATE_READY) return;
    calcOutputDimensions(cinfo);
}

void jinit_master_decompress(j_decompress_ptr cinfo) {
    cinfo->master = nullptr;
    if (!cinfo->mem) return;
    auto* master = static_cast<DecompressMaster*>(
        cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(DecompressMaster)));
    if (!master) return;
    master->pub.prepare_for_output_pass = prepare_for_output_pass;
    master->pub.finish_output_pass = finish_output_pass;
    master->pub.is_dummy_pass = 0;
    master->pass_number = 0;
    cinfo->master = &master->pub;
    if (!master_selection(cinfo, master)) cinfo->master = nullptr;
}

void jpegDefaultDecompressParms(j_decompress_ptr cinfo) {
    switch (cinfo->num_components) {
    case 1:
        cinfo->jpeg_color_space = JCS_GRAYSCALE;
        cinfo->out_color_space = JCS_GRAYSCALE;
        break;
    case 3:
        if (cinfo->saw_JFIF_marker) {
            cinfo->jpeg_color_space = JCS_YCbCr;
        } else if (cinfo->saw_Adobe_marker) {
            switch (cinfo->Adobe_transform) {
            case 0: cinfo->jpeg_color_space = JCS_RGB; break;
            case 1: cinfo->jpeg_color_space = JCS_YCbCr; break;
            default:
                jpegWarn(cinfo, JWRN_ADOBE_XFORM, cinfo->Adobe_transform);
                cinfo->jpeg_color_space = JCS_YCbCr;
                break;
            }
        } else if (cinfo->comp_info) {
            const int id0 = cinfo->comp_info[0].component_id;
            const int id1 = cinfo->comp_info[1].component_id;
            const int id2 = cinfo->comp_info[2].component_id;
            if (id0 == 1 && id1 == 2 && id2 == 3) {
                cinfo->jpeg_color_space = JCS_YCbCr;
            } else if (id0 == 'R' && id1 == 'G' && id2 == 'B') {
                cinfo->jpeg_color_space = JCS_RGB;
            } else {
                jpegTrace(cinfo, 1, JTRC_UNKNOWN_IDS, id0, id1, id2);
                cinfo->jpeg_color_space = JCS_YCbCr;
            }
        } else {
            cinfo->jpeg_color_space = JCS_YCbCr;
        }
        cinfo->out_color_space = JCS_RGB;
        break;
    case 4:
        if (cinfo->saw_Adobe_marker) {
            switch (cinfo->Adobe_transform) {
            case 0: cinfo->jpeg_color_space = JCS_CMYK; break;
            case 2: cinfo->jpeg_color_space = JCS_YCCK; break;
            default:
                jpegWarn(cinfo, JWRN_ADOBE_XFORM, cinfo->Adobe_transform);
                cinfo->jpeg_color_space = JCS_YCCK;
                break;
            }
        } else {
            cinfo->jpeg_color_space = JCS_CMYK;
        }
        cinfo->out_color_space = JCS_CMYK;
        break;
    default:
        cinfo->jpeg_color_space = JCS_UNKNOWN;
        cinfo->out_color_space = JCS_UNKNOWN;
        break;
    }
    cinfo->scale_num = 1;
    cinfo->scale_denom = 1;
    cinfo->output_gamma = 1.0;
    cinfo->buffered_image = 0;
    cinfo->raw_data_out = 0;
    cinfo->dct_method = JDCT_DEFAULT;
    cinfo->do_fancy_upsampling = 1;
    cinfo->do_block_smoothing = 1;
    cinfo->quantize_colors = 0;
    cinfo->dither_mode = JDITHER_FS;
    cinfo->two_pass_quantize = 1;
    cinfo->desired_number_of_colors = 256;
    cinfo->colormap = nullptr;
    cinfo->enable_1pass_quant = 0;
    cinfo->enable_external_quant = 0;
    cinfo->enable_2pass_quant = 0;
}

}  // namespace zol
