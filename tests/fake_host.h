/*
 * Stands in for the real device in tests, so that waiting takes no real time. Tests queue keys,
 * and a wait jumps the clock straight to its deadline while adding up the seconds skipped. Once
 * that sum passes the limit the wait throws, which ends a test whose program would otherwise wait
 * forever.
 */
#pragma once
// A host for unit tests: a settable clock that idling moves forward, and a key queue.
#include <deque>
#include <memory>
#include <stdexcept>

#include "device/framebuffer.h"
#include "device/host.h"
#include "device/timer.h"
#include "memory_storage.h"
#include "program.h"

namespace korval::test {

class FakeHost : public Host {
public:
    explicit FakeHost(LocalTime start = {1993, 3, 15, 43200}) : now_(start) {}

    LocalTime now() override { return now_; }
    std::optional<KeyPress> takeKey() override {
        if (keys.empty()) return std::nullopt;
        KeyPress k = keys.front();
        keys.pop_front();
        return k;
    }
    void present(const Framebuffer&) override { ++presents; }
    void idleUntil(LocalTime deadline) override {
        // The hook runs before the clock is read, so it may queue keys or move now_ itself.
        if (keys.empty() && onIdle) onIdle(*this);
        const Ext from = absolute(now_);
        const Ext to = absolute(deadline);
        // A deadline already past leaves the clock where it is and adds nothing.
        if (to > from) now_ = deadline;
        idledSeconds += to > from ? to - from : 0;
        if (idledSeconds > idleLimitSeconds) throw std::runtime_error("test host idled past its limit");
    }

    void type(std::string_view text) {
        for (char c : text) keys.push_back({static_cast<unsigned char>(c), 0});
    }
    void typeExtended(unsigned char scanCode) { keys.push_back({0, scanCode}); }

    // Counting the days in keeps midnight in order: from 86399 on one day to 0 on the next is 1
    // second.
    static Ext absolute(const LocalTime& t) {
        return Ext(daysFromCivil(t.year, t.month, t.day)) * 86400 + t.secondsOfDay;
    }

    // A program over this host, its figures file in `storage`.
    std::unique_ptr<Program> program() { return std::make_unique<Program>(*this, storage, FIGURES_FILE); }

    std::deque<KeyPress> keys;
    MemoryStorage storage;
    LocalTime now_;
    int presents = 0;
    Ext idledSeconds = 0;
    Ext idleLimitSeconds = 3600;
    void (*onIdle)(FakeHost&) = nullptr;
};

} // namespace korval::test
