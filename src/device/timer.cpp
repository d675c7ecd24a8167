#include "device/timer.h"

#include <cmath>

namespace korval {

// Howard Hinnant's civil-calendar algorithms.
long long daysFromCivil(int year, int month, int day) {
    const long long y = year - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long mp = (month + 9) % 12;
    const long long doy = (153 * mp + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

Timer::Timer(Host& host) : host_(host) {
    const LocalTime t = host.now();
    originDays_ = daysFromCivil(t.year, t.month, t.day);
    originSeconds_ = t.secondsOfDay;
}

// Time is counted from the first reading's midnight, so the arithmetic stays exact to
// well under a microsecond however far the date lies from 1970.
Timer::Reading Timer::read() {
    const LocalTime t = host_.now();
    const long double sinceOrigin = static_cast<long double>(daysFromCivil(t.year, t.month, t.day) - originDays_) * 86400.0L +
                                    (t.secondsOfDay - originSeconds_);
    // The allowance keeps a host that wakes exactly at a step's start on that step.
    const long long step = static_cast<long long>(std::floor(sinceOrigin / TIMER_STEP + 1e-6L));
    return readingAt(step);
}

Timer::Reading Timer::readingAt(long long step) const {
    const long double at = originSeconds_ + static_cast<long double>(step) * TIMER_STEP;
    long long days = static_cast<long long>(std::floor(at / 86400.0L));
    long long cs = std::llround((at - static_cast<long double>(days) * 86400.0L) * 100.0L);
    if (cs >= 8640000) {
        cs -= 8640000;
        ++days;
    }
    Reading r{};
    r.step = step;
    civilFromDays(originDays_ + days, r.year, r.month, r.day);
    r.centiseconds = static_cast<long>(cs);
    return r;
}

LocalTime Timer::stepTime(long long step) const {
    const long double at = originSeconds_ + static_cast<long double>(step) * TIMER_STEP;
    const long long days = static_cast<long long>(std::floor(at / 86400.0L));
    LocalTime t;
    civilFromDays(originDays_ + days, t.year, t.month, t.day);
    t.secondsOfDay = at - static_cast<long double>(days) * 86400.0L;
    return t;
}

float timerValue(const Timer::Reading& r) {
    const long whole = r.centiseconds / 100;
    const long hundredths = r.centiseconds % 100;
    return static_cast<float>(static_cast<long double>(whole) + static_cast<long double>(hundredths) / 100.0L);
}

} // namespace korval
