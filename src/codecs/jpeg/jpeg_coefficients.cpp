// The coefficient controller of decompression: runs the entropy decoder
// MCU by MCU and the inverse DCT block by block.
//
// A single-scan file goes through one MCU buffer: each MCU is decoded and
// at once transformed into the main controller's sample rows, one iMCU
// row per call. A multi-scan file (progressive, or components in separate
// scans) is decoded into a full-image array of coefficient blocks per
// component as its scans arrive; output transforms one iMCU row of every
// component per call once the input is far enough ahead. For a
// progressive file whose low-frequency coefficients are not yet fully
// known (a partial file), output can estimate them from the neighbouring
// DC values (block smoothing).
//
// Failure and progress: a false result from decode_mcu is suspension; the
// position is kept and the same MCU is decoded again on the next call. A
// scan layout that does not fit the frame, a missing module, or a virtual
// array the memory manager cannot give (access answers null) also makes
// the call return JPEG_SUSPENDED, before any work; such a condition does
// not go away, so every later call suspends the same way. Nothing here
// loops on a suspension: each call returns it straight to its caller (the
// input controller, the main controller or the raw-data reader), so
// jpeg_consume_input, jpeg_start_decompress, jpeg_read_scanlines and
// jpeg_read_raw_data return with nothing done and the client, which bounds
// its retries, gives up. The one loop that waits for input, in the output
// of a multi-scan file, ends on suspension, on reaching the wanted
// position, and once the input has reached the end of the image.
#include <cstdint>

#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

namespace {

// The coefficients whose estimates block smoothing may supply: the
// positions of AC01, AC10, AC20, AC11 and AC02 in natural order.
constexpr int SAVED_COEFS = 6;  // DC and those five
constexpr int Q01_POS = 1;
constexpr int Q10_POS = 8;
constexpr int Q20_POS = 16;
constexpr int Q11_POS = 9;
constexpr int Q02_POS = 2;

struct CoefController {
    jpeg_d_coef_controller pub;

    // Position within the current iMCU row: the next MCU of the MCU row,
    // and the MCU row within the iMCU row.
    JDIMENSION MCU_ctr;
    int MCU_vert_offset;
    int MCU_rows_per_iMCU_row;

    // The MCU being decoded: blocks_in_MCU block pointers (single-scan:
    // into one buffer of D_MAX_BLOCKS_IN_MCU blocks; multi-scan: into the
    // full-image arrays).
    JBLOCKROW MCU_buffer[D_MAX_BLOCKS_IN_MCU];

    // Multi-scan files: one full-image coefficient array per component.
    jvirt_barray_ptr whole_image[MAX_COMPONENTS];

    // Block smoothing: the coef_bits of coefficients 1..5 per component
    // (SAVED_COEFS entries each), taken when the output pass starts.
    int* coef_bits_latch;

    // The current scan's layout fits the frame and the buffers.
    boolean scan_fits;
};

CoefController* coefOf(j_decompress_ptr cinfo) { return reinterpret_cast<CoefController*>(cinfo->coef); }

inline int32_t wrap32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x)); }

