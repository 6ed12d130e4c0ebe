// Row reading: inflating each row from the IDAT chunks, undoing the five
// filters, the Adam7 pass geometry and combining a pass's pixels into the
// caller's row. When the image data runs short or is damaged, the rows are
// still delivered with what they got.
#include <cstdlib>
#include <cstring>

#include "codecs/png/png_internal.h"

namespace zol {
namespace {

// Adam7: first column and row, and the steps between them, per pass.
constexpr int kPassStart[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassInc[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kPassYStart[7] = {0, 0, 4, 0, 2, 0, 1};
// The row offsets and steps serve only to count a pass's rows when the caller handles interlacing
// itself. With PNG_INTERLACE set, the row tests in png_read_row take their place.
constexpr int kPassYInc[7] = {8, 8, 8, 4, 4, 2, 2};
// The pixels of a group of eight a pass fills (leftmost pixel = 0x80), and
// those it covers in a replicating display.
constexpr int kPassMask[7] = {0x80, 0x08, 0x88, 0x22, 0xaa, 0x55, 0xff};
// A pass's display block covers only what earlier passes have not drawn better. Pass 1 has 0x0f:
// its pixel at column 4 spreads over columns 4 to 7, while columns 0 to 3 keep pass 0's pixel.
constexpr int kPassDspMask[7] = {0xff, 0x0f, 0xff, 0x33, 0xff, 0x55, 0xff};

// Errors after which a row or the final drain stops feeding the inflater: a
// reader that has run out keeps handing back the same bytes.
constexpr png_uint_32 kErrorsPerRow = 64;

// Rounds (width - start) / step up. For pass 1, width 5 gives (5 + 7 - 4) / 8 = 1 pixel and width
// 4 gives 7 / 8 = 0. In each pass step - 1 is at least start, so the unsigned sum can't go below
// zero, and 64 bits keep a huge width from wrapping.
png_uint_32 passWidth(png_uint_32 width, int pass) {
    if (pass > 6) return 0;
    uint64_t w = (uint64_t(width) + kPassInc[pass] - 1 - kPassStart[pass]) / kPassInc[pass];
    return png_uint_32(w);
}

// The cap leaves room for callers to add 1 for the filter byte without overflowing 32 bits.
png_uint_32 rowBytesClamped(unsigned pixel_depth, png_uint_32 width) {
    uint64_t n = png_rowbytes(pixel_depth, width);
    return n > 0x7fffffffu ? 0x7fffffffu : png_uint_32(n);
}

// Sub, Average and Paeth for pixels of N bytes (RGB, RGBA): the left and
// upper-left neighbours stay in registers from one pixel to the next, so
// the only chain from pixel to pixel is the reconstruction itself. The same
// arithmetic as the general loops below, for rows of whole pixels.
template <unsigned N>
void unfilterPixels(png_bytep row, png_bytep prev_row, png_uint_32 rowbytes, int filter) {
    // a is the left pixel and c the upper-left one. Both start at zero, which is how the filters
    // treat neighbours beyond the left edge, so the first pixel needs no loop of its own.
    unsigned a[N] = {}, c[N] = {};
    png_uint_32 i = 0;
    switch (filter) {
        case 1:
            for (; i + N <= rowbytes; i += N) {
                // The inner cast wraps the sum to a byte before it is kept as the next left
                // neighbour: 200 + 100 is stored as 44 in both places.
                for (unsigned k = 0; k < N; ++k) row[i + k] = png_byte(a[k] = png_byte(row[i + k] + a[k]));
            }
            break;
        case 3:
            for (; i + N <= rowbytes; i += N) {
                // The two neighbours are added at full width before halving, so 255 and 255
                // average to 255. Only the final sum wraps.
                for (unsigned k = 0; k < N; ++k)
                    row[i + k] = png_byte(a[k] = png_byte(row[i + k] + ((prev_row[i + k] + a[k]) >> 1)));
            }
            break;
        case 4:
            for (; i + N <= rowbytes; i += N) {
                for (unsigned k = 0; k < N; ++k) {
                    const int b = prev_row[i + k];
                    // With p = b - c and pc0 = a - c, the distances of a, b and c from the
                    // estimate a + b - c are |p|, |pc0| and |p + pc0|. For a = 10, b = 20, c = 15
                    // they are 5, 5 and 0, so c is the predictor. Ties go to a, then b; the order
                    // is part of the format.
                    const int p = b - int(c[k]), pc0 = int(a[k]) - int(c[k]);
                    const int pa = p < 0 ? -p : p;
                    const int pb = pc0 < 0 ? -pc0 : pc0;
                    const int pc = (p + pc0) < 0 ? -(p + pc0) : p + pc0;
                    const unsigned predictor = (pa <= pb && pa <= pc) ? a[k] : (pb <= pc) ? unsigned(b) : c[k];
                    row[i + k] = png_byte(a[k] = png_byte(row[i + k] + predictor));
                    // The byte above this pixel is the upper-left neighbour of the next one.
                    c[k] = unsigned(b);
                }
            }
            break;
        default:
            break;
    }
}

void filterRow(png_structp png_ptr, png_row_infop row_info, png_bytep row, png_bytep prev_row, int filter) {
    png_uint_32 rowbytes = row_info->rowbytes;
    png_uint_32 bpp = (png_uint_32(row_info->pixel_depth) + 7) >> 3;
    if ((filter == 1 || filter == 3 || filter == 4) && (bpp == 3 || bpp == 4) && rowbytes % bpp == 0) {
        if (bpp == 3)
            unfilterPixels<3>(row, prev_row, rowbytes, filter);
        else
            unfilterPixels<4>(row, prev_row, rowbytes, filter);
        return;
    }
    switch (filter) {
        case 0:
            break;
        case 1:  // Sub
            for (png_uint_32 i = bpp; i < rowbytes; i++) row[i] = png_byte(row[i] + row[i - bpp]);
            break;
        case 2:  // Up
            for (png_uint_32 i = 0; i < rowbytes; i++) row[i] = png_byte(row[i] + prev_row[i]);
            break;
        case 3: {  // Average
            png_uint_32 i = 0;
            for (; i < bpp && i < rowbytes; i++) row[i] = png_byte(row[i] + (prev_row[i] >> 1));
            for (; i < rowbytes; i++) row[i] = png_byte(row[i] + ((int(prev_row[i]) + row[i - bpp]) >> 1));
            break;
        }
        case 4: {  // Paeth
            png_uint_32 i = 0;
            for (; i < bpp && i < rowbytes; i++) row[i] = png_byte(row[i] + prev_row[i]);
            for (; i < rowbytes; i++) {
                int a = row[i - bpp], b = prev_row[i], c = prev_row[i - bpp];
                int p = b - c, pc = a - c;
                int pa = p < 0 ? -p : p;
                int pb = pc < 0 ? -pc : pc;
                pc = (p + pc) < 0 ? -(p + pc) : p + pc;
                p = (pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c;
                row[i] = png_byte(row[i] + p);
            }
            break;
        }
        default:
            // No encoder writes such a type: the data is out of step with
            // the rows here (inflated from damaged data), and what it and
            // the rest of the stream hold is no picture. This row and the
            // ones after it are black, as rows the data never reached are.
            png_warning(png_ptr, "Ignoring bad adaptive filter type");
            std::memset(row, 0, rowbytes);
            png_ptr->rows_out_of_step = true;
            break;
    }
}

// Copies the pixels of row_buf selected by mask into row (mask 0xff: all).
void combineRow(png_structp png_ptr, png_bytep row, int mask) {
    const png_row_info& ri = png_ptr->row_info;
    // Byte 0 of row_buf is the filter type; the pixels start after it.
    png_bytep src = png_ptr->row_buf + 1;
    png_uint_32 width = png_ptr->width;
    unsigned depth = ri.pixel_depth;
    // Never more pixels than the transformed row holds.
    if (ri.width < width) width = ri.width;
    // Copies whole bytes, so for depths below 8 any unused bits in the last byte of the caller's
    // row are overwritten too.
    if (mask == 0xff) {
        std::memcpy(row, src, rowBytesClamped(depth, width));
        return;
    }
    // m marks the current column within its group of eight and wraps from 0x01 back to 0x80. Mask
    // 0x22 therefore selects columns 2 and 6, then 10 and 14.
    int m = 0x80;
    if (depth < 8) {
        // A depth of 0 would otherwise divide by zero.
        unsigned per_byte = 8 / (depth ? depth : 1);
        unsigned pixel_mask = (1u << depth) - 1;
        for (png_uint_32 i = 0; i < width; i++) {
            if (m & mask) {
                png_uint_32 byte = i / per_byte;
                // The leftmost pixel sits in the highest bits. At depth 2, pixel 5 is in byte 1
                // with shift 8 - 2 - 1 * 2 = 4. The neighbouring pixels in that byte are kept.
                unsigned shift = 8 - depth - (i % per_byte) * depth;
                unsigned v = (src[byte] >> shift) & pixel_mask;
                row[byte] = png_byte((row[byte] & ~(pixel_mask << shift)) | (v << shift));
            }
            m = m == 1 ? 0x80 : m >> 1;
        }
    } else {
        png_size_t bytes = depth >> 3;
        for (png_uint_32 i = 0; i < width; i++) {
            if (m & mask) std::memcpy(row + i * bytes, src + i * bytes, bytes);
            m = m == 1 ? 0x80 : m >> 1;
        }
    }
}

// Feeds the next IDAT bytes to the inflater. Each chunk header is judged
// first (png_judge_image_chunk): a damaged IDAT header is read as image data
// up to the next chunk. When a chunk of another type turns up where the
// next IDAT should be, that chunk is taken as image data.
void refill(png_structp png_ptr) {
    const png_uint_32 errors_at_start = png_ptr->error_count;
    // png_read_info leaves the input just after the first IDAT's type field.
    if (!(png_ptr->flags & PNG_FLAG_FIRST_IDAT_JUDGED)) {
        png_ptr->flags |= PNG_FLAG_FIRST_IDAT_JUDGED;
        if ((png_ptr->mode & PNG_HAVE_IDAT) && png_ptr->idat_size && !std::memcmp(png_ptr->chunk_name, png_IDAT, 4))
            png_judge_image_chunk(png_ptr, png_ptr->idat_size);
    }
    while (!png_ptr->idat_size) {
        // A reader at its end leaves the length and type as they were, so
        // the same empty "IDAT" would come back for ever.
        if (png_ptr->error_count - errors_at_start > kErrorsPerRow) break;
        png_byte chunk_length[4] = {};
        png_crc_finish(png_ptr, 0);
        png_read_data(png_ptr, chunk_length, 4);
        png_ptr->idat_size = png_get_uint_32(chunk_length);
        png_reset_crc(png_ptr);
        png_crc_read(png_ptr, png_ptr->chunk_name, 4);
        if (png_judge_image_chunk(png_ptr, png_ptr->idat_size) == png_image_chunk::other) {
            png_error(png_ptr, "Not enough image data");
            break;
        }
    }
    png_ptr->zstream.avail_in = uInt(png_ptr->zbuf_size);
    png_ptr->zstream.next_in = png_ptr->zbuf;
    if (png_ptr->zbuf_size > png_ptr->idat_size) png_ptr->zstream.avail_in = uInt(png_ptr->idat_size);
    png_crc_read(png_ptr, png_ptr->zbuf, png_ptr->zstream.avail_in);
    png_ptr->idat_size -= png_ptr->zstream.avail_in;
}

// Before the first byte of image data is inflated: two header bytes that
// are no zlib header for PNG (a wrong check, a method other than deflate, a
// window over 32 KiB, a preset dictionary) are passed over and the data after
// them is inflated as raw deflate, so that a damaged header costs no row.
void checkZlibHeader(png_structp png_ptr) {
    if (png_ptr->flags & PNG_FLAG_ZLIB_HEADER_CHECKED) return;
    z_stream& z = png_ptr->zstream;
    if (z.avail_in < 2 && z.total_in == 0) return;  // zlib waits for the second byte too
    png_ptr->flags |= PNG_FLAG_ZLIB_HEADER_CHECKED;
    if (z.total_in != 0) return;
    const png_byte cmf = z.next_in[0], flg = z.next_in[1];
    if (png_zlib_header(cmf, flg) && !(flg & 0x20)) return;
    if (inflateReset2(&z, -15) != Z_OK) return;
    png_error(png_ptr, "Damaged zlib header; image data inflated without it");
    png_ptr->flags |= PNG_FLAG_ZLIB_RAW;
    z.next_in += 2;
    z.avail_in -= 2;
}

// After the end of the compressed stream: true when image data is left
// over. A stream inflated without its zlib header goes without its Adler-32
// check too: up to four bytes after it (in its chunk and in IDAT chunks
// holding only the rest of them) are that check and are passed over.
bool extraAfterStreamEnd(png_structp png_ptr) {
    z_stream& z = png_ptr->zstream;
    if (png_ptr->flags & PNG_FLAG_ZLIB_RAW) {
        png_uint_32 trailer = 4;
        const uInt held = z.avail_in < trailer ? z.avail_in : uInt(trailer);
        z.next_in += held;
        z.avail_in -= held;
        trailer -= held;
        png_byte check[4] = {};
        while (trailer) {
            if (!png_ptr->idat_size) {
                // The check may go on in the next IDAT chunk, one no longer than the rest of it.
                png_byte next[8] = {};
                if (!png_peek_data(png_ptr, next, 4, 8) || std::memcmp(next + 4, png_IDAT, 4) ||
                    png_get_uint_32(next) > trailer)
                    break;
                png_crc_finish(png_ptr, 0);
                png_read_data(png_ptr, next, 4);
                png_ptr->idat_size = png_get_uint_32(next);
                png_reset_crc(png_ptr);
                png_crc_read(png_ptr, png_ptr->chunk_name, 4);
                continue;
            }
            const png_uint_32 n = trailer < png_ptr->idat_size ? trailer : png_ptr->idat_size;
            png_crc_read(png_ptr, check, n);
            png_ptr->idat_size -= n;
            trailer -= n;
        }
    }
    return z.avail_in || png_ptr->idat_size;
}

}  // namespace

// Fixes the row geometry and allocates both row buffers. It reads PNG_INTERLACE from the
// transformations, so that choice should be made before the first call that leads here.
void png_read_start_row(png_structp png_ptr) {
    png_init_read_transformations(png_ptr);
    // An empty input makes the first row's loop call refill before it inflates.
    png_ptr->zstream.avail_in = 0;
    if (png_ptr->interlaced) {
        // With PNG_INTERLACE the caller asks for the full height in every pass. Without it,
        // num_rows is the row count of pass 0 alone: a height of 20 gives 27 >> 3 = 3, for rows 0,
        // 8 and 16.
        png_ptr->num_rows = (png_ptr->transformations & PNG_INTERLACE)
                                ? png_ptr->height
                                : png_uint_32((uint64_t(png_ptr->height) + 7) >> 3);
        png_ptr->iwidth = passWidth(png_ptr->width, png_ptr->pass);
    } else {
        png_ptr->num_rows = png_ptr->height;
        png_ptr->iwidth = png_ptr->width;
    }
    png_ptr->irowbytes = rowBytesClamped(png_ptr->pixel_depth, png_ptr->iwidth) + 1;

    // Room for a full-width row (rounded up to a group of eight pixels) at
    // the largest pixel any transformation makes: 8 bytes, or the file's own
    // pixel when that is larger.
    unsigned max_bytes = (unsigned(png_ptr->pixel_depth) + 7) >> 3;
    if (max_bytes < 8) max_bytes = 8;
    uint64_t size = (uint64_t(png_ptr->width) + 16) * max_bytes + 64;
    // png_read_row inflates and copies irowbytes bytes, so neither buffer may be smaller than
    // that.
    if (size < uint64_t(png_ptr->irowbytes) + 64) size = uint64_t(png_ptr->irowbytes) + 64;
    std::free(png_ptr->row_buf);
    std::free(png_ptr->prev_row);
    png_ptr->row_buf = nullptr;
    png_ptr->prev_row = nullptr;
    png_ptr->row_buf_size = 0;
    if (size <= (uint64_t(1) << 31)) {
        // Zero filling matters for prev_row, which stands in for the row above the first one.
        png_ptr->row_buf = static_cast<png_bytep>(std::calloc(size_t(size), 1));
        png_ptr->prev_row = static_cast<png_bytep>(std::calloc(size_t(size), 1));
    }
    // Either both buffers exist or neither does, so png_read_row needs to test only row_buf.
    if (png_ptr->row_buf == nullptr || png_ptr->prev_row == nullptr) {
        std::free(png_ptr->row_buf);
        std::free(png_ptr->prev_row);
        png_ptr->row_buf = png_ptr->prev_row = nullptr;
        png_error(png_ptr, "Out of Memory!");
    } else {
        png_ptr->row_buf_size = size_t(size);
    }
    // Set after a failed allocation as well, so later calls don't try again; png_read_row then
    // returns early on the null row_buf.
    png_ptr->flags |= PNG_FLAG_ROW_INIT;
}

void png_start_read_image(png_structp png_ptr) {
    if (png_ptr != nullptr && !(png_ptr->flags & PNG_FLAG_ROW_INIT)) png_read_start_row(png_ptr);
}

void png_read_update_info(png_structp png_ptr, png_infop) {
    if (png_ptr != nullptr && !(png_ptr->flags & PNG_FLAG_ROW_INIT)) png_read_start_row(png_ptr);
}

void png_read_row(png_structp png_ptr, png_bytep row, png_bytep dsp_row) {
    if (png_ptr == nullptr) return;
    if (!(png_ptr->flags & PNG_FLAG_ROW_INIT)) png_read_start_row(png_ptr);
    if (png_ptr->row_buf == nullptr) return;

    // Rows a pass does not touch: only the display row is filled.
    if (png_ptr->interlaced && (png_ptr->transformations & PNG_INTERLACE)) {
        png_uint_32 r = png_ptr->row_number;
        bool skip = false, dsp = false;
        switch (png_ptr->pass) {
            case 0: skip = (r & 7) != 0; dsp = true; break;
            case 1: skip = (r & 7) || png_ptr->width < 5; dsp = true; break;
            case 2: skip = (r & 7) != 4; dsp = (r & 4) != 0; break;
            case 3: skip = (r & 3) || png_ptr->width < 3; dsp = true; break;
            case 4: skip = (r & 3) != 2; dsp = (r & 2) != 0; break;
            case 5: skip = (r & 1) || png_ptr->width < 2; dsp = true; break;
            case 6: skip = !(r & 1); dsp = false; break;
            default: break;
        }
        if (skip) {
            if (dsp && dsp_row != nullptr && png_ptr->row_info.pixel_depth)
                combineRow(png_ptr, dsp_row, kPassDspMask[png_ptr->pass]);
            png_read_finish_row(png_ptr);
            return;
        }
    }

    if (!(png_ptr->mode & PNG_HAVE_IDAT)) png_error(png_ptr, "Invalid attempt to read row data");

    png_ptr->zstream.next_out = png_ptr->row_buf;
    png_ptr->zstream.avail_out = uInt(png_ptr->irowbytes);
    const png_uint_32 errors_at_start = png_ptr->error_count;
    if (!(png_ptr->flags & PNG_FLAG_ZLIB_FINISHED) && png_ptr->error_count <= PNG_ERROR_LIMIT &&
        !png_ptr->rows_out_of_step) {
        do {
            if (!png_ptr->zstream.avail_in) refill(png_ptr);
            checkZlibHeader(png_ptr);
            int ret = inflate(&png_ptr->zstream, Z_PARTIAL_FLUSH);
            if (ret == Z_STREAM_END) {
                const bool extra = extraAfterStreamEnd(png_ptr);
                if (png_ptr->zstream.avail_out || extra) png_error(png_ptr, "Extra compressed data");
                png_ptr->mode |= PNG_AFTER_IDAT;
                png_ptr->flags |= PNG_FLAG_ZLIB_FINISHED;
                break;
            }
            if (ret != Z_OK) {
                png_error(png_ptr, png_ptr->zstream.msg ? png_ptr->zstream.msg : "Decompression error");
                break;
            }
            if (png_ptr->error_count - errors_at_start > kErrorsPerRow) break;
        } while (png_ptr->zstream.avail_out);
    }

    png_ptr->row_info.color_type = png_ptr->color_type;
    png_ptr->row_info.width = png_ptr->iwidth;
    png_ptr->row_info.channels = png_ptr->channels;
    png_ptr->row_info.bit_depth = png_ptr->bit_depth;
    png_ptr->row_info.pixel_depth = png_ptr->pixel_depth;
    png_ptr->row_info.rowbytes = png_ptr->irowbytes - 1;

    // What the stream did not deliver (it ended, or broke off, inside this
    // row or before it) is left black: zero after the filter, never the
    // bytes an earlier row left in the buffer.
    const size_t delivered = png_ptr->irowbytes - png_ptr->zstream.avail_out;
    if (delivered == 0) png_ptr->row_buf[0] = 0;
    if (png_ptr->row_buf[0])
        filterRow(png_ptr, &png_ptr->row_info, png_ptr->row_buf + 1, png_ptr->prev_row + 1, png_ptr->row_buf[0]);
    if (delivered < png_ptr->irowbytes) std::memset(png_ptr->row_buf + delivered, 0, png_ptr->irowbytes - delivered);
    std::memcpy(png_ptr->prev_row, png_ptr->row_buf, png_ptr->irowbytes);

    if (png_ptr->transformations) png_do_read_transformations(png_ptr);

    if (png_ptr->interlaced && (png_ptr->transformations & PNG_INTERLACE)) {
        if (png_ptr->pass < 6) png_do_read_interlace(&png_ptr->row_info, png_ptr->row_buf + 1, png_ptr->pass);
        if (dsp_row != nullptr) combineRow(png_ptr, dsp_row, kPassDspMask[png_ptr->pass]);
        if (row != nullptr) combineRow(png_ptr, row, kPassMask[png_ptr->pass]);
    } else {
        if (row != nullptr) combineRow(png_ptr, row, 0xff);
        if (dsp_row != nullptr) combineRow(png_ptr, dsp_row, 0xff);
    }
    png_read_finish_row(png_ptr);
    if (png_ptr->read_row_fn != nullptr) png_ptr->read_row_fn(png_ptr, png_ptr->row_number, png_ptr->pass);
}

void png_read_finish_row(png_structp png_ptr) {
    png_ptr->row_number++;
    if (png_ptr->row_number < png_ptr->num_rows) return;

    if (png_ptr->interlaced) {
        png_ptr->row_number = 0;
        if (png_ptr->prev_row) std::memset(png_ptr->prev_row, 0, png_ptr->row_buf_size);
        do {
            png_ptr->pass++;
            if (png_ptr->pass >= 7) break;
            png_ptr->iwidth = passWidth(png_ptr->width, png_ptr->pass);
            png_ptr->irowbytes = rowBytesClamped(png_ptr->pixel_depth, png_ptr->iwidth) + 1;
            if (!(png_ptr->transformations & PNG_INTERLACE)) {
                png_ptr->num_rows = png_uint_32((uint64_t(png_ptr->height) + kPassYInc[png_ptr->pass] - 1 -
                                                 kPassYStart[png_ptr->pass]) /
                                                kPassYInc[png_ptr->pass]);
                if (!png_ptr->num_rows) continue;
            } else {
                break;
            }
        } while (png_ptr->iwidth == 0);
        if (png_ptr->pass < 7) return;
    }

    if (!(png_ptr->flags & PNG_FLAG_ZLIB_FINISHED) && png_ptr->error_count <= PNG_ERROR_LIMIT) {
        char extra;
        png_ptr->zstream.next_out = reinterpret_cast<Bytef*>(&extra);
        png_ptr->zstream.avail_out = 1;
        const png_uint_32 errors_at_start = png_ptr->error_count;
        for (;;) {
            if (!png_ptr->zstream.avail_in) refill(png_ptr);
            checkZlibHeader(png_ptr);
            int ret = inflate(&png_ptr->zstream, Z_PARTIAL_FLUSH);
            if (ret == Z_STREAM_END) {
                const bool extra = extraAfterStreamEnd(png_ptr);
                if (!png_ptr->zstream.avail_out || extra) png_error(png_ptr, "Extra compressed data");
                png_ptr->mode |= PNG_AFTER_IDAT;
                png_ptr->flags |= PNG_FLAG_ZLIB_FINISHED;
                break;
            }
            if (ret != Z_OK) {
                png_error(png_ptr, png_ptr->zstream.msg ? png_ptr->zstream.msg : "Decompression Error");
                break;
            }
            if (!png_ptr->zstream.avail_out) {
                png_error(png_ptr, "Extra compressed data.");
                png_ptr->mode |= PNG_AFTER_IDAT;
                png_ptr->flags |= PNG_FLAG_ZLIB_FINISHED;
                break;
            }
            if (png_ptr->error_count - errors_at_start > kErrorsPerRow) break;
        }
        png_ptr->zstream.avail_out = 0;
    }

    if (png_ptr->idat_size || png_ptr->zstream.avail_in) png_error(png_ptr, "Extra compression data");
    inflateReset(&png_ptr->zstream);
    png_ptr->mode |= PNG_AFTER_IDAT;
}

void png_read_rows(png_structp png_ptr, png_bytepp row, png_bytepp display_row, png_uint_32 num_rows) {
    if (png_ptr == nullptr) return;
    for (png_uint_32 i = 0; i < num_rows; i++) {
        png_bytep r = row ? row[i] : nullptr;
        png_bytep d = display_row ? display_row[i] : nullptr;
        png_read_row(png_ptr, r, d);
    }
}

void png_read_image(png_structp png_ptr, png_bytepp image) {
    if (png_ptr == nullptr || image == nullptr) return;
    int pass = png_set_interlace_handling(png_ptr);
    // If png_read_start_row ran before PNG_INTERLACE was set, num_rows holds only the rows of pass
    // 0, such as 13 for a height of 100, while the loops below hand over all 100 in each pass.
    png_ptr->num_rows = png_ptr->height;  // make sure this is set correctly
    for (int j = 0; j < pass; j++) {
        // Every pass writes into the same rows. The pass masks leave the pixels of earlier passes
        // alone, so the image fills in step by step.
        for (png_uint_32 i = 0; i < png_ptr->height; i++) png_read_row(png_ptr, image[i], nullptr);
    }
}

}  // namespace zol
