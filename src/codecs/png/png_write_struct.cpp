// Creation and destruction of the write structure and the writer's settings:
// compression level and row filters.
#include <new>

#include "codecs/png/png_internal.h"

namespace zol {

png_structp png_create_write_struct(png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn,
                                    png_error_ptr warn_fn) {
    // The nothrow form reports lack of memory as a null result instead of an exception.
    auto* png_ptr = new (std::nothrow) png_struct;
    if (png_ptr == nullptr) return nullptr;
    png_ptr->is_write = true;
    // Installed before the version check, so the client's functions are in place when that check
    // receives the structure.
    png_set_error_fn(png_ptr, error_ptr, error_fn, warn_fn);
    if (!png_user_version_matches(png_ptr, user_png_ver)) {
        png_delete_struct(png_ptr);
        return nullptr;
    }
    // Until the client sets its own functions, the output is a stdio stream.
    png_ptr->write_data_fn = png_default_write_data;
    // Both default functions cast io_ptr to FILE*, so it must hold an open stream before the first
    // write; while it is null, a write reports an error.
    png_ptr->output_flush_fn = png_default_flush;
    return png_ptr;
}

void png_destroy_write_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr) {
    png_structp png_ptr = png_ptr_ptr ? *png_ptr_ptr : nullptr;
    // The info structure goes first, while png_ptr still exists, and is handled even when there is
    // no write structure.
    png_destroy_info_struct(png_ptr, info_ptr_ptr);
    if (png_ptr == nullptr) return;
    png_delete_struct(png_ptr);
    *png_ptr_ptr = nullptr;
}

void png_set_compression_level(png_structp png_ptr, int level) {
    if (png_ptr == nullptr) return;
    // Z_DEFAULT_COMPRESSION is -1, just below level 0, so one range check accepts it along with 0
    // to 9. startRows reads the level at the first row; later changes do not affect the stream
    // already begun.
    if (level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION) {
        png_warning(png_ptr, "Unknown compression level; using the default");
        level = Z_DEFAULT_COMPRESSION;
    }
    png_ptr->zlib_level = level;
}

// Takes either one PNG_FILTER_VALUE_ number or a mask of PNG_FILTER_ bits. Call it before the
// first row, since startRows allocates buffers for the filters chosen by then.
void png_set_filter(png_structp png_ptr, int method, int filters) {
    if (png_ptr == nullptr) return;
    if (method != PNG_FILTER_TYPE_BASE) {
        png_error(png_ptr, "Unknown custom filter method");
        return;
    }
    // do_filter holds the PNG_FILTER_ mask; 0 leaves the choice to the writer.
    switch (filters & (PNG_ALL_FILTERS | 0x07)) {
        case PNG_FILTER_VALUE_NONE: png_ptr->do_filter = PNG_FILTER_NONE; break;
        case PNG_FILTER_VALUE_SUB: png_ptr->do_filter = PNG_FILTER_SUB; break;
        case PNG_FILTER_VALUE_UP: png_ptr->do_filter = PNG_FILTER_UP; break;
        case PNG_FILTER_VALUE_AVG: png_ptr->do_filter = PNG_FILTER_AVG; break;
        case PNG_FILTER_VALUE_PAETH: png_ptr->do_filter = PNG_FILTER_PAETH; break;
        default:
            // Masks arrive here. Any of the low three bits means an unknown number, such as 5, or
            // a number mixed with mask bits.
            if ((filters & 0x07) != 0 || (filters & PNG_ALL_FILTERS) == 0) {
                png_warning(png_ptr, "Unknown row filter for method 0");
                png_ptr->do_filter = PNG_FILTER_NONE;
            } else {
                png_ptr->do_filter = png_byte(filters & PNG_ALL_FILTERS);
            }
            break;
    }
}

}  // namespace zol
