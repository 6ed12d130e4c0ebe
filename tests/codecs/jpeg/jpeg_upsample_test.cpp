// Upsampling: the triangle filters' exact values at known samples and
// edges, every layout brought to full size against the filters'
// definitions, the choice of filter (and of context rows), and the pacing
// of rows through the colour converter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jpeg_backend_support.h"

namespace zol::test {
namespace {

// The upsampler of a frame, with a colour converter that records, for
// every row it is handed, each component's full-size samples.
class UpsampleRun {
public:
    UpsampleRun(JDIMENSION width, JDIMENSION height, const std::vector<ComponentShape>& shapes, bool fancy) {
        obj_.setFrame(width, height, shapes);
        obj_.cinfo.do_fancy_upsampling = fancy;
        obj_.cinfo.client_data = this;
        converter_.start_pass = [](j_decompress_ptr) {};
        converter_.color_convert = record;
        obj_.cinfo.cconvert = &converter_;
        jinit_upsampler(&obj_.cinfo);
    }
    jpeg_decompress_struct& cinfo() { return obj_.cinfo; }
    bool ready() const { return obj_.cinfo.upsample != nullptr; }

    // Feeds the real rows of every component, row group by row group, with
    // the context the main controller gives (first row repeated above, last
    // row repeated below), taking one output row per call; returns each
    // component's full-size plane as the converter saw it.
    std::vector<Plane> run(const std::vector<Plane>& planes) {
        jpeg_decompress_struct& c = cinfo();
        std::vector<std::vector<JSAMPROW>> lists(planes.size());
        std::vector<JSAMPARRAY> image;
        for (size_t ci = 0; ci < planes.size(); ++ci) {
            const jpeg_component_info& comp = c.comp_info[ci];
            const size_t rowgroup = static_cast<size_t>(comp.v_samp_factor);
            const size_t padded = c.total_iMCU_rows * DCTSIZE * rowgroup + 2 * rowgroup;
            const size_t width = comp.width_in_blocks * DCTSIZE;
            for (long r = -1; r < static_cast<long>(padded); ++r) {
                const long src = std::clamp(r, 0L, static_cast<long>(planes[ci].size()) - 1);
                std::vector<JSAMPLE> row(width, 0xEE);  // padding columns are garbage
                for (size_t x = 0; x < planes[ci][src].size(); ++x) row[x] = static_cast<JSAMPLE>(planes[ci][src][x]);
                storage_.push_back(std::move(row));
                lists[ci].push_back(storage_.back().data());
            }
        }
        for (auto& l : lists) image.push_back(l.data() + 1);
        recorded_.clear();
        c.upsample->start_pass(&c);
        SampleRows out(1, 16);
        JDIMENSION groupCtr = 0, rowCtr = 0;
        for (int calls = 0; rowCtr < c.output_height; ++calls) {
            if (calls > 1000) {
                ADD_FAILURE() << "no progress";
                break;
            }
            JDIMENSION emitted = 0;
            c.upsample->upsample(&c, image.data(), &groupCtr, 1000, out.rows(), &emitted, 1);
            EXPECT_EQ(emitted, 1u);
            rowCtr += emitted;
        }
        // A row group counts as consumed once all its rows are out, so one
        // cut short by the bottom of the image never does.
        EXPECT_EQ(groupCtr, c.output_height / static_cast<JDIMENSION>(c.max_v_samp_factor)) << "row groups consumed";
        std::vector<Plane> result(planes.size());
        for (const auto& row : recorded_) {
            for (size_t ci = 0; ci < planes.size(); ++ci) result[ci].push_back(row[ci]);
        }
        return result;
    }

    // The component pointers the converter was handed for its last row.
    std::vector<const JSAMPLE*> lastPointers;

private:
    static void record(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY, int num_rows) {
        auto* self = static_cast<UpsampleRun*>(cinfo->client_data);
        for (int r = 0; r < num_rows; ++r) {
            std::vector<std::vector<int>> row;
            self->lastPointers.clear();
            for (int ci = 0; ci < cinfo->num_components; ++ci) {
                if (!input_buf[ci]) {
                    row.emplace_back();
                    self->lastPointers.push_back(nullptr);
                    continue;
                }
                const JSAMPLE* p = input_buf[ci][input_row + r];
                self->lastPointers.push_back(p);
                row.emplace_back(p, p + cinfo->output_width);
            }
            self->recorded_.push_back(std::move(row));
        }
    }

