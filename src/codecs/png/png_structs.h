// The codec's state: the read or write structure and the info structure.
// Shared by both halves of the codec; clients reach the info fields
// directly, as they do with the classic interface.
#pragma once

#include <zlib.h>

#include <vector>

#include "codecs/png/png_types.h"

namespace zol {

// Bits of png_struct::mode.
inline constexpr png_uint_32 PNG_HAVE_IHDR = 0x01;
inline constexpr png_uint_32 PNG_HAVE_PLTE = 0x02;
inline constexpr png_uint_32 PNG_HAVE_IDAT = 0x04;
inline constexpr png_uint_32 PNG_AFTER_IDAT = 0x08;
inline constexpr png_uint_32 PNG_HAVE_IEND = 0x10;
inline constexpr png_uint_32 PNG_HAVE_gAMA = 0x20;
inline constexpr png_uint_32 PNG_HAVE_cHRM = 0x40;
inline constexpr png_uint_32 PNG_HAVE_sRGB = 0x80;
inline constexpr png_uint_32 PNG_BACKGROUND_IS_GRAY = 0x800;
inline constexpr png_uint_32 PNG_HAVE_PNG_SIGNATURE = 0x1000;
inline constexpr png_uint_32 PNG_HAVE_CHUNK_AFTER_IDAT = 0x2000;

// Bits of png_struct::transformations.
inline constexpr png_uint_32 PNG_BGR = 0x0001;
inline constexpr png_uint_32 PNG_INTERLACE = 0x0002;
inline constexpr png_uint_32 PNG_BACKGROUND = 0x0080;
inline constexpr png_uint_32 PNG_BACKGROUND_EXPAND = 0x0100;
inline constexpr png_uint_32 PNG_16_TO_8 = 0x0400;
inline constexpr png_uint_32 PNG_EXPAND = 0x1000;
inline constexpr png_uint_32 PNG_GAMMA = 0x2000;
inline constexpr png_uint_32 PNG_GRAY_TO_RGB = 0x4000;
inline constexpr png_uint_32 PNG_FILLER = 0x8000;

// Bits of png_struct::flags.
inline constexpr png_uint_32 PNG_FLAG_ZLIB_FINISHED = 0x0020;
inline constexpr png_uint_32 PNG_FLAG_ROW_INIT = 0x0040;
inline constexpr png_uint_32 PNG_FLAG_FILLER_AFTER = 0x0080;
inline constexpr png_uint_32 PNG_FLAG_CRC_ANCILLARY_USE = 0x0100;
inline constexpr png_uint_32 PNG_FLAG_CRC_ANCILLARY_NOWARN = 0x0200;
inline constexpr png_uint_32 PNG_FLAG_CRC_CRITICAL_USE = 0x0400;
inline constexpr png_uint_32 PNG_FLAG_CRC_CRITICAL_IGNORE = 0x0800;
inline constexpr png_uint_32 PNG_FLAG_STRIP_ERROR_NUMBERS = 0x40000;
inline constexpr png_uint_32 PNG_FLAG_STRIP_ERROR_TEXT = 0x80000;
// The image data's zlib header has been looked at (before the first inflate).
inline constexpr png_uint_32 PNG_FLAG_ZLIB_HEADER_CHECKED = 0x100000;
// The zlib header was damaged: the data after it is inflated as raw
// deflate, and the Adler-32 check at its end is passed over.
inline constexpr png_uint_32 PNG_FLAG_ZLIB_RAW = 0x200000;
// The length of the image-data chunk png_read_info stopped at has been
// judged by the row reader.
inline constexpr png_uint_32 PNG_FLAG_FIRST_IDAT_JUDGED = 0x400000;

// The writer's deflate stream, ended by its owner's destruction.
class png_deflater {
public:
    png_deflater() = default;
    ~png_deflater() { end(); }
    png_deflater(const png_deflater&) = delete;
    png_deflater& operator=(const png_deflater&) = delete;

    // deflateInit2 with a 32 KiB window; returns zlib's code.
    int begin(int level, int strategy) {
        end();
        stream = z_stream{};
        const int ret = deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy);
        ready = ret == Z_OK;
        return ret;
    }
    void end() {
        if (ready) deflateEnd(&stream);
        ready = false;
    }

    z_stream stream{};

private:
    bool ready = false;
};

struct png_info {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    png_uint_32 valid = 0;
    png_uint_32 rowbytes = 0;
    png_colorp palette = nullptr;  // 256 entries when set
    png_uint_16 num_palette = 0;
    png_uint_16 num_trans = 0;
    png_byte bit_depth = 0;
    png_byte color_type = 0;
    png_byte compression_type = 0;
    png_byte filter_type = 0;
    png_byte interlace_type = 0;
    png_byte channels = 0;
    png_byte pixel_depth = 0;
    png_byte spare_byte = 0;
    png_byte signature[8] = {};

    float gamma = 0.0f;
    png_byte srgb_intent = 0;

