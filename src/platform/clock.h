// Wall-clock time as calendar fields.
#pragma once

#include <cstdint>

namespace zol::platform {

struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;      // 1-12
    uint16_t dayOfWeek = 0;  // 0 = Sunday
    uint16_t day = 0;        // 1-31
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

SystemTime localTime();
SystemTime utcTime();

// Whole seconds of the wall clock since a fixed origin: a cheap reading that
// tells whether the second has changed since the last one.
int64_t wallClockSecond();

}  // namespace zol::platform
