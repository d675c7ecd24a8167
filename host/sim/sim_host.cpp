/*
 * Stands in for a real host with time that is only a number: idleUntil moves it to the deadline,
 * the next key or the limit. Before each move the frames due in the skipped stretch are written
 * from the picture shown so far. Each move also refreshes the time of day that now() hands out.
 */
#include "sim/sim_host.h"

#include <algorithm>
#include <utility>

#include "common/local_time.h"

namespace korval::sim {

namespace {
// Used for frames due before the program has presented a picture.
const Framebuffer& blankPicture() {
    static const Framebuffer blank;
    return blank;
}
} // namespace

SimHost::SimHost(const LocalTime& start, std::vector<ScriptKey> keys, Ext limitSeconds)
    : start_(start), keys_(std::move(keys)), limit_(limitSeconds), clock_(start, 0), now_(start) {}

void SimHost::setClockSteps(std::vector<ClockStep> steps) {
    steps_ = std::move(steps);
    // wallAt stops at the first step still to come, so it needs them by time.
    std::stable_sort(steps_.begin(), steps_.end(), [](const ClockStep& a, const ClockStep& b) { return a.at < b.at; });
}

// Adds up the steps due by then. With +3600 at 10 and -60 at 20, elapsed 15 gives the start plus
// 3615 seconds, and elapsed 20 the start plus 3560.
LocalTime SimHost::wallAt(Ext elapsed) const {
    Ext shift = 0;
    for (const ClockStep& s : steps_) {
        if (s.at > elapsed) break;
        shift += s.seconds;
    }
    return host::later(start_, elapsed + shift);
}

// Virtual time only moves here, so this is where the clock is read and compared.
void SimHost::moveTo(Ext elapsed) {
    elapsed_ = elapsed;
    now_ = clock_.read(elapsed_, wallAt(elapsed_));
}

bool SimHost::takeResync() {
    if (!clock_.takeResync()) return false;
    // now() returns a stored value, so it is read again here.
    now_ = clock_.read(elapsed_, wallAt(elapsed_));
    return true;
}

void SimHost::rebase() {
    clock_.rebase(elapsed_, wallAt(elapsed_));
    now_ = clock_.read(elapsed_, wallAt(elapsed_));
}

void SimHost::setFrames(Ext every, FrameSink sink) {
    every_ = every;
    sink_ = std::move(sink);
}

std::optional<KeyPress> SimHost::takeKey() {
    // Keys come out in script order: one scripted earlier than its predecessor
    // waits for it.
    if (nextKey_ < keys_.size() && keys_[nextKey_].at <= elapsed_) return keys_[nextKey_++].key;
    return std::nullopt;
}

bool SimHost::writeFramesBefore(Ext t, const Framebuffer& fb, bool inclusive) {
    if (every_ <= 0 || !sink_) return true;
    for (;;) {
        // With a frame every 0.5 s and t = 1, the exclusive form writes those at 0 and 0.5 and
        // leaves the one at 1 for the picture presented then; the inclusive form writes it too.
        // Multiplying, instead of adding up, keeps rounding errors from piling up.
        const Ext instant = Ext(nextFrame_) * every_;
        if (inclusive ? instant > t : instant >= t) return true;
        if (!sink_(nextFrame_, fb)) {
            frameFailed_ = true;
            return false;
        }
        ++nextFrame_;
    }
}

bool SimHost::flushFrames(const Framebuffer& fb) { return writeFramesBefore(elapsed_, fb, true); }

void SimHost::idleUntil(LocalTime deadline) {
    const std::optional<Ext> wake = wait_.wakeAt(clock_.monotonicAt(deadline), elapsed_);
    if (!wake) return;
    Ext target = *wake;
    if (nextKey_ < keys_.size()) {
        const Ext arrival = keys_[nextKey_].at;
        // A key that is already due does not shorten the wait; only one still to arrive does.
        if (arrival > elapsed_ && arrival < target) target = arrival;
    }

    const Framebuffer& picture = shown_ ? *shown_ : blankPicture();
    if (target >= limit_) {
        // A frame exactly at the limit is left to flushFrames.
        const bool written = writeFramesBefore(limit_, picture, false);
        moveTo(limit_);
        throw ProgramExit{written ? 0 : 1};
    }
    if (!writeFramesBefore(target, picture, false)) throw ProgramExit{1};
    moveTo(target);
}

} // namespace korval::sim
