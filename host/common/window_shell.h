#pragma once
// What every desktop window does the same whatever draws it: the error that stops it
// opening, its title and the notice that stands in it for a few seconds, the line a
// lost display leaves, the start-up trace, and the clock it reports (the wall clock, or
// for the tests a clock that moves only while the program waits). The windows keep
// only their platform's calls; termination.h has the requests to end.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/steady_time.h"
#include "common/virtual_wait.h"
#include "device/host.h"

namespace korval::host {

// The window could not be opened; the message says which step failed, as one line.
struct StartupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A desktop window's host: the program's Host, and a place to tell the user something
// that does not belong on the picture (a screenshot saved, a save that failed).
class WindowHost : public Host {
public:
    virtual void showNotice(const std::string& text) = 0;
};

// The longest single wait. The device asks for at most about a second, and the time of
// day it counts in runs on the monotonic clock, so this only bounds a mistake.
inline constexpr int MAX_WAIT_MS = 1000;

inline constexpr const char* WINDOW_TITLE = "KORVAL - U.S. National Debt Clock";

// The title while a notice stands in it: the short name and the notice, for
// TITLE_NOTICE_MS, then the program's title again.
class TitleNotice {
public:
    static constexpr int TITLE_NOTICE_MS = 4000;

    // The title to show now.
    std::string show(std::string_view notice, Ext steadyNow);
    // True once, when the program's title is due back.
    bool restoreDue(Ext steadyNow);
    // A wait of ms that ends by the title's restore, at least 1.
    int capWait(int ms, Ext steadyNow) const;

private:
    std::optional<Ext> restoreAt_;
};

// KORVAL_TRACE_STARTUP: one line on stderr at the first picture shown, so a benchmark
// can time start-up from outside (the wall clock) and from inside (since static
// initialisation, after the dynamic loader) without a debugger.
class FirstPresentTrace {
public:
    void presented();

private:
    bool traced_ = false;
};

// "korval: lost the display NAME: REASON" on standard error, written at once without
// allocating: it may be said from a window system's error handler.
void sayLostDisplay(const char* name, const char* reason) noexcept;

// The time of day a window reports. Normally the wall clock, followed steadily
// (steady_time.h). For the tests only, KORVAL_TEST_CLOCK="MM-DD-YYYY HH:MM:SS[.hh]":
// the time of day starts at that moment and passes only while the program waits, by as
// much as it waits for, as korval-sim's virtual clock does; so the window shows, tick for
// tick, what korval-sim shows for the same moment. A wait that an event ends early
// counts as long as it lasted.
class WindowClock {
public:
    WindowClock(); // throws StartupError for a KORVAL_TEST_CLOCK that is no moment

    LocalTime now();
    bool takeResync() { return clock_.takeResync(); }
    void rebase();

    // The real seconds to wait for the program's deadline; 0 or less for none.
    Ext secondsUntil(const LocalTime& deadline);
    // After the wait secondsUntil asked for, which lasted `seconds` of real time.
    void waited(Ext seconds);

private:
    SteadyTime clock_;
    std::optional<LocalTime> testStart_;
    Ext testElapsed_ = 0; // seconds of the test clock since its start
    std::optional<Ext> testWake_;
    VirtualWait testWait_;
};

// The test clock's start from a KORVAL_TEST_CLOCK value; nothing for an empty one.
// Throws StartupError for one that is no moment.
std::optional<LocalTime> testClockStart(const char* given);

} // namespace korval::host
