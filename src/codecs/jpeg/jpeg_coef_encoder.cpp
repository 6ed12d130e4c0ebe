// The compressor's coefficient controller: turns each iMCU row of
// downsampled samples into MCUs of quantised DCT blocks and hands them to
// the entropy encoder. Partial MCUs at the right and bottom edges are
// completed with dummy blocks whose DC repeats the neighbouring block's and
// whose AC coefficients are zero, so that they cost almost nothing.
//
// In single-pass mode the blocks of one MCU are made as they are encoded.
// When the Huffman tables are optimised, the first pass keeps every block
// of the image in a whole-image buffer (one virtual array per component)
// while the statistics are gathered, and the output pass encodes from it.
#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol {

namespace {

struct my_coef_controller {
    jpeg_c_coef_controller pub;
    JDIMENSION iMCU_row_num;    // iMCU row number of the current call
    JDIMENSION mcu_ctr;         // MCUs done in the current MCU row
    int MCU_vert_offset;        // MCU rows done in the current iMCU row
    int MCU_rows_per_iMCU_row;  // MCU rows in this iMCU row
    JBLOCKROW MCU_buffer[C_MAX_BLOCKS_IN_MCU];
    jvirt_barray_ptr whole_image[MAX_COMPONENTS];
};

my_coef_controller* coefOf(j_compress_ptr cinfo) { return reinterpret_cast<my_coef_controller*>(cinfo->coef); }

void start_iMCU_row(j_compress_ptr cinfo) {
    my_coef_controller* coef = coefOf(cinfo);
    // An interleaved scan has one MCU row per iMCU row; a single
    // component's has v_samp_factor block rows, fewer at the bottom.
    if (cinfo->comps_in_scan > 1) {
        coef->MCU_rows_per_iMCU_row = 1;
    } else if (coef->iMCU_row_num < cinfo->total_iMCU_rows - 1) {
        coef->MCU_rows_per_iMCU_row = cinfo->cur_comp_info[0]->v_samp_factor;
    } else {
        coef->MCU_rows_per_iMCU_row = cinfo->cur_comp_info[0]->last_row_height;
    }
    coef->mcu_ctr = 0;
    coef->MCU_vert_offset = 0;
}

boolean compress_data(j_compress_ptr cinfo, JSAMPIMAGE input_buf);
boolean compress_first_pass(j_compress_ptr cinfo, JSAMPIMAGE input_buf);
boolean compress_output(j_compress_ptr cinfo, JSAMPIMAGE input_buf);

boolean compress_refused(j_compress_ptr, JSAMPIMAGE) { return 0; }

void start_pass_coef(j_compress_ptr cinfo, J_BUF_MODE pass_mode) {
    my_coef_controller* coef = coefOf(cinfo);
    coef->iMCU_row_num = 0;
    start_iMCU_row(cinfo);
    const bool buffered = coef->whole_image[0] != nullptr;
    if (pass_mode == JBUF_PASS_THRU && !buffered) {
        coef->pub.compress_data = compress_data;
    } else if (pass_mode == JBUF_SAVE_AND_PASS && buffered) {
        coef->pub.compress_data = compress_first_pass;
    } else if (pass_mode == JBUF_CRANK_DEST && buffered) {
        coef->pub.compress_data = compress_output;
    } else {
        coef->pub.compress_data = compress_refused;
        jpegCompressFail(cinfo);
    }
}

// Single pass: DCT and encode each MCU of the iMCU row in turn. False when
// the entropy encoder could not write an MCU; the next call resumes there.
boolean compress_data(j_compress_ptr cinfo, JSAMPIMAGE input_buf) {
    my_coef_controller* coef = coefOf(cinfo);
    const JDIMENSION last_MCU_col = cinfo->MCUs_per_row - 1;
    const JDIMENSION last_iMCU_row = cinfo->total_iMCU_rows - 1;
    for (int yoffset = coef->MCU_vert_offset; yoffset < coef->MCU_rows_per_iMCU_row; ++yoffset) {
        for (JDIMENSION MCU_col_num = coef->mcu_ctr; MCU_col_num <= last_MCU_col; ++MCU_col_num) {
            int blkn = 0;
            for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
                jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
                const int blockcnt = MCU_col_num < last_MCU_col ? compptr->MCU_width : compptr->last_col_width;
                const JDIMENSION xpos = MCU_col_num * static_cast<JDIMENSION>(compptr->MCU_sample_width);
                JDIMENSION ypos = static_cast<JDIMENSION>(yoffset) * DCTSIZE;
                for (int yindex = 0; yindex < compptr->MCU_height; ++yindex) {
                    if (coef->iMCU_row_num < last_iMCU_row || yoffset + yindex < compptr->last_row_height) {
                        cinfo->fdct->forward_DCT(cinfo, compptr, input_buf[compptr->component_index],
                                                 coef->MCU_buffer[blkn], ypos, xpos,
                                                 static_cast<JDIMENSION>(blockcnt));
                        if (blockcnt < compptr->MCU_width) {
                            // Dummy blocks right of the image.
                            jzero_far(coef->MCU_buffer[blkn + blockcnt],
                                      static_cast<size_t>(compptr->MCU_width - blockcnt) * sizeof(JBLOCK));
                            for (int bi = blockcnt; bi < compptr->MCU_width; ++bi) {
                                coef->MCU_buffer[blkn + bi][0][0] = coef->MCU_buffer[blkn + bi - 1][0][0];
                            }
                        }
                    } else {
                        // A row of dummy blocks below the image; the block
                        // above it in the MCU gives the DC.
                        jzero_far(coef->MCU_buffer[blkn], static_cast<size_t>(compptr->MCU_width) * sizeof(JBLOCK));
                        for (int bi = 0; bi < compptr->MCU_width; ++bi) {
                            coef->MCU_buffer[blkn + bi][0][0] = coef->MCU_buffer[blkn - 1][0][0];
                        }
                    }
                    blkn += compptr->MCU_width;
                    ypos += DCTSIZE;
                }
            }
            if (!cinfo->entropy->encode_mcu(cinfo, coef->MCU_buffer)) {
                coef->MCU_vert_offset = yoffset;
                coef->mcu_ctr = MCU_col_num;
                return 0;
            }
        }
        coef->mcu_ctr = 0;
    }
    coef->iMCU_row_num++;
    start_iMCU_row(cinfo);
    return 1;
}

