#pragma once
// The headless host: a virtual clock that jumps instead of sleeping, a scripted
// keyboard, and a display that only remembers the latest picture.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "device/framebuffer.h"
#include "common/steady_time.h"
#include "common/virtual_wait.h"
#include "device/host.h"
#include "sim/script.h"

namespace korval::sim {

// A change of the virtual wall clock: at `at` virtual seconds after the start it jumps
// by `seconds` (back when negative), as daylight saving time or a clock set by hand
// does. Virtual time itself runs on; the host notices the jump as the desktop host does.
struct ClockStep {
    Ext at = 0;
    Ext seconds = 0;
    bool operator==(const ClockStep&) const = default;
};

class SimHost final : public Host {
public:
    // Writes frame `index` (taken at index * every seconds); false on failure.
    using FrameSink = std::function<bool(long long index, const Framebuffer& fb)>;

    SimHost(const LocalTime& start, std::vector<ScriptKey> keys, Ext limitSeconds);

    // Frames are written as virtual time passes their instants, from the picture
    // presented at that moment.
    void setFrames(Ext every, FrameSink sink);

    // The wall clock's changes during the run, in any order.
    void setClockSteps(std::vector<ClockStep> steps);

    // Neither of these ever ends the run.
    LocalTime now() override { return now_; }
    bool takeResync() override;
    void rebase() override;
    void present(const Framebuffer& fb) override { shown_ = &fb; }
    // The next scripted key that is due; never ends the run either.
    std::optional<KeyPress> takeKey() override;
    // Jumps to the deadline, or earlier to the next scripted key. This is the one place
    // the run ends from outside the program: at the time limit it throws ProgramExit{0},
    // or ProgramExit{1} when a frame due before the limit could not be written; a frame
    // that cannot be written earlier throws ProgramExit{1} at once.
    void idleUntil(LocalTime deadline) override;

    Ext elapsed() const { return elapsed_; }
    std::size_t keysTaken() const { return nextKey_; }
    bool frameFailed() const { return frameFailed_; }

    // Writes the frames due at or before the current instant, from fb. Called once the
    // run is over, with the final picture.
    bool flushFrames(const Framebuffer& fb);

private:
    bool writeFramesBefore(Ext t, const Framebuffer& fb, bool inclusive);
    LocalTime wallAt(Ext elapsed) const;
    void moveTo(Ext elapsed);

    LocalTime start_;
    std::vector<ClockStep> steps_; // by time
    std::vector<ScriptKey> keys_;
    std::size_t nextKey_ = 0;
    Ext limit_;
    Ext elapsed_ = 0;
    // The time of day the program reads, as the desktop host makes it from its
    // monotonic clock and the wall clock; virtual time is the monotonic clock.
    host::SteadyTime clock_;
    LocalTime now_;
    const Framebuffer* shown_ = nullptr;
    host::VirtualWait wait_;

    Ext every_ = 0;
    FrameSink sink_;
    long long nextFrame_ = 0;
    bool frameFailed_ = false;
};

} // namespace korval::sim
