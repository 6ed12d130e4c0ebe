#include "codecs/tiff/tiff_jpeg_decompressor.h"

namespace zol {

TiffJpegDecompressor::TiffJpegDecompressor() {
    cinfo_.err = jpeg_std_error(&err_);
    err_.error_exit = errorExit;
    err_.output_message = outputMessage;
    jpeg_CreateDecompress(&cinfo_, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    if (valid()) cinfo_.src = source_.manager();
}

TiffJpegDecompressor::~TiffJpegDecompressor() {
    if (valid()) jpeg_destroy_decompress(&cinfo_);
}

void TiffJpegDecompressor::restart(const uint8_t* data, size_t size) {
    if (!valid()) return;
    jpeg_abort_decompress(&cinfo_);
    source_.point(data, size);
}

void TiffJpegDecompressor::errorExit(j_common_ptr) {}

void TiffJpegDecompressor::outputMessage(j_common_ptr) {}

}  // namespace zol
