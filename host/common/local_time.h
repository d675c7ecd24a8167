#pragma once
// The local date and time: the real one now, and the arithmetic between two of them.
// Differences are taken date by date and second by second, never through seconds
// since some epoch, so the seconds keep their precision.
#include "device/host.h"

namespace korval::host {

// The wall clock now, in the local time zone. A leap second reads as the last second
// of its minute, so every day has 86400 seconds.
LocalTime localNow();

// Seconds from `from` to `to`; negative when `to` is earlier.
Ext secondsBetween(const LocalTime& from, const LocalTime& to);

// The date and time `seconds` after `from` (seconds >= 0), through midnight into the
// next dates.
LocalTime later(const LocalTime& from, Ext seconds);

// A sleep of `seconds` in whole milliseconds for a host's timed wait: rounded up, so
// the program wakes on the new timer step rather than just before it and asks to sleep
// again for a fraction; at least 1 (a step that begins within the millisecond just read
// is waited for, not spun on) and at most `most`.
int sleepMilliseconds(Ext seconds, int most);

// t with its time of day cut to the hundredth below: a clock the program reads in
// hundredths starts on one exactly.
LocalTime toHundredths(LocalTime t);

} // namespace korval::host
