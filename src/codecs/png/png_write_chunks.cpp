// Chunk framing (length, type, data, CRC) and the chunks around the image
// data: the signature and IHDR, PLTE, tRNS, bKGD, pHYs, IEND, written by
// png_write_info and png_write_end.
#include <cstring>

#include "codecs/png/png_internal.h"

namespace zol {
namespace {

// png_write_info may start part of the way into this array, when the first bytes are already in
// the output.
constexpr png_byte kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// The added zero makes the name a C string, so chunk_name needs room for five bytes. Functions
// that may warn before they reach png_write_chunk call this first, so that chunk_name does not
// still hold the previous chunk's type.
void setChunkName(png_structp png_ptr, const png_byte* type) {
    std::memcpy(png_ptr->chunk_name, type, 4);
    png_ptr->chunk_name[4] = 0;
}

// The reason a header cannot be written, or null when it can.
png_const_charp headerProblem(const png_info& info) {
    if (info.width == 0 || info.height == 0) return "Image width or height is zero in IHDR";
    // PNG keeps four-byte integers within 31 bits, so the top bit must be clear.
    if (info.width > 0x7fffffffu || info.height > 0x7fffffffu) return "Invalid image size in IHDR";
    const int depth = info.bit_depth;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return "Invalid bit depth in IHDR";
    switch (info.color_type) {
        case PNG_COLOR_TYPE_GRAY: break;
        case PNG_COLOR_TYPE_PALETTE:
            if (depth > 8) return "Invalid color type/bit depth combination in IHDR";
            break;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
        case PNG_COLOR_TYPE_RGB_ALPHA:
            if (depth < 8) return "Invalid color type/bit depth combination in IHDR";
            break;
        default: return "Invalid color type in IHDR";
    }
    if (info.compression_type != PNG_COMPRESSION_TYPE_BASE) return "Unknown compression method in IHDR";
    if (info.filter_type != PNG_FILTER_TYPE_BASE) return "Unknown filter method in IHDR";
    // Adam7 passes this check; writeIHDR then warns and stores the picture without interlacing.
    if (info.interlace_type >= PNG_INTERLACE_LAST) return "Unknown interlace method in IHDR";
    if (info.color_type == PNG_COLOR_TYPE_PALETTE) {
        // The same three conditions under which writePLTE writes anything. Without this check a
        // palette picture could go out with no PLTE.
        if (!(info.valid & PNG_INFO_PLTE) || info.palette == nullptr || info.num_palette == 0)
            return "Valid palette required for paletted images";
        // Each index must fit in the bit depth: depth 2 allows 4 colours, depth 8 allows 256.
        if (info.num_palette > (1u << depth)) return "Invalid number of colors in palette";
    }
    return nullptr;
}

// The default covers grey and palette pictures, which have one sample per pixel.
unsigned channelsOf(int color_type) {
    switch (color_type) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

// Copies the header into png_ptr as well as writing it. The row functions work from that copy, so
// changing info afterwards does not change the row size or count.
void writeIHDR(png_structp png_ptr, const png_info& info) {
    png_ptr->width = info.width;
    png_ptr->height = info.height;
    png_ptr->bit_depth = info.bit_depth;
    png_ptr->color_type = info.color_type;
    png_ptr->channels = png_byte(channelsOf(info.color_type));
    // At most 4 channels * 16 bits = 64, which fits a byte.
    png_ptr->pixel_depth = png_byte(png_ptr->channels * png_ptr->bit_depth);
    png_ptr->compression = PNG_COMPRESSION_TYPE_BASE;
    png_ptr->filter_type = PNG_FILTER_TYPE_BASE;
    png_ptr->interlaced = PNG_INTERLACE_NONE;
    if (info.interlace_type != PNG_INTERLACE_NONE)
        png_warning(png_ptr, "Interlaced writing is not supported; the image is written without interlacing");
    png_ptr->num_rows = png_ptr->height;
    png_ptr->usr_width = png_ptr->width;
    png_ptr->row_number = 0;

    png_byte data[13];
    png_save_uint_32(data, info.width);
    png_save_uint_32(data + 4, info.height);
    data[8] = info.bit_depth;
    data[9] = info.color_type;
    data[10] = PNG_COMPRESSION_TYPE_BASE;
    data[11] = PNG_FILTER_TYPE_BASE;
    data[12] = PNG_INTERLACE_NONE;
    png_write_chunk(png_ptr, png_IHDR, data, sizeof data);
    // Lets startRows accept rows, and makes a second png_write_info stop with a warning.
    png_ptr->mode |= PNG_HAVE_IHDR;
}

// Required for palette pictures, a suggested palette for colour ones, not
// allowed for grey ones.
void writePLTE(png_structp png_ptr, const png_info& info) {
    const bool has = (info.valid & PNG_INFO_PLTE) && info.palette != nullptr && info.num_palette > 0;
    if (!has) return;
    // Palette pictures pass too, as their type includes the colour bit.
    if (!(info.color_type & PNG_COLOR_MASK_COLOR)) {
        png_warning(png_ptr, "Ignoring the palette of a greyscale image");
        return;
    }
    png_byte data[3 * PNG_MAX_PALETTE_LENGTH];
    // headerProblem limits the count for palette pictures only. A suggested palette of an RGB
    // picture can be longer, and is cut to the 256 entries that data holds.
    const unsigned n = info.num_palette < PNG_MAX_PALETTE_LENGTH ? info.num_palette : PNG_MAX_PALETTE_LENGTH;
    for (unsigned i = 0; i < n; ++i) {
        data[3 * i] = info.palette[i].red;
        data[3 * i + 1] = info.palette[i].green;
        data[3 * i + 2] = info.palette[i].blue;
    }
    png_write_chunk(png_ptr, png_PLTE, data, 3 * png_size_t(n));
    // writeTRNS and writeBKGD check their counts and indexes against this number, so PLTE has to
    // be written before them.
    png_ptr->num_palette = png_uint_16(n);
    png_ptr->mode |= PNG_HAVE_PLTE;
}

void writeTRNS(png_structp png_ptr, const png_info& info) {
    if (!(info.valid & PNG_INFO_tRNS)) return;
    setChunkName(png_ptr, png_tRNS);
    png_byte data[PNG_MAX_PALETTE_LENGTH];
    switch (info.color_type) {
        case PNG_COLOR_TYPE_PALETTE:
            // The list may be shorter than the palette, in which case the remaining colours are
            // opaque, but it may not be longer.
            if (info.trans == nullptr || info.num_trans == 0 || info.num_trans > png_ptr->num_palette) {
                png_chunk_warning(png_ptr, "Invalid number of transparent colors");
                return;
            }
            png_write_chunk(png_ptr, png_tRNS, info.trans, info.num_trans);
            return;
        case PNG_COLOR_TYPE_GRAY:
            // At depth 4 the limit is 1 << 4 = 16, so 15 is written and 16 is refused. At depth 16
            // the limit is 65536, which no 16-bit sample reaches.
            if (info.trans_values.gray >= (1u << info.bit_depth)) {
                png_chunk_warning(png_ptr, "Ignoring a transparent grey sample out of range for the bit depth");
                return;
            }
            png_save_uint_16(data, info.trans_values.gray);
            png_write_chunk(png_ptr, png_tRNS, data, 2);
            return;
        case PNG_COLOR_TYPE_RGB:
            // The OR exceeds 0xff exactly when at least one sample does: 0x0100 | 0x0010 is
            // 0x0110. One comparison therefore covers all three.
            if (info.bit_depth == 8 &&
                (info.trans_values.red | info.trans_values.green | info.trans_values.blue) > 0xff) {
                png_chunk_warning(png_ptr, "Ignoring a 16-bit transparent colour when the bit depth is 8");
                return;
            }
            // Samples take two bytes each even in 8-bit pictures, hence the fixed length of 6.
            png_save_uint_16(data, info.trans_values.red);
            png_save_uint_16(data + 2, info.trans_values.green);
            png_save_uint_16(data + 4, info.trans_values.blue);
            png_write_chunk(png_ptr, png_tRNS, data, 6);
            return;
        default: png_chunk_warning(png_ptr, "Can't write tRNS with an alpha channel"); return;
    }
}

void writeBKGD(png_structp png_ptr, const png_info& info) {
    if (!(info.valid & PNG_INFO_bKGD)) return;
    setChunkName(png_ptr, png_bKGD);
    const png_color_16& bg = info.background;
    png_byte data[6];
    if (info.color_type == PNG_COLOR_TYPE_PALETTE) {
        // Valid indexes run from 0 to num_palette - 1: with 4 colours, 3 is written and 4 is
        // refused.
        if (bg.index >= png_ptr->num_palette) {
            png_chunk_warning(png_ptr, "Invalid background palette index");
            return;
        }
        data[0] = bg.index;
        png_write_chunk(png_ptr, png_bKGD, data, 1);
    } else if (info.color_type & PNG_COLOR_MASK_COLOR) {
        if (info.bit_depth == 8 && (bg.red | bg.green | bg.blue) > 0xff) {
            png_chunk_warning(png_ptr, "Ignoring attempt to write 16-bit bKGD chunk when bit_depth is 8");
            return;
        }
        png_save_uint_16(data, bg.red);
        png_save_uint_16(data + 2, bg.green);
        png_save_uint_16(data + 4, bg.blue);
        png_write_chunk(png_ptr, png_bKGD, data, 6);
    } else {
        // Reached by grey pictures with and without alpha; unlike tRNS, a background is allowed
        // beside an alpha channel.
        if (bg.gray >= (1u << info.bit_depth)) {
            png_chunk_warning(png_ptr, "Ignoring attempt to write bKGD chunk out-of-range for bit_depth");
            return;
        }
        png_save_uint_16(data, bg.gray);
        png_write_chunk(png_ptr, png_bKGD, data, 2);
    }
}

void writePHYS(png_structp png_ptr, const png_info& info) {
    if (!(info.valid & PNG_INFO_pHYs)) return;
    // Only a warning: the chunk is still written, with the unit byte as given.
    if (info.phys_unit_type > PNG_RESOLUTION_METER) {
        setChunkName(png_ptr, png_pHYs);
        png_chunk_warning(png_ptr, "Unrecognized unit type for pHYs chunk");
    }
    png_byte data[9];
    png_save_uint_32(data, info.x_pixels_per_unit);
    png_save_uint_32(data + 4, info.y_pixels_per_unit);
    data[8] = info.phys_unit_type;
    png_write_chunk(png_ptr, png_pHYs, data, sizeof data);
}

}  // namespace

// Stores the most significant byte first whatever the host's byte order, as PNG requires:
// 0x00000102 becomes 0, 0, 1, 2.
void png_save_uint_32(png_bytep buf, png_uint_32 value) {
    buf[0] = png_byte(value >> 24);
    buf[1] = png_byte(value >> 16);
    buf[2] = png_byte(value >> 8);
    buf[3] = png_byte(value);
}

void png_save_uint_16(png_bytep buf, png_uint_16 value) {
    buf[0] = png_byte(value >> 8);
    buf[1] = png_byte(value);
}

// The length field counts the data alone, while the CRC covers type and data but not the length.
// data may be null when length is 0, as for IEND.
void png_write_chunk(png_structp png_ptr, const png_byte* type, const png_byte* data, png_size_t length) {
    if (png_write_halted(png_ptr)) return;
    setChunkName(png_ptr, type);
    png_byte head[8];
    png_save_uint_32(head, png_uint_32(length));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    // Skipped for empty data because zlib's crc32 returns its initial value for a null buffer,
    // which would discard the CRC of the type.
    if (length) crc = crc32(crc, data, uInt(length));
    png_byte tail[4];
    png_save_uint_32(tail, png_uint_32(crc));
    png_write_data(png_ptr, head, sizeof head);
    png_write_data(png_ptr, data, length);
    png_write_data(png_ptr, tail, sizeof tail);
}

// Expects the compressed bytes at offset 8 of idat_buf, where resetOutput points deflate. Length
// and type fill the 8 bytes before them and the CRC the 4 after, so the chunk leaves in one write
// without copying. For 100 bytes the CRC lands at offset 108 and 112 bytes are written.
void png_write_idat_buffer(png_structp png_ptr, png_size_t length) {
    if (png_write_halted(png_ptr) || length == 0) return;
    setChunkName(png_ptr, png_IDAT);
    png_bytep chunk = png_ptr->idat_buf.data();
    png_save_uint_32(chunk, png_uint_32(length));
    std::memcpy(chunk + 4, png_IDAT, 4);
    // Type and data lie next to each other, so one pass from offset 4 over length + 4 bytes covers
    // both.
    png_save_uint_32(chunk + 8 + length, png_uint_32(crc32(0, chunk + 4, uInt(length + 4))));
    png_write_data(png_ptr, chunk, length + 12);
    png_ptr->mode |= PNG_HAVE_IDAT;
}

void png_write_info(png_structp png_ptr, png_infop info_ptr) {
    if (png_ptr == nullptr || info_ptr == nullptr || png_write_halted(png_ptr)) return;
    if (png_ptr->mode & PNG_HAVE_IHDR) {
        png_warning(png_ptr, "png_write_info was called twice; the second call is ignored");
        return;
    }
    // Nothing is written for a header that cannot be.
    if (png_const_charp problem = headerProblem(*info_ptr)) {
        // No chunk has been started yet, so the name is set by hand for the error report.
        setChunkName(png_ptr, png_IHDR);
        png_chunk_error(png_ptr, problem);
        return;
    }
    // Keeps the row size within the 32-bit rowbytes field and, with the filter byte added, within
    // zlib's uInt count. At 8 bytes per pixel, a width of 0x10000000 gives 0x80000000 and is
    // refused.
    if (png_rowbytes(unsigned(channelsOf(info_ptr->color_type)) * info_ptr->bit_depth, info_ptr->width) >=
        0x7fffffffu) {
        png_error(png_ptr, "Width too large to process image data");
        return;
    }
    // The number of signature bytes already in the output: 3 leaves five to write, and 8 leaves
    // none, which png_write_data skips.
    const unsigned sent = png_ptr->sig_bytes;
    png_write_data(png_ptr, kSignature + sent, 8 - sent);
    png_ptr->mode |= PNG_HAVE_PNG_SIGNATURE;
    writeIHDR(png_ptr, *info_ptr);
    writePLTE(png_ptr, *info_ptr);
    writeTRNS(png_ptr, *info_ptr);
    writeBKGD(png_ptr, *info_ptr);
    writePHYS(png_ptr, *info_ptr);
}

// The info argument is unused, so fields set after png_write_info are not written here.
void png_write_end(png_structp png_ptr, png_infop) {
    if (png_ptr == nullptr || png_write_halted(png_ptr)) return;
    // finishRows sets this bit after the last row, so a picture with missing rows gets an error
    // and no IEND.
    if (!(png_ptr->mode & PNG_AFTER_IDAT)) {
        png_error(png_ptr, png_ptr->row_number == 0 ? "No IDATs written into file"
                                                    : "Not all rows were written before png_write_end");
        return;
    }
    // A repeated call neither writes a second IEND nor flushes again.
    if (png_ptr->mode & PNG_HAVE_IEND) return;
    png_write_chunk(png_ptr, png_IEND, nullptr, 0);
    png_ptr->mode |= PNG_HAVE_IEND;
    png_flush_output(png_ptr);
}

}  // namespace zol
