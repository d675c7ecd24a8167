#pragma once
// The services the program calls: screen and text (through `screen`), keys, the
// quantized timer, the date, random numbers, line input and the run-time failure
// rule. It also turns the program's polling loops into idling: when the same timer
// step has been polled several times with nothing happening, it presents the picture
// and lets the host sleep until the next step or an input event; a loop that polls
// keys and never reads the timer between them sleeps until a key or about a second.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "device/draw.h"
#include "device/failure.h"
#include "device/host.h"
#include "device/random.h"
#include "device/storage.h"
#include "device/timer.h"

namespace korval {

using LineTarget = std::variant<std::int16_t*, float*, double*, std::string*>;

class Device {
public:
    Device(Host& host, Storage& storage);

    Screen screen;

    // Keyboard and time.
    // "", one character, or character 0 and a scan code. When the program has not read
    // the timer since its last poll, its loop waits for a key alone, and the device lets
    // the host sleep until one arrives, or about a second, instead of every step.
    std::string pollKey();
    float timerSeconds(); // seconds since midnight on the quantized timer
    // Tells the device that the program is waiting for timerSeconds to reach `target`
    // and reads nothing else meanwhile: it presents the picture and sleeps straight to
    // the first step whose reading reaches the target, or at which the day wraps past
    // midnight (the target cannot be reached then, and the program decides what next),
    // or to about a second ahead, whichever comes first. It may return earlier, when an
    // input event arrives. The program reads the same timer values afterwards as if it
    // had polled every step; only the readings between, which it would have let pass,
    // are skipped.
    void waitUntilTimer(float target);
    // The same for a program that polls keys between its readings until the timer reaches
    // `target` (counted on the day of its last reading): after a poll that found no key it
    // sleeps to the step that ends the wait, to midnight or about a second ahead, and a key
    // wakes it. The program then reads the timer and polls keys as if it had done so at
    // every step meanwhile.
    void waitForKeyOrTimer(float target);
    std::string dateText(); // mm-dd-yyyy
    float randomUnit();
    void seedRandom(double seed);
    void flushKeys(); // empties the keyboard queue
    bool resyncRequested() { return host_.takeResync(); }
    // At the reload point: the time of day starts again from the wall clock.
    void followWallClock() { host_.rebase(); }

    // Line input with the editing keys, the conversion for the target and the
    // "Redo from start" answer to an entry it cannot take.
    void readLine(std::string_view prompt, LineTarget target);

    // Run-time failures. Before the handler is armed a failure ends the program with
    // the report; afterwards the failing action is skipped.
    //
    // The rule for attempts, followed by every procedure of the program: each action a
    // procedure takes (one assignment, one print, one drawing operation, one open,
    // read or close) runs as its own attempt(), so that once the handler is armed a
    // failure skips that action alone and the procedure goes on with the next one.
    // The one exception is start-up before the reload point (the display mode, the
    // embedded data, the sprite and glyph captures): there every failure ends the
    // program with the report wherever it is caught, so the captures run bare inside
    // one attempt at their call site, and the car drawings they call are part of it.
    void armHandler() { handlerArmed_ = true; }
    bool handlerArmed() const { return handlerArmed_; }
    template <class F>
    void attempt(F&& f) {
        try {
            f();
        } catch (const RunTimeFailure& e) {
            absorb(e.code);
        }
    }
    void absorb(int code); // skip when armed, report otherwise
    [[noreturn]] void fatalReport(int code); // message, "Hit any key...", key, end
    [[noreturn]] void breakProgram(); // Ctrl+C in a line input, at the cursor

    Storage& storage() { return storage_; }
    void present(); // shows the picture if it changed

private:
    std::string editEntry(); // the entry typed up to Enter, drawn as it is edited
    // The timer as it stands after any idling; a sleep reaches at most sleepSteps ahead.
    Timer::Reading idlePoll(long long sleepSteps);
    void makeReportReadable();
    [[noreturn]] void endReport(); // "Hit any key...", a key, the end of the program

    Host& host_;
    Storage& storage_;
    Timer timer_;
    Random random_;
    bool handlerArmed_ = false;
    int idlePolls_ = 0;
    long long lastStep_ = -1;
    bool timerRead_ = true; // since the last pollKey
    float lastTimerValue_ = 0; // what timerSeconds last returned
    std::uint64_t lastGeneration_ = 0;
    std::uint64_t presentedGeneration_ = 0;
};

} // namespace korval
