#pragma once
// What the main screen's tests share: scenario runs through the simulator, reading the
// screen's text and colours back, the tick-by-tick record of a whole run in process,
// and the timer's steps computed on their own.#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "app/startup.h"
#include "common/disk_storage.h"
#include "device/arith.h"
#include "device/decimal.h"
#include "device/draw.h"
#include "device/numbers.h"
#include "device/timer.h"
#include "program.h"
#include "settings.h"
#include "sim/dump.h"
#include "sim/options.h"
#include "sim/run.h"
#include "sim/script.h"
#include "sim/sim_host.h"

using namespace korval;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------
// Helpers

using korval::test::TempDir;

struct Scenario {
    std::string seconds = {};
    std::string keys = {};
    std::string figures = {}; // KORVALDT.DAT's bytes; empty: no file, so the defaults
    std::string date = "03-15-1993";
    std::string time = "12:00:00";
};

inline sim::SimResult run(const Scenario& s) {
    TempDir dir;
    if (!s.figures.empty()) dir.write(FIGURES_FILE, s.figures);
    std::vector<std::string> args{"--date", s.date, "--time", s.time, "--seconds", s.seconds, "--dir", dir.str()};
    if (!s.keys.empty()) {
        args.push_back("--keys");
        args.push_back(s.keys);
    }
    const auto cl = sim::parseCommandLine(args, sim::realLocalNow());
    if (!cl.ok()) throw std::runtime_error("bad test command line: " + cl.error);
    return sim::runSimulation(cl.options);
}

// The characters of n cells from (row, col), both counted from 1: a blank cell is a
// space, a cell that is no single glyph on black is '?'.
inline std::string textAt(const Framebuffer& fb, int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const sim::Cell c = sim::readCell(fb, row - 1, col - 1 + i);
        s += c.kind == sim::Cell::Kind::Glyph   ? static_cast<char>(c.code)
             : c.kind == sim::Cell::Kind::Blank ? ' '
                                                : '?';
    }
    return s;
}

inline std::string textAt(const sim::SimResult& r, int row, int col, std::string_view like) {
    return textAt(r.fb, row, col, static_cast<int>(like.size()));
}

inline std::string colorsAt(const sim::SimResult& r, int row, int col, std::size_t n) {
    return r.colors.at(static_cast<std::size_t>(row - 1)).substr(static_cast<std::size_t>(col - 1), n);
}

// The colour dump a text printed in one colour gives: its digit under each glyph, '.'
// under each blank.
inline std::string colourOf(std::string_view text, char digit) {
    std::string s;
    for (char c : text) s += c == ' ' ? '.' : digit;
    return s;
}

// Expects the text at (row, col) and, unless colour is 0, its colour.
inline void expectText(const sim::SimResult& r, int row, int col, std::string_view text, char colour = 0) {
    EXPECT_EQ(textAt(r, row, col, text), text) << "row " << row << ", column " << col;
    if (colour) {
        EXPECT_EQ(colorsAt(r, row, col, text.size()), colourOf(text, colour)) << "row " << row << ", column " << col;
    }
}

struct Box {
    int x0, y0, x1, y1;
};

// The first pixel of the box (corners included) that is not `color`, or "" if none.
inline std::string firstOff(const Framebuffer& fb, Box b, int color) {
    for (int y = b.y0; y <= b.y1; ++y) {
        for (int x = b.x0; x <= b.x1; ++x) {
            if (fb.at(x, y) != color)
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(fb.at(x, y)) +
                       ", not " + std::to_string(color);
        }
    }
    return "";
}

// The car grid: slot j (0..19) has its top-left corner at these coordinates.
constexpr int CAR_W = 73, CAR_H = 23;
int slotX(int j) { return 263 + 90 * (j % 4); }
int slotY(int j) { return 68 + 50 * (j / 4); }

// Bit j set: slot j shows anything but the panel's grey.
inline unsigned occupiedSlots(const Framebuffer& fb) {
    unsigned mask = 0;
    for (int j = 0; j < 20; ++j)
        if (!firstOff(fb, {slotX(j), slotY(j), slotX(j) + CAR_W - 1, slotY(j) + CAR_H - 1}, 8).empty()) mask |= 1u << j;
    return mask;
}

unsigned firstSlots(int n) { return n <= 0 ? 0u : (n >= 32 ? ~0u : (1u << n) - 1); }

// The timer as the program reads it at step n after a start on a step: the time of
// day in whole hundredths, then single precision.
inline float timerAt(Ext startSeconds, long long n) {
    const Ext t = startSeconds + Ext(n) * TIMER_STEP;
    const long long cs = static_cast<long long>((t * 100).nearestAway()) % 8640000;
    return static_cast<float>(Ext(cs / 100) + Ext(cs % 100) / 100);
}

float plus(float t, float d) { return static_cast<float>(Ext(t) + Ext(d)); }

