// The JPEG codec's public interface: decompression and compression objects,
// caller-supplied data source and destination, a replaceable error manager
// with a numbered message table and a pooled memory manager. It follows the
// classic release-6b layout (library version 62) so that its clients read
// like any libjpeg client, but it lives in namespace zol and never aborts:
// where the classic library raises a fatal error, these routines return a
// failure result instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zol {

// ---------------------------------------------------------------- basics

using boolean = int;
using JSAMPLE = uint8_t;
using JCOEF = int16_t;
using JOCTET = uint8_t;
using UINT8 = uint8_t;
using UINT16 = uint16_t;
using INT32 = int32_t;
using JDIMENSION = uint32_t;

using JSAMPROW = JSAMPLE*;
using JSAMPARRAY = JSAMPROW*;
using JSAMPIMAGE = JSAMPARRAY*;
using JBLOCK = JCOEF[64];
using JBLOCKROW = JBLOCK*;
using JBLOCKARRAY = JBLOCKROW*;
using JBLOCKIMAGE = JBLOCKARRAY*;
using JCOEFPTR = JCOEF*;

constexpr int JPEG_LIB_VERSION = 62;
constexpr const char* JVERSION = "6b  27-Mar-1998";

constexpr int MAXJSAMPLE = 255;
constexpr int CENTERJSAMPLE = 128;
constexpr int BITS_IN_JSAMPLE = 8;

constexpr int DCTSIZE = 8;
constexpr int DCTSIZE2 = 64;
constexpr int NUM_QUANT_TBLS = 4;
constexpr int NUM_HUFF_TBLS = 4;
constexpr int NUM_ARITH_TBLS = 16;
constexpr int MAX_COMPS_IN_SCAN = 4;
constexpr int MAX_SAMP_FACTOR = 4;
constexpr int C_MAX_BLOCKS_IN_MCU = 10;
constexpr int D_MAX_BLOCKS_IN_MCU = 10;
constexpr int MAX_COMPONENTS = 10;
constexpr JDIMENSION JPEG_MAX_DIMENSION = 65500;

// Results of jpeg_read_header and jpeg_consume_input.
constexpr int JPEG_SUSPENDED = 0;
constexpr int JPEG_HEADER_OK = 1;
constexpr int JPEG_HEADER_TABLES_ONLY = 2;
constexpr int JPEG_REACHED_SOS = 1;
constexpr int JPEG_REACHED_EOI = 2;
constexpr int JPEG_ROW_COMPLETED = 3;
constexpr int JPEG_SCAN_COMPLETED = 4;

// Marker codes.
constexpr int JPEG_RST0 = 0xD0;
constexpr int JPEG_EOI = 0xD9;
constexpr int JPEG_APP0 = 0xE0;
constexpr int JPEG_COM = 0xFE;

// Memory pools.
constexpr int JPOOL_PERMANENT = 0;
constexpr int JPOOL_IMAGE = 1;
constexpr int JPOOL_NUMPOOLS = 2;

// ---------------------------------------------------------------- tables

struct JQUANT_TBL {
    UINT16 quantval[DCTSIZE2];  // natural (not zigzag) order
    boolean sent_table;
};

struct JHUFF_TBL {
    UINT8 bits[17];      // bits[k] = number of codes of length k; bits[0] unused
    UINT8 huffval[256];  // symbols in order of increasing code length
    boolean sent_table;
};

struct jpeg_component_info {
    int component_id;
    int component_index;
    int h_samp_factor;
    int v_samp_factor;
    int quant_tbl_no;
    int dc_tbl_no;
    int ac_tbl_no;
    JDIMENSION width_in_blocks;
    JDIMENSION height_in_blocks;
    int DCT_scaled_size;
    JDIMENSION downsampled_width;
    JDIMENSION downsampled_height;
    boolean component_needed;
    int MCU_width;
    int MCU_height;
    int MCU_blocks;
    int MCU_sample_width;
    int last_col_width;
    int last_row_height;
    JQUANT_TBL* quant_table;
    void* dct_table;
};

