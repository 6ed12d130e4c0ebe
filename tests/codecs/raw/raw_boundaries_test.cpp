// LibRaw's progress reports become the decode's stage boundaries: each
// once, in order, skipped stages included.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/raw/raw_boundaries.h"

namespace zol {
namespace {

using B = RawBoundary;

struct Report {
    LibRaw_progress stage;
    int iteration, expected;
};

struct Sequence {
    const char* what;
    std::vector<Report> reports;
    bool finish;
    std::vector<B> boundaries;
};

const std::vector<B> all = {B::InterpolationBegins, B::PreInterpolationDone, B::InterpolationDone,
                            B::BlendFilterBegins,   B::BlendFilterDone,      B::RgbConversionBegins,
                            B::RgbConversionDone};

std::vector<B> run(const Sequence& s) {
    std::vector<B> passed;
    RawBoundaryTracker tracker([&](B b) {
        passed.push_back(b);
        return true;
    });
    for (const Report& r : s.reports) {
        EXPECT_TRUE(tracker.progress(r.stage, r.iteration, r.expected)) << s.what;
    }
    if (s.finish) {
        EXPECT_TRUE(tracker.finish()) << s.what;
    }
    return passed;
}

TEST(RawBoundaries, ProgressReportsPassTheirBoundaries) {
    const Sequence sequences[] = {
        {"loading and scaling pass nothing",
         {{LIBRAW_PROGRESS_LOAD_RAW, 0, 2}, {LIBRAW_PROGRESS_LOAD_RAW, 1, 2}, {LIBRAW_PROGRESS_SCALE_COLORS, 0, 2},
          {LIBRAW_PROGRESS_SCALE_COLORS, 1, 2}},
         false,
         {}},
        {"pre-interpolation started",
         {{LIBRAW_PROGRESS_PRE_INTERPOLATE, 0, 2}},
         false,
         {B::InterpolationBegins}},
        {"interpolation in progress",
         {{LIBRAW_PROGRESS_PRE_INTERPOLATE, 0, 2}, {LIBRAW_PROGRESS_PRE_INTERPOLATE, 1, 2},
          {LIBRAW_PROGRESS_INTERPOLATE, 0, 3}, {LIBRAW_PROGRESS_INTERPOLATE, 1, 3}},
         false,
         {B::InterpolationBegins, B::PreInterpolationDone}},
        {"a bilinear decode as LibRaw reports it",
         {{LIBRAW_PROGRESS_SCALE_COLORS, 0, 2}, {LIBRAW_PROGRESS_SCALE_COLORS, 1, 2},
          {LIBRAW_PROGRESS_PRE_INTERPOLATE, 0, 2}, {LIBRAW_PROGRESS_PRE_INTERPOLATE, 1, 2},
          {LIBRAW_PROGRESS_INTERPOLATE, 0, 3}, {LIBRAW_PROGRESS_INTERPOLATE, 1, 3},
          {LIBRAW_PROGRESS_INTERPOLATE, 2, 3}, {LIBRAW_PROGRESS_CONVERT_RGB, 0, 2},
          {LIBRAW_PROGRESS_CONVERT_RGB, 1, 2}},
         false,
         all},
        {"skipped interpolation and filters are passed by the conversion",
         {{LIBRAW_PROGRESS_PRE_INTERPOLATE, 0, 2}, {LIBRAW_PROGRESS_PRE_INTERPOLATE, 1, 2},
          {LIBRAW_PROGRESS_CONVERT_RGB, 0, 2}},
         false,
         {B::InterpolationBegins, B::PreInterpolationDone, B::InterpolationDone, B::BlendFilterBegins,
          B::BlendFilterDone, B::RgbConversionBegins}},
        {"green mixing ends the interpolation block, the median filter opens the next",
         {{LIBRAW_PROGRESS_MIX_GREEN, 0, 2}, {LIBRAW_PROGRESS_MEDIAN_FILTER, 0, 2}},
         false,
         {B::InterpolationBegins, B::PreInterpolationDone, B::InterpolationDone, B::BlendFilterBegins}},
        {"a one-call stage starts and ends",
         {{LIBRAW_PROGRESS_CONVERT_RGB, 0, 1}},
         false,
         all},
        {"stretching comes after the conversion",
         {{LIBRAW_PROGRESS_HIGHLIGHTS, 0, 2}, {LIBRAW_PROGRESS_STRETCH, 0, 2}},
         false,
         all},
        {"finishing passes whatever is left", {{LIBRAW_PROGRESS_PRE_INTERPOLATE, 0, 2}}, true, all},
        {"reports after the end pass nothing again",
         {{LIBRAW_PROGRESS_CONVERT_RGB, 0, 2}, {LIBRAW_PROGRESS_CONVERT_RGB, 1, 2},
          {LIBRAW_PROGRESS_PRE_INTERPOLATE, 0, 2}},
         true,
         all},
    };
    for (const Sequence& s : sequences) EXPECT_EQ(run(s), s.boundaries) << s.what;
}

TEST(RawBoundaries, ListenerStopsTheTracker) {
    std::vector<B> passed;
    RawBoundaryTracker tracker([&](B b) {
        passed.push_back(b);
        return b != B::PreInterpolationDone;
    });
    EXPECT_FALSE(tracker.progress(LIBRAW_PROGRESS_INTERPOLATE, 0, 3));
    EXPECT_TRUE(tracker.stopped());
    EXPECT_FALSE(tracker.progress(LIBRAW_PROGRESS_CONVERT_RGB, 1, 2));
    EXPECT_FALSE(tracker.finish());
    EXPECT_EQ(passed, (std::vector<B>{B::InterpolationBegins, B::PreInterpolationDone}));
}

}  // namespace
}  // namespace zol
