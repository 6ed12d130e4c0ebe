// The JPEG codec's modules and how they call one another. Each module is a
// struct of operations that its jinit_ routine allocates in the image pool
// and hangs on the decompression or compression object; the structs below
// are each module's public part, which it extends privately.
#pragma once

#include "codecs/jpeg/jpeg_lib.h"
#include "codecs/jpeg/jpeg_messages.h"

namespace zol {

// Global states of the objects.
constexpr int CSTATE_START = 100;
constexpr int CSTATE_SCANNING = 101;
constexpr int CSTATE_RAW_OK = 102;
constexpr int CSTATE_WRCOEFS = 103;
constexpr int DSTATE_START = 200;
constexpr int DSTATE_INHEADER = 201;
constexpr int DSTATE_READY = 202;
constexpr int DSTATE_PRELOAD = 203;
constexpr int DSTATE_PRESCAN = 204;
constexpr int DSTATE_SCANNING = 205;
constexpr int DSTATE_RAW_OK = 206;
constexpr int DSTATE_BUFIMAGE = 207;
constexpr int DSTATE_BUFPOST = 208;
constexpr int DSTATE_RDCOEFS = 209;
constexpr int DSTATE_STOPPING = 210;

enum J_BUF_MODE { JBUF_PASS_THRU, JBUF_SAVE_SOURCE, JBUF_CRANK_DEST, JBUF_SAVE_DATA };

using jpeg_marker_parser_method = boolean (*)(j_decompress_ptr cinfo);

// ---------------------------------------------------------------- decompression

struct jpeg_decomp_master {
    void (*prepare_for_output_pass)(j_decompress_ptr cinfo);
    void (*finish_output_pass)(j_decompress_ptr cinfo);
    boolean is_dummy_pass;
};

struct jpeg_input_controller {
    int (*consume_input)(j_decompress_ptr cinfo);
    void (*reset_input_controller)(j_decompress_ptr cinfo);
    void (*start_input_pass)(j_decompress_ptr cinfo);
    void (*finish_input_pass)(j_decompress_ptr cinfo);
    boolean has_multiple_scans;
    boolean eoi_reached;
};

struct jpeg_d_main_controller {
    void (*start_pass)(j_decompress_ptr cinfo, J_BUF_MODE pass_mode);
    void (*process_data)(j_decompress_ptr cinfo, JSAMPARRAY output_buf, JDIMENSION* out_row_ctr,
                         JDIMENSION out_rows_avail);
};

struct jpeg_d_coef_controller {
    void (*start_input_pass)(j_decompress_ptr cinfo);
    int (*consume_data)(j_decompress_ptr cinfo);
    void (*start_output_pass)(j_decompress_ptr cinfo);
    int (*decompress_data)(j_decompress_ptr cinfo, JSAMPIMAGE output_buf);
    jvirt_barray_ptr* coef_arrays;
};

struct jpeg_d_post_controller {
    void (*start_pass)(j_decompress_ptr cinfo, J_BUF_MODE pass_mode);
    void (*post_process_data)(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION* in_row_group_ctr,
                              JDIMENSION in_row_groups_avail, JSAMPARRAY output_buf, JDIMENSION* out_row_ctr,
                              JDIMENSION out_rows_avail);
};

struct jpeg_marker_reader {
    void (*reset_marker_reader)(j_decompress_ptr cinfo);
    // JPEG_SUSPENDED, JPEG_REACHED_SOS or JPEG_REACHED_EOI.
    int (*read_markers)(j_decompress_ptr cinfo);
    jpeg_marker_parser_method read_restart_marker;
    boolean saw_SOI;
    boolean saw_SOF;
    int next_restart_num;
    unsigned int discarded_bytes;
};

struct jpeg_entropy_decoder {
    void (*start_pass)(j_decompress_ptr cinfo);
    // False: suspend (the coefficient controller tries the same MCU again).
    boolean (*decode_mcu)(j_decompress_ptr cinfo, JBLOCKROW* MCU_data);
    // Never set by the sequential decoder: its MCUs after the end of the
    // data are decoded from zero bits. The progressive decoder sets it when
    // a segment's data has ended or is damaged, and then leaves the rest of
    // the segment's blocks as the earlier scans left them.
    boolean insufficient_data;
};

using inverse_DCT_method_ptr = void (*)(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                                        JSAMPARRAY output_buf, JDIMENSION output_col);

struct jpeg_inverse_dct {
    void (*start_pass)(j_decompress_ptr cinfo);
    inverse_DCT_method_ptr inverse_DCT[MAX_COMPONENTS];
};

struct jpeg_upsampler {
    void (*start_pass)(j_decompress_ptr cinfo);
    void (*upsample)(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION* in_row_group_ctr,
                     JDIMENSION in_row_groups_avail, JSAMPARRAY output_buf, JDIMENSION* out_row_ctr,
                     JDIMENSION out_rows_avail);
    boolean need_context_rows;
};

struct jpeg_color_deconverter {
    void (*start_pass)(j_decompress_ptr cinfo);
    void (*color_convert)(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY output_buf,
                          int num_rows);
};

struct jpeg_color_quantizer {
    void (*start_pass)(j_decompress_ptr cinfo, boolean is_pre_scan);
    void (*color_quantize)(j_decompress_ptr cinfo, JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows);
    void (*finish_pass)(j_decompress_ptr cinfo);
    void (*new_color_map)(j_decompress_ptr cinfo);
};

// ---------------------------------------------------------------- compression

struct jpeg_comp_master {
    void (*prepare_for_pass)(j_compress_ptr cinfo);
    void (*pass_startup)(j_compress_ptr cinfo);
    void (*finish_pass)(j_compress_ptr cinfo);
    boolean call_pass_startup;
    boolean is_last_pass;
};

struct jpeg_c_main_controller {
    void (*start_pass)(j_compress_ptr cinfo, J_BUF_MODE pass_mode);
    void (*process_data)(j_compress_ptr cinfo, JSAMPARRAY input_buf, JDIMENSION* in_row_ctr, JDIMENSION in_rows_avail);
};

struct jpeg_c_prep_controller {
    void (*start_pass)(j_compress_ptr cinfo, J_BUF_MODE pass_mode);
    void (*pre_process_data)(j_compress_ptr cinfo, JSAMPARRAY input_buf, JDIMENSION* in_row_ctr,
                             JDIMENSION in_rows_avail, JSAMPIMAGE output_buf, JDIMENSION* out_row_group_ctr,
                             JDIMENSION out_row_groups_avail);
};

struct jpeg_c_coef_controller {
    void (*start_pass)(j_compress_ptr cinfo, J_BUF_MODE pass_mode);
    boolean (*compress_data)(j_compress_ptr cinfo, JSAMPIMAGE input_buf);
};

struct jpeg_color_converter {
    void (*start_pass)(j_compress_ptr cinfo);
    void (*color_convert)(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf, JDIMENSION output_row,
                          int num_rows);
};

struct jpeg_downsampler {
    void (*start_pass)(j_compress_ptr cinfo);
    void (*downsample)(j_compress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION in_row_index, JSAMPIMAGE output_buf,
                       JDIMENSION out_row_group_index);
    boolean need_context_rows;
};

struct jpeg_forward_dct {
    void (*start_pass)(j_compress_ptr cinfo);
    void (*forward_DCT)(j_compress_ptr cinfo, jpeg_component_info* compptr, JSAMPARRAY sample_data,
                        JBLOCKROW coef_blocks, JDIMENSION start_row, JDIMENSION start_col, JDIMENSION num_blocks);
};

struct jpeg_entropy_encoder {
    void (*start_pass)(j_compress_ptr cinfo, boolean gather_statistics);
    boolean (*encode_mcu)(j_compress_ptr cinfo, JBLOCKROW* MCU_data);
    void (*finish_pass)(j_compress_ptr cinfo);
};

struct jpeg_marker_writer {
    void (*write_file_header)(j_compress_ptr cinfo);
    void (*write_frame_header)(j_compress_ptr cinfo);
    void (*write_scan_header)(j_compress_ptr cinfo);
    void (*write_file_trailer)(j_compress_ptr cinfo);
    void (*write_tables_only)(j_compress_ptr cinfo);
    void (*write_marker_header)(j_compress_ptr cinfo, int marker, unsigned int datalen);
    void (*write_marker_byte)(j_compress_ptr cinfo, int val);
};

// ---------------------------------------------------------------- module set-up

// Decompression (each returns having done nothing when it cannot allocate).
void jinit_master_decompress(j_decompress_ptr cinfo);
void jinit_d_main_controller(j_decompress_ptr cinfo, boolean need_full_buffer);
void jinit_d_coef_controller(j_decompress_ptr cinfo, boolean need_full_buffer);
void jinit_d_post_controller(j_decompress_ptr cinfo, boolean need_full_buffer);
void jinit_input_controller(j_decompress_ptr cinfo);
void jinit_marker_reader(j_decompress_ptr cinfo);
void jinit_huff_decoder(j_decompress_ptr cinfo);
void jinit_phuff_decoder(j_decompress_ptr cinfo);
void jinit_inverse_dct(j_decompress_ptr cinfo);
void jinit_upsampler(j_decompress_ptr cinfo);
void jinit_color_deconverter(j_decompress_ptr cinfo);

// Compression.
void jinit_compress_master(j_compress_ptr cinfo);
void jinit_c_master_control(j_compress_ptr cinfo, boolean transcode_only);
void jinit_c_main_controller(j_compress_ptr cinfo, boolean need_full_buffer);
void jinit_c_prep_controller(j_compress_ptr cinfo, boolean need_full_buffer);
void jinit_c_coef_controller(j_compress_ptr cinfo, boolean need_full_buffer);
void jinit_color_converter(j_compress_ptr cinfo);
void jinit_downsampler(j_compress_ptr cinfo);
void jinit_forward_dct(j_compress_ptr cinfo);
void jinit_huff_encoder(j_compress_ptr cinfo);
void jinit_marker_writer(j_compress_ptr cinfo);

// Memory manager: creates cinfo->mem, or leaves it null when it cannot.
void jinit_memory_mgr(j_common_ptr cinfo);

// The integer DCTs.
void jpeg_idct_islow(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                     JDIMENSION output_col);
using DCTELEM = int32_t;
void jpeg_fdct_islow(DCTELEM* data);

// Huffman tables for the encoder's optimal-table pass.
void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

// ---------------------------------------------------------------- utilities

long jdiv_round_up(long a, long b);
long jround_up(long a, long b);
void jcopy_sample_rows(JSAMPARRAY input_array, int source_row, JSAMPARRAY output_array, int dest_row, int num_rows,
                       JDIMENSION num_cols);
void jcopy_block_row(JBLOCKROW input_row, JBLOCKROW output_row, JDIMENSION num_blocks);
void jzero_far(void* target, size_t bytestozero);

// Zigzag position k -> natural index; 16 extra entries of 63 guard against
// a corrupt run walking past the end.
extern const int jpeg_natural_order[DCTSIZE2 + 16];

// Arithmetic helpers of the fixed-point routines.
constexpr INT32 ONE = 1;
constexpr int RANGE_MASK = MAXJSAMPLE * 4 + 3;
inline INT32 RIGHT_SHIFT(INT32 x, int shft) { return x >> shft; }
// Rounds and shifts; the sum wraps as 32-bit arithmetic does rather than
// overflowing on the extreme values damaged data can produce.
inline INT32 DESCALE(INT32 x, int n) {
    return RIGHT_SHIFT(static_cast<INT32>(static_cast<uint32_t>(x) + (uint32_t{1} << (n - 1))), n);
}

// The sample range-limit table set up by the master: indexing it with
// value + CENTERJSAMPLE, masked by RANGE_MASK, clamps to 0..255.
inline JSAMPLE* IDCT_range_limit(j_decompress_ptr cinfo) { return cinfo->sample_range_limit + CENTERJSAMPLE; }

}  // namespace zol
