// The stage boundaries of LibRaw's processing, in the order a decode passes
// them, derived from LibRaw's progress reports.
#pragma once

#include <libraw_types.h>

#include <functional>

namespace zol {

enum class RawBoundary {
    InterpolationBegins,   // pre-interpolation starts
    PreInterpolationDone,
    InterpolationDone,     // demosaicing done (or skipped)
    BlendFilterBegins,     // median filter, highlights, Fuji rotation follow
    BlendFilterDone,
    RgbConversionBegins,
    RgbConversionDone,
};

constexpr int rawBoundaryCount = static_cast<int>(RawBoundary::RgbConversionDone) + 1;

// LibRaw reports a stage with iteration 0 when it starts and with the last
// iteration (expected - 1) when it ends, and says nothing about the stages
// it skips. The tracker hands every boundary to the listener exactly once
// and in order: a report from a later stage first passes the boundaries of
// the stages that were skipped. A listener returning false stops the
// tracker; LibRaw is then told to cancel.
class RawBoundaryTracker {
public:
    using Listener = std::function<bool(RawBoundary)>;

    explicit RawBoundaryTracker(Listener listener) : listener_(std::move(listener)) {}

    // One progress report; false when the listener asked to stop.
    bool progress(LibRaw_progress stage, int iteration, int expected);
    // Passes the boundaries not passed yet (processing finished).
    bool finish();
    bool stopped() const { return stopped_; }

private:
    // Hands the boundaries up to and including last to the listener.
    bool passThrough(int last);

    Listener listener_;
    int next_ = 0;
    bool stopped_ = false;
};

}  // namespace zol
