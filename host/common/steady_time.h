#pragma once
// The time of day a host reports: it advances with a monotonic clock from the last
// re-base, so the program ticks at its pace whatever the wall clock does, and it is
// compared with the wall clock at every reading. When the two part by more than
// JUMP_SECONDS (daylight saving time began or ended, the clock was set by hand or
// stepped by NTP, the machine slept) the host asks the program for a resync, and the
// time of day is re-based on the wall clock only when the program takes it, or at the
// program's next rebuild (rebase), where it is re-based whatever the difference. Until
// then it keeps advancing steadily: re-basing under a wait for a timer value (a tick,
// a pause) would leave that wait an hour from its end after a fall back, or end it at
// once after a spring forward.
#include "device/host.h"

namespace korval::host {

class SteadyTime {
public:
    // Beyond a leap second (1 s), the few milliseconds between reading the two clocks
    // and the slow drift between them where the monotonic clock is not slewed with the
    // wall clock, and well short of anything a person changes the clock by.
    static constexpr int JUMP_SECONDS = 2;

    // Starts on the wall clock `wall`, read at `monotonic` seconds (any origin).
    SteadyTime(const LocalTime& wall, Ext monotonic);

    // One reading: the monotonic seconds now and the wall clock now. Returns the time
    // of day to report, which only ever moves forward with the monotonic clock.
    LocalTime read(Ext monotonic, const LocalTime& wall);

    // A reading of the monotonic clock alone, for a host whose wall clock costs more to
    // read than the program reads the time (the page): the time of day is the same, and
    // a jump of the wall clock is seen at the next reading with it.
    LocalTime read(Ext monotonic);

    // True once after a reading found the wall clock moved; the time of day is then
    // re-based on the latest wall clock reading.
    bool takeResync();

    // Re-bases the time of day on the wall clock `wall`, read at `monotonic`, whatever
    // the two differ by, and drops a resync pending: a change of the wall clock too small
    // to count as a jump would otherwise last until the next one, and small changes add
    // up (+1.5 s, then -2.5 s, leaves -1 s unnoticed). The program calls for it where
    // nothing waits on the timer.
    void rebase(Ext monotonic, const LocalTime& wall);

    // The monotonic seconds at which the reported time of day reaches `t`.
    Ext monotonicAt(const LocalTime& t) const;

private:
    LocalTime base_;
    Ext baseMonotonic_;
    // The last wall clock reading and the monotonic seconds it was read at, the pair a
    // resync re-bases on.
    LocalTime lastWall_;
    Ext lastMonotonic_;
    // The latest monotonic reading, with or without the wall clock.
    Ext latestMonotonic_;
    bool jumped_ = false;
};

// Seconds on the process's monotonic clock (std::chrono::steady_clock).
Ext steadySeconds();

} // namespace korval::host