// Whether the scan layout the input controller has set up is one this
// controller can run without decoding or writing outside its buffers: the
// MCU shape of an interleaved or a single-component scan, block counts
// within the MCU buffer, and MCU columns within each component.
bool scanFits(j_decompress_ptr cinfo) {
    if (cinfo->comps_in_scan < 1 || cinfo->comps_in_scan > MAX_COMPS_IN_SCAN) return false;
    if (cinfo->blocks_in_MCU < 1 || cinfo->blocks_in_MCU > D_MAX_BLOCKS_IN_MCU) return false;
    if (cinfo->MCUs_per_row < 1 || cinfo->total_iMCU_rows < 1 || !cinfo->comp_info) return false;
    int blocks = 0;
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
        if (!compptr) return false;
        const int index = compptr->component_index;
        if (index < 0 || index >= cinfo->num_components || compptr != &cinfo->comp_info[index]) return false;
        const int h = compptr->h_samp_factor;
        const int v = compptr->v_samp_factor;
        if (h < 1 || h > MAX_SAMP_FACTOR || v < 1 || v > MAX_SAMP_FACTOR) return false;
        const bool single = cinfo->comps_in_scan == 1;
        if (compptr->MCU_width != (single ? 1 : h) || compptr->MCU_height != (single ? 1 : v)) return false;
        if (compptr->MCU_blocks != compptr->MCU_width * compptr->MCU_height) return false;
        if (compptr->MCU_sample_width != compptr->MCU_width * compptr->DCT_scaled_size) return false;
        if (compptr->last_col_width < 1 || compptr->last_col_width > compptr->MCU_width) return false;
        if (compptr->last_row_height < 1 || compptr->last_row_height > v) return false;
        const uint64_t usedColumns =
            uint64_t{cinfo->MCUs_per_row - 1} * compptr->MCU_width + static_cast<uint64_t>(compptr->last_col_width);
        const uint64_t paddedColumns = uint64_t{cinfo->MCUs_per_row} * compptr->MCU_width;
        if (usedColumns > compptr->width_in_blocks ||
            paddedColumns > static_cast<uint64_t>(jround_up(compptr->width_in_blocks, h))) {
            return false;
        }
        blocks += compptr->MCU_blocks;
    }
    return blocks == cinfo->blocks_in_MCU;
}

// Resets the position for a new iMCU row of the input. In an interleaved
// scan an iMCU row is one MCU row; in a single-component scan it is
// v_samp_factor block rows, fewer in the last one.
void start_iMCU_row(j_decompress_ptr cinfo) {
    CoefController* coef = coefOf(cinfo);
    if (cinfo->comps_in_scan > 1 || !coef->scan_fits) {
        coef->MCU_rows_per_iMCU_row = 1;
    } else if (cinfo->input_iMCU_row < cinfo->total_iMCU_rows - 1) {
        coef->MCU_rows_per_iMCU_row = cinfo->cur_comp_info[0]->v_samp_factor;
    } else {
        coef->MCU_rows_per_iMCU_row = cinfo->cur_comp_info[0]->last_row_height;
    }
    coef->MCU_ctr = 0;
    coef->MCU_vert_offset = 0;
}

void start_input_pass(j_decompress_ptr cinfo) {
    coefOf(cinfo)->scan_fits = scanFits(cinfo);
    cinfo->input_iMCU_row = 0;
    start_iMCU_row(cinfo);
}

// The end of an iMCU row of input: the next one, or the end of the scan.
int finishInputRow(j_decompress_ptr cinfo) {
    if (++cinfo->input_iMCU_row < cinfo->total_iMCU_rows) {
        start_iMCU_row(cinfo);
        return JPEG_ROW_COMPLETED;
    }
    cinfo->inputctl->finish_input_pass(cinfo);
    return JPEG_SCAN_COMPLETED;
}

bool inputModulesReady(j_decompress_ptr cinfo) {
    return coefOf(cinfo)->scan_fits && cinfo->entropy && cinfo->entropy->decode_mcu && cinfo->inputctl &&
           cinfo->inputctl->finish_input_pass && cinfo->input_iMCU_row < cinfo->total_iMCU_rows;
}

