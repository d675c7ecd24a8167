#pragma once
// The narrow interface every host implements. The core reaches the outside world
// (clock, keyboard, display) only through this, so a headless host can replay a day
// deterministically and a desktop host can sleep instead of spinning.
#include <cstdint>
#include <optional>

#include "device/ext.h"

namespace korval {

class Framebuffer;

// Local wall-clock date and time of day. secondsOfDay is in [0, 86400), held in Ext so
// the timer's arithmetic on it gives the same steps on every platform.
struct LocalTime {
    int year = 1993;
    int month = 1;
    int day = 1;
    Ext secondsOfDay = 0;
};

// One key as typed: either a character (code page 437 code, ch != 0) or an
// extended key without a character (ch == 0, scan = the PC scan code).
struct KeyPress {
    unsigned char ch = 0;
    unsigned char scan = 0;
};

// PC scan codes of the extended keys the program and its line input know.
namespace scan {
inline constexpr unsigned char F1 = 59, F10 = 68, Home = 71, Up = 72, PageUp = 73, Left = 75, Right = 77, End = 79,
                               Down = 80, PageDown = 81, Ins = 82, Del = 83, CtrlLeft = 115, CtrlRight = 116,
                               CtrlEnd = 117;
}

class Host {
public:
    virtual ~Host() = default;
    virtual LocalTime now() = 0; // wall date and time of day, >= 1/100 s
    virtual std::optional<KeyPress> takeKey() = 0; // next queued key; never blocks
    virtual void present(const Framebuffer&) = 0; // show the latest picture
    virtual void idleUntil(LocalTime deadline) = 0; // sleep until deadline or an input event

    // True once after the time of day moved other than by the host's steady ticking (a
    // step of the wall clock, a machine that slept, a page that was hidden): the live
    // screen then passes through the reload point, so the debt follows the calendar
    // again instead of going on from where it stood.
    virtual bool takeResync() { return false; }

    // Called at every pass through the reload point, where nothing waits on the timer:
    // the time of day starts again from the wall clock, so a change of it too small for a
    // resync lasts only until the main screen is next rebuilt. Any resync pending is
    // answered by it.
    virtual void rebase() {}
};

// How the program ends: startUp (app/startup.h) returns the exit status to the host's
// main. Q returns through Next::Quit. The fatal report and Ctrl+C in a line input end
// the program from deep inside an attempt by throwing ProgramExit once their key was
// pressed. A host may end the program from takeKey() or idleUntil() only (its window
// was closed, the process was asked to terminate, the simulator's time ran out), by
// throwing ProgramExit with the status it wants; now() and present() never throw.
// startUp catches ProgramExit in one place; it is not a run-time failure, and nothing
// else in the program catches it.
struct ProgramExit {
    int status = 0;
};

} // namespace korval
