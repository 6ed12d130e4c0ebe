// Helpers of the decompression back-end tests: a decompression object with
// only an error and a memory manager, set up by hand the way the master
// and the input controller would set it up, so that the coefficient
// controller, IDCT, main controller, upsampler and colour converter can be
// driven directly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codecs/jpeg/jpeg_internal.h"

namespace zol::test {

struct ComponentShape {
    int h, v;  // sampling factors
};

class BackendObject {
public:
    BackendObject() {
        jpeg_std_error(&err_);
        cinfo.err = &err_;
        cinfo.is_decompressor = 1;
        jinit_memory_mgr(common());
    }
    ~BackendObject() {
        if (cinfo.mem) cinfo.mem->self_destruct(common());
    }
    BackendObject(const BackendObject&) = delete;
    BackendObject& operator=(const BackendObject&) = delete;

    j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&cinfo); }

    // The sample range-limit table as the master lays it out: 256 zeros,
    // 0..255, 384 times 255, 384 zeros, 0..127, so that the colour
    // converter may index it with -256..511 and the IDCT, from
    // CENTERJSAMPLE on, with anything masked by RANGE_MASK.
    void makeRangeLimit() {
        auto* table = static_cast<JSAMPLE*>(
            cinfo.mem->alloc_small(common(), JPOOL_IMAGE, (5 * (MAXJSAMPLE + 1) + CENTERJSAMPLE) * sizeof(JSAMPLE)));
        ASSERT_NE(table, nullptr);
        table += MAXJSAMPLE + 1;
        cinfo.sample_range_limit = table;
        for (int i = -(MAXJSAMPLE + 1); i < 0; ++i) table[i] = 0;
        for (int i = 0; i <= MAXJSAMPLE; ++i) table[i] = static_cast<JSAMPLE>(i);
        table += CENTERJSAMPLE;
        for (int i = CENTERJSAMPLE; i < 2 * (MAXJSAMPLE + 1); ++i) table[i] = MAXJSAMPLE;
        for (int i = 2 * (MAXJSAMPLE + 1); i < 4 * (MAXJSAMPLE + 1) - CENTERJSAMPLE; ++i) table[i] = 0;
        for (int i = 0; i < CENTERJSAMPLE; ++i) table[4 * (MAXJSAMPLE + 1) - CENTERJSAMPLE + i] = cinfo.sample_range_limit[i];
    }

    // The frame as the input controller derives it from the frame header:
    // block and sample sizes per component, iMCU rows of the image.
    void setFrame(JDIMENSION width, JDIMENSION height, const std::vector<ComponentShape>& shapes) {
        components_.assign(shapes.size(), jpeg_component_info{});
        cinfo.comp_info = components_.data();
        cinfo.num_components = static_cast<int>(shapes.size());
        cinfo.image_width = cinfo.output_width = width;
        cinfo.image_height = cinfo.output_height = height;
        cinfo.max_h_samp_factor = cinfo.max_v_samp_factor = 1;
        for (const ComponentShape& s : shapes) {
            cinfo.max_h_samp_factor = std::max(cinfo.max_h_samp_factor, s.h);
            cinfo.max_v_samp_factor = std::max(cinfo.max_v_samp_factor, s.v);
        }
        cinfo.min_DCT_scaled_size = DCTSIZE;
        const long mh = cinfo.max_h_samp_factor, mv = cinfo.max_v_samp_factor;
        for (size_t ci = 0; ci < shapes.size(); ++ci) {
            jpeg_component_info& c = components_[ci];
            c.component_id = static_cast<int>(ci + 1);
            c.component_index = static_cast<int>(ci);
            c.h_samp_factor = shapes[ci].h;
            c.v_samp_factor = shapes[ci].v;
            c.DCT_scaled_size = DCTSIZE;
            c.width_in_blocks = static_cast<JDIMENSION>(jdiv_round_up(static_cast<long>(width) * c.h_samp_factor, mh * DCTSIZE));
            c.height_in_blocks = static_cast<JDIMENSION>(jdiv_round_up(static_cast<long>(height) * c.v_samp_factor, mv * DCTSIZE));
            c.downsampled_width = static_cast<JDIMENSION>(jdiv_round_up(static_cast<long>(width) * c.h_samp_factor, mh));
            c.downsampled_height = static_cast<JDIMENSION>(jdiv_round_up(static_cast<long>(height) * c.v_samp_factor, mv));
            c.component_needed = 1;
        }
        cinfo.total_iMCU_rows = static_cast<JDIMENSION>(jdiv_round_up(height, mv * DCTSIZE));
    }

    // The layout of a scan of the given components, as the input
    // controller sets it up at each scan.
    void setScan(const std::vector<int>& componentIndexes) {
        cinfo.comps_in_scan = static_cast<int>(componentIndexes.size());
        for (size_t i = 0; i < componentIndexes.size(); ++i) cinfo.cur_comp_info[i] = &components_[componentIndexes[i]];
        if (cinfo.comps_in_scan == 1) {
            jpeg_component_info* c = cinfo.cur_comp_info[0];
            cinfo.MCUs_per_row = c->width_in_blocks;
            cinfo.MCU_rows_in_scan = c->height_in_blocks;
            c->MCU_width = c->MCU_height = c->MCU_blocks = 1;
            c->MCU_sample_width = c->DCT_scaled_size;
            c->last_col_width = 1;
            const int rows = static_cast<int>(c->height_in_blocks % c->v_samp_factor);
            c->last_row_height = rows == 0 ? c->v_samp_factor : rows;
            cinfo.blocks_in_MCU = 1;
            cinfo.MCU_membership[0] = 0;
            return;
        }
        cinfo.MCUs_per_row = static_cast<JDIMENSION>(
            jdiv_round_up(cinfo.image_width, long{cinfo.max_h_samp_factor} * DCTSIZE));
        cinfo.MCU_rows_in_scan = cinfo.total_iMCU_rows;
        cinfo.blocks_in_MCU = 0;
        for (int i = 0; i < cinfo.comps_in_scan; ++i) {
            jpeg_component_info* c = cinfo.cur_comp_info[i];
            c->MCU_width = c->h_samp_factor;
            c->MCU_height = c->v_samp_factor;
            c->MCU_blocks = c->MCU_width * c->MCU_height;
            c->MCU_sample_width = c->MCU_width * c->DCT_scaled_size;
            const int cols = static_cast<int>(c->width_in_blocks % c->MCU_width);
            c->last_col_width = cols == 0 ? c->MCU_width : cols;
            const int rows = static_cast<int>(c->height_in_blocks % c->MCU_height);
            c->last_row_height = rows == 0 ? c->MCU_height : rows;
            for (int b = 0; b < c->MCU_blocks; ++b) cinfo.MCU_membership[cinfo.blocks_in_MCU++] = i;
        }
    }

    jpeg_component_info& component(int ci) { return components_.at(ci); }

    jpeg_decompress_struct cinfo{};

