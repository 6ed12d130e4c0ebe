// Calls shared between the files of the PNG reader.
#pragma once

#include "codecs/png/png_lib.h"

namespace zol {

inline constexpr png_byte png_IHDR[5] = {'I', 'H', 'D', 'R', 0};
inline constexpr png_byte png_IDAT[5] = {'I', 'D', 'A', 'T', 0};
inline constexpr png_byte png_IEND[5] = {'I', 'E', 'N', 'D', 0};
inline constexpr png_byte png_PLTE[5] = {'P', 'L', 'T', 'E', 0};

// Size of the buffer through which compressed data and skipped chunk data pass.
inline constexpr png_size_t PNG_ZBUF_SIZE = 8192;

// Once this many errors have been reported the input is taken as spent: the
// row reader stops feeding the inflater (rows are still delivered, with what
// they got) and the chunk loops stop.
inline constexpr png_uint_32 PNG_ERROR_LIMIT = 10000;

png_uint_32 png_get_uint_32(const png_byte* buf);
png_uint_16 png_get_uint_16(const png_byte* buf);
png_int_32 png_get_int_32(const png_byte* buf);

// png_crc.cpp: the chunk CRC and the reads that feed it.
void png_read_data(png_structp png_ptr, png_bytep data, png_size_t length);
void png_reset_crc(png_structp png_ptr);
void png_calculate_crc(png_structp png_ptr, png_bytep ptr, png_size_t length);
void png_crc_read(png_structp png_ptr, png_bytep buf, png_size_t length);
// Skips `skip` bytes and checks the CRC. Returns 1 for a CRC error, and at
// once (reading nothing) when skip exceeds the image-size bound.
int png_crc_finish(png_structp png_ptr, png_uint_32 skip);
int png_crc_error(png_structp png_ptr);
png_uint_32 png_skip_bound(png_structp png_ptr);

// png_read_chunks.cpp: chunk dispatch shared by png_read_info and png_read_end.
// Returns false for a chunk type the reader does not know.
bool png_handle_known_chunk(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);

// png_read_rows.cpp
void png_read_start_row(png_structp png_ptr);
void png_read_finish_row(png_structp png_ptr);

// png_transform.cpp
void png_init_read_transformations(png_structp png_ptr);
void png_do_read_transformations(png_structp png_ptr);
void png_do_read_interlace(png_row_infop row_info, png_bytep row, int pass);

// png_memory.cpp
void png_free_data_all(png_structp png_ptr, png_infop info_ptr);

}  // namespace zol
