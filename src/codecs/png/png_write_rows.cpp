// Row writing: each row is filtered, handed to zlib's deflate and the
// compressed bytes leave in IDAT chunks of PNG_IDAT_DATA_SIZE bytes; the
// last row ends the compressed stream.
#include <cstring>
#include <new>
#include <utility>

#include "codecs/png/png_internal.h"

namespace zol {
namespace {

// Zero bytes kept before each row buffer's first byte: the left neighbours
// of the first pixel, for pixels of up to 8 bytes.
constexpr png_size_t kRowPad = 8;

void resetOutput(png_structp png_ptr) {
    png_ptr->deflater.stream.next_out = png_ptr->idat_buf.data() + 8;
    png_ptr->deflater.stream.avail_out = uInt(PNG_IDAT_DATA_SIZE);
}

// Writes what the deflater has put into the chunk buffer as one IDAT.
void emitIdat(png_structp png_ptr) {
    const png_size_t length = PNG_IDAT_DATA_SIZE - png_ptr->deflater.stream.avail_out;
    png_write_idat_buffer(png_ptr, length);
    resetOutput(png_ptr);
}

// Hands length bytes to deflate, writing every chunk buffer it fills. With a
// flush other than Z_NO_FLUSH, also writes what is left in the buffer.
void deflateInput(png_structp png_ptr, const png_byte* data, png_size_t length, int flush) {
    z_stream& z = png_ptr->deflater.stream;
    z.next_in = const_cast<Bytef*>(data);  // zlib does not write through it
    z.avail_in = uInt(length);
    for (;;) {
        const int ret = deflate(&z, flush);
        if (ret == Z_STREAM_ERROR) {
            png_error(png_ptr, z.msg ? z.msg : "zlib error");
            return;
        }
        // A full buffer: write it and go on. Otherwise deflate has taken all
        // the input and, for a flush, given all its output.
        if (z.avail_out != 0) break;
        emitIdat(png_ptr);
        if (png_write_halted(png_ptr)) return;
    }
    if (flush != Z_NO_FLUSH && z.avail_out != PNG_IDAT_DATA_SIZE) emitIdat(png_ptr);
}

bool startRows(png_structp png_ptr) {
    if (!(png_ptr->mode & PNG_HAVE_IHDR)) {
        png_error(png_ptr, "png_write_info was not called before png_write_row.");
        return false;
    }
    const png_size_t rowbytes = png_size_t(png_rowbytes(png_ptr->pixel_depth, png_ptr->width));
    png_ptr->rowbytes = png_uint_32(rowbytes);
    if (png_ptr->do_filter == 0) {
        png_ptr->do_filter =
            png_byte(png_ptr->color_type == PNG_COLOR_TYPE_PALETTE || png_ptr->bit_depth < 8 ? PNG_FILTER_NONE
                                                                                             : PNG_ALL_FILTERS);
    }
    try {
        png_ptr->idat_buf.assign(8 + PNG_IDAT_DATA_SIZE + 4, 0);
        png_ptr->write_row.assign(kRowPad + rowbytes, 0);
        png_ptr->write_prev.assign(kRowPad + rowbytes, 0);
        for (int type = 0; type < 5; ++type) {
            if (type == 0 || (png_ptr->do_filter & (PNG_FILTER_NONE << type)))
                png_ptr->write_filtered[type].assign(1 + rowbytes, 0);
        }
    } catch (const std::bad_alloc&) {
        png_error(png_ptr, "Out of Memory!");
        return false;
    }
    // Filtered data compresses better when zlib favours short matches.
    const int strategy = png_ptr->do_filter == PNG_FILTER_NONE ? Z_DEFAULT_STRATEGY : Z_FILTERED;
    switch (png_ptr->deflater.begin(png_ptr->zlib_level, strategy)) {
        case Z_OK: break;
        case Z_MEM_ERROR: png_error(png_ptr, "zlib memory error"); return false;
        case Z_VERSION_ERROR: png_error(png_ptr, "zlib version error"); return false;
        default: png_error(png_ptr, "zlib failed to initialize compressor"); return false;
    }
    resetOutput(png_ptr);
    png_ptr->flags |= PNG_FLAG_ROW_INIT;
    return true;
}

void finishRows(png_structp png_ptr) {
    deflateInput(png_ptr, nullptr, 0, Z_FINISH);
    png_ptr->deflater.end();
    png_ptr->mode |= PNG_AFTER_IDAT;
}

}  // namespace

void png_write_row(png_structp png_ptr, png_bytep row) {
    if (png_ptr == nullptr || png_write_halted(png_ptr)) return;
    if (!(png_ptr->flags & PNG_FLAG_ROW_INIT) && !startRows(png_ptr)) return;
    if (png_ptr->row_number >= png_ptr->num_rows) {
        png_warning(png_ptr, "Ignoring a row written after the last row of the image");
        return;
    }
    if (row == nullptr) {
        png_error(png_ptr, "png_write_row was given no row");
        return;
    }
    const png_size_t rowbytes = png_ptr->rowbytes;
    png_bytep current = png_ptr->write_row.data() + kRowPad;
    std::memcpy(current, row, rowbytes);
    png_byte* const out[5] = {png_ptr->write_filtered[0].data(), png_ptr->write_filtered[1].data(),
                              png_ptr->write_filtered[2].data(), png_ptr->write_filtered[3].data(),
                              png_ptr->write_filtered[4].data()};
    const unsigned bpp = (unsigned(png_ptr->pixel_depth) + 7) >> 3;
    const png_byte* filtered =
        png_choose_filtered_row(current, png_ptr->write_prev.data() + kRowPad, rowbytes, bpp, png_ptr->do_filter, out);
    deflateInput(png_ptr, filtered, rowbytes + 1, Z_NO_FLUSH);
    std::swap(png_ptr->write_row, png_ptr->write_prev);
    if (++png_ptr->row_number == png_ptr->num_rows && !png_write_halted(png_ptr)) finishRows(png_ptr);
}

void png_write_rows(png_structp png_ptr, png_bytepp row, png_uint_32 num_rows) {
    if (png_ptr == nullptr || row == nullptr) return;
    for (png_uint_32 i = 0; i < num_rows && !png_write_halted(png_ptr); ++i) png_write_row(png_ptr, row[i]);
}

void png_write_image(png_structp png_ptr, png_bytepp image) {
    if (png_ptr == nullptr || image == nullptr) return;
    // Interlaced headers are written as non-interlaced: one pass.
    for (png_uint_32 i = 0; i < png_ptr->height && !png_write_halted(png_ptr); ++i) png_write_row(png_ptr, image[i]);
}

void png_write_flush(png_structp png_ptr) {
    if (png_ptr == nullptr || png_write_halted(png_ptr)) return;
    if ((png_ptr->flags & PNG_FLAG_ROW_INIT) && !(png_ptr->mode & PNG_AFTER_IDAT))
        deflateInput(png_ptr, nullptr, 0, Z_SYNC_FLUSH);
    png_flush_output(png_ptr);
}

}  // namespace zol