// First of several passes: DCT the whole iMCU row of every component into
// the image buffer, with the dummy blocks the MCUs need at the right and
// bottom edges, then encode (or gather statistics on) it from there.
boolean compress_first_pass(j_compress_ptr cinfo, JSAMPIMAGE input_buf) {
    my_coef_controller* coef = coefOf(cinfo);
    const JDIMENSION last_iMCU_row = cinfo->total_iMCU_rows - 1;
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        jpeg_component_info* compptr = &cinfo->comp_info[ci];
        JBLOCKARRAY buffer = cinfo->mem->access_virt_barray(
            common, coef->whole_image[ci], coef->iMCU_row_num * static_cast<JDIMENSION>(compptr->v_samp_factor),
            static_cast<JDIMENSION>(compptr->v_samp_factor), 1);
        if (!buffer) {
            jpegCompressFail(cinfo);
            return 1;  // nothing more is done with this image
        }
        int block_rows;
        if (coef->iMCU_row_num < last_iMCU_row) {
            block_rows = compptr->v_samp_factor;
        } else {
            block_rows = static_cast<int>(compptr->height_in_blocks % compptr->v_samp_factor);
            if (block_rows == 0) block_rows = compptr->v_samp_factor;
        }
        JDIMENSION blocks_across = compptr->width_in_blocks;
        const int h_samp_factor = compptr->h_samp_factor;
        int ndummy = static_cast<int>(blocks_across % static_cast<JDIMENSION>(h_samp_factor));
        if (ndummy > 0) ndummy = h_samp_factor - ndummy;
        for (int block_row = 0; block_row < block_rows; ++block_row) {
            JBLOCKROW thisblockrow = buffer[block_row];
            cinfo->fdct->forward_DCT(cinfo, compptr, input_buf[ci], thisblockrow,
                                     static_cast<JDIMENSION>(block_row * DCTSIZE), 0, blocks_across);
            if (ndummy > 0) {
                thisblockrow += blocks_across;
                jzero_far(thisblockrow, static_cast<size_t>(ndummy) * sizeof(JBLOCK));
                const JCOEF lastDC = thisblockrow[-1][0];
                for (int bi = 0; bi < ndummy; ++bi) thisblockrow[bi][0] = lastDC;
            }
        }
        // At the bottom, dummy block rows, each MCU's DC from the last
        // block of the MCU above.
        if (coef->iMCU_row_num == last_iMCU_row) {
            blocks_across += static_cast<JDIMENSION>(ndummy);
            const JDIMENSION MCUs_across = blocks_across / static_cast<JDIMENSION>(h_samp_factor);
            for (int block_row = block_rows; block_row < compptr->v_samp_factor; ++block_row) {
                JBLOCKROW thisblockrow = buffer[block_row];
                JBLOCKROW lastblockrow = buffer[block_row - 1];
                jzero_far(thisblockrow, static_cast<size_t>(blocks_across) * sizeof(JBLOCK));
                for (JDIMENSION MCUindex = 0; MCUindex < MCUs_across; ++MCUindex) {
                    const JCOEF lastDC = lastblockrow[h_samp_factor - 1][0];
                    for (int bi = 0; bi < h_samp_factor; ++bi) thisblockrow[bi][0] = lastDC;
                    thisblockrow += h_samp_factor;
                    lastblockrow += h_samp_factor;
                }
            }
        }
    }
    return compress_output(cinfo, input_buf);
}

