#include "device/device.h"

#include <cstdio>

#include "device/framebuffer.h"
#include "device/text.h"

namespace korval {

namespace {
// Polls of one timer step with nothing happening before the device lets the host
// sleep. The program reads the timer at most twice in a row outside its wait loops,
// so those readings always see the same step.
constexpr int IDLE_POLLS = 4;

// The longest sleep the device asks the host for, in timer steps (about a second): a far
// target or a long wait for a key costs a wake-up a second, and no wall-clock
// arithmetic runs far ahead.
constexpr int MAX_SLEEP_STEPS = 18;
} // namespace

Device::Device(Host& host, Storage& storage) : host_(host), storage_(storage), timer_(host) {}

void Device::present() {
    if (screen.fb.generation() != presentedGeneration_) {
        presentedGeneration_ = screen.fb.generation();
        host_.present(screen.fb);
    }
}

Timer::Reading Device::idlePoll(long long sleepSteps) {
    const auto r = timer_.read();
    if (r.step != lastStep_ || screen.fb.generation() != lastGeneration_) {
        lastStep_ = r.step;
        lastGeneration_ = screen.fb.generation();
        idlePolls_ = 0;
        return r;
    }
    if (++idlePolls_ < IDLE_POLLS) return r;
    idlePolls_ = 0;
    present();
    host_.idleUntil(timer_.stepTime(r.step + sleepSteps));
    const auto after = timer_.read();
    // A long sleep leaves the count where polling every step would have left it: on the
    // step it woke in, so a key that woke it is taken on the same terms as before.
    if (sleepSteps > 1) lastStep_ = after.step;
    return after;
}

std::string Device::pollKey() {
    // A loop that polls only keys, never the timer between polls, ends on a key alone:
    // the timer's steps mean nothing to it, so the host may sleep until a key arrives or
    // about a second has passed rather than wake at every step.
    const bool onlyKeys = !timerRead_;
    timerRead_ = false;
    if (auto k = host_.takeKey()) {
        idlePolls_ = 0;
        if (k->ch != 0) return std::string(1, static_cast<char>(k->ch));
        return std::string{'\0', static_cast<char>(k->scan)};
    }
    idlePoll(onlyKeys ? MAX_SLEEP_STEPS : 1);
    return {};
}

float Device::timerSeconds() {
    timerRead_ = true;
    lastTimerValue_ = timerValue(idlePoll(1));
    return lastTimerValue_;
}

namespace {
// The step a wait for `target` sleeps to from `now`: the first whose reading reaches it
// or wraps past midnight, or the last of MAX_SLEEP_STEPS.
long long wakeStep(const Timer& timer, const Timer::Reading& now, float target) {
    const float current = timerValue(now);
    long long step = now.step + 1;
    for (int i = 1; i < MAX_SLEEP_STEPS; ++i, ++step) {
        const float reading = timerValue(timer.readingAt(step));
        if (reading >= target || reading < current) break;
    }
    return step;
}
} // namespace

void Device::waitUntilTimer(float target) {
    timerRead_ = true;
    const Timer::Reading now = timer_.read();
    if (timerValue(now) >= target) return;
    present();
    host_.idleUntil(timer_.stepTime(wakeStep(timer_, now, target)));
}

void Device::waitForKeyOrTimer(float target) {
    timerRead_ = true;
    const Timer::Reading now = timer_.read();
    const float current = timerValue(now);
    // The target counts on the day of the program's last reading; past midnight since
    // then it means something else, and the program reads the timer again first.
    if (current >= target || current < lastTimerValue_) return;
    present();
    host_.idleUntil(timer_.stepTime(wakeStep(timer_, now, target)));
    // Whatever woke it, the next reading counts as the first of its step, as the first
    // reading after a sleep of one step does.
    lastStep_ = -1;
    idlePolls_ = 0;
}

std::string Device::dateText() {
    timerRead_ = true;
    const auto r = timer_.read();
    char buf[16];
    (void)std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", r.month % 100, r.day % 100, r.year % 10000);
    return buf;
}

float Device::randomUnit() { return random_.unit(); }
void Device::seedRandom(double seed) { random_.seed(seed); }

void Device::flushKeys() {
    while (host_.takeKey()) {}
}

void Device::absorb(int code) {
    if (!handlerArmed_) fatalReport(code);
}

void Device::makeReportReadable() {
    // The report must stay readable whatever colour the program left.
    if (screen.currentColor == BLACK) screen.currentColor = WHITE;
}

void Device::endReport() {
    Screen& s = screen;
    endLine(s);
    printText(s, "Hit any key to return to system", EndLine::No);
    // A brief pause first, so a key already typed does not close the report unseen.
    const float until = timerSeconds() + 0.5f;
    while (timerSeconds() < until && timerSeconds() >= until - 1.0f) {}
    flushKeys();
    while (pollKey().empty()) {}
    endLine(s);
    throw ProgramExit{0};
}

void Device::fatalReport(int code) {
    Screen& s = screen;
    makeReportReadable();
    endLine(s);
    printText(s, failureMessage(code), EndLine::No);
    printText(s, " in line 0 of module KORVAL-4 at address 0000:0000", EndLine::No);
    endLine(s);
    endReport();
}

void Device::breakProgram() {
    flushKeys();
    makeReportReadable();
    // In place of the failure's lines: the mark goes right after what was typed.
    printText(screen, "*Break*", EndLine::No);
    endReport();
}

} // namespace korval
