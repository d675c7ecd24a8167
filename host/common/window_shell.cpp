/*
 * Times the title notice and the start-up trace, and tells a window the time of day. WindowClock
 * feeds one SteadyTime either from the system's clocks or from testElapsed_; testStart_, set once
 * in the constructor, decides which. On the test clock secondsUntil stores the moment to wake at,
 * the caller waits, and waited then moves testElapsed_ towards it. Without that pair of calls its
 * time stands still.
 */
#include "common/window_shell.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "common/clock_text.h"
#include "common/local_time.h"

#ifdef _WIN32
#include <io.h>
#endif

namespace korval::host {

namespace {

const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

} // namespace

std::string TitleNotice::show(std::string_view notice, Ext steadyNow) {
    // A second notice replaces the first one's deadline: shown at 10 s and again at 12 s, the
    // title is due back at 16 s, not 14.
    restoreAt_ = steadyNow + Ext(TITLE_NOTICE_MS) / 1000;
    return "KORVAL - " + std::string(notice);
}

bool TitleNotice::restoreDue(Ext steadyNow) {
    if (!restoreAt_ || steadyNow < *restoreAt_) return false;
    restoreAt_.reset();
    return true;
}

int TitleNotice::capWait(int ms, Ext steadyNow) const {
    if (!restoreAt_) return ms;
    if (steadyNow >= *restoreAt_) return 1;
    return std::min(ms, sleepMilliseconds(*restoreAt_ - steadyNow, ms));
}

void FirstPresentTrace::presented() {
    if (traced_) return;
    traced_ = true;
    if (std::getenv("KORVAL_TRACE_STARTUP") == nullptr) return; // NOLINT(concurrency-mt-unsafe): read only
    using namespace std::chrono;
    const double ms = duration<double, std::milli>(steady_clock::now() - processStart).count();
    const double wall = duration<double>(system_clock::now().time_since_epoch()).count();
    (void)std::fprintf(stderr, "korval: first picture presented %.1f ms after start (wall clock %.6f)\n", ms, wall);
}

void sayLostDisplay(const char* name, const char* reason) noexcept {
    std::array<char, 512> line{};
    const int n = std::snprintf(line.data(), line.size(), "korval: lost the display %s: %s\n", name, reason);
    if (n <= 0) return;
    // A longer line is cut, with its end of line kept.
    const auto length = std::min(static_cast<std::size_t>(n), line.size() - 1);
    // snprintf returns the length the whole line needed: for 600, length is 511 and the newline
    // replaces the last character kept, at index 510.
    line[length - 1] = '\n';
#ifdef _WIN32
    (void)!_write(2, line.data(), static_cast<unsigned>(length));
#else
    (void)!write(STDERR_FILENO, line.data(), length);
#endif
}

std::optional<LocalTime> testClockStart(const char* given) {
    if (given == nullptr || *given == 0) return std::nullopt;
    const std::optional<LocalTime> t = parseDateAndTime(given);
    if (!t) {
        throw StartupError(std::string("KORVAL_TEST_CLOCK: '") + given +
                           "' is no moment (MM-DD-YYYY HH:MM:SS, a date the calendar has)");
    }
    return t;
}

WindowClock::WindowClock()
    : clock_(localNow(), steadySeconds()),
      testStart_(testClockStart(std::getenv("KORVAL_TEST_CLOCK"))) { // NOLINT(concurrency-mt-unsafe): read only
    if (testStart_) clock_ = SteadyTime(*testStart_, 0);
}

LocalTime WindowClock::now() {
    if (testStart_) return clock_.read(testElapsed_, later(*testStart_, testElapsed_));
    return clock_.read(steadySeconds(), localNow());
}

void WindowClock::rebase() {
    if (testStart_)
        clock_.rebase(testElapsed_, later(*testStart_, testElapsed_));
    else
        clock_.rebase(steadySeconds(), localNow());
}

Ext WindowClock::secondsUntil(const LocalTime& deadline) {
    if (!testStart_) return secondsBetween(now(), deadline);
    // A deadline at 5 s with 3 s elapsed gives a wake at 5.000001 and a wait of 2.000001. One
    // already reached leaves testWake_ empty, so the wait is 0, until wakeAt's stall limit forces
    // a step.
    testWake_ = testWait_.wakeAt(clock_.monotonicAt(deadline), testElapsed_);
    return testWake_ ? *testWake_ - testElapsed_ : Ext(0);
}

void WindowClock::waited(Ext seconds) {
    if (!testWake_) return;
    // Oversleeping never carries the clock past the wake moment, while a wait cut short at 0.5 s
    // adds just 0.5.
    testElapsed_ = std::min(*testWake_, testElapsed_ + seconds);
    testWake_.reset();
}

} // namespace korval::host
