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
} // namespace

Device::Device(Host& host, Storage& storage) : host_(host), storage_(storage), timer_(host) {}

void Device::present() {
    if (screen.fb.generation() != presentedGeneration_) {
        presentedGeneration_ = screen.fb.generation();
        host_.present(screen.fb);
    }
}

Timer::Reading Device::idlePoll() {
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
    host_.idleUntil(timer_.stepTime(r.step + 1));
    return timer_.read();
}

std::string Device::pollKey() {
    if (auto k = host_.takeKey()) {
        idlePolls_ = 0;
        if (k->ch != 0) return std::string(1, static_cast<char>(k->ch));
        return std::string{'\0', static_cast<char>(k->scan)};
    }
    idlePoll();
    return {};
}

float Device::timerSeconds() { return timerValue(idlePoll()); }

std::string Device::dateText() {
    const auto r = timer_.read();
    char buf[16];
    (void)std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", r.month % 100, r.day % 100, r.year % 10000);
    return buf;
}

float Device::randomUnit() { return random_.unit(); }
void Device::seedRandom(double seed) { random_.seed(seed); }

void Device::flushKeys() {
    while (host_.takeKey()) {
    }
}

void Device::absorb(int code) {
    if (!handlerArmed_) fatalReport(code);
}

void Device::reportAndEnd(std::string_view firstLine, bool withLocation) {
    // The report must stay readable whatever colour and place the program left.
    Screen& s = screen;
    if (s.currentColor == BLACK) s.currentColor = WHITE;
    endLine(s);
    printText(s, firstLine, EndLine::No);
    if (withLocation) printText(s, " in line 0 of module KORVAL-4 at address 0000:0000", EndLine::No);
    endLine(s);
    endLine(s);
    printText(s, "Hit any key to return to system", EndLine::No);
    // A brief pause first, so a key already typed does not close the report unseen.
    const float until = timerSeconds() + 0.5f;
    while (timerSeconds() < until && timerSeconds() >= until - 1.0f) {
    }
    flushKeys();
    while (pollKey().empty()) {
    }
    endLine(s);
    throw ProgramExit{0};
}

void Device::fatalReport(int code) { reportAndEnd(failureMessage(code), true); }

void Device::breakProgram() {
    flushKeys();
    reportAndEnd("*Break*", false);
}

} // namespace korval
