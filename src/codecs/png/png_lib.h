// The PNG codec's public interface, laid out like the classic 1.2.5 calls so
// that its clients read like any libpng client, inside namespace zol.
// Errors never abort: png_error reports through the client's error function
// and the standard error stream, then returns to the code that raised it,
// which carries on with the values it has.
#pragma once

#include "codecs/png/png_structs.h"

namespace zol {

// ------------------------------------------------------------- versions
png_charp png_get_libpng_ver(png_structp png_ptr);
png_charp png_get_header_ver(png_structp png_ptr);
png_charp png_get_header_version(png_structp png_ptr);
png_uint_32 png_access_version_number();
int png_sig_cmp(png_bytep sig, png_size_t start, png_size_t num_to_check);

// ------------------------------------------------------------- structures
png_structp png_create_read_struct(png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn,
                                   png_error_ptr warn_fn);
png_infop png_create_info_struct(png_structp png_ptr);
void png_destroy_read_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr, png_infopp end_info_ptr_ptr);
void png_destroy_info_struct(png_structp png_ptr, png_infopp info_ptr_ptr);
png_voidp png_malloc(png_structp png_ptr, png_uint_32 size);
void png_free(png_structp png_ptr, png_voidp ptr);

// ------------------------------------------------------------- errors
void png_error(png_structp png_ptr, png_const_charp error_message);
void png_chunk_error(png_structp png_ptr, png_const_charp error_message);
void png_warning(png_structp png_ptr, png_const_charp warning_message);
void png_chunk_warning(png_structp png_ptr, png_const_charp warning_message);
void png_set_error_fn(png_structp png_ptr, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warning_fn);
png_voidp png_get_error_ptr(png_structp png_ptr);
void png_set_strip_error_numbers(png_structp png_ptr, png_uint_32 strip_mode);

// ------------------------------------------------------------- input
void png_set_read_fn(png_structp png_ptr, png_voidp io_ptr, png_rw_ptr read_data_fn);
void png_init_io(png_structp png_ptr, png_FILE_p fp);
png_voidp png_get_io_ptr(png_structp png_ptr);
void png_set_sig_bytes(png_structp png_ptr, int num_bytes);
void png_set_crc_action(png_structp png_ptr, int crit_action, int ancil_action);
void png_set_read_status_fn(png_structp png_ptr, png_read_status_ptr read_row_fn);
// How many bytes the read function can deliver from where decoding begins.
// With it, chunks the codec does not know are skipped by their declared
// length whenever that length fits in the input, and a damaged chunk
// header can be judged by reading ahead.
void png_set_input_size(png_structp png_ptr, uint64_t size);

inline constexpr int PNG_CRC_DEFAULT = 0;
inline constexpr int PNG_CRC_ERROR_QUIT = 1;
inline constexpr int PNG_CRC_WARN_DISCARD = 2;
inline constexpr int PNG_CRC_WARN_USE = 3;
inline constexpr int PNG_CRC_QUIET_USE = 4;
inline constexpr int PNG_CRC_NO_CHANGE = 5;

// ------------------------------------------------------------- reading
void png_read_info(png_structp png_ptr, png_infop info_ptr);
void png_read_update_info(png_structp png_ptr, png_infop info_ptr);
void png_start_read_image(png_structp png_ptr);
// Delivers the next row (of the current pass) into row and/or display_row,
// each of which must hold the longer of the header's row bytes and the row
// after the chosen transformations.
void png_read_row(png_structp png_ptr, png_bytep row, png_bytep display_row);
void png_read_rows(png_structp png_ptr, png_bytepp row, png_bytepp display_row, png_uint_32 num_rows);
void png_read_image(png_structp png_ptr, png_bytepp image);
// Reads the chunks after the image data. Stops, without handling it, at a
// chunk whose declared length exceeds length_limit (0xFFFFFFFF: no limit) or
// whose type the codec does not know; never asks the reader for more than
// length_limit bytes in all.
void png_read_end(png_structp png_ptr, png_infop info_ptr, png_uint_32 length_limit);

// ------------------------------------------------------------- transformations
void png_set_background(png_structp png_ptr, png_color_16p background_color, int background_gamma_code,
                        int need_expand, double background_gamma);
void png_set_strip_16(png_structp png_ptr);
void png_set_gray_to_rgb(png_structp png_ptr);
void png_set_expand(png_structp png_ptr);
void png_set_filler(png_structp png_ptr, png_uint_32 filler, int flags);
void png_set_bgr(png_structp png_ptr);
int png_set_interlace_handling(png_structp png_ptr);

// ------------------------------------------------------------- info access
png_uint_32 png_get_valid(png_structp png_ptr, png_infop info_ptr, png_uint_32 flag);
png_uint_32 png_get_rowbytes(png_structp png_ptr, png_infop info_ptr);
png_byte png_get_channels(png_structp png_ptr, png_infop info_ptr);
png_uint_32 png_get_image_width(png_structp png_ptr, png_infop info_ptr);
png_uint_32 png_get_image_height(png_structp png_ptr, png_infop info_ptr);
png_byte png_get_bit_depth(png_structp png_ptr, png_infop info_ptr);
png_byte png_get_color_type(png_structp png_ptr, png_infop info_ptr);
png_byte png_get_interlace_type(png_structp png_ptr, png_infop info_ptr);
png_uint_32 png_get_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32* width, png_uint_32* height,
                         int* bit_depth, int* color_type, int* interlace_type, int* compression_type,
                         int* filter_type);
