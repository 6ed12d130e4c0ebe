// TiffWholeInflater over libdeflate (ZOL_HAVE_LIBDEFLATE), or refusing every
// stream where the build has no libdeflate (the Windows build).
#include "codecs/tiff/tiff_inflate_whole.h"

#if ZOL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace zol {

#if ZOL_HAVE_LIBDEFLATE

// The allocation may fail and leave null; the constructor doesn't report it, and inflate then
// refuses every stream.
TiffWholeInflater::TiffWholeInflater() : decompressor_(libdeflate_alloc_decompressor()) {}

TiffWholeInflater::~TiffWholeInflater() {
    if (decompressor_ != nullptr) libdeflate_free_decompressor(decompressor_);
}

// One decompressor serves call after call, so two threads must not use the same object at once.
TiffWholeInflater::Result TiffWholeInflater::inflate(const uint8_t* data, size_t size, uint8_t* out, size_t room,
                                                     size_t& produced) {
    produced = 0;
    if (decompressor_ == nullptr || data == nullptr || out == nullptr) return Result::Refused;
    size_t made = 0;
    // Passing &made lets a stream shorter than room succeed; with a null pointer there libdeflate
    // would report short output as an error.
    if (libdeflate_zlib_decompress(decompressor_, data, size, out, room, &made) != LIBDEFLATE_SUCCESS)
        return Result::Refused;
    produced = made;
    // With room 8192, a stream of 8000 bytes gives Short and produced 8000.
    return made == room ? Result::Whole : Result::Short;
}

#else

TiffWholeInflater::TiffWholeInflater() = default;
TiffWholeInflater::~TiffWholeInflater() = default;

TiffWholeInflater::Result TiffWholeInflater::inflate(const uint8_t*, size_t, uint8_t*, size_t, size_t& produced) {
    // Cleared here too, so a refusal leaves produced at 0 in either build.
    produced = 0;
    return Result::Refused;
}

#endif

}  // namespace zol
