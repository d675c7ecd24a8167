#include "common/steady_time.h"

#include <chrono>
#include <cmath>

#include "common/local_time.h"

namespace korval::host {

SteadyTime::SteadyTime(const LocalTime& wall, long double monotonic)
    : base_(wall), baseMonotonic_(monotonic), lastWall_(wall), lastMonotonic_(monotonic) {}

LocalTime SteadyTime::read(long double monotonic, const LocalTime& wall) {
    // A clock that is monotonic cannot go back; should one, time stands rather than reverses.
    if (monotonic < lastMonotonic_) monotonic = lastMonotonic_;
    const LocalTime steady = later(base_, monotonic - baseMonotonic_);
    if (std::fabs(secondsBetween(steady, wall)) > JUMP_SECONDS) jumped_ = true;
    lastWall_ = wall;
    lastMonotonic_ = monotonic;
    return steady;
}

bool SteadyTime::takeResync() {
    if (!jumped_) return false;
    jumped_ = false;
    base_ = lastWall_;
    baseMonotonic_ = lastMonotonic_;
    return true;
}

long double SteadyTime::monotonicAt(const LocalTime& t) const { return baseMonotonic_ + secondsBetween(base_, t); }

long double steadySeconds() {
    return std::chrono::duration<long double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace korval::host