// Single-scan files: decodes and transforms one iMCU row into output_buf.
// Blocks that only pad the last MCU column or the last iMCU row are
// decoded but not transformed.
int decompress_onepass(j_decompress_ptr cinfo, JSAMPIMAGE output_buf) {
    CoefController* coef = coefOf(cinfo);
    if (!inputModulesReady(cinfo) || !cinfo->idct) return JPEG_SUSPENDED;
    const JDIMENSION last_MCU_col = cinfo->MCUs_per_row - 1;
    const JDIMENSION last_iMCU_row = cinfo->total_iMCU_rows - 1;

    for (int yoffset = coef->MCU_vert_offset; yoffset < coef->MCU_rows_per_iMCU_row; ++yoffset) {
        for (JDIMENSION MCU_col_num = coef->MCU_ctr; MCU_col_num <= last_MCU_col; ++MCU_col_num) {
            // The entropy decoder expects zeroed blocks.
            jzero_far(coef->MCU_buffer[0], size_t(cinfo->blocks_in_MCU) * sizeof(JBLOCK));
            if (!cinfo->entropy->decode_mcu(cinfo, coef->MCU_buffer)) {
                // Suspended: this MCU is decoded again next time.
                coef->MCU_vert_offset = yoffset;
                coef->MCU_ctr = MCU_col_num;
                return JPEG_SUSPENDED;
            }
            // The blocks of the MCU lie one after another in MCU_buffer;
            // blkn also steps over the padding blocks left untransformed.
            int blkn = 0;
            for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
                jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
                if (!compptr->component_needed) {
                    blkn += compptr->MCU_blocks;
                    continue;
                }
                const inverse_DCT_method_ptr inverse_DCT = cinfo->idct->inverse_DCT[compptr->component_index];
                const int useful_width = MCU_col_num < last_MCU_col ? compptr->MCU_width : compptr->last_col_width;
                JSAMPARRAY output_ptr =
                    output_buf[compptr->component_index] + yoffset * compptr->DCT_scaled_size;
                const JDIMENSION start_col = MCU_col_num * static_cast<JDIMENSION>(compptr->MCU_sample_width);
                for (int yindex = 0; yindex < compptr->MCU_height; ++yindex) {
                    if (cinfo->input_iMCU_row < last_iMCU_row || yoffset + yindex < compptr->last_row_height) {
                        JDIMENSION output_col = start_col;
                        for (int xindex = 0; xindex < useful_width; ++xindex) {
                            inverse_DCT(cinfo, compptr, coef->MCU_buffer[blkn + xindex][0], output_ptr, output_col);
                            output_col += static_cast<JDIMENSION>(compptr->DCT_scaled_size);
                        }
                    }
                    blkn += compptr->MCU_width;
                    output_ptr += compptr->DCT_scaled_size;
                }
            }
        }
        // An MCU row done, perhaps not yet the iMCU row.
        coef->MCU_ctr = 0;
    }
    ++cinfo->output_iMCU_row;
    return finishInputRow(cinfo);
}

// Single-scan files have no input of their own to consume.
int dummy_consume_data(j_decompress_ptr) { return JPEG_SUSPENDED; }

// Multi-scan files: decodes one iMCU row of the current scan into the
// full-image arrays (pre-zeroed, as the entropy decoder expects).
int consume_data(j_decompress_ptr cinfo) {
    CoefController* coef = coefOf(cinfo);
    if (!inputModulesReady(cinfo)) return JPEG_SUSPENDED;
    JBLOCKARRAY buffer[MAX_COMPS_IN_SCAN];
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
        buffer[ci] = cinfo->mem->access_virt_barray(
            reinterpret_cast<j_common_ptr>(cinfo), coef->whole_image[compptr->component_index],
            cinfo->input_iMCU_row * static_cast<JDIMENSION>(compptr->v_samp_factor),
            static_cast<JDIMENSION>(compptr->v_samp_factor), 1);
        if (!buffer[ci]) return JPEG_SUSPENDED;
    }

    for (int yoffset = coef->MCU_vert_offset; yoffset < coef->MCU_rows_per_iMCU_row; ++yoffset) {
        for (JDIMENSION MCU_col_num = coef->MCU_ctr; MCU_col_num < cinfo->MCUs_per_row; ++MCU_col_num) {
            // Point the MCU at its blocks in the arrays.
            int blkn = 0;
            for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
                const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
                const JDIMENSION start_col = MCU_col_num * static_cast<JDIMENSION>(compptr->MCU_width);
                for (int yindex = 0; yindex < compptr->MCU_height; ++yindex) {
                    JBLOCKROW buffer_ptr = buffer[ci][yindex + yoffset] + start_col;
                    for (int xindex = 0; xindex < compptr->MCU_width; ++xindex) coef->MCU_buffer[blkn++] = buffer_ptr++;
                }
            }
            if (!cinfo->entropy->decode_mcu(cinfo, coef->MCU_buffer)) {
                // Suspended: this MCU is decoded again next time.
                coef->MCU_vert_offset = yoffset;
                coef->MCU_ctr = MCU_col_num;
                return JPEG_SUSPENDED;
            }
        }
        coef->MCU_ctr = 0;
    }
    return finishInputRow(cinfo);
}