png_uint_32 png_get_PLTE(png_structp png_ptr, png_infop info_ptr, png_colorp* palette, int* num_palette);
png_uint_32 png_get_tRNS(png_structp png_ptr, png_infop info_ptr, png_bytep* trans, int* num_trans,
                         png_color_16p* trans_values);
png_uint_32 png_get_bKGD(png_structp png_ptr, png_infop info_ptr, png_color_16p* background);
png_uint_32 png_get_gAMA(png_structp png_ptr, png_infop info_ptr, double* file_gamma);
png_uint_32 png_get_sRGB(png_structp png_ptr, png_infop info_ptr, int* intent);
png_uint_32 png_get_pHYs(png_structp png_ptr, png_infop info_ptr, png_uint_32* res_x, png_uint_32* res_y,
                         int* unit_type);
png_uint_32 png_get_oFFs(png_structp png_ptr, png_infop info_ptr, png_int_32* offset_x, png_int_32* offset_y,
                         int* unit_type);
png_uint_32 png_get_tIME(png_structp png_ptr, png_infop info_ptr, png_timep* mod_time);
png_uint_32 png_get_sBIT(png_structp png_ptr, png_infop info_ptr, png_color_8p* sig_bit);
png_uint_32 png_get_hIST(png_structp png_ptr, png_infop info_ptr, png_uint_16p* hist);
png_uint_32 png_get_cHRM(png_structp png_ptr, png_infop info_ptr, double* white_x, double* white_y, double* red_x,
                         double* red_y, double* green_x, double* green_y, double* blue_x, double* blue_y);
png_uint_32 png_get_text(png_structp png_ptr, png_infop info_ptr, png_textp* text_ptr, int* num_text);
png_uint_32 png_get_iCCP(png_structp png_ptr, png_infop info_ptr, png_charp* name, int* compression_type,
                         png_charp* profile, png_uint_32* proflen);
png_uint_32 png_get_sCAL(png_structp png_ptr, png_infop info_ptr, int* unit, double* width, double* height);

void png_set_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32 width, png_uint_32 height, int bit_depth,
                  int color_type, int interlace_type, int compression_type, int filter_type);
void png_set_PLTE(png_structp png_ptr, png_infop info_ptr, png_colorp palette, int num_palette);
void png_set_tRNS(png_structp png_ptr, png_infop info_ptr, png_bytep trans, int num_trans,
                  png_color_16p trans_values);
void png_set_bKGD(png_structp png_ptr, png_infop info_ptr, png_color_16p background);
void png_set_pHYs(png_structp png_ptr, png_infop info_ptr, png_uint_32 res_x, png_uint_32 res_y, int unit_type);

inline constexpr int PNG_RESOLUTION_UNKNOWN = 0;
inline constexpr int PNG_RESOLUTION_METER = 1;

// ------------------------------------------------------------- writing
// Writing stops at the first error: once png_error has been reported for the
// structure, nothing more is handed to the write function and the calls
// below return at once, so a client can carry on to png_write_end and the
// destroy call without further checks.
png_structp png_create_write_struct(png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn,
                                    png_error_ptr warn_fn);
void png_destroy_write_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr);
// write_data_fn null: the io_ptr is a stdio stream written with fwrite;
// output_flush_fn null: such a stream is flushed with fflush.
void png_set_write_fn(png_structp png_ptr, png_voidp io_ptr, png_rw_ptr write_data_fn, png_flush_ptr output_flush_fn);
// zlib's level, 0 to 9, or Z_DEFAULT_COMPRESSION (-1, the default). Takes
// effect for image data not yet begun.
void png_set_compression_level(png_structp png_ptr, int level);
// method PNG_FILTER_TYPE_BASE; filters one PNG_FILTER_VALUE_ or a mask of
// PNG_FILTER_ bits among which each row's filter is chosen. Without a call:
// no filter for palette pictures and depths below 8, all five otherwise.
void png_set_filter(png_structp png_ptr, int method, int filters);

inline constexpr int PNG_FILTER_NONE = 0x08;
inline constexpr int PNG_FILTER_SUB = 0x10;
inline constexpr int PNG_FILTER_UP = 0x20;
inline constexpr int PNG_FILTER_AVG = 0x40;
inline constexpr int PNG_FILTER_PAETH = 0x80;
inline constexpr int PNG_ALL_FILTERS = PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_AVG |
                                       PNG_FILTER_PAETH;
inline constexpr int PNG_FILTER_VALUE_NONE = 0;
inline constexpr int PNG_FILTER_VALUE_SUB = 1;
inline constexpr int PNG_FILTER_VALUE_UP = 2;
inline constexpr int PNG_FILTER_VALUE_AVG = 3;
inline constexpr int PNG_FILTER_VALUE_PAETH = 4;

// The signature, IHDR, then PLTE, tRNS, bKGD and pHYs when the info holds
// them. An interlaced header is written as non-interlaced, with a warning.
void png_write_info(png_structp png_ptr, png_infop info_ptr);
// One row of the header's row bytes, packed as the file stores it. Rows past
// the last are ignored with a warning.
void png_write_row(png_structp png_ptr, png_bytep row);
void png_write_rows(png_structp png_ptr, png_bytepp row, png_uint_32 num_rows);
void png_write_image(png_structp png_ptr, png_bytepp image);
// Ends the image data written so far at a chunk boundary and flushes the
// output, so that a reader of the stream gets every row written up to here.
void png_write_flush(png_structp png_ptr);
// IEND after the last row, then a flush of the output. info_ptr may be null.
void png_write_end(png_structp png_ptr, png_infop info_ptr);

}  // namespace zol
