// The main buffer controller: the rows it hands on, row group by row
// group, with their context rows above and below at every iMCU-row
// boundary and at the top and bottom of the image; suspension of the
// coefficient controller; and, with the real post controller and
// upsampler behind it, the upsampled output of whole pictures at every
// row including the bottom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jpeg_backend_support.h"

namespace zol::test {
namespace {

// Sample rows written by the stand-in coefficient controller carry the
// component's row number in their first two samples, and the component
// number in the third.
int rowNumber(const JSAMPLE* row) { return row[0] | (row[1] << 8); }

// A coefficient controller that "decodes" iMCU rows of numbered rows (or,
// with planes given, of the planes' samples, padding rows and columns
// filled with a value no real sample has), suspending on the first
// attempt at each iMCU row listed in suspendAt.
class StandInCoefficients {
public:
    explicit StandInCoefficients(j_decompress_ptr cinfo) {
        pub_.decompress_data = decompress;
        cinfo->coef = &pub_;
        cinfo->client_data = this;
    }
    std::vector<Plane> planes;
    std::vector<JDIMENSION> suspendAt;
    JDIMENSION rowsDecoded = 0;
    int suspensions = 0;

private:
    static int decompress(j_decompress_ptr cinfo, JSAMPIMAGE output_buf) {
        auto* self = static_cast<StandInCoefficients*>(cinfo->client_data);
        const JDIMENSION row = self->rowsDecoded;
        if (row >= cinfo->total_iMCU_rows) {
            ADD_FAILURE() << "iMCU row " << row << " asked for past the end";
            return JPEG_SUSPENDED;
        }
        for (JDIMENSION& s : self->suspendAt) {
            if (s == row) {
                s = ~JDIMENSION{0};  // once
                ++self->suspensions;
                return JPEG_SUSPENDED;
            }
        }
        for (int ci = 0; ci < cinfo->num_components; ++ci) {
            const jpeg_component_info& comp = cinfo->comp_info[ci];
            const int height = comp.v_samp_factor * DCTSIZE;
            const JDIMENSION width = comp.width_in_blocks * DCTSIZE;
            for (int r = 0; r < height; ++r) {
                const int number = static_cast<int>(row) * height + r;
                JSAMPROW out = output_buf[ci][r];
                if (self->planes.empty()) {
                    out[0] = static_cast<JSAMPLE>(number & 0xFF);
                    out[1] = static_cast<JSAMPLE>(number >> 8);
                    out[2] = static_cast<JSAMPLE>(ci);
                    continue;
                }
                const Plane& p = self->planes[ci];
                for (JDIMENSION x = 0; x < width; ++x) {
                    const bool real = number < static_cast<int>(p.size()) && x < p[0].size();
                    out[x] = real ? static_cast<JSAMPLE>(p[number][x]) : 0xEE;
                }
            }
        }
        ++self->rowsDecoded;
        return self->rowsDecoded < cinfo->total_iMCU_rows ? JPEG_ROW_COMPLETED : JPEG_SCAN_COMPLETED;
    }

    jpeg_d_coef_controller pub_{};
};

// A post controller that takes row groups as the upsampler does (one per
// call, max_v_samp_factor output rows each, paced by the caller's room and
// the image's height) and checks, as it takes each one, the rows it is
// handed: the group's own rows and the row just above and just below (the
// whole row group below in the last iMCU row) must be the component's rows
// at those positions, the first and last rows standing in for those beyond
// the top and bottom.
class CheckingPost {
public:
    CheckingPost(j_decompress_ptr cinfo, bool context) : context_(context) {
        pub_.post_process_data = process;
        cinfo->post = &pub_;
        rowsToGo_ = cinfo->output_height;
        nextRowOut_ = cinfo->max_v_samp_factor;
        self_ = this;
    }
    JDIMENSION groupsTaken = 0;
    int mismatches = 0;

private:
    static void process(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION* in_row_group_ctr, JDIMENSION,
                        JSAMPARRAY, JDIMENSION* out_row_ctr, JDIMENSION out_rows_avail) {
        CheckingPost* self = self_;
        if (self->nextRowOut_ >= cinfo->max_v_samp_factor) {
            self->check(cinfo, input_buf, *in_row_group_ctr);
            ++self->groupsTaken;
            self->nextRowOut_ = 0;
        }
        JDIMENSION rows = static_cast<JDIMENSION>(cinfo->max_v_samp_factor - self->nextRowOut_);
        rows = std::min({rows, self->rowsToGo_, out_rows_avail - *out_row_ctr});
        *out_row_ctr += rows;
        self->rowsToGo_ -= rows;
        self->nextRowOut_ += static_cast<int>(rows);
        if (self->nextRowOut_ >= cinfo->max_v_samp_factor) ++*in_row_group_ctr;
    }