    int num_text = 0;
    int max_text = 0;
    png_textp text = nullptr;

    png_time mod_time;
    png_color_8 sig_bit;
    png_bytep trans = nullptr;  // 256 entries when set
    png_color_16 trans_values;
    png_color_16 background;

    png_int_32 x_offset = 0, y_offset = 0;
    png_byte offset_unit_type = 0;
    png_uint_32 x_pixels_per_unit = 0, y_pixels_per_unit = 0;
    png_byte phys_unit_type = 0;

    png_uint_16p hist = nullptr;  // 256 entries when set

    float x_white = 0, y_white = 0, x_red = 0, y_red = 0;
    float x_green = 0, y_green = 0, x_blue = 0, y_blue = 0;

    // Chunks kept as their raw data: iCCP, sPLT, pCAL, sCAL.
    png_charp iccp_name = nullptr;
    png_bytep iccp_profile = nullptr;
    png_uint_32 iccp_proflen = 0;
    png_byte iccp_compression = 0;
    png_bytep splt_data = nullptr;
    png_uint_32 splt_length = 0;
    png_bytep pcal_data = nullptr;
    png_uint_32 pcal_length = 0;
    png_byte scal_unit = 0;
    double scal_pixel_width = 0, scal_pixel_height = 0;
};

struct png_struct {
    // Error handling.
    png_error_ptr error_fn = nullptr;
    png_error_ptr warning_fn = nullptr;
    png_voidp error_ptr = nullptr;
    png_uint_32 error_count = 0;  // errors reported so far; bounds the tolerant loops
    bool rows_out_of_step = false;  // a row had a filter type no encoder writes

    // Input and output.
    png_rw_ptr read_data_fn = nullptr;
    png_rw_ptr write_data_fn = nullptr;
    png_flush_ptr output_flush_fn = nullptr;
    png_voidp io_ptr = nullptr;
    png_read_status_ptr read_row_fn = nullptr;
    uint64_t bytes_requested = 0;  // bytes asked from the reader so far
    // Bytes the reader can deliver from where decoding began; unknown
    // (UINT64_MAX) unless the client sets it with png_set_input_size.
    uint64_t input_size = UINT64_MAX;
    // Bytes read ahead of the chunk reader to judge a damaged chunk header;
    // png_read_data hands them out before asking the reader for more.
    std::vector<png_byte> lookahead;
    size_t lookahead_pos = 0;
    // Input positions (counted like bytes_requested) where a search for the
    // next chunk header found none: [no_header_from, no_header_to).
    uint64_t no_header_from = 0;
    uint64_t no_header_to = 0;

    png_uint_32 mode = 0;
    png_uint_32 flags = 0;
    png_uint_32 transformations = 0;

    z_stream zstream{};
    bool zstream_ready = false;
    png_bytep zbuf = nullptr;
    png_size_t zbuf_size = 0;

    // Header values as read from IHDR.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    png_uint_32 num_rows = 0;
    png_uint_32 usr_width = 0;
    png_uint_32 rowbytes = 0;
    png_uint_32 irowbytes = 0;
    png_uint_32 iwidth = 0;
    png_uint_32 row_number = 0;
    png_bytep prev_row = nullptr;
    png_bytep row_buf = nullptr;
    png_size_t row_buf_size = 0;
    png_row_info row_info;

    png_uint_32 idat_size = 0;
    png_uint_32 crc = 0;
    png_colorp palette = nullptr;  // 256 entries, owned
    png_uint_16 num_palette = 0;
    png_uint_16 num_trans = 0;
    png_byte chunk_name[5] = {};
    png_byte compression = 0;
    png_byte filter = 0;
    png_byte interlaced = 0;
    png_byte pass = 0;
    png_byte do_filter = 0;
    png_byte color_type = 0;
    png_byte bit_depth = 0;
    png_byte usr_bit_depth = 0;
    png_byte pixel_depth = 0;
    png_byte channels = 0;
    png_byte usr_channels = 0;
    png_byte sig_bytes = 0;
    png_byte filler = 0;
    png_byte background_gamma_type = 0;
    png_byte filter_type = 0;

    float background_gamma = 0.0f;
    png_color_16 background;
    png_color_16 background_1;
    float gamma = 0.0f;
    float screen_gamma = 0.0f;

    png_bytep trans = nullptr;  // 256 entries, owned
    png_color_16 trans_values;

    bool is_write = false;

    // Writing. The rows are kept with 8 zero bytes before their first byte,
    // so that the filters see zeros left of the first pixel.
    int zlib_level = Z_DEFAULT_COMPRESSION;
    png_deflater deflater;
    std::vector<png_byte> idat_buf;       // chunk length, type, compressed bytes, room for the CRC
    std::vector<png_byte> write_row;      // the row being written, as given
    std::vector<png_byte> write_prev;     // the row before it (zeros before the first)
    std::vector<png_byte> write_filtered[5];  // filter byte and filtered bytes, by filter type
};

}  // namespace zol
