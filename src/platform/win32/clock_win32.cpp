// Local and UTC time: GetLocalTime and GetSystemTime.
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

}  // namespace zol::platform
