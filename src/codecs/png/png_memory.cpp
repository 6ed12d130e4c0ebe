// Creation and destruction of the read and info structures, the release
// shared with the write structure, and the codec's allocation calls.
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/png/png_internal.h"

namespace zol {

// A size of 0 yields null with no report. A failed allocation is reported, but png_error returns
// here, so null still reaches the caller, which has to test the result in both cases.
png_voidp png_malloc(png_structp png_ptr, png_uint_32 size) {
    if (size == 0) return nullptr;
    void* p = std::malloc(size);
    if (p == nullptr) png_error(png_ptr, "Out of Memory!");
    return p;
}

// Counterpart of png_malloc. Null is accepted, as std::free ignores it.
void png_free(png_structp, png_voidp ptr) { std::free(ptr); }

// Compares the first four characters, so against a library string starting "1.2." a client string
// "1.2.40" passes and "1.4.0" fails at the third character. A shorter string mismatches at its
// terminating zero, which ends the chain before anything past it is read. Null counts as a
// mismatch.
bool png_user_version_matches(png_structp png_ptr, png_const_charp user_png_ver) {
    // Only the major and minor numbers need to agree.
    const char* ver = PNG_LIBPNG_VER_STRING;
    if (user_png_ver != nullptr && user_png_ver[0] == ver[0] && user_png_ver[1] == ver[1] &&
        user_png_ver[2] == ver[2] && user_png_ver[3] == ver[3])
        return true;
    char msg[80];
    std::snprintf(msg, sizeof msg, "Application was compiled with png.h from libpng-%.20s.",
                  user_png_ver ? user_png_ver : "(null)");
    png_warning(png_ptr, msg);
    std::snprintf(msg, sizeof msg, "Application  is  running with png.c from libpng-%.20s.", ver);
    png_warning(png_ptr, msg);
    png_error(png_ptr, "Incompatible libpng version in application and library");
    return false;
}

png_structp png_create_read_struct(png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn,
                                   png_error_ptr warn_fn) {
    auto* png_ptr = new (std::nothrow) png_struct;
    if (png_ptr == nullptr) return nullptr;
    // Installed before the version check so that its messages already reach the client's own
    // functions.
    png_set_error_fn(png_ptr, error_ptr, error_fn, warn_fn);
    if (!png_user_version_matches(png_ptr, user_png_ver)) {
        delete png_ptr;
        return nullptr;
    }

    png_ptr->zbuf_size = PNG_ZBUF_SIZE;
    png_ptr->zbuf = static_cast<png_bytep>(std::malloc(png_ptr->zbuf_size));
    if (png_ptr->zbuf == nullptr) {
        delete png_ptr;
        return nullptr;
    }
    // Null hooks make zlib use its default allocator. They have to be in place before inflateInit,
    // which allocates through them.
    png_ptr->zstream.zalloc = Z_NULL;
    png_ptr->zstream.zfree = Z_NULL;
    png_ptr->zstream.opaque = Z_NULL;
    // The failure cases only report, since png_error returns. The release happens once, after the
    // switch, keyed on zstream_ready.
    switch (inflateInit(&png_ptr->zstream)) {
        case Z_OK:
            png_ptr->zstream_ready = true;
            break;
        case Z_MEM_ERROR:
        case Z_STREAM_ERROR:
            png_error(png_ptr, "zlib memory error");
            break;
        case Z_VERSION_ERROR:
            png_error(png_ptr, "zlib version error");
            break;
        default:
            png_error(png_ptr, "Unknown zlib error");
            break;
    }
    // Released by hand without inflateEnd, because no inflate state was set up.
    if (!png_ptr->zstream_ready) {
        std::free(png_ptr->zbuf);
        delete png_ptr;
        return nullptr;
    }
    // The whole of zbuf is free for output and there is no input yet, so inflating can start once
    // compressed data is supplied.
    png_ptr->zstream.next_out = png_ptr->zbuf;
    png_ptr->zstream.avail_out = uInt(png_ptr->zbuf_size);
    png_ptr->zstream.next_in = nullptr;
    png_ptr->zstream.avail_in = 0;
    return png_ptr;
}

png_infop png_create_info_struct(png_structp png_ptr) {
    if (png_ptr == nullptr) return nullptr;
    return new (std::nothrow) png_info;
}

// Empties the info structure without deleting it. Pointers and counts are reset after the release,
// so a second call finds nothing left to free.
void png_free_data_all(png_structp, png_infop info_ptr) {
    if (info_ptr == nullptr) return;
    for (int i = 0; i < info_ptr->num_text; ++i) {
        std::free(info_ptr->text[i].key);  // key and text share one allocation
    }
    std::free(info_ptr->text);
    std::free(info_ptr->iccp_name);
    std::free(info_ptr->iccp_profile);
    std::free(info_ptr->splt_data);
    std::free(info_ptr->pcal_data);
    std::free(info_ptr->hist);
    info_ptr->text = nullptr;
    info_ptr->num_text = info_ptr->max_text = 0;
    info_ptr->iccp_name = nullptr;
    info_ptr->iccp_profile = nullptr;
    info_ptr->splt_data = nullptr;
    info_ptr->pcal_data = nullptr;
    info_ptr->hist = nullptr;
    // palette and trans point into the read structure's own storage.
    info_ptr->palette = nullptr;
    info_ptr->trans = nullptr;
}

// Clears the caller's pointer after deletion, which makes a repeated call do nothing.
void png_destroy_info_struct(png_structp png_ptr, png_infopp info_ptr_ptr) {
    if (info_ptr_ptr == nullptr || *info_ptr_ptr == nullptr) return;
    png_free_data_all(png_ptr, *info_ptr_ptr);
    delete *info_ptr_ptr;
    *info_ptr_ptr = nullptr;
}

// Each of the three arguments may be null or point to null. The info structures are released even
// when there is no read structure.
void png_destroy_read_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr, png_infopp end_info_ptr_ptr) {
    png_structp png_ptr = png_ptr_ptr ? *png_ptr_ptr : nullptr;
    png_destroy_info_struct(png_ptr, info_ptr_ptr);
    png_destroy_info_struct(png_ptr, end_info_ptr_ptr);
    if (png_ptr == nullptr) return;
    png_delete_struct(png_ptr);
    *png_ptr_ptr = nullptr;
}

// Frees the palette and trans arrays that info structures may point into, so those pointers are
// dead afterwards. inflateEnd runs only for a stream that inflateInit completed.
void png_delete_struct(png_structp png_ptr) {
    if (png_ptr == nullptr) return;
    if (png_ptr->zstream_ready) inflateEnd(&png_ptr->zstream);
    std::free(png_ptr->zbuf);
    std::free(png_ptr->row_buf);
    std::free(png_ptr->prev_row);
    std::free(png_ptr->palette);
    std::free(png_ptr->trans);
    delete png_ptr;  // the writer's deflater and buffers go with it
}

}  // namespace zol