struct jpeg_scan_info {
    int comps_in_scan;
    int component_index[MAX_COMPS_IN_SCAN];
    int Ss, Se;
    int Ah, Al;
};

struct jpeg_marker_struct {
    jpeg_marker_struct* next;
    UINT8 marker;
    unsigned int original_length;
    unsigned int data_length;
    JOCTET* data;
};
using jpeg_saved_marker_ptr = jpeg_marker_struct*;

enum J_COLOR_SPACE { JCS_UNKNOWN, JCS_GRAYSCALE, JCS_RGB, JCS_YCbCr, JCS_CMYK, JCS_YCCK };
enum J_DCT_METHOD { JDCT_ISLOW, JDCT_IFAST, JDCT_FLOAT };
constexpr J_DCT_METHOD JDCT_DEFAULT = JDCT_ISLOW;
enum J_DITHER_MODE { JDITHER_NONE, JDITHER_ORDERED, JDITHER_FS };

// ---------------------------------------------------------------- objects

struct jpeg_error_mgr;
struct jpeg_memory_mgr;
struct jpeg_progress_mgr;
struct jpeg_source_mgr;
struct jpeg_destination_mgr;
struct jpeg_common_struct;
struct jpeg_decompress_struct;
struct jpeg_compress_struct;

using j_common_ptr = jpeg_common_struct*;
using j_decompress_ptr = jpeg_decompress_struct*;
using j_compress_ptr = jpeg_compress_struct*;

// Decompression modules (private to the codec).
struct jpeg_decomp_master;
struct jpeg_d_main_controller;
struct jpeg_d_coef_controller;
struct jpeg_d_post_controller;
struct jpeg_input_controller;
struct jpeg_marker_reader;
struct jpeg_entropy_decoder;
struct jpeg_inverse_dct;
struct jpeg_upsampler;
struct jpeg_color_deconverter;
struct jpeg_color_quantizer;

// Compression modules (private to the codec).
struct jpeg_comp_master;
struct jpeg_c_main_controller;
struct jpeg_c_prep_controller;
struct jpeg_c_coef_controller;
struct jpeg_marker_writer;
struct jpeg_color_converter;
struct jpeg_downsampler;
struct jpeg_forward_dct;
struct jpeg_entropy_encoder;

// The fields common to both object kinds, first in each.
#define ZOL_JPEG_COMMON_FIELDS                                                 \
    jpeg_error_mgr* err;                                                       \
    jpeg_memory_mgr* mem;                                                      \
    jpeg_progress_mgr* progress;                                               \
    void* client_data;                                                         \
    boolean is_decompressor;                                                   \
    int global_state

struct jpeg_common_struct {
    ZOL_JPEG_COMMON_FIELDS;
};

struct jpeg_decompress_struct {
    ZOL_JPEG_COMMON_FIELDS;

    jpeg_source_mgr* src;

    // From the file header.
    JDIMENSION image_width;
    JDIMENSION image_height;
    int num_components;
    J_COLOR_SPACE jpeg_color_space;

    // Decompression parameters, set by the client before jpeg_start_decompress.
    J_COLOR_SPACE out_color_space;
    unsigned int scale_num, scale_denom;
    double output_gamma;
    boolean buffered_image;
    boolean raw_data_out;
    J_DCT_METHOD dct_method;
    boolean do_fancy_upsampling;
    boolean do_block_smoothing;
    boolean quantize_colors;
    J_DITHER_MODE dither_mode;
    boolean two_pass_quantize;
    int desired_number_of_colors;
    boolean enable_1pass_quant;
    boolean enable_external_quant;
    boolean enable_2pass_quant;

    // Output image description, valid after jpeg_start_decompress.
    JDIMENSION output_width;
    JDIMENSION output_height;
    int out_color_components;
    int output_components;
    int rec_outbuf_height;
    int actual_number_of_colors;
    JSAMPARRAY colormap;

