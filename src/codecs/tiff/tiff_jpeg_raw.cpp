#include "codecs/tiff/tiff_jpeg_raw.h"

#include <algorithm>
#include <cstring>

namespace zol {

void TiffJpegRawPacker::start(j_decompress_ptr cinfo, uint32_t width, unsigned h, unsigned v) {
    h = std::max(h, 1u);
    v = std::max(v, 1u);
    blocksPerRow_ = (size_t(width) + h - 1) / h;
    planes_.assign(size_t(cinfo->num_components), Plane());
    image_.assign(size_t(cinfo->num_components), nullptr);
    blockRowBytes_ = 0;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info& comp = cinfo->comp_info[ci];
        Plane& p = planes_[size_t(ci)];
        p.h = unsigned(comp.h_samp_factor);
        p.v = unsigned(comp.v_samp_factor);
        // Wide enough for what the codec writes and for what packing reads,
        // whichever is more (a stream narrower than the strip reads zeros).
        p.stride = std::max<size_t>(size_t(comp.width_in_blocks) * DCTSIZE, blocksPerRow_ * p.h);
        const size_t rows = size_t(p.v) * DCTSIZE;
        p.samples.assign(p.stride * rows, 0);
        p.rows.resize(rows);
        for (size_t r = 0; r < rows; ++r) p.rows[r] = p.samples.data() + r * p.stride;
        image_[size_t(ci)] = p.rows.data();
        blockRowBytes_ += blocksPerRow_ * p.h * p.v;
    }
    // An iMCU row is max_v_samp_factor × 8 luma rows, that is 8 block rows.
    blockRowsPerIMCU_ = DCTSIZE;
    nextBlockRow_ = blockRowsPerIMCU_;
}

bool TiffJpegRawPacker::next(j_decompress_ptr cinfo, uint8_t* row) {
    if (planes_.empty()) return false;
    if (nextBlockRow_ >= blockRowsPerIMCU_) {
        if (cinfo->output_scanline >= cinfo->output_height) return false;
        const JDIMENSION lines = JDIMENSION(cinfo->max_v_samp_factor) * DCTSIZE;
        if (jpeg_read_raw_data(cinfo, image_.data(), lines) == 0) return false;
        nextBlockRow_ = 0;
    }
    uint8_t* out = row;
    for (size_t b = 0; b < blocksPerRow_; ++b)
        for (const Plane& p : planes_)
            for (unsigned y = 0; y < p.v; ++y) {
                std::memcpy(out, p.rows[size_t(nextBlockRow_) * p.v + y] + b * p.h, p.h);
                out += p.h;
            }
    ++nextBlockRow_;
    return true;
}

}  // namespace zol
