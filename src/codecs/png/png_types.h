// Basic types, constants and callback signatures of the PNG codec, shared by
// its reading and writing halves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zol {

using png_byte = uint8_t;
using png_uint_16 = uint16_t;
using png_int_16 = int16_t;
using png_uint_32 = uint32_t;
using png_int_32 = int32_t;
using png_size_t = size_t;
using png_voidp = void*;
using png_bytep = png_byte*;
using png_bytepp = png_byte**;
using png_charp = char*;
using png_const_charp = const char*;
using png_uint_16p = png_uint_16*;
using png_uint_32p = png_uint_32*;
using png_doublep = double*;
using png_FILE_p = FILE*;

// Only declared here, because the callback types below need nothing more than a pointer to the
// structure.
struct png_struct;
struct png_info;
using png_structp = png_struct*;
using png_structpp = png_struct**;
using png_infop = png_info*;
using png_infopp = png_info**;

struct png_color {
    png_byte red = 0, green = 0, blue = 0;
};
using png_colorp = png_color*;
using png_colorpp = png_color**;

// The writer reads one part of this, chosen by the colour type: index for palette pictures, the
// three colour samples for types with the colour bit, gray for the rest. Samples take 16 bits at
// every depth, so a value can be too large for the picture and is checked before it is written.
struct png_color_16 {
    png_byte index = 0;  // palette index, for palette pictures
    png_uint_16 red = 0, green = 0, blue = 0;
    png_uint_16 gray = 0;
};
using png_color_16p = png_color_16*;
using png_color_16pp = png_color_16**;

struct png_color_8 {
    png_byte red = 0, green = 0, blue = 0, gray = 0, alpha = 0;
};
using png_color_8p = png_color_8*;
using png_color_8pp = png_color_8**;

