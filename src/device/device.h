#pragma once
// The services the program calls: screen and text (through `screen`), keys, the
// quantized timer, the date, random numbers, line input and the run-time failure
// rule. It also turns the program's polling loops into idling: when the same timer
// step has been polled several times with nothing happening, it presents the picture
// and lets the host sleep until the next step or an input event.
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
    std::string pollKey();          // "", one character, or character 0 and a scan code
    float timerSeconds();           // seconds since midnight on the quantized timer
    std::string dateText();         // mm-dd-yyyy
    float randomUnit();
    void seedRandom(double seed);
    void flushKeys();               // empties the keyboard queue
    bool resyncRequested() { return host_.takeResync(); }

    // Line input with the editing keys, the conversion for the target and the
    // "Redo from start" answer to an entry it cannot take.
    void readLine(std::string_view prompt, LineTarget target);

    // Run-time failures. Before the handler is armed a failure ends the program with
    // the report; afterwards the failing step is skipped.
    //
    // The rule for steps, followed by every procedure of the program: each action a
    // procedure takes (one assignment, one print, one drawing operation, one open,
    // read step or close) runs as its own step(), so that once the handler is armed a
    // failure skips that action alone and the procedure goes on with the next one.
    // The one exception is start-up before the reload point (the display mode, the
    // embedded data, the sprite and glyph captures): there every failure ends the
    // program with the report wherever it is caught, so the captures run bare inside
    // one step at their call site, and the car drawings they call are part of it.
    void armHandler() { handlerArmed_ = true; }
    bool handlerArmed() const { return handlerArmed_; }
    template <class F>
    void step(F&& f) {
        try {
            f();
        } catch (const RunTimeFailure& e) {
            absorb(e.code);
        }
    }
    void absorb(int code);                   // skip when armed, report otherwise
    [[noreturn]] void fatalReport(int code); // message, "Hit any key...", key, end
    [[noreturn]] void breakProgram();        // Ctrl+C in a line input

    Storage& storage() { return storage_; }
    void present();                          // shows the picture if it changed

private:
    std::string editEntry();     // the entry typed up to Enter, drawn as it is edited
    Timer::Reading idlePoll();   // the timer as it stands after any idling
    [[noreturn]] void reportAndEnd(std::string_view firstLine, bool withLocation);

    Host& host_;
    Storage& storage_;
    Timer timer_;
    Random random_;
    bool handlerArmed_ = false;
    int idlePolls_ = 0;
    long long lastStep_ = -1;
    std::uint64_t lastGeneration_ = 0;
    std::uint64_t presentedGeneration_ = 0;
};

} // namespace korval