bool outputModulesReady(j_decompress_ptr cinfo) {
    return cinfo->idct && cinfo->inputctl && cinfo->inputctl->consume_input &&
           cinfo->output_iMCU_row < cinfo->total_iMCU_rows;
}

// Block rows of a component holding real data in the current output iMCU
// row: all of them except in the last one.
int outputBlockRows(j_decompress_ptr cinfo, const jpeg_component_info* compptr) {
    if (cinfo->output_iMCU_row < cinfo->total_iMCU_rows - 1) return compptr->v_samp_factor;
    // Not last_row_height, which belongs to the input side's scan.
    const int block_rows = static_cast<int>(compptr->height_in_blocks % static_cast<JDIMENSION>(compptr->v_samp_factor));
    return block_rows == 0 ? compptr->v_samp_factor : block_rows;
}

// Multi-scan files: transforms one iMCU row of every needed component from
// the arrays, first letting the input get ahead of the output.
int decompress_data(j_decompress_ptr cinfo, JSAMPIMAGE output_buf) {
    CoefController* coef = coefOf(cinfo);
    if (!outputModulesReady(cinfo)) return JPEG_SUSPENDED;
    while (cinfo->input_scan_number < cinfo->output_scan_number ||
           (cinfo->input_scan_number == cinfo->output_scan_number &&
            cinfo->input_iMCU_row <= cinfo->output_iMCU_row)) {
        // After the end of the image no more input comes: the arrays are
        // as complete as they get.
        if (cinfo->inputctl->eoi_reached) break;
        if (cinfo->inputctl->consume_input(cinfo) == JPEG_SUSPENDED) return JPEG_SUSPENDED;
    }

    JBLOCKARRAY buffers[MAX_COMPONENTS] = {};
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info* compptr = &cinfo->comp_info[ci];
        if (!compptr->component_needed) continue;
        buffers[ci] = cinfo->mem->access_virt_barray(
            reinterpret_cast<j_common_ptr>(cinfo), coef->whole_image[ci],
            cinfo->output_iMCU_row * static_cast<JDIMENSION>(compptr->v_samp_factor),
            static_cast<JDIMENSION>(compptr->v_samp_factor), 0);
        if (!buffers[ci]) return JPEG_SUSPENDED;
    }

    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        jpeg_component_info* compptr = &cinfo->comp_info[ci];
        if (!compptr->component_needed) continue;
        const int block_rows = outputBlockRows(cinfo, compptr);
        const inverse_DCT_method_ptr inverse_DCT = cinfo->idct->inverse_DCT[ci];
        JSAMPARRAY output_ptr = output_buf[ci];
        for (int block_row = 0; block_row < block_rows; ++block_row) {
            JBLOCKROW buffer_ptr = buffers[ci][block_row];
            JDIMENSION output_col = 0;
            for (JDIMENSION block_num = 0; block_num < compptr->width_in_blocks; ++block_num) {
                inverse_DCT(cinfo, compptr, buffer_ptr[0], output_ptr, output_col);
                ++buffer_ptr;
                output_col += static_cast<JDIMENSION>(compptr->DCT_scaled_size);
            }
            output_ptr += compptr->DCT_scaled_size;
        }
    }

    if (++cinfo->output_iMCU_row < cinfo->total_iMCU_rows) return JPEG_ROW_COMPLETED;
    return JPEG_SCAN_COMPLETED;
}

// Whether block smoothing can and should run on this output pass: a
// progressive file, every component's quantization table latched with
// nonzero DC and first five AC quantizers (they are divisors), every DC
// at least partly known, and some of the first five AC coefficients of
// some component not fully known. Latches those coefficients' coef_bits.
bool smoothing_ok(j_decompress_ptr cinfo) {
    CoefController* coef = coefOf(cinfo);
    if (!cinfo->progressive_mode || !cinfo->coef_bits) return false;
    if (!coef->coef_bits_latch) {
        coef->coef_bits_latch = static_cast<int*>(
            cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                    size_t(cinfo->num_components) * SAVED_COEFS * sizeof(int)));
        if (!coef->coef_bits_latch) return false;
    }
    int* coef_bits_latch = coef->coef_bits_latch;
    bool smoothing_useful = false;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const JQUANT_TBL* qtable = cinfo->comp_info[ci].quant_table;
        if (!qtable) return false;
        if (qtable->quantval[0] == 0 || qtable->quantval[Q01_POS] == 0 || qtable->quantval[Q10_POS] == 0 ||
            qtable->quantval[Q20_POS] == 0 || qtable->quantval[Q11_POS] == 0 || qtable->quantval[Q02_POS] == 0) {
            return false;
        }
        const int* coef_bits = cinfo->coef_bits[ci];
        if (coef_bits[0] < 0) return false;
        for (int coefi = 1; coefi <= 5; ++coefi) {
            coef_bits_latch[coefi] = coef_bits[coefi];
            if (coef_bits[coefi] != 0) smoothing_useful = true;
        }
        coef_bits_latch += SAVED_COEFS;
    }
    return smoothing_useful;
}

