// Calls shared between the files of the PNG reader and writer.
#pragma once

#include "codecs/png/png_lib.h"

namespace zol {

inline constexpr png_byte png_IHDR[5] = {'I', 'H', 'D', 'R', 0};
inline constexpr png_byte png_IDAT[5] = {'I', 'D', 'A', 'T', 0};
inline constexpr png_byte png_IEND[5] = {'I', 'E', 'N', 'D', 0};
inline constexpr png_byte png_PLTE[5] = {'P', 'L', 'T', 'E', 0};
inline constexpr png_byte png_tRNS[5] = {'t', 'R', 'N', 'S', 0};
inline constexpr png_byte png_bKGD[5] = {'b', 'K', 'G', 'D', 0};
inline constexpr png_byte png_pHYs[5] = {'p', 'H', 'Y', 's', 0};

// Size of the buffer through which compressed data and skipped chunk data pass.
inline constexpr png_size_t PNG_ZBUF_SIZE = 8192;

// Once this many errors have been reported the input is taken as spent: the
// row reader stops feeding the inflater (rows are still delivered, with what
// they got) and the chunk loops stop.
inline constexpr png_uint_32 PNG_ERROR_LIMIT = 10000;

png_uint_32 png_get_uint_32(const png_byte* buf);
png_uint_16 png_get_uint_16(const png_byte* buf);
png_int_32 png_get_int_32(const png_byte* buf);

// Bytes the chunk reader may read ahead of itself to judge a chunk header.
inline constexpr png_size_t PNG_MAX_LOOKAHEAD = png_size_t(1) << 26;

// png_read_io.cpp: every byte read goes through png_read_data.
void png_read_data(png_structp png_ptr, png_bytep data, png_size_t length);
// Bytes of input left after those handed out so far; UINT64_MAX when the
// client did not say how long its input is.
uint64_t png_input_left(png_structp png_ptr);
// Copies length bytes that lie offset bytes ahead of the read position
// without handing them out (png_read_data delivers them later). Refuses,
// reading nothing, when the input size is unknown, when those bytes lie
// beyond the input, or beyond PNG_MAX_LOOKAHEAD.
bool png_peek_data(png_structp png_ptr, png_bytep data, png_size_t offset, png_size_t length);
// The same bytes in place, valid until the next read; nullptr when refused.
const png_byte* png_peek(png_structp png_ptr, png_size_t offset, png_size_t length);

// png_crc.cpp: the chunk CRC and the reads that feed it.
void png_reset_crc(png_structp png_ptr);
void png_calculate_crc(png_structp png_ptr, png_bytep ptr, png_size_t length);
void png_crc_read(png_structp png_ptr, png_bytep buf, png_size_t length);
// Skips `skip` bytes and checks the CRC. Returns 1 for a CRC error, and at
// once (reading nothing) when skip exceeds the image-size bound.
int png_crc_finish(png_structp png_ptr, png_uint_32 skip);
int png_crc_error(png_structp png_ptr);
png_uint_32 png_skip_bound(png_structp png_ptr);
// Skips the rest of a chunk the reader does not know and checks its CRC.
// The skip is bounded by the input left when the client gave the input's
// size, by the image-size bound otherwise. Returns 1 for a CRC error, and
// at once (reading nothing) when the skip exceeds that bound.
int png_crc_finish_unknown(png_structp png_ptr, png_uint_32 skip);

// png_read_chunks.cpp: chunk dispatch shared by png_read_info and png_read_end.
// Returns false for a chunk type the reader does not know.
bool png_handle_known_chunk(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);

// The two bytes a zlib stream begins with: deflate, a window of at most
// 32 KiB, and the header check (the preset-dictionary bit is not looked at).
inline bool png_zlib_header(png_byte cmf, png_byte flg) {
    return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && ((unsigned(cmf) << 8) | flg) % 31 == 0;
}

enum class png_image_chunk {
    idat,      // an image-data chunk, its length as declared
    repaired,  // a damaged header taken for image data: name, CRC or length set anew
    other,     // some other chunk
};
// A chunk header met where image data should go on, with the input just
// after its type field. When the input's size is known, an IDAT whose length
// does not lead to the next chunk header (four letters there, or the end of
// the input) gets, as its length, the distance to the next header of a chunk
// type the reader knows whose length fits in the input; a damaged name (not
// letters, or one letter away from IDAT and no type the reader knows) is
// taken for IDAT when its length leads to the next header or such a header
// is found. A repair is reported, renames the chunk IDAT and restarts its
// CRC over that name. When nothing is found an IDAT keeps its length.
png_image_chunk png_judge_image_chunk(png_structp png_ptr, png_uint_32& length);

// png_read_rows.cpp
void png_read_start_row(png_structp png_ptr);
void png_read_finish_row(png_structp png_ptr);

// png_transform.cpp
void png_init_read_transformations(png_structp png_ptr);
void png_do_read_transformations(png_structp png_ptr);
void png_do_read_interlace(png_row_infop row_info, png_bytep row, int pass);

// png_memory.cpp
void png_free_data_all(png_structp png_ptr, png_infop info_ptr);
// Checks the client's version text (major and minor numbers); reports the
// mismatch and returns false when they differ.
bool png_user_version_matches(png_structp png_ptr, png_const_charp user_png_ver);
// Frees the storage the structure owns through plain pointers and deletes it.
void png_delete_struct(png_structp png_ptr);

// ------------------------------------------------------------- writing

// Compressed bytes a written IDAT chunk holds at most.
inline constexpr png_size_t PNG_IDAT_DATA_SIZE = 8192;

// True once an error has been reported for the structure: the writer stops.
inline bool png_write_halted(png_structp png_ptr) { return png_ptr->error_count != 0; }

void png_save_uint_32(png_bytep buf, png_uint_32 value);
void png_save_uint_16(png_bytep buf, png_uint_16 value);

// png_write_io.cpp: every byte of the file goes through png_write_data.
void png_write_data(png_structp png_ptr, const png_byte* data, png_size_t length);
void png_flush_output(png_structp png_ptr);
void png_default_write_data(png_structp png_ptr, png_bytep data, png_size_t length);
void png_default_flush(png_structp png_ptr);

// png_write_chunks.cpp: a whole chunk: length, type, data and CRC.
void png_write_chunk(png_structp png_ptr, const png_byte* type, const png_byte* data, png_size_t length);
// Frames and writes the IDAT chunk whose data, length bytes, the deflater
// left at idat_buf + 8.
void png_write_idat_buffer(png_structp png_ptr, png_size_t length);

// png_write_filter.cpp: filters one row with each filter of the mask
// (PNG_FILTER_ bits) and returns the candidate with the smallest sum of the
// filtered bytes taken as signed, the earlier filter on a tie. row and prev
// have 8 readable zero bytes before them; out[t] has room for the filter
// byte and rowbytes bytes. bpp: bytes a complete pixel, at least 1.
const png_byte* png_choose_filtered_row(const png_byte* row, const png_byte* prev, png_size_t rowbytes,
                                        unsigned bpp, unsigned filters, png_byte* const out[5]);

}  // namespace zol
