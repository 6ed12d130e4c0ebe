// Local and UTC time: GetLocalTime and GetSystemTime; the second counter:
// GetSystemTimeAsFileTime.
#include "platform/clock.h"
#include "platform/win32/windows_api.h"

namespace zol::platform {

namespace {

SystemTime fromSystemTime(const SYSTEMTIME& t) {
    SystemTime s;
    s.year = t.wYear;
    s.month = t.wMonth;
    s.dayOfWeek = t.wDayOfWeek;
    s.day = t.wDay;
    s.hour = t.wHour;
    s.minute = t.wMinute;
    s.second = t.wSecond;
    s.milliseconds = t.wMilliseconds;
    return s;
}

}  // namespace

SystemTime localTime() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    return fromSystemTime(t);
}

SystemTime utcTime() {
    SYSTEMTIME t;
    ::GetSystemTime(&t);
    return fromSystemTime(t);
}

// 100-nanosecond intervals since 1601, in whole seconds.
int64_t wallClockSecond() {
    FILETIME t;
    ::GetSystemTimeAsFileTime(&t);
    const uint64_t ticks = (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000u);
}

}  // namespace zol::platform