// The estimate of one AC coefficient from num (a weighted sum of DC
// differences times the DC quantizer) and the coefficient's quantizer q,
// rounded, and limited below 2^Al when its low Al bits are all that is
// unknown. Carried in 32-bit two's complement like the rest of the codec.
JCOEF predictCoefficient(int32_t num, int32_t q, int Al) {
    const bool limited = Al > 0 && Al < 31;
    int32_t pred;
    if (num >= 0) {
        pred = wrap32(int64_t{q} * 128 + num) / (q * 256);
        if (limited && pred >= (1 << Al)) pred = (1 << Al) - 1;
    } else {
        pred = wrap32(int64_t{q} * 128 - num) / (q * 256);
        if (limited && pred >= (1 << Al)) pred = (1 << Al) - 1;
        pred = -pred;
    }
    return static_cast<JCOEF>(pred);
}

// decompress_data with block smoothing: each block's still-zero, not fully
// known AC01, AC10, AC20, AC11 and AC02 are estimated from the DC values
// of the block and its eight neighbours (the edge blocks standing in for
// missing neighbours) before the transform. The input is kept one block
// row ahead while it is still reading DC values, so the row below is
// known.
int decompress_smooth_data(j_decompress_ptr cinfo, JSAMPIMAGE output_buf) {
    CoefController* coef = coefOf(cinfo);
    if (!outputModulesReady(cinfo) || !coef->coef_bits_latch) return JPEG_SUSPENDED;
    const JDIMENSION last_iMCU_row = cinfo->total_iMCU_rows - 1;

    while (cinfo->input_scan_number <= cinfo->output_scan_number && !cinfo->inputctl->eoi_reached) {
        if (cinfo->input_scan_number == cinfo->output_scan_number) {
            // Normally the input should have finished the current row; a
            // DC scan should be one row further still.
            const JDIMENSION delta = cinfo->Ss == 0 ? 1 : 0;
            if (cinfo->input_iMCU_row > cinfo->output_iMCU_row + delta) break;
        }
        if (cinfo->inputctl->consume_input(cinfo) == JPEG_SUSPENDED) return JPEG_SUSPENDED;
    }

    // The current iMCU row of each needed component and its neighbours
    // (the previous iMCU row unless at the top, the next unless at the
    // bottom).
    struct Window {
        JBLOCKARRAY buffer;  // at the current iMCU row
        int block_rows;
        bool first_row, last_row;
    };
    Window windows[MAX_COMPONENTS] = {};
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info* compptr = &cinfo->comp_info[ci];
        if (!compptr->component_needed) continue;
        Window& w = windows[ci];
        const JDIMENSION v = static_cast<JDIMENSION>(compptr->v_samp_factor);
        JDIMENSION access_rows;
        w.block_rows = outputBlockRows(cinfo, compptr);
        if (cinfo->output_iMCU_row < last_iMCU_row) {
            access_rows = v * 2;  // this and the next iMCU row
            w.last_row = false;
        } else {
            access_rows = static_cast<JDIMENSION>(w.block_rows);
            w.last_row = true;
        }
        auto* common = reinterpret_cast<j_common_ptr>(cinfo);
        if (cinfo->output_iMCU_row > 0) {
            access_rows += v;  // and the previous one
            w.buffer = cinfo->mem->access_virt_barray(common, coef->whole_image[ci], (cinfo->output_iMCU_row - 1) * v,
                                                      access_rows, 0);
            if (w.buffer) w.buffer += v;
            w.first_row = false;
        } else {
            w.buffer = cinfo->mem->access_virt_barray(common, coef->whole_image[ci], 0, access_rows, 0);
            w.first_row = true;
        }
        if (!w.buffer || !compptr->quant_table) return JPEG_SUSPENDED;
    }

    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        jpeg_component_info* compptr = &cinfo->comp_info[ci];
        if (!compptr->component_needed) continue;
        const Window& w = windows[ci];
        const int* coef_bits = coef->coef_bits_latch + ci * SAVED_COEFS;
        const JQUANT_TBL* quanttbl = compptr->quant_table;
        const int32_t Q00 = quanttbl->quantval[0];
        const int32_t Q01 = quanttbl->quantval[Q01_POS];
        const int32_t Q10 = quanttbl->quantval[Q10_POS];
        const int32_t Q20 = quanttbl->quantval[Q20_POS];
        const int32_t Q11 = quanttbl->quantval[Q11_POS];
        const int32_t Q02 = quanttbl->quantval[Q02_POS];
        const inverse_DCT_method_ptr inverse_DCT = cinfo->idct->inverse_DCT[ci];
        JSAMPARRAY output_ptr = output_buf[ci];
        for (int block_row = 0; block_row < w.block_rows; ++block_row) {
            JBLOCKROW buffer_ptr = w.buffer[block_row];
            JBLOCKROW prev_block_row = w.first_row && block_row == 0 ? buffer_ptr : w.buffer[block_row - 1];
            JBLOCKROW next_block_row =
                w.last_row && block_row == w.block_rows - 1 ? buffer_ptr : w.buffer[block_row + 1];
            // A sliding window of the 3x3 DC values; all nine start at the
            // first column, which is right for a picture one block wide.
            int DC1, DC2, DC3, DC4, DC5, DC6, DC7, DC8, DC9;
            DC1 = DC2 = DC3 = prev_block_row[0][0];
            DC4 = DC5 = DC6 = buffer_ptr[0][0];
            DC7 = DC8 = DC9 = next_block_row[0][0];
            JDIMENSION output_col = 0;
            const JDIMENSION last_block_column = compptr->width_in_blocks - 1;
            for (JDIMENSION block_num = 0; block_num <= last_block_column; ++block_num) {
                JBLOCK workspace;
                jcopy_block_row(buffer_ptr, &workspace, 1);
                if (block_num < last_block_column) {
                    DC3 = prev_block_row[1][0];
                    DC6 = buffer_ptr[1][0];
                    DC9 = next_block_row[1][0];
                }
                // An estimate only where the coefficient is still zero and
                // not known to be exact.
                int Al;
                if ((Al = coef_bits[1]) != 0 && workspace[1] == 0) {
                    workspace[1] = predictCoefficient(wrap32(int64_t{36} * Q00 * (DC4 - DC6)), Q01, Al);
                }
                if ((Al = coef_bits[2]) != 0 && workspace[8] == 0) {
                    workspace[8] = predictCoefficient(wrap32(int64_t{36} * Q00 * (DC2 - DC8)), Q10, Al);
                }
                if ((Al = coef_bits[3]) != 0 && workspace[16] == 0) {
                    workspace[16] = predictCoefficient(wrap32(int64_t{9} * Q00 * (DC2 + DC8 - 2 * DC5)), Q20, Al);
                }
                if ((Al = coef_bits[4]) != 0 && workspace[9] == 0) {
                    workspace[9] = predictCoefficient(wrap32(int64_t{5} * Q00 * (DC1 - DC3 - DC7 + DC9)), Q11, Al);
                }
                if ((Al = coef_bits[5]) != 0 && workspace[2] == 0) {
                    workspace[2] = predictCoefficient(wrap32(int64_t{9} * Q00 * (DC4 + DC6 - 2 * DC5)), Q02, Al);
                }
                inverse_DCT(cinfo, compptr, workspace, output_ptr, output_col);
                DC1 = DC2;
                DC2 = DC3;
                DC4 = DC5;
                DC5 = DC6;
                DC7 = DC8;
                DC8 = DC9;
                ++buffer_ptr;
                ++prev_block_row;
                ++next_block_row;
                output_col += static_cast<JDIMENSION>(compptr->DCT_scaled_size);
            }
            output_ptr += compptr->DCT_scaled_size;
        }
    }

    if (++cinfo->output_iMCU_row < cinfo->total_iMCU_rows) return JPEG_ROW_COMPLETED;
    return JPEG_SCAN_COMPLETED;
}

