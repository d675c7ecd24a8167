#include "common/steady_time.h"

#include <chrono>

#include "common/local_time.h"

namespace korval::host {

SteadyTime::SteadyTime(const LocalTime& wall, Ext monotonic)
    : base_(wall), baseMonotonic_(monotonic), lastWall_(wall), lastMonotonic_(monotonic), latestMonotonic_(monotonic) {}

LocalTime SteadyTime::read(Ext monotonic, const LocalTime& wall) {
    const LocalTime steady = read(monotonic);
    if (secondsBetween(steady, wall).abs() > JUMP_SECONDS) jumped_ = true;
    lastWall_ = wall;
    lastMonotonic_ = latestMonotonic_;
    return steady;
}

LocalTime SteadyTime::read(Ext monotonic) {
    // A clock that is monotonic cannot go back; should one, time stands rather than reverses.
    if (monotonic < latestMonotonic_) monotonic = latestMonotonic_;
    latestMonotonic_ = monotonic;
    return later(base_, monotonic - baseMonotonic_);
}

bool SteadyTime::takeResync() {
    if (!jumped_) return false;
    jumped_ = false;
    base_ = lastWall_;
    baseMonotonic_ = lastMonotonic_;
    return true;
}

void SteadyTime::rebase(Ext monotonic, const LocalTime& wall) {
    jumped_ = false;
    if (monotonic < latestMonotonic_) monotonic = latestMonotonic_;
    lastWall_ = wall;
    lastMonotonic_ = monotonic;
    latestMonotonic_ = monotonic;
    // Already on the wall clock, the base stays as it is, so a clock that never changed
    // counts on from its first reading in the very same steps.
    if (secondsBetween(later(base_, monotonic - baseMonotonic_), wall) == 0) return;
    base_ = wall;
    baseMonotonic_ = monotonic;
}

Ext SteadyTime::monotonicAt(const LocalTime& t) const { return baseMonotonic_ + secondsBetween(base_, t); }

Ext steadySeconds() {
    using namespace std::chrono;
    return Ext(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) / 1'000'000'000;
}

} // namespace korval::host
