#include "codecs/raw/raw_boundaries.h"

namespace zol {

namespace {

constexpr int none = -1;

int index(RawBoundary boundary) { return static_cast<int>(boundary); }

struct StageBoundaries {
    int atStart;  // last boundary passed when the stage starts
    int atEnd;    // last boundary passed when it ends
};

// Stages before pre-interpolation (loading, scaling, ...) pass nothing.
StageBoundaries boundariesOf(LibRaw_progress stage) {
    using B = RawBoundary;
    switch (stage) {
        case LIBRAW_PROGRESS_PRE_INTERPOLATE:
            return {index(B::InterpolationBegins), index(B::PreInterpolationDone)};
        case LIBRAW_PROGRESS_INTERPOLATE:
            return {index(B::PreInterpolationDone), index(B::InterpolationDone)};
        case LIBRAW_PROGRESS_MIX_GREEN:
            return {index(B::InterpolationDone), index(B::InterpolationDone)};
        case LIBRAW_PROGRESS_MEDIAN_FILTER:
        case LIBRAW_PROGRESS_HIGHLIGHTS:
        case LIBRAW_PROGRESS_FUJI_ROTATE:
            return {index(B::BlendFilterBegins), index(B::BlendFilterBegins)};
        case LIBRAW_PROGRESS_APPLY_PROFILE:
            return {index(B::RgbConversionBegins), index(B::RgbConversionBegins)};
        case LIBRAW_PROGRESS_CONVERT_RGB:
            return {index(B::RgbConversionBegins), index(B::RgbConversionDone)};
        case LIBRAW_PROGRESS_STRETCH:
            return {index(B::RgbConversionDone), index(B::RgbConversionDone)};
        default:
            return {none, none};
    }
}

}  // namespace

bool RawBoundaryTracker::progress(LibRaw_progress stage, int iteration, int expected) {
    const StageBoundaries boundaries = boundariesOf(stage);
    if (iteration <= 0 && !passThrough(boundaries.atStart)) return false;
    if (iteration >= expected - 1 && !passThrough(boundaries.atEnd)) return false;
    return !stopped_;
}

bool RawBoundaryTracker::finish() { return passThrough(rawBoundaryCount - 1); }

bool RawBoundaryTracker::passThrough(int last) {
    while (!stopped_ && next_ <= last) {
        const auto boundary = static_cast<RawBoundary>(next_++);
        if (!listener_(boundary)) stopped_ = true;
    }
    return !stopped_;
}

}  // namespace zol
