// Weak stand-ins for the codec's modules while they are being written: each
// real definition elsewhere replaces its stand-in at link time. This file
// goes away once every module is in place.
#include "codecs/jpeg/jpeg_internal.h"

#define ZOL_PENDING __attribute__((weak))

namespace zol {

ZOL_PENDING void jpeg_CreateDecompress(j_decompress_ptr, int, size_t) {}
ZOL_PENDING void jpeg_CreateCompress(j_compress_ptr, int, size_t) {}
ZOL_PENDING void jpeg_destroy_decompress(j_decompress_ptr cinfo) { jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo)); }
ZOL_PENDING void jpeg_destroy_compress(j_compress_ptr cinfo) { jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo)); }
ZOL_PENDING void jpeg_abort_decompress(j_decompress_ptr cinfo) { jpeg_abort(reinterpret_cast<j_common_ptr>(cinfo)); }
ZOL_PENDING void jpeg_abort_compress(j_compress_ptr cinfo) { jpeg_abort(reinterpret_cast<j_common_ptr>(cinfo)); }
ZOL_PENDING int jpeg_read_header(j_decompress_ptr, boolean) { return JPEG_SUSPENDED; }
ZOL_PENDING boolean jpeg_start_decompress(j_decompress_ptr) { return 0; }
ZOL_PENDING JDIMENSION jpeg_read_scanlines(j_decompress_ptr, JSAMPARRAY, JDIMENSION) { return 0; }
ZOL_PENDING JDIMENSION jpeg_read_raw_data(j_decompress_ptr, JSAMPIMAGE, JDIMENSION) { return 0; }
ZOL_PENDING boolean jpeg_finish_decompress(j_decompress_ptr) { return 0; }
ZOL_PENDING int jpeg_consume_input(j_decompress_ptr) { return JPEG_SUSPENDED; }
ZOL_PENDING boolean jpeg_input_complete(j_decompress_ptr) { return 0; }
ZOL_PENDING boolean jpeg_has_multiple_scans(j_decompress_ptr) { return 0; }
ZOL_PENDING boolean jpeg_resync_to_restart(j_decompress_ptr, int) { return 1; }
ZOL_PENDING void jpeg_calc_output_dimensions(j_decompress_ptr) {}
ZOL_PENDING void jpeg_set_defaults(j_compress_ptr) {}
ZOL_PENDING void jpeg_set_colorspace(j_compress_ptr, J_COLOR_SPACE) {}
ZOL_PENDING void jpeg_default_colorspace(j_compress_ptr) {}
ZOL_PENDING void jpeg_set_quality(j_compress_ptr, int, boolean) {}
ZOL_PENDING void jpeg_set_linear_quality(j_compress_ptr, int, boolean) {}
ZOL_PENDING void jpeg_add_quant_table(j_compress_ptr, int, const unsigned int*, int, boolean) {}
ZOL_PENDING int jpeg_quality_scaling(int quality) { return quality; }
ZOL_PENDING void jpeg_suppress_tables(j_compress_ptr, boolean) {}
ZOL_PENDING void jpeg_start_compress(j_compress_ptr, boolean) {}
ZOL_PENDING JDIMENSION jpeg_write_scanlines(j_compress_ptr, JSAMPARRAY, JDIMENSION) { return 0; }
ZOL_PENDING void jpeg_finish_compress(j_compress_ptr) {}
ZOL_PENDING void jpeg_write_tables(j_compress_ptr) {}

ZOL_PENDING void jinit_master_decompress(j_decompress_ptr) {}
ZOL_PENDING void jinit_d_main_controller(j_decompress_ptr, boolean) {}
ZOL_PENDING void jinit_d_coef_controller(j_decompress_ptr, boolean) {}
ZOL_PENDING void jinit_d_post_controller(j_decompress_ptr, boolean) {}
ZOL_PENDING void jinit_input_controller(j_decompress_ptr) {}
ZOL_PENDING void jinit_marker_reader(j_decompress_ptr) {}
ZOL_PENDING void jinit_huff_decoder(j_decompress_ptr) {}
ZOL_PENDING void jinit_phuff_decoder(j_decompress_ptr) {}
ZOL_PENDING void jinit_inverse_dct(j_decompress_ptr) {}
ZOL_PENDING void jinit_upsampler(j_decompress_ptr) {}
ZOL_PENDING void jinit_color_deconverter(j_decompress_ptr) {}
ZOL_PENDING void jinit_compress_master(j_compress_ptr) {}
ZOL_PENDING void jinit_c_master_control(j_compress_ptr, boolean) {}
ZOL_PENDING void jinit_c_main_controller(j_compress_ptr, boolean) {}
ZOL_PENDING void jinit_c_prep_controller(j_compress_ptr, boolean) {}
ZOL_PENDING void jinit_c_coef_controller(j_compress_ptr, boolean) {}
ZOL_PENDING void jinit_color_converter(j_compress_ptr) {}
ZOL_PENDING void jinit_downsampler(j_compress_ptr) {}
ZOL_PENDING void jinit_forward_dct(j_compress_ptr) {}
ZOL_PENDING void jinit_huff_encoder(j_compress_ptr) {}
ZOL_PENDING void jinit_marker_writer(j_compress_ptr) {}
ZOL_PENDING void jpeg_idct_islow(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY, JDIMENSION) {}
ZOL_PENDING void jpeg_fdct_islow(DCTELEM*) {}
ZOL_PENDING void jpeg_gen_optimal_table(j_compress_ptr, JHUFF_TBL*, long[]) {}

}  // namespace zol