    // State.
    JDIMENSION output_scanline;
    int input_scan_number;
    JDIMENSION input_iMCU_row;
    int output_scan_number;
    JDIMENSION output_iMCU_row;
    int (*coef_bits)[DCTSIZE2];

    // Tables.
    JQUANT_TBL* quant_tbl_ptrs[NUM_QUANT_TBLS];
    JHUFF_TBL* dc_huff_tbl_ptrs[NUM_HUFF_TBLS];
    JHUFF_TBL* ac_huff_tbl_ptrs[NUM_HUFF_TBLS];

    // From SOF and SOS.
    int data_precision;
    jpeg_component_info* comp_info;
    boolean progressive_mode;
    boolean arith_code;
    UINT8 arith_dc_L[NUM_ARITH_TBLS];
    UINT8 arith_dc_U[NUM_ARITH_TBLS];
    UINT8 arith_ac_K[NUM_ARITH_TBLS];
    unsigned int restart_interval;

    boolean saw_JFIF_marker;
    UINT8 JFIF_major_version;
    UINT8 JFIF_minor_version;
    UINT8 density_unit;
    UINT16 X_density;
    UINT16 Y_density;
    boolean saw_Adobe_marker;
    UINT8 Adobe_transform;
    boolean CCIR601_sampling;
    jpeg_saved_marker_ptr marker_list;

    // Derived from the frame and scan headers.
    int max_h_samp_factor;
    int max_v_samp_factor;
    int min_DCT_scaled_size;
    JDIMENSION total_iMCU_rows;
    JSAMPLE* sample_range_limit;
    int comps_in_scan;
    jpeg_component_info* cur_comp_info[MAX_COMPS_IN_SCAN];
    JDIMENSION MCUs_per_row;
    JDIMENSION MCU_rows_in_scan;
    int blocks_in_MCU;
    int MCU_membership[D_MAX_BLOCKS_IN_MCU];
    int Ss, Se, Ah, Al;

    int unread_marker;
    // Set by a data source that ran out of input and supplied a synthetic
    // end-of-image marker; cleared by the marker reader on every entry.
    int endOfDataFlag;

    // DHT markers count 1 and SOS markers 2; an EOI ends the image only
    // while the count is at least 1. Kept per object, so one file's
    // decode cannot change how the next one ends.
    int tables_and_scans_seen;

    // The modules.
    jpeg_decomp_master* master;
    jpeg_d_main_controller* main;
    jpeg_d_coef_controller* coef;
    jpeg_d_post_controller* post;
    jpeg_input_controller* inputctl;
    jpeg_marker_reader* marker;
    jpeg_entropy_decoder* entropy;
    jpeg_inverse_dct* idct;
    jpeg_upsampler* upsample;
    jpeg_color_deconverter* cconvert;
    jpeg_color_quantizer* cquantize;
};

struct jpeg_compress_struct {
    ZOL_JPEG_COMMON_FIELDS;

    jpeg_destination_mgr* dest;

    // Description of the source image, set by the client.
    JDIMENSION image_width;
    JDIMENSION image_height;
    int input_components;
    J_COLOR_SPACE in_color_space;
    double input_gamma;

    // Compression parameters.
    int data_precision;
    int num_components;
    J_COLOR_SPACE jpeg_color_space;
    jpeg_component_info* comp_info;
    JQUANT_TBL* quant_tbl_ptrs[NUM_QUANT_TBLS];
    JHUFF_TBL* dc_huff_tbl_ptrs[NUM_HUFF_TBLS];
    JHUFF_TBL* ac_huff_tbl_ptrs[NUM_HUFF_TBLS];
    UINT8 arith_dc_L[NUM_ARITH_TBLS];
    UINT8 arith_dc_U[NUM_ARITH_TBLS];
    UINT8 arith_ac_K[NUM_ARITH_TBLS];
    int num_scans;
    const jpeg_scan_info* scan_info;
    boolean raw_data_in;
    boolean arith_code;
    boolean optimize_coding;
    boolean CCIR601_sampling;
    int smoothing_factor;
    J_DCT_METHOD dct_method;
    unsigned int restart_interval;
    int restart_in_rows;

