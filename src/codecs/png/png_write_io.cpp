// The output side: the client's write and flush callbacks, or a stdio
// stream. Nothing reaches the output once an error has been reported.
#include <cstdio>

#include "codecs/png/png_internal.h"

namespace zol {

void png_default_write_data(png_structp png_ptr, png_bytep data, png_size_t length) {
    auto* fp = static_cast<FILE*>(png_ptr->io_ptr);
    if (fp == nullptr || std::fwrite(data, 1, length, fp) != length) png_error(png_ptr, "Write Error");
}

void png_default_flush(png_structp png_ptr) {
    auto* fp = static_cast<FILE*>(png_ptr->io_ptr);
    if (fp != nullptr && std::fflush(fp) != 0) png_error(png_ptr, "Flush Error");
}

void png_write_data(png_structp png_ptr, const png_byte* data, png_size_t length) {
    if (png_write_halted(png_ptr) || length == 0) return;
    if (png_ptr->write_data_fn == nullptr) {
        png_error(png_ptr, "Call to NULL write function");
        return;
    }
    // The callback's signature takes a writable pointer; it is never written through.
    png_ptr->write_data_fn(png_ptr, const_cast<png_bytep>(data), length);
}

void png_flush_output(png_structp png_ptr) {
    if (png_write_halted(png_ptr)) return;
    if (png_ptr->output_flush_fn != nullptr) png_ptr->output_flush_fn(png_ptr);
}

void png_set_write_fn(png_structp png_ptr, png_voidp io_ptr, png_rw_ptr write_data_fn, png_flush_ptr output_flush_fn) {
    if (png_ptr == nullptr) return;
    png_ptr->io_ptr = io_ptr;
    png_ptr->write_data_fn = write_data_fn != nullptr ? write_data_fn : png_default_write_data;
    png_ptr->output_flush_fn = output_flush_fn != nullptr ? output_flush_fn : png_default_flush;
    if (png_ptr->read_data_fn != nullptr) {
        png_ptr->read_data_fn = nullptr;
        png_warning(png_ptr, "It's an error to set both read_data_fn and write_data_fn in the ");
        png_warning(png_ptr, "same structure.  Resetting read_data_fn to NULL.");
    }
}

}  // namespace zol