    void check(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION localGroup) {
        for (int ci = 0; ci < cinfo->num_components; ++ci) {
            const jpeg_component_info& comp = cinfo->comp_info[ci];
            const int rgroup = comp.v_samp_factor;
            const int last = static_cast<int>(comp.downsampled_height) - 1;
            JSAMPARRAY group = input_buf[ci] + localGroup * static_cast<JDIMENSION>(rgroup);
            const int first = static_cast<int>(groupsTaken) * rgroup;
            // In the last iMCU row the whole row group below stands for
            // rows past the bottom; elsewhere the row just below is checked.
            const int lastIMcuRowStart = static_cast<int>(cinfo->total_iMCU_rows - 1) * rgroup * DCTSIZE;
            const int below = first >= lastIMcuRowStart ? 2 * rgroup : rgroup + 1;
            for (int k = context_ ? -1 : 0; k < (context_ ? below : rgroup); ++k) {
                const int want = std::clamp(first + k, 0, last);
                if (!context_ && first + k > last) continue;  // padding rows, not used
                const int got = rowNumber(group[k]);
                if (got != want || group[k][2] != ci) {
                    ++mismatches;
                    ADD_FAILURE() << "component " << ci << " row group " << groupsTaken << " offset " << k << ": row "
                                  << got << ", want " << want;
                }
            }
        }
    }

