// YCbCr strips and tiles that stay subsampled (colour mode "raw"): the
// downsampled planes jpeg_read_raw_data hands out, an iMCU row at a time,
// packed into the layout TIFF stores subsampled YCbCr in: per sampling
// block h × v luma samples (row by row), then one Cb and one Cr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/jpeg/jpeg_lib.h"

namespace zol {

class TiffJpegRawPacker {
public:
    // After jpeg_start_decompress in raw-data mode. width is the strip's or
    // tile's width in pixels, h and v its luma sampling; the stream's first
    // component must have those factors and the others 1 × 1.
    void start(j_decompress_ptr cinfo, uint32_t width, unsigned h, unsigned v);
    // Bytes of one row of sampling blocks.
    size_t blockRowBytes() const { return blockRowBytes_; }
    // Packs the next row of sampling blocks into row (blockRowBytes()
    // bytes); false when the codec gives no more rows.
    bool next(j_decompress_ptr cinfo, uint8_t* row);

private:
    struct Plane {
        unsigned h = 1, v = 1;  // samples of this component per sampling block
        size_t stride = 0;
        std::vector<JSAMPLE> samples;
        std::vector<JSAMPROW> rows;
    };
    std::vector<Plane> planes_;
    std::vector<JSAMPARRAY> image_;
    size_t blocksPerRow_ = 0;
    size_t blockRowBytes_ = 0;
    unsigned blockRowsPerIMCU_ = 0;
    unsigned nextBlockRow_ = 0;  // within the iMCU row held; blockRowsPerIMCU_ means none held
};

}  // namespace zol