// Encodes (or gathers statistics on) one iMCU row from the image buffer.
boolean compress_output(j_compress_ptr cinfo, JSAMPIMAGE) {
    my_coef_controller* coef = coefOf(cinfo);
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    JBLOCKARRAY buffer[MAX_COMPS_IN_SCAN];
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
        buffer[ci] = cinfo->mem->access_virt_barray(
            common, coef->whole_image[compptr->component_index],
            coef->iMCU_row_num * static_cast<JDIMENSION>(compptr->v_samp_factor),
            static_cast<JDIMENSION>(compptr->v_samp_factor), 0);
        if (!buffer[ci]) {
            jpegCompressFail(cinfo);
            return 1;
        }
    }
    for (int yoffset = coef->MCU_vert_offset; yoffset < coef->MCU_rows_per_iMCU_row; ++yoffset) {
        for (JDIMENSION MCU_col_num = coef->mcu_ctr; MCU_col_num < cinfo->MCUs_per_row; ++MCU_col_num) {
            int blkn = 0;
            for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
                const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
                const JDIMENSION start_col = MCU_col_num * static_cast<JDIMENSION>(compptr->MCU_width);
                for (int yindex = 0; yindex < compptr->MCU_height; ++yindex) {
                    JBLOCKROW buffer_ptr = buffer[ci][yindex + yoffset] + start_col;
                    for (int xindex = 0; xindex < compptr->MCU_width; ++xindex) coef->MCU_buffer[blkn++] = buffer_ptr++;
                }
            }
            if (!cinfo->entropy->encode_mcu(cinfo, coef->MCU_buffer)) {
                coef->MCU_vert_offset = yoffset;
                coef->mcu_ctr = MCU_col_num;
                return 0;
            }
        }
        coef->mcu_ctr = 0;
    }
    coef->iMCU_row_num++;
    start_iMCU_row(cinfo);
    return 1;
}

}  // namespace

bool jpegCoefBuffersReady(j_compress_ptr cinfo) {
    my_coef_controller* coef = coefOf(cinfo);
    if (!coef) return false;
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        if (!coef->whole_image[ci]) return ci == 0;  // single-pass: no buffers at all
        const JDIMENSION rows = static_cast<JDIMENSION>(cinfo->comp_info[ci].v_samp_factor);
        if (!cinfo->mem->access_virt_barray(common, coef->whole_image[ci], 0, rows, 0)) return false;
    }
    return true;
}

void jinit_c_coef_controller(j_compress_ptr cinfo, boolean need_full_buffer) {
    cinfo->coef = nullptr;
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* coef =
        static_cast<my_coef_controller*>(cinfo->mem->alloc_small(common, JPOOL_IMAGE, sizeof(my_coef_controller)));
    if (!coef) return;
    coef->pub.start_pass = start_pass_coef;
    coef->pub.compress_data = compress_refused;
    for (auto& array : coef->whole_image) array = nullptr;
    if (need_full_buffer) {
        // Whole components, padded to whole MCUs; the MCU's block pointers
        // then point into them.
        for (int ci = 0; ci < cinfo->num_components; ++ci) {
            const jpeg_component_info* compptr = &cinfo->comp_info[ci];
            coef->whole_image[ci] = cinfo->mem->request_virt_barray(
                common, JPOOL_IMAGE, 0,
                static_cast<JDIMENSION>(jround_up(compptr->width_in_blocks, compptr->h_samp_factor)),
                static_cast<JDIMENSION>(jround_up(compptr->height_in_blocks, compptr->v_samp_factor)),
                static_cast<JDIMENSION>(compptr->v_samp_factor));
            if (!coef->whole_image[ci]) return;
        }
    } else {
        // The single-pass controller's workspace of one MCU.
        auto* buffer = static_cast<JBLOCKROW>(
            cinfo->mem->alloc_large(common, JPOOL_IMAGE, C_MAX_BLOCKS_IN_MCU * sizeof(JBLOCK)));
        if (!buffer) return;
        for (int i = 0; i < C_MAX_BLOCKS_IN_MCU; ++i) coef->MCU_buffer[i] = buffer + i;
    }
    cinfo->coef = &coef->pub;
}


}  // namespace zol