    static inline CheckingPost* self_ = nullptr;
    jpeg_d_post_controller pub_{};
    bool context_;
    JDIMENSION rowsToGo_;
    int nextRowOut_;
};

struct RowsCase {
    const char* name;
    JDIMENSION height;
    std::vector<ComponentShape> shapes;
    bool context;
    JDIMENSION rowsPerCall;
    std::vector<JDIMENSION> suspendAt;
    friend void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }
};

class MainRows : public testing::TestWithParam<RowsCase> {};

TEST_P(MainRows, HandsOnEveryRowGroupWithItsNeighbours) {
    const RowsCase& p = GetParam();
    BackendObject obj;
    obj.setFrame(16, p.height, p.shapes);
    jpeg_upsampler upsampler{};
    upsampler.need_context_rows = p.context;
    obj.cinfo.upsample = &upsampler;
    StandInCoefficients coef(&obj.cinfo);
    coef.suspendAt = p.suspendAt;
    CheckingPost post(&obj.cinfo, p.context);
    jinit_d_main_controller(&obj.cinfo, 0);
    ASSERT_NE(obj.cinfo.main, nullptr);
    obj.cinfo.main->start_pass(&obj.cinfo, JBUF_PASS_THRU);

    JDIMENSION rows = 0;
    std::vector<JSAMPLE> sink(64);
    std::vector<JSAMPROW> lines(p.rowsPerCall, sink.data());
    for (int calls = 0; rows < p.height && calls < 10000; ++calls) {
        JDIMENSION got = 0;
        obj.cinfo.main->process_data(&obj.cinfo, lines.data(), &got, p.rowsPerCall);
        rows += got;
    }
    EXPECT_EQ(rows, p.height);
    EXPECT_EQ(coef.rowsDecoded, obj.cinfo.total_iMCU_rows);
    EXPECT_EQ(coef.suspensions, static_cast<int>(p.suspendAt.size()));
    const JDIMENSION groups = static_cast<JDIMENSION>(jdiv_round_up(p.height, obj.cinfo.max_v_samp_factor));
    EXPECT_EQ(post.groupsTaken, groups);
    EXPECT_EQ(post.mismatches, 0);
}

const std::vector<ComponentShape> yuv420 = {{2, 2}, {1, 1}, {1, 1}};
const std::vector<ComponentShape> grey = {{1, 1}};
const std::vector<ComponentShape> tall = {{1, 4}, {1, 2}};

INSTANTIATE_TEST_SUITE_P(
    JpegMainController, MainRows,
    testing::Values(
        RowsCase{"context_one_iMCU_row", 9, yuv420, true, 1, {}},
        RowsCase{"context_one_full_iMCU_row", 16, yuv420, true, 1, {}},
        RowsCase{"context_one_row", 1, yuv420, true, 1, {}},
        RowsCase{"context_two_rows", 2, yuv420, true, 1, {}},
        RowsCase{"context_just_over", 17, yuv420, true, 1, {}},
        RowsCase{"context_several", 49, yuv420, true, 1, {}},
        RowsCase{"context_exact", 64, yuv420, true, 1, {}},
        RowsCase{"context_bigger_buffer", 49, yuv420, true, 5, {}},
        RowsCase{"context_whole_picture_buffer", 49, yuv420, true, 49, {}},
        RowsCase{"context_suspended", 49, yuv420, true, 1, {0, 1, 3}},
        RowsCase{"context_grey", 23, grey, true, 1, {2}},
        RowsCase{"context_tall_groups", 70, tall, true, 3, {1}},
        RowsCase{"simple", 49, yuv420, false, 1, {}},
        RowsCase{"simple_one_row", 1, yuv420, false, 1, {}},
        RowsCase{"simple_suspended", 33, yuv420, false, 2, {0, 2}},
        RowsCase{"simple_grey", 17, grey, false, 4, {}}),
    [](const testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

TEST(JpegMainController, NeedsTwoRowGroupsPerIMcuRowForContext) {
    BackendObject obj;
    obj.setFrame(16, 16, yuv420);
    obj.cinfo.min_DCT_scaled_size = 1;
    for (int ci = 0; ci < 3; ++ci) obj.component(ci).DCT_scaled_size = 1;
    jpeg_upsampler upsampler{};
    upsampler.need_context_rows = 1;
    obj.cinfo.upsample = &upsampler;
    jinit_d_main_controller(&obj.cinfo, 0);
    EXPECT_EQ(obj.cinfo.main, nullptr);
}

TEST(JpegMainController, RefusesAFullBufferAndAMissingUpsampler) {
    BackendObject obj;
    obj.setFrame(16, 16, yuv420);
    jinit_d_main_controller(&obj.cinfo, 0);
    EXPECT_EQ(obj.cinfo.main, nullptr) << "no upsampler";
    jpeg_upsampler upsampler{};
    obj.cinfo.upsample = &upsampler;
    jinit_d_main_controller(&obj.cinfo, 1);
    EXPECT_EQ(obj.cinfo.main, nullptr) << "full buffer";
}

TEST(JpegMainController, HandsOnNothingWithoutItsNeighbourModules) {
    BackendObject obj;
    obj.setFrame(16, 16, yuv420);
    jpeg_upsampler upsampler{};
    obj.cinfo.upsample = &upsampler;
    jinit_d_main_controller(&obj.cinfo, 0);
    ASSERT_NE(obj.cinfo.main, nullptr);
    obj.cinfo.main->start_pass(&obj.cinfo, JBUF_PASS_THRU);
    JDIMENSION got = 0;
    obj.cinfo.main->process_data(&obj.cinfo, nullptr, &got, 1);  // no coefficient or post controller
    EXPECT_EQ(got, 0u);
}

// ---------------------------------------------------------------- whole pictures

// The real main controller, post controller and upsampler over planes of
// samples, colour conversion replaced by a recorder of each component's
// full-size rows.
class Picture {
public:
    Picture(JDIMENSION width, JDIMENSION height, const std::vector<ComponentShape>& shapes, bool fancy)
        : coef_(&obj_.cinfo) {
        obj_.setFrame(width, height, shapes);
        obj_.cinfo.do_fancy_upsampling = fancy;
        converter_.start_pass = [](j_decompress_ptr) {};
        converter_.color_convert = record;
        obj_.cinfo.cconvert = &converter_;
        recorder_ = this;
        jinit_upsampler(&obj_.cinfo);
        jinit_d_post_controller(&obj_.cinfo, 0);
        jinit_d_main_controller(&obj_.cinfo, 0);
    }

    std::vector<Plane> decode(const std::vector<Plane>& planes) {
        jpeg_decompress_struct& c = obj_.cinfo;
        EXPECT_TRUE(c.upsample && c.post && c.main);
        if (!c.upsample || !c.post || !c.main) return {};
        coef_.planes = planes;
        c.upsample->start_pass(&c);
        c.post->start_pass(&c, JBUF_PASS_THRU);
        c.main->start_pass(&c, JBUF_PASS_THRU);
        out_.assign(planes.size(), {});
        std::vector<JSAMPLE> sink(64);
        JSAMPROW line = sink.data();
        JDIMENSION rows = 0;
        for (int calls = 0; rows < c.output_height && calls < 10000; ++calls) {
            JDIMENSION got = 0;
            c.main->process_data(&c, &line, &got, 1);
            rows += got;
        }
        EXPECT_EQ(rows, c.output_height);
        return out_;
    }
    jpeg_decompress_struct& cinfo() { return obj_.cinfo; }

private:
    static void record(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY, int num_rows) {
        for (int r = 0; r < num_rows; ++r) {
            for (int ci = 0; ci < cinfo->num_components; ++ci) {
                const JSAMPLE* p = input_buf[ci][input_row + r];
                recorder_->out_[ci].emplace_back(p, p + cinfo->output_width);
            }
        }
    }

    BackendObject obj_;
    StandInCoefficients coef_;
    jpeg_color_deconverter converter_{};
    std::vector<Plane> out_;
    static inline Picture* recorder_ = nullptr;
};

struct PictureCase {
    std::vector<ComponentShape> shapes;
    bool fancy;
    JDIMENSION width;
};

TEST(JpegMainController, UpsampledPicturesAreRightAtEveryRow) {
    const PictureCase layouts[] = {
        {{{2, 2}, {1, 1}, {1, 1}}, true, 17},  // triangle filter both ways: context rows
        {{{2, 2}, {1, 1}, {1, 1}}, true, 4},   // chroma 2 wide: replicated
        {{{2, 1}, {1, 1}, {1, 1}}, true, 17},  // triangle filter across
        {{{1, 2}, {1, 1}, {1, 1}}, true, 17},  // replicated down
        {{{2, 2}, {1, 1}, {1, 1}}, false, 17},
    };
    for (const PictureCase& layout : layouts) {
        for (JDIMENSION height : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 50u}) {
            Picture picture(layout.width, height, layout.shapes, layout.fancy);
            std::vector<Plane> planes;
            for (size_t ci = 0; ci < layout.shapes.size(); ++ci) {
                const jpeg_component_info& comp = picture.cinfo().comp_info[ci];
                planes.push_back(randomPlane(comp.downsampled_height, comp.downsampled_width, 99u + height + ci));
            }
            const std::vector<Plane> out = picture.decode(planes);
            ASSERT_EQ(out.size(), planes.size());
            const int hOut = picture.cinfo().max_h_samp_factor, vOut = picture.cinfo().max_v_samp_factor;
            for (size_t ci = 0; ci < planes.size(); ++ci) {
                EXPECT_EQ(out[ci], upsampleModel(planes[ci], layout.shapes[ci].h, layout.shapes[ci].v, hOut, vOut,
                                                 layout.fancy, layout.width, height))
                    << "width " << layout.width << " height " << height << " component " << ci << " sampling "
                    << layout.shapes[0].h << "x" << layout.shapes[0].v << (layout.fancy ? " fancy" : "");
            }
        }
    }
}

}  // namespace
}  // namespace zol::test