private:
    jpeg_error_mgr err_{};
    std::vector<jpeg_component_info> components_;
};

// Sample rows owned by the test, addressed as a JSAMPARRAY.
class SampleRows {
public:
    SampleRows(size_t rows, size_t width, JSAMPLE fill = 0) : data_(rows, std::vector<JSAMPLE>(width, fill)) {
        for (auto& r : data_) pointers_.push_back(r.data());
    }
    JSAMPARRAY rows() { return pointers_.data(); }
    JSAMPLE& at(size_t row, size_t col) { return data_.at(row).at(col); }
    const std::vector<JSAMPLE>& row(size_t r) const { return data_.at(r); }

private:
    std::vector<std::vector<JSAMPLE>> data_;
    std::vector<JSAMPROW> pointers_;
};


// A component's samples, rows of columns.
using Plane = std::vector<std::vector<int>>;

// A plane of pseudo-random samples (fixed seed per call site).
inline Plane randomPlane(size_t rows, size_t cols, uint32_t seed) {
    Plane p(rows, std::vector<int>(cols));
    for (auto& r : p) {
        for (int& v : r) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<int>(seed >> 24);
        }
    }
    return p;
}

// What the upsampler must make of a whole component plane (its real rows
// and columns only), written from the filters' definitions: samples
// beyond the plane's edges repeat the edge. A group of hIn x vIn samples
// becomes hOut x vOut. The triangle filters (fancy, 2:1 only, planes more
// than 2 wide) weigh the nearer sample 3 and the further 1 in each
// direction, with rounding bias 1/2 alternately across for 2:1, and 8/7
// across for 2:1 both ways; everything else takes the sample the output
// falls in (replication, or nearest neighbour for a non-integral ratio).
inline Plane upsampleModel(const Plane& in, int hIn, int vIn, int hOut, int vOut, bool fancy, size_t width,
                           size_t height) {
    const long dh = static_cast<long>(in.size()), dw = static_cast<long>(in.at(0).size());
    auto at = [&](long y, long x) { return in[std::clamp(y, 0L, dh - 1)][std::clamp(x, 0L, dw - 1)]; };
    Plane out(height, std::vector<int>(width));
    const bool smooth = fancy && dw > 2 && hOut == 2 * hIn;
    for (size_t Y = 0; Y < height; ++Y) {
        for (size_t X = 0; X < width; ++X) {
            const long i = static_cast<long>(X / 2);
            int v;
            if (smooth && vOut == vIn) {
                const long y = static_cast<long>(Y * vIn / vOut);
                v = X % 2 == 0 ? (3 * at(y, i) + at(y, i - 1) + 1) >> 2 : (3 * at(y, i) + at(y, i + 1) + 2) >> 2;
            } else if (smooth && vOut == 2 * vIn) {
                const long y = static_cast<long>(Y / 2);
                const long far = Y % 2 == 0 ? y - 1 : y + 1;
                auto colsum = [&](long x) { return 3 * at(y, std::clamp(x, 0L, dw - 1)) + at(far, std::clamp(x, 0L, dw - 1)); };
                v = X % 2 == 0 ? (3 * colsum(i) + colsum(i - 1) + 8) >> 4 : (3 * colsum(i) + colsum(i + 1) + 7) >> 4;
            } else if (fancy && hOut == hIn && vOut == 2 * vIn) {
                const long y = static_cast<long>(Y / 2);
                const long x = static_cast<long>(X);
                v = Y % 2 == 0 ? (3 * at(y, x) + at(y - 1, x) + 1) >> 2 : (3 * at(y, x) + at(y + 1, x) + 2) >> 2;
            } else {
                v = at(static_cast<long>(Y * vIn / vOut), static_cast<long>(X * hIn / hOut));
            }
            out[Y][X] = v;
        }
    }
    return out;
}

}  // namespace zol::test
