#pragma once
// The time of day stepping like the PC system clock: 1193180 / 65536 steps a second,
// read as hours, minutes, seconds and hundredths. Steps are counted from the first
// reading, so a host that starts on an exact time keeps reading that time until the
// first step.
#include "device/host.h"

namespace korval {

// Ext arithmetic is the same on every platform, so every platform finds the same steps.
inline const Ext TIMER_STEP = Ext(65536) / Ext(1193180);

// Days since 1970-01-01 of a civil date, and back.
long long daysFromCivil(int year, int month, int day);
void civilFromDays(long long days, int& year, int& month, int& day);

class Timer {
public:
    explicit Timer(Host& host);

    struct Reading {
        long long step; // steps since the first reading
        int year, month, day;
        long centiseconds; // hundredths since midnight, 0..8639999
    };
    Reading read(); // samples the host clock
    Reading readingAt(long long step) const; // what the timer reads during a step
    LocalTime stepTime(long long step) const; // wall time at which a step begins

private:
    Host& host_;
    long long originDays_; // date of the first reading
    Ext originSeconds_; // its time of day
};

float timerValue(const Timer::Reading& r);

} // namespace korval