// Chooses plain or smoothing output for a multi-scan file and starts at
// the top.
void start_output_pass(j_decompress_ptr cinfo) {
    CoefController* coef = coefOf(cinfo);
    if (coef->pub.coef_arrays) {
        coef->pub.decompress_data =
            cinfo->do_block_smoothing && smoothing_ok(cinfo) ? decompress_smooth_data : decompress_data;
    }
    cinfo->output_iMCU_row = 0;
}

// The frame values the buffers are sized by.
bool frameFits(j_decompress_ptr cinfo) {
    if (!cinfo->comp_info || cinfo->num_components < 1 || cinfo->num_components > MAX_COMPONENTS) return false;
    if (cinfo->total_iMCU_rows < 1) return false;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info& comp = cinfo->comp_info[ci];
        if (comp.h_samp_factor < 1 || comp.h_samp_factor > MAX_SAMP_FACTOR) return false;
        if (comp.v_samp_factor < 1 || comp.v_samp_factor > MAX_SAMP_FACTOR) return false;
        if (comp.width_in_blocks < 1 || comp.height_in_blocks < 1 || comp.DCT_scaled_size < 1) return false;
    }
    return true;
}

}  // namespace

void jinit_d_coef_controller(j_decompress_ptr cinfo, boolean need_full_buffer) {
    cinfo->coef = nullptr;
    if (!cinfo->mem || !frameFits(cinfo)) return;
    auto* common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* coef = static_cast<CoefController*>(cinfo->mem->alloc_small(common, JPOOL_IMAGE, sizeof(CoefController)));
    if (!coef) return;
    coef->pub.start_input_pass = start_input_pass;
    coef->pub.start_output_pass = start_output_pass;
    coef->coef_bits_latch = nullptr;
    coef->scan_fits = 0;
    coef->MCU_ctr = 0;
    coef->MCU_vert_offset = 0;
    coef->MCU_rows_per_iMCU_row = 0;
    for (int ci = 0; ci < MAX_COMPONENTS; ++ci) coef->whole_image[ci] = nullptr;
    for (int i = 0; i < D_MAX_BLOCKS_IN_MCU; ++i) coef->MCU_buffer[i] = nullptr;

    if (need_full_buffer) {
        // A pre-zeroed array per component, padded to whole iMCUs; block
        // smoothing may look at three iMCU rows at once.
        for (int ci = 0; ci < cinfo->num_components; ++ci) {
            const jpeg_component_info* compptr = &cinfo->comp_info[ci];
            JDIMENSION access_rows = static_cast<JDIMENSION>(compptr->v_samp_factor);
            if (cinfo->progressive_mode) access_rows *= 3;
            coef->whole_image[ci] = cinfo->mem->request_virt_barray(
                common, JPOOL_IMAGE, 1,
                static_cast<JDIMENSION>(jround_up(compptr->width_in_blocks, compptr->h_samp_factor)),
                static_cast<JDIMENSION>(jround_up(compptr->height_in_blocks, compptr->v_samp_factor)), access_rows);
            if (!coef->whole_image[ci]) return;
        }
        coef->pub.consume_data = consume_data;
        coef->pub.decompress_data = decompress_data;
        coef->pub.coef_arrays = coef->whole_image;
    } else {
        auto buffer = static_cast<JBLOCKROW>(
            cinfo->mem->alloc_large(common, JPOOL_IMAGE, D_MAX_BLOCKS_IN_MCU * sizeof(JBLOCK)));
        if (!buffer) return;
        for (int i = 0; i < D_MAX_BLOCKS_IN_MCU; ++i) coef->MCU_buffer[i] = buffer + i;
        coef->pub.consume_data = dummy_consume_data;
        coef->pub.decompress_data = decompress_onepass;
        coef->pub.coef_arrays = nullptr;
    }
    cinfo->coef = &coef->pub;
}

}  // namespace zol
