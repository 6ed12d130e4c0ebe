// The data source the JPEG scheme hands the JPEG codec: bytes already in
// memory (a strip or tile as read into the codec's buffer, or the
// JPEGTables field). Once they are used up it hands out an end-of-image
// marker on every refill and skip, with warning 120 "Premature end of JPEG
// file"; it never sets endOfDataFlag: the codec's marker reader counts a
// source that keeps handing out nothing but that marker as exhausted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/jpeg/jpeg_lib.h"

namespace zol {

class TiffJpegSource {
public:
    TiffJpegSource();
    TiffJpegSource(const TiffJpegSource&) = delete;
    TiffJpegSource& operator=(const TiffJpegSource&) = delete;

    // The bytes the next decode reads; they must outlive it.
    void point(const uint8_t* data, size_t size);
    // What the decompression object's src is set to.
    jpeg_source_mgr* manager() { return &pub_; }

private:
    static void initSource(j_decompress_ptr cinfo);
    static boolean fillInputBuffer(j_decompress_ptr cinfo);
    static void skipInputData(j_decompress_ptr cinfo, long count);
    static void termSource(j_decompress_ptr cinfo);
    static TiffJpegSource& of(j_decompress_ptr cinfo);

    // First member, so that the manager's address is the object's.
    jpeg_source_mgr pub_{};
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace zol
