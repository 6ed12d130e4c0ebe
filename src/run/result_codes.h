// Result codes of a recovery run; inside the run they also travel as a
// RunError (run_error.h).
#pragma once

#include <cstdint>

namespace zol {

enum retcodes : int32_t {
    rcSuccess = 0,
    rcFailed = -2,
    rcNotRecovered = -3,
    rcUnknownFormat = -4,
    rcBitmapFailed = -5,
    rcOutOfMemory = -6,
    rcCancelled = -1000,
};

}  // namespace zol
