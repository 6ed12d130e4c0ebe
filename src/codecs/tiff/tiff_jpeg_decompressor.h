// One JPEG decompression object with the JPEG scheme's own error manager
// and data source, created for a directory and destroyed with it. The error
// manager's exit and output are installed but do nothing (the JPEG codec
// never calls the exit, and no message of the codec is passed on).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/jpeg/jpeg_lib.h"
#include "codecs/tiff/tiff_jpeg_source.h"

namespace zol {

class TiffJpegDecompressor {
public:
    TiffJpegDecompressor();
    ~TiffJpegDecompressor();
    TiffJpegDecompressor(const TiffJpegDecompressor&) = delete;
    TiffJpegDecompressor& operator=(const TiffJpegDecompressor&) = delete;

    // False when the codec could not create the object (no memory manager).
    bool valid() const { return cinfo_.mem != nullptr; }
    j_decompress_ptr get() { return &cinfo_; }
    j_decompress_ptr operator->() { return &cinfo_; }

    // Makes `data` the stream the next header read starts on. The object
    // is first put back to its start state (tables read before stay).
    void restart(const uint8_t* data, size_t size);

private:
    static void errorExit(j_common_ptr cinfo);
    static void outputMessage(j_common_ptr cinfo);

    jpeg_error_mgr err_{};
    jpeg_decompress_struct cinfo_{};
    TiffJpegSource source_;
};

}  // namespace zol