    // Markers written.
    boolean write_JFIF_header;
    UINT8 JFIF_major_version;
    UINT8 JFIF_minor_version;
    UINT8 density_unit;
    UINT16 X_density;
    UINT16 Y_density;
    boolean write_Adobe_marker;

    // State.
    JDIMENSION next_scanline;

    // Derived.
    boolean progressive_mode;
    int max_h_samp_factor;
    int max_v_samp_factor;
    JDIMENSION total_iMCU_rows;
    int comps_in_scan;
    jpeg_component_info* cur_comp_info[MAX_COMPS_IN_SCAN];
    JDIMENSION MCUs_per_row;
    JDIMENSION MCU_rows_in_scan;
    int blocks_in_MCU;
    int MCU_membership[C_MAX_BLOCKS_IN_MCU];
    int Ss, Se, Ah, Al;

    // The modules.
    jpeg_comp_master* master;
    jpeg_c_main_controller* main;
    jpeg_c_prep_controller* prep;
    jpeg_c_coef_controller* coef;
    jpeg_marker_writer* marker;
    jpeg_color_converter* cconvert;
    jpeg_downsampler* downsample;
    jpeg_forward_dct* fdct;
    jpeg_entropy_encoder* entropy;
    jpeg_scan_info* script_space;
    int script_space_size;
};

// ---------------------------------------------------------------- managers

struct jpeg_error_mgr {
    void (*error_exit)(j_common_ptr cinfo);
    void (*emit_message)(j_common_ptr cinfo, int msg_level);
    void (*output_message)(j_common_ptr cinfo);
    void (*format_message)(j_common_ptr cinfo, char* buffer);
    void (*reset_error_mgr)(j_common_ptr cinfo);

    int msg_code;
    union {
        int i[8];
        char s[80];
    } msg_parm;
    int trace_level;
    long num_warnings;
    const char* const* jpeg_message_table;
    int last_jpeg_message;
    const char* const* addon_message_table;
    int first_addon_message;
    int last_addon_message;
};

constexpr int JMSG_LENGTH_MAX = 200;
constexpr int JMSG_STR_PARM_MAX = 80;

struct jpeg_progress_mgr {
    void (*progress_monitor)(j_common_ptr cinfo);
    long pass_counter;
    long pass_limit;
    int completed_passes;
    int total_passes;
};

struct jpeg_source_mgr {
    const JOCTET* next_input_byte;
    size_t bytes_in_buffer;
    void (*init_source)(j_decompress_ptr cinfo);
    boolean (*fill_input_buffer)(j_decompress_ptr cinfo);
    void (*skip_input_data)(j_decompress_ptr cinfo, long num_bytes);
    boolean (*resync_to_restart)(j_decompress_ptr cinfo, int desired);
    void (*term_source)(j_decompress_ptr cinfo);
};

struct jpeg_destination_mgr {
    JOCTET* next_output_byte;
    size_t free_in_buffer;
    void (*init_destination)(j_compress_ptr cinfo);
    boolean (*empty_output_buffer)(j_compress_ptr cinfo);
    void (*term_destination)(j_compress_ptr cinfo);
};

struct jvirt_sarray_control;
struct jvirt_barray_control;
using jvirt_sarray_ptr = jvirt_sarray_control*;
using jvirt_barray_ptr = jvirt_barray_control*;