struct png_time {
    png_uint_16 year = 0;
    png_byte month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
using png_timep = png_time*;
using png_timepp = png_time**;

// Holds plain pointers and has no destructor, so destroying a png_text releases neither string.
struct png_text {
    int compression = -1;  // PNG_TEXT_COMPRESSION_NONE or _zTXt
    png_charp key = nullptr;
    png_charp text = nullptr;  // for zTXt: the compressed bytes as stored
    png_size_t text_length = 0;
};
using png_textp = png_text*;
using png_textpp = png_text**;

struct png_row_info {
    png_uint_32 width = 0;
    png_uint_32 rowbytes = 0;
    png_byte color_type = 0;
    png_byte bit_depth = 0;
    png_byte channels = 0;
    png_byte pixel_depth = 0;
};
using png_row_infop = png_row_info*;

using png_error_ptr = void (*)(png_structp, png_const_charp);
using png_rw_ptr = void (*)(png_structp, png_bytep, png_size_t);
using png_flush_ptr = void (*)(png_structp);
using png_read_status_ptr = void (*)(png_structp, png_uint_32, int);

inline constexpr const char* PNG_LIBPNG_VER_STRING = "1.2.5";
inline constexpr const char* PNG_HEADER_VERSION_STRING = "libpng version 1.2.5 - October 3, 2002";
// The same version as the strings above in decimal: 1 * 10000 + 2 * 100 + 5 = 10205. Change all
// three together.
inline constexpr int PNG_LIBPNG_VER = 10205;

// Colour types and their bits.
inline constexpr int PNG_COLOR_MASK_PALETTE = 1;
// Set in the palette type (3) as well as RGB (2) and RGBA (6), so a test of this bit alone does
// not rule out palette pictures.
inline constexpr int PNG_COLOR_MASK_COLOR = 2;
inline constexpr int PNG_COLOR_MASK_ALPHA = 4;
inline constexpr int PNG_COLOR_TYPE_GRAY = 0;
inline constexpr int PNG_COLOR_TYPE_PALETTE = PNG_COLOR_MASK_COLOR | PNG_COLOR_MASK_PALETTE;
inline constexpr int PNG_COLOR_TYPE_RGB = PNG_COLOR_MASK_COLOR;
inline constexpr int PNG_COLOR_TYPE_RGB_ALPHA = PNG_COLOR_MASK_COLOR | PNG_COLOR_MASK_ALPHA;
inline constexpr int PNG_COLOR_TYPE_GRAY_ALPHA = PNG_COLOR_MASK_ALPHA;
inline constexpr int PNG_COLOR_TYPE_RGBA = PNG_COLOR_TYPE_RGB_ALPHA;
inline constexpr int PNG_COLOR_TYPE_GA = PNG_COLOR_TYPE_GRAY_ALPHA;

inline constexpr int PNG_COMPRESSION_TYPE_BASE = 0;
inline constexpr int PNG_FILTER_TYPE_BASE = 0;
inline constexpr int PNG_INTRAPIXEL_DIFFERENCING = 64;
inline constexpr int PNG_INTERLACE_NONE = 0;
inline constexpr int PNG_INTERLACE_ADAM7 = 1;
// One past the last valid method, so a range check is written as interlace_type >=
// PNG_INTERLACE_LAST.
inline constexpr int PNG_INTERLACE_LAST = 2;

inline constexpr int PNG_FILLER_BEFORE = 0;
inline constexpr int PNG_FILLER_AFTER = 1;

inline constexpr int PNG_BACKGROUND_GAMMA_UNKNOWN = 0;
inline constexpr int PNG_BACKGROUND_GAMMA_SCREEN = 1;
inline constexpr int PNG_BACKGROUND_GAMMA_FILE = 2;
inline constexpr int PNG_BACKGROUND_GAMMA_UNIQUE = 3;

// Equals the default of png_text::compression, so a fresh entry counts as uncompressed.
inline constexpr int PNG_TEXT_COMPRESSION_NONE = -1;
inline constexpr int PNG_TEXT_COMPRESSION_zTXt = 0;

// Everything a one-byte index can address. It also sizes the writer's local buffers for PLTE and
// tRNS.
inline constexpr int PNG_MAX_PALETTE_LENGTH = 256;

// Bits of png_info::valid.
inline constexpr png_uint_32 PNG_INFO_gAMA = 0x0001;
// Each flag is a separate bit, so they combine with OR. The writer tests a chunk's flag before it
// uses the matching fields of png_info.
inline constexpr png_uint_32 PNG_INFO_sBIT = 0x0002;
inline constexpr png_uint_32 PNG_INFO_cHRM = 0x0004;
inline constexpr png_uint_32 PNG_INFO_PLTE = 0x0008;
inline constexpr png_uint_32 PNG_INFO_tRNS = 0x0010;
inline constexpr png_uint_32 PNG_INFO_bKGD = 0x0020;
inline constexpr png_uint_32 PNG_INFO_hIST = 0x0040;
inline constexpr png_uint_32 PNG_INFO_pHYs = 0x0080;
inline constexpr png_uint_32 PNG_INFO_oFFs = 0x0100;
inline constexpr png_uint_32 PNG_INFO_tIME = 0x0200;
inline constexpr png_uint_32 PNG_INFO_pCAL = 0x0400;
inline constexpr png_uint_32 PNG_INFO_sRGB = 0x0800;
inline constexpr png_uint_32 PNG_INFO_iCCP = 0x1000;
inline constexpr png_uint_32 PNG_INFO_sPLT = 0x2000;
inline constexpr png_uint_32 PNG_INFO_sCAL = 0x4000;
inline constexpr png_uint_32 PNG_INFO_IDAT = 0x8000;

// Bytes per row for a pixel size in bits, without overflow for any 32-bit width.
inline constexpr uint64_t png_rowbytes(unsigned pixel_bits, png_uint_32 width) {
    // From 8 bits up, pixels are taken as whole bytes, so pixel_bits must then be a multiple of 8.
    // Smaller pixels are packed and the last byte is rounded up: 10 pixels of 1 bit give (10 + 7)
    // >> 3 = 2 bytes. Widening to 64 bits comes before the multiplication, since a 32-bit product
    // could wrap.
    return pixel_bits >= 8 ? uint64_t(width) * (pixel_bits >> 3) : (uint64_t(width) * pixel_bits + 7) >> 3;
}

}  // namespace zol