    BackendObject obj_;
    jpeg_color_deconverter converter_{};
    std::vector<std::vector<std::vector<int>>> recorded_;
    std::vector<std::vector<JSAMPLE>> storage_;
};

// ---------------------------------------------------------------- known values

TEST(JpegUpsample, TriangleFiltersAtKnownSamples) {
    // 4:2:0, 6x4: chroma planes of 3x2.
    UpsampleRun run(6, 4, {{2, 2}, {1, 1}, {1, 1}}, true);
    ASSERT_TRUE(run.ready());
    const Plane chroma = {{10, 20, 40}, {50, 50, 50}};
    const std::vector<Plane> out = run.run({Plane(4, std::vector<int>(6, 0)), chroma, chroma});
    const Plane expected = {
        {10, 12, 18, 25, 35, 40},  // nearest row 0, next nearest row 0 (above the top)
        {20, 22, 26, 31, 39, 42},  // row 0, then row 1
        {40, 41, 42, 44, 46, 47},  // row 1, then row 0
        {50, 50, 50, 50, 50, 50},  // row 1, then row 1 (below the bottom)
    };
    EXPECT_EQ(out[1], expected);
    EXPECT_EQ(out[2], expected);

    // 4:2:2, 6x1: one chroma row of 3.
    UpsampleRun across(6, 1, {{2, 1}, {1, 1}, {1, 1}}, true);
    const Plane row = {{10, 20, 40}};
    EXPECT_EQ(across.run({Plane(1, std::vector<int>(6, 0)), row, row})[1], (Plane{{10, 13, 17, 25, 35, 40}}));
}

// ---------------------------------------------------------------- layouts

struct LayoutCase {
    const char* name;
    JDIMENSION width, height;
    std::vector<ComponentShape> shapes;
    bool fancy;
    bool context;  // whether the upsampler asks for context rows
    friend void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }
};

class UpsampleLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(UpsampleLayout, BringsEveryComponentToFullSize) {
    const LayoutCase& p = GetParam();
    UpsampleRun run(p.width, p.height, p.shapes, p.fancy);
    ASSERT_TRUE(run.ready());
    EXPECT_EQ(bool(run.cinfo().upsample->need_context_rows), p.context);
    std::vector<Plane> planes;
    for (size_t ci = 0; ci < p.shapes.size(); ++ci) {
        const jpeg_component_info& comp = run.cinfo().comp_info[ci];
        planes.push_back(randomPlane(comp.downsampled_height, comp.downsampled_width, 17u + uint32_t(ci)));
    }
    const std::vector<Plane> out = run.run(planes);
    const int hOut = run.cinfo().max_h_samp_factor, vOut = run.cinfo().max_v_samp_factor;
    for (size_t ci = 0; ci < p.shapes.size(); ++ci) {
        EXPECT_EQ(out[ci], upsampleModel(planes[ci], p.shapes[ci].h, p.shapes[ci].v, hOut, vOut, p.fancy, p.width,
                                         p.height))
            << "component " << ci;
    }
}

INSTANTIATE_TEST_SUITE_P(
    JpegUpsample, UpsampleLayout,
    testing::Values(
        LayoutCase{"h2v2_fancy_9_wide", 17, 9, {{2, 2}, {1, 1}, {1, 1}}, true, true},
        LayoutCase{"h2v2_fancy_3_wide_odd_height", 5, 7, {{2, 2}, {1, 1}, {1, 1}}, true, true},
        LayoutCase{"h2v2_fancy_tall", 6, 45, {{2, 2}, {1, 1}, {1, 1}}, true, true},
        LayoutCase{"h2v2_2_wide_replicated", 4, 6, {{2, 2}, {1, 1}, {1, 1}}, true, false},
        LayoutCase{"h2v2_1_wide_replicated", 1, 1, {{2, 2}, {1, 1}, {1, 1}}, true, false},
        LayoutCase{"h2v2_plain", 17, 9, {{2, 2}, {1, 1}, {1, 1}}, false, false},
        LayoutCase{"h2v1_fancy", 17, 9, {{2, 1}, {1, 1}, {1, 1}}, true, false},
        LayoutCase{"h2v1_fancy_3_wide", 6, 2, {{2, 1}, {1, 1}, {1, 1}}, true, false},
        LayoutCase{"h2v1_2_wide_replicated", 3, 4, {{2, 1}, {1, 1}, {1, 1}}, true, false},
        LayoutCase{"h2v1_plain", 17, 9, {{2, 1}, {1, 1}, {1, 1}}, false, false},
        LayoutCase{"h1v2_fancy", 17, 9, {{1, 2}, {1, 1}, {1, 1}}, true, true},
        LayoutCase{"h1v2_fancy_1_wide", 1, 5, {{1, 2}, {1, 1}, {1, 1}}, true, true},
        LayoutCase{"h1v2_plain", 17, 9, {{1, 2}, {1, 1}, {1, 1}}, false, false},
        LayoutCase{"h4v1_replicated_even_when_fancy", 17, 9, {{4, 1}, {1, 1}, {1, 1}}, true, false},
        LayoutCase{"h2v1_under_two_rows", 17, 9, {{2, 2}, {1, 2}, {1, 2}}, true, false},
        LayoutCase{"h4v2_replicated", 19, 5, {{4, 2}, {1, 1}}, true, false},
        LayoutCase{"three_to_two_nearest", 9, 4, {{3, 1}, {2, 1}}, true, false},
        LayoutCase{"three_by_three_to_two_nearest", 10, 7, {{3, 3}, {2, 2}, {1, 1}}, true, false},
        LayoutCase{"full_size", 5, 3, {{1, 1}, {1, 1}, {1, 1}}, true, false},
        LayoutCase{"grey", 7, 3, {{1, 1}}, true, false}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- choices

TEST(JpegUpsample, OneByOneBlocksGetNoTriangleFilter) {
    // With blocks scaled to 1x1 the main controller has no context rows,
    // so even a wide 4:2:0 chroma plane is replicated.
    BackendObject obj;
    obj.setFrame(17, 9, {{2, 2}, {1, 1}, {1, 1}});
    obj.cinfo.do_fancy_upsampling = 1;
    obj.cinfo.min_DCT_scaled_size = 1;
    for (int ci = 0; ci < 3; ++ci) obj.component(ci).DCT_scaled_size = 1;
    jinit_upsampler(&obj.cinfo);
    ASSERT_NE(obj.cinfo.upsample, nullptr);
    EXPECT_FALSE(obj.cinfo.upsample->need_context_rows);
}

TEST(JpegUpsample, FullSizeRowsPassThroughAndUnneededComponentsAreSkipped) {
    UpsampleRun run(5, 2, {{1, 1}, {1, 1}, {1, 1}}, true);
    run.cinfo().comp_info[1].component_needed = 0;
    run.cinfo().comp_info[2].component_needed = 0;
    jinit_upsampler(&run.cinfo());
    ASSERT_TRUE(run.ready());
    const std::vector<Plane> out = run.run({randomPlane(2, 5, 1), randomPlane(2, 5, 2), randomPlane(2, 5, 3)});
    ASSERT_EQ(run.lastPointers.size(), 3u);
    EXPECT_NE(run.lastPointers[0], nullptr);
    EXPECT_EQ(run.lastPointers[1], nullptr);
    EXPECT_EQ(run.lastPointers[2], nullptr);
    EXPECT_EQ(out[0], randomPlane(2, 5, 1));
}

TEST(JpegUpsample, RowsOfARowGroupComeOutOneCallAtATime) {
    // 4:2:0 of height 3: two row groups of two rows, the last one cut to
    // one row by the image's bottom; run() asks for one row per call, gets
    // one each time, and checks that only the first group counts as
    // consumed.
    UpsampleRun run(6, 3, {{2, 2}, {1, 1}, {1, 1}}, true);
    ASSERT_TRUE(run.ready());
    const std::vector<Plane> out = run.run({randomPlane(3, 6, 4), randomPlane(2, 3, 5), randomPlane(2, 3, 6)});
    EXPECT_EQ(out[0].size(), 3u);
    EXPECT_EQ(out[0], randomPlane(3, 6, 4));
}

TEST(JpegUpsample, NothingComesOutWithoutAColourConverter) {
    UpsampleRun run(6, 2, {{2, 1}, {1, 1}, {1, 1}}, true);
    ASSERT_TRUE(run.ready());
    run.cinfo().cconvert = nullptr;
    run.cinfo().upsample->start_pass(&run.cinfo());
    JDIMENSION groupCtr = 0, rowCtr = 0;
    run.cinfo().upsample->upsample(&run.cinfo(), nullptr, &groupCtr, 1, nullptr, &rowCtr, 1);
    EXPECT_EQ(groupCtr, 0u);
    EXPECT_EQ(rowCtr, 0u);
}

TEST(JpegUpsample, NoModuleForUnusableFrames) {
    struct Bad {
        const char* name;
        void (*spoil)(BackendObject&);
    };
    const Bad bad[] = {
        {"co-sited chroma", [](BackendObject& o) { o.cinfo.CCIR601_sampling = 1; }},
        {"no components", [](BackendObject& o) { o.cinfo.num_components = 0; }},
        {"sampling factor 0", [](BackendObject& o) { o.component(1).h_samp_factor = 0; }},
        {"factor above the maximum", [](BackendObject& o) { o.component(1).v_samp_factor = 3; }},
        {"maximum above 4", [](BackendObject& o) { o.cinfo.max_h_samp_factor = 5; }},
        {"no width", [](BackendObject& o) { o.cinfo.output_width = 0; }},
    };
    for (const Bad& b : bad) {
        BackendObject obj;
        obj.setFrame(17, 9, {{2, 2}, {1, 1}, {1, 1}});
        b.spoil(obj);
        jinit_upsampler(&obj.cinfo);
        EXPECT_EQ(obj.cinfo.upsample, nullptr) << b.name;
    }
}

}  // namespace
}  // namespace zol::test