struct jpeg_memory_mgr {
    void* (*alloc_small)(j_common_ptr cinfo, int pool_id, size_t sizeofobject);
    void* (*alloc_large)(j_common_ptr cinfo, int pool_id, size_t sizeofobject);
    JSAMPARRAY (*alloc_sarray)(j_common_ptr cinfo, int pool_id, JDIMENSION samplesperrow, JDIMENSION numrows);
    JBLOCKARRAY (*alloc_barray)(j_common_ptr cinfo, int pool_id, JDIMENSION blocksperrow, JDIMENSION numrows);
    jvirt_sarray_ptr (*request_virt_sarray)(j_common_ptr cinfo, int pool_id, boolean pre_zero,
                                            JDIMENSION samplesperrow, JDIMENSION numrows, JDIMENSION maxaccess);
    jvirt_barray_ptr (*request_virt_barray)(j_common_ptr cinfo, int pool_id, boolean pre_zero,
                                            JDIMENSION blocksperrow, JDIMENSION numrows, JDIMENSION maxaccess);
    void (*realize_virt_arrays)(j_common_ptr cinfo);
    JSAMPARRAY (*access_virt_sarray)(j_common_ptr cinfo, jvirt_sarray_ptr ptr, JDIMENSION start_row,
                                     JDIMENSION num_rows, boolean writable);
    JBLOCKARRAY (*access_virt_barray)(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start_row,
                                      JDIMENSION num_rows, boolean writable);
    void (*free_pool)(j_common_ptr cinfo, int pool_id);
    void (*self_destruct)(j_common_ptr cinfo);

    long max_memory_to_use;
    long max_alloc_chunk;
    // Set once an allocation was refused for lack of memory (the system had
    // none, or the "JPEGMEM" limit was reached); never cleared. A request
    // above max_alloc_chunk does not set it.
    boolean out_of_memory;
};

// ---------------------------------------------------------------- calls

jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err);

void jpeg_CreateDecompress(j_decompress_ptr cinfo, int version, size_t structsize);
void jpeg_CreateCompress(j_compress_ptr cinfo, int version, size_t structsize);
void jpeg_destroy_decompress(j_decompress_ptr cinfo);
void jpeg_destroy_compress(j_compress_ptr cinfo);
void jpeg_abort_decompress(j_decompress_ptr cinfo);
void jpeg_abort_compress(j_compress_ptr cinfo);
void jpeg_abort(j_common_ptr cinfo);
void jpeg_destroy(j_common_ptr cinfo);

// Decompression.
int jpeg_read_header(j_decompress_ptr cinfo, boolean require_image);
boolean jpeg_start_decompress(j_decompress_ptr cinfo);
JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines);
JDIMENSION jpeg_read_raw_data(j_decompress_ptr cinfo, JSAMPIMAGE data, JDIMENSION max_lines);
boolean jpeg_finish_decompress(j_decompress_ptr cinfo);
int jpeg_consume_input(j_decompress_ptr cinfo);
boolean jpeg_input_complete(j_decompress_ptr cinfo);
boolean jpeg_has_multiple_scans(j_decompress_ptr cinfo);
boolean jpeg_resync_to_restart(j_decompress_ptr cinfo, int desired);
void jpeg_calc_output_dimensions(j_decompress_ptr cinfo);

// Compression.
void jpeg_set_defaults(j_compress_ptr cinfo);
void jpeg_set_colorspace(j_compress_ptr cinfo, J_COLOR_SPACE colorspace);
void jpeg_default_colorspace(j_compress_ptr cinfo);
void jpeg_set_quality(j_compress_ptr cinfo, int quality, boolean force_baseline);
void jpeg_set_linear_quality(j_compress_ptr cinfo, int scale_factor, boolean force_baseline);
void jpeg_add_quant_table(j_compress_ptr cinfo, int which_tbl, const unsigned int* basic_table, int scale_factor,
                          boolean force_baseline);
int jpeg_quality_scaling(int quality);
void jpeg_suppress_tables(j_compress_ptr cinfo, boolean suppress);
void jpeg_start_compress(j_compress_ptr cinfo, boolean write_all_tables);
JDIMENSION jpeg_write_scanlines(j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines);
void jpeg_finish_compress(j_compress_ptr cinfo);
void jpeg_write_tables(j_compress_ptr cinfo);

// Tables shared by both directions.
JQUANT_TBL* jpeg_alloc_quant_table(j_common_ptr cinfo);
JHUFF_TBL* jpeg_alloc_huff_table(j_common_ptr cinfo);

}  // namespace zol
