// The input side: the client's read callback, or a stdio stream (which
// png_init_io also sets up for a write structure).
#include <cstdio>
#include <cstring>

#include "codecs/png/png_internal.h"

namespace zol {
namespace {

// Feeds the decoder its input through one callback, with a buffer of bytes read ahead in between.
// A peek fills that buffer without moving the decoder's position; a read empties it first and
// calls the callback only for the rest. The count of bytes requested is that position, and set
// against the size the client gave it limits how far a peek may go. The setters install the
// callback and its io_ptr, so one of them has to run before the first read.
void defaultRead(png_structp png_ptr, png_bytep data, png_size_t length) {
    auto* fp = static_cast<FILE*>(png_ptr->io_ptr);
    if (fp == nullptr || std::fread(data, 1, length, fp) != length) png_error(png_ptr, "Read Error");
}

}  // namespace

void png_read_data(png_structp png_ptr, png_bytep data, png_size_t length) {
    // Counted here and not in png_peek, so a byte read ahead counts once, when it is handed out.
    png_ptr->bytes_requested += length;
    // Bytes read ahead come first.
    const size_t held = png_ptr->lookahead.size() - png_ptr->lookahead_pos;
    if (held > 0) {
        // With 6 bytes held and 10 asked for, 6 are copied here and the callback is asked for the
        // other 4.
        const size_t n = held < length ? held : length;
        std::memcpy(data, png_ptr->lookahead.data() + png_ptr->lookahead_pos, n);
        png_ptr->lookahead_pos += n;
        if (png_ptr->lookahead_pos == png_ptr->lookahead.size()) {
            png_ptr->lookahead.clear();
            png_ptr->lookahead_pos = 0;
        }
        data += n;
        length -= n;
        if (length == 0) return;
    }
    if (png_ptr->read_data_fn != nullptr)
        png_ptr->read_data_fn(png_ptr, data, length);
    else
        png_error(png_ptr, "Call to NULL read function");
}

uint64_t png_input_left(png_structp png_ptr) {
    if (png_ptr->input_size == UINT64_MAX) return UINT64_MAX;
    // Stops at 0, as the unsigned difference would wrap once more was requested than the input
    // holds.
    return png_ptr->bytes_requested < png_ptr->input_size ? png_ptr->input_size - png_ptr->bytes_requested : 0;
}

// The result points into the lookahead buffer, so it holds only until the next read or peek, which
// may move or clear the bytes. An unknown input size gives null.
const png_byte* png_peek(png_structp png_ptr, png_size_t offset, png_size_t length) {
    const uint64_t end = uint64_t(offset) + length;
    const uint64_t left = png_input_left(png_ptr);
    // Bytes already held are still part of left, so end is compared with it directly.
    if (left == UINT64_MAX || end > left || end > PNG_MAX_LOOKAHEAD) return nullptr;
    if (png_ptr->read_data_fn == nullptr) return nullptr;
    const size_t held = png_ptr->lookahead.size() - png_ptr->lookahead_pos;
    if (held < end) {
        // The bytes already handed out are dropped once they are as many as
        // those still held, so that moving the held ones costs no more than
        // reading them did.
        if (png_ptr->lookahead_pos > 0 && png_ptr->lookahead_pos >= held) {
            png_ptr->lookahead.erase(png_ptr->lookahead.begin(),
                                     png_ptr->lookahead.begin() + std::ptrdiff_t(png_ptr->lookahead_pos));
            png_ptr->lookahead_pos = 0;
        }
        // For offset 4 and length 8 with 5 bytes held, end is 12 and 7 more are read.
        const size_t missing = size_t(end) - held;
        // Taken after the erase above, which changes the size.
        const size_t filled = png_ptr->lookahead.size();
        png_ptr->lookahead.resize(filled + missing);
        png_ptr->read_data_fn(png_ptr, png_ptr->lookahead.data() + filled, missing);
    }
    return png_ptr->lookahead.data() + png_ptr->lookahead_pos + offset;
}

bool png_peek_data(png_structp png_ptr, png_bytep data, png_size_t offset, png_size_t length) {
    const png_byte* ahead = png_peek(png_ptr, offset, length);
    if (ahead == nullptr) return false;
    std::memcpy(data, ahead, length);
    return true;
}

void png_set_input_size(png_structp png_ptr, uint64_t size) {
    if (png_ptr != nullptr) png_ptr->input_size = size;
}

void png_set_read_fn(png_structp png_ptr, png_voidp io_ptr, png_rw_ptr read_data_fn) {
    if (png_ptr == nullptr) return;
    png_ptr->io_ptr = io_ptr;
    // The fallback casts io_ptr to FILE*, so a null callback needs a stdio stream there.
    png_ptr->read_data_fn = read_data_fn != nullptr ? read_data_fn : defaultRead;
    if (png_ptr->write_data_fn != nullptr) {
        png_ptr->write_data_fn = nullptr;
        png_warning(png_ptr, "It's an error to set both read_data_fn and write_data_fn in the ");
        png_warning(png_ptr, "same structure.  Resetting write_data_fn to NULL.");
    }
    png_ptr->output_flush_fn = nullptr;
}

void png_init_io(png_structp png_ptr, png_FILE_p fp) {
    if (png_ptr == nullptr) return;
    png_ptr->io_ptr = fp;
    if (png_ptr->is_write) {
        png_ptr->write_data_fn = png_default_write_data;
        png_ptr->output_flush_fn = png_default_flush;
    } else {
        png_ptr->read_data_fn = defaultRead;
    }
}

png_voidp png_get_io_ptr(png_structp png_ptr) { return png_ptr ? png_ptr->io_ptr : nullptr; }

void png_set_read_status_fn(png_structp png_ptr, png_read_status_ptr read_row_fn) {
    if (png_ptr != nullptr) png_ptr->read_row_fn = read_row_fn;
}

void png_set_sig_bytes(png_structp png_ptr, int num_bytes) {
    if (png_ptr == nullptr) return;
    if (num_bytes > 8) png_error(png_ptr, "Too many bytes for PNG signature.");
    // Clamped again because png_error may return: 12 becomes 8, and -1 becomes 0.
    png_ptr->sig_bytes = png_byte(num_bytes < 0 ? 0 : (num_bytes > 8 ? 8 : num_bytes));
}

}  // namespace zol
