/*
 * Turns host clock readings into whole timer steps counted from the construction-time reading, and
 * turns steps back into dates and times. The constructor fixes the origin; read() finds the
 * current step and hands it to readingAt(), which rounds to hundredths, while stepTime() keeps the
 * step's unrounded start. Both go through day numbers, so midnight, month and year changes need no
 * special handling.
 */
#include "device/timer.h"

namespace korval {

// Howard Hinnant's civil-calendar algorithms.
long long daysFromCivil(int year, int month, int day) {
    // Years run from March, which puts the leap day last. 1970-01-01 becomes year 1969, month 10,
    // day 306, and the sum 584388 + 135080 - 719468 gives 0.
    const long long y = year - (month <= 2 ? 1 : 0);
    // Division truncates towards zero, so negative years are shifted first to round down.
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

namespace {
// The allowance keeps a host that wakes exactly at a step's start on that step.
const Ext STEP_ALLOWANCE = Ext(1) / Ext(1'000'000);
} // namespace

// Time is counted from the first reading's midnight, so the arithmetic stays exact to
// well under a microsecond however far the date lies from 1970.
Timer::Reading Timer::read() {
    const LocalTime t = host_.now();
    const Ext sinceOrigin =
        Ext(daysFromCivil(t.year, t.month, t.day) - originDays_) * 86400 + (t.secondsOfDay - originSeconds_);
    const auto step = static_cast<long long>((sinceOrigin / TIMER_STEP + STEP_ALLOWANCE).floor());
    return readingAt(step);
}

Timer::Reading Timer::readingAt(long long step) const {
    const Ext at = originSeconds_ + Ext(step) * TIMER_STEP;
    auto days = static_cast<long long>((at / 86400).floor());
    auto cs = static_cast<long long>(((at - Ext(days) * 86400) * 100).nearestAway());
    // Rounding can reach 24:00:00.00, which is carried to hundredth 0 of the next day to keep the
    // range 0..8639999.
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
    const Ext at = originSeconds_ + Ext(step) * TIMER_STEP;
    const auto days = static_cast<long long>((at / 86400).floor());
    LocalTime t;
    civilFromDays(originDays_ + days, t.year, t.month, t.day);
    t.secondsOfDay = at - Ext(days) * 86400;
    return t;
}

// Hundredths become seconds: 4550 gives 45.5.
float timerValue(const Timer::Reading& r) {
    const long whole = r.centiseconds / 100;
    const long hundredths = r.centiseconds % 100;
    return (Ext(whole) + Ext(hundredths) / 100).toFloat();
}

} // namespace korval
