#include "codecs/tiff/tiff_jpeg_source.h"

#include <type_traits>

#include "codecs/jpeg/jpeg_messages.h"

namespace zol {
namespace {

// Handed out from the same place on every refill: the marker reader tells a
// source that is stuck on its end from one that moves on by where the
// marker comes from.
constexpr JOCTET endOfImage[2] = {0xFF, JPEG_EOI};

}  // namespace

TiffJpegSource::TiffJpegSource() {
    static_assert(std::is_standard_layout_v<TiffJpegSource>);
    pub_.init_source = initSource;
    pub_.fill_input_buffer = fillInputBuffer;
    pub_.skip_input_data = skipInputData;
    pub_.resync_to_restart = jpeg_resync_to_restart;
    pub_.term_source = termSource;
}

void TiffJpegSource::point(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = data ? size : 0;
    pub_.next_input_byte = data_;
    pub_.bytes_in_buffer = size_;
}

TiffJpegSource& TiffJpegSource::of(j_decompress_ptr cinfo) {
    // pub_ is the first member of a standard-layout class.
    return *reinterpret_cast<TiffJpegSource*>(cinfo->src);
}

void TiffJpegSource::initSource(j_decompress_ptr cinfo) {
    TiffJpegSource& self = of(cinfo);
    self.pub_.next_input_byte = self.data_;
    self.pub_.bytes_in_buffer = self.size_;
}

boolean TiffJpegSource::fillInputBuffer(j_decompress_ptr cinfo) {
    // Every byte was there from the start; asking for more means the data
    // ended early.
    TiffJpegSource& self = of(cinfo);
    jpegWarn(cinfo, JWRN_JPEG_EOF);
    self.pub_.next_input_byte = endOfImage;
    self.pub_.bytes_in_buffer = sizeof endOfImage;
    return 1;
}

void TiffJpegSource::skipInputData(j_decompress_ptr cinfo, long count) {
    TiffJpegSource& self = of(cinfo);
    if (count <= 0) return;
    if (static_cast<unsigned long>(count) > self.pub_.bytes_in_buffer) {
        fillInputBuffer(cinfo);
        return;
    }
    self.pub_.next_input_byte += count;
    self.pub_.bytes_in_buffer -= static_cast<size_t>(count);
}

void TiffJpegSource::termSource(j_decompress_ptr) {}

}  // namespace zol