// The timer steps at which the first `count` ticks come: the wait ends at the first
// step whose reading has reached the target, the target is 0.1 s past the tick's
// reading (0.01 s past the set-up's), and below 0.3 s it keeps moving 0.1 s ahead.
inline std::vector<long long> pacedTickSteps(Ext startSeconds, std::size_t count) {
    std::vector<long long> steps;
    long long n = 0;
    float next = plus(timerAt(startSeconds, 0), 0.01f);
    while (steps.size() < count) {
        while (timerAt(startSeconds, n) < next) {
            if (timerAt(startSeconds, n) < 0.3f) next = plus(timerAt(startSeconds, n), 0.1f);
            ++n;
        }
        steps.push_back(n);
        next = plus(timerAt(startSeconds, n), 0.1f);
    }
    return steps;
}

inline double addTick(double debt, double increment) { return static_cast<double>(Ext(debt) + Ext(increment)); }

// ---------------------------------------------------------------------------------
// The whole program in process, watched at every tick.

// A simulator host that lets the test look at the program each time it idles. The
// program idles on the step of each tick after the tick's work, so every tick is seen
// complete and once.
class WatchedHost : public Host {
public:
    WatchedHost(LocalTime start, std::vector<sim::ScriptKey> keys, Ext limit) : inner_(start, std::move(keys), limit) {}
    LocalTime now() override { return inner_.now(); }
    std::optional<KeyPress> takeKey() override { return inner_.takeKey(); }
    void present(const Framebuffer& fb) override { inner_.present(fb); }
    void idleUntil(LocalTime deadline) override {
        if (watch) watch(static_cast<long long>((inner_.elapsed() / TIMER_STEP).nearestAway()));
        inner_.idleUntil(deadline);
    }
    bool takeResync() override {
        const bool taken = inner_.takeResync();
        if (taken && onResync) onResync(inner_.elapsed());
        return taken;
    }
    void rebase() override {
        inner_.rebase();
        if (onRebase) onRebase(inner_.elapsed());
    }
    void setClockSteps(std::vector<sim::ClockStep> steps) { inner_.setClockSteps(std::move(steps)); }
    std::function<void(long long step)> watch;
    std::function<void(Ext elapsed)> onResync;
    std::function<void(Ext elapsed)> onRebase; // at every pass through the reload point

private:
    sim::SimHost inner_;
};

struct TickRecord {
    long long step = 0;
    double debt = 0;
    std::int16_t markerLit = 0;
    std::int16_t carCount = 0;
    std::int16_t carChoice = 0;
    std::string row6, row12; // the two live figures as shown
    unsigned slots = 0; // occupiedSlots
    std::vector<int> markerArea; // x 184..191, y 336..351, row by row
};

constexpr int MARKER_AREA_X0 = 184, MARKER_AREA_X1 = 191, MARKER_AREA_Y0 = 336, MARKER_AREA_Y1 = 351;

struct LiveRun {
    double base = 0; // currentDebt as computeClock left it, before the first tick
    double increment = 0;
    float taxpayers = 0;
    float population = 0;
    std::vector<TickRecord> ticks;
    std::map<std::size_t, Framebuffer> frames; // by tick number, counted from 1
    BlockStore sprites[7];
    bool quit = false;
};

// Runs from start-up for `seconds` of virtual time and records every tick. The runs
// end before any rebuild through the reload point, so every change of the debt seen
// is one tick.
inline std::unique_ptr<LiveRun> runLive(LocalTime start, std::string_view script, Ext seconds,
                                        std::set<std::size_t> keepFrames = {}, const std::string& figures = "") {
    auto parsed = sim::parseScript(script);
    if (!parsed.ok()) throw std::runtime_error("bad test script: " + parsed.error);
    TempDir dir;
    if (!figures.empty()) dir.write(FIGURES_FILE, figures);

    auto out = std::make_unique<LiveRun>();
    WatchedHost host(start, parsed.keys, seconds);
    host::DiskStorage storage;
    auto program = std::make_unique<Program>(host, storage, dir / FIGURES_FILE);
    Program& p = *program;
    bool started = false;
    double last = 0;
    host.watch = [&](long long step) {
        if (!started) {
            if (p.autosMode != 1) return; // the live loop's set-up has not run yet
            started = true;
            out->base = last = p.currentDebt;
            out->increment = p.tickIncrement;
            out->taxpayers = p.taxpayers;
            out->population = p.population;
            return;
        }
        if (p.currentDebt == last) return;
        last = p.currentDebt;
        TickRecord t;
        t.step = step;
        t.debt = p.currentDebt;
        t.markerLit = p.markerLit;
        t.carCount = p.carCount;
        t.carChoice = p.carChoice;
        const Framebuffer& fb = p.dev.screen.fb;
        t.row6 = textAt(fb, 6, 7, 21);
        t.row12 = textAt(fb, 12, 12, 10);
        t.slots = occupiedSlots(fb);
        for (int y = MARKER_AREA_Y0; y <= MARKER_AREA_Y1; ++y)
            for (int x = MARKER_AREA_X0; x <= MARKER_AREA_X1; ++x) t.markerArea.push_back(fb.at(x, y));
        out->ticks.push_back(std::move(t));
        if (keepFrames.count(out->ticks.size())) out->frames.emplace(out->ticks.size(), fb);
    };
    (void)startUp(p);
    for (int i = 1; i <= 6; ++i) out->sprites[i] = p.carSprites[static_cast<std::size_t>(i)];
    return out;
}

const LocalTime MARCH_15_NOON{1993, 3, 15, 43200};

} // namespace
