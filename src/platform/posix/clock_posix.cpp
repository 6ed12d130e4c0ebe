#include <time.h>

#include "platform/clock.h"

namespace zol::platform {

namespace {

SystemTime fromTm(const struct tm& t, long nanoseconds) {
    SystemTime s;
    s.year = static_cast<uint16_t>(t.tm_year + 1900);
    s.month = static_cast<uint16_t>(t.tm_mon + 1);
    s.dayOfWeek = static_cast<uint16_t>(t.tm_wday);
    s.day = static_cast<uint16_t>(t.tm_mday);
    s.hour = static_cast<uint16_t>(t.tm_hour);
    s.minute = static_cast<uint16_t>(t.tm_min);
    s.second = static_cast<uint16_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
    s.milliseconds = static_cast<uint16_t>(nanoseconds / 1000000);
    return s;
}

SystemTime now(bool local) {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm t {};
    if (local) {
        localtime_r(&ts.tv_sec, &t);
    } else {
        gmtime_r(&ts.tv_sec, &t);
    }
    return fromTm(t, ts.tv_nsec);
}

}  // namespace

SystemTime localTime() { return now(true); }
SystemTime utcTime() { return now(false); }

int64_t wallClockSecond() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

}  // namespace zol::platform
