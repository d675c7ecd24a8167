#pragma once
// A clock that moves only while the program waits: korval-sim's, and the window's test
// clock, which must wake at exactly the moments korval-sim's does for their pictures to
// be the same.
#include <optional>

#include "device/ext.h"

namespace korval::host {

class VirtualWait {
public:
    // Where a wait until `target`, asked when the clock stands at `now`, ends: a hair
    // after the moment asked for, or nothing when that moment has already come.
    std::optional<Ext> wakeAt(Ext target, Ext now) {
        if (target <= now) {
            if (++stalls_ < STALL_LIMIT) return std::nullopt;
            target = now + STALL_STEP;
        }
        stalls_ = 0;
        return target + WAKE_MARGIN;
    }

private:
    // A program that keeps asking to sleep until a moment that has already come would
    // otherwise hang the run with virtual time standing still; after this many such
    // requests in a row the clock is nudged forward.
    static constexpr int STALL_LIMIT = 1000;
    inline static const Ext STALL_STEP = Ext(1) / Ext(1000);
    // Waking a hair after a timer step's start rather than on it: the timer finds the
    // step by dividing the absolute time, and at today's dates the rounding of that can
    // put the exact start just before the step, where the program would ask to sleep
    // until the same moment again.
    inline static const Ext WAKE_MARGIN = Ext(1) / Ext(1'000'000);

    int stalls_ = 0;
};

} // namespace korval::host
