// The values the recovery routines put into the report.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace zol {

class Logger;

// "%ux%u", the picture's dimensions.
WString DimensionsText(uint32_t width, uint32_t height);
// "%u".
WString DecimalText(uint32_t value);
// Status of a run that recovered `recovered` of `total` frames or pages:
// 3 above 0.7, 2 above 0.3, else 1.
int RatioStatus(uint32_t recovered, uint32_t total);
// The same for a share of the frames: a frame recovered in part counts as
// its part.
int RatioStatus(double recovered, uint32_t total);

// Logs "<routine>(): out of memory", the line of every run that ends with
// -6, and returns rcOutOfMemory.
int LogOutOfMemory(Logger& log, const char* routine);

}  // namespace zol
