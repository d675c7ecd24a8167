#include "common/local_time.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "device/timer.h"

namespace korval::host {

namespace {
constexpr long double DAY = 86400.0L;
} // namespace

LocalTime localNow() {
    using namespace std::chrono;
    const auto t = system_clock::now();
    const auto whole = floor<seconds>(t);
    const time_t secs = system_clock::to_time_t(whole);
    tm local{};
    localtime_r(&secs, &local);
    LocalTime out;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    const int sec = std::min(local.tm_sec, 59);
    out.secondsOfDay = static_cast<long double>((local.tm_hour * 60 + local.tm_min) * 60 + sec) +
                       duration<long double>(t - whole).count();
    return out;
}

long double secondsBetween(const LocalTime& from, const LocalTime& to) {
    const long long days = daysFromCivil(to.year, to.month, to.day) - daysFromCivil(from.year, from.month, from.day);
    return static_cast<long double>(days) * DAY + (to.secondsOfDay - from.secondsOfDay);
}

LocalTime later(const LocalTime& from, long double seconds) {
    const long double total = from.secondsOfDay + seconds;
    long long days = static_cast<long long>(std::floor(total / DAY));
    long double sod = total - static_cast<long double>(days) * DAY;
    // Rounding can leave a hair outside the day; the day still has to hold it.
    if (sod >= DAY) {
        sod -= DAY;
        ++days;
    }
    if (sod < 0) sod = 0;
    LocalTime t;
    civilFromDays(daysFromCivil(from.year, from.month, from.day) + days, t.year, t.month, t.day);
    t.secondsOfDay = sod;
    return t;
}

LocalTime toHundredths(LocalTime t) {
    const long double whole = std::floor(t.secondsOfDay);
    const long double hundredths = std::floor((t.secondsOfDay - whole) * 100.0L);
    t.secondsOfDay = whole + hundredths / 100.0L;
    return t;
}

} // namespace korval::host
