// The main screen as the user sees it: the build's texts, frames, panels and chart;
// the live loop's ticks and their pacing, also across midnight; the command keys; and
// the car animation with its statistics. Scenario runs go through the simulator; the
// tick-by-tick checks run the whole program in process and look at every tick.
#include <gtest/gtest.h>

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
    std::string figures = {};   // KORVALDT.DAT's bytes; empty: no file, so the defaults
    std::string date = "03-15-1993";
    std::string time = "12:00:00";
};

sim::SimResult run(const Scenario& s) {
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
std::string textAt(const Framebuffer& fb, int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const sim::Cell c = sim::readCell(fb, row - 1, col - 1 + i);
        s += c.kind == sim::Cell::Kind::Glyph ? static_cast<char>(c.code) : c.kind == sim::Cell::Kind::Blank ? ' ' : '?';
    }
    return s;
}

std::string textAt(const sim::SimResult& r, int row, int col, std::string_view like) {
    return textAt(r.fb, row, col, static_cast<int>(like.size()));
}

std::string colorsAt(const sim::SimResult& r, int row, int col, std::size_t n) {
    return r.colors.at(static_cast<std::size_t>(row - 1)).substr(static_cast<std::size_t>(col - 1), n);
}

// The colour dump a text printed in one colour gives: its digit under each glyph, '.'
// under each blank.
std::string colourOf(std::string_view text, char digit) {
    std::string s;
    for (char c : text) s += c == ' ' ? '.' : digit;
    return s;
}

// Expects the text at (row, col) and, unless colour is 0, its colour.
void expectText(const sim::SimResult& r, int row, int col, std::string_view text, char colour = 0) {
    EXPECT_EQ(textAt(r, row, col, text), text) << "row " << row << ", column " << col;
    if (colour) {
        EXPECT_EQ(colorsAt(r, row, col, text.size()), colourOf(text, colour)) << "row " << row << ", column " << col;
    }
}

struct Box {
    int x0, y0, x1, y1;
};

// The first pixel of the box (corners included) that is not `color`, or "" if none.
std::string firstOff(const Framebuffer& fb, Box b, int color) {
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
unsigned occupiedSlots(const Framebuffer& fb) {
    unsigned mask = 0;
    for (int j = 0; j < 20; ++j)
        if (!firstOff(fb, {slotX(j), slotY(j), slotX(j) + CAR_W - 1, slotY(j) + CAR_H - 1}, 8).empty()) mask |= 1u << j;
    return mask;
}

unsigned firstSlots(int n) { return n <= 0 ? 0u : (n >= 32 ? ~0u : (1u << n) - 1); }

// The timer as the program reads it at step n after a start on a step: the time of
// day in whole hundredths, then single precision.
float timerAt(Ext startSeconds, long long n) {
    const Ext t = startSeconds + Ext(n) * TIMER_STEP;
    const long long cs = static_cast<long long>((t * 100).nearestAway()) % 8640000;
    return static_cast<float>(Ext(cs / 100) + Ext(cs % 100) / 100);
}

float plus(float t, float d) { return static_cast<float>(Ext(t) + Ext(d)); }

// The timer steps at which the first `count` ticks come: the wait ends at the first
// step whose reading has reached the target, the target is 0.1 s past the tick's
// reading (0.01 s past the set-up's), and below 0.3 s it keeps moving 0.1 s ahead.
std::vector<long long> pacedTickSteps(Ext startSeconds, std::size_t count) {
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

double addTick(double debt, double increment) {
    return static_cast<double>(Ext(debt) + Ext(increment));
}

// ---------------------------------------------------------------------------------
// The whole program in process, watched at every tick.

// A simulator host that lets the test look at the program each time it idles. The
// program idles on the step of each tick after the tick's work, so every tick is seen
// complete and once.
class WatchedHost : public Host {
public:
    WatchedHost(LocalTime start, std::vector<sim::ScriptKey> keys, Ext limit)
        : inner_(start, std::move(keys), limit) {}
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
    std::function<void(Ext elapsed)> onRebase;   // at every pass through the reload point

private:
    sim::SimHost inner_;
};

struct TickRecord {
    long long step = 0;
    double debt = 0;
    std::int16_t markerLit = 0;
    std::int16_t carCount = 0;
    std::int16_t carChoice = 0;
    std::string row6, row12;   // the two live figures as shown
    unsigned slots = 0;        // occupiedSlots
    std::vector<int> markerArea;   // x 184..191, y 336..351, row by row
};

constexpr int MARKER_AREA_X0 = 184, MARKER_AREA_X1 = 191, MARKER_AREA_Y0 = 336, MARKER_AREA_Y1 = 351;

struct LiveRun {
    double base = 0;        // currentDebt as computeClock left it, before the first tick
    double increment = 0;
    float taxpayers = 0;
    float population = 0;
    std::vector<TickRecord> ticks;
    std::map<std::size_t, Framebuffer> frames;   // by tick number, counted from 1
    BlockStore sprites[7];
    bool quit = false;
};

// Runs from start-up for `seconds` of virtual time and records every tick. The runs
// end before any rebuild through the reload point, so every change of the debt seen
// is one tick.
std::unique_ptr<LiveRun> runLive(LocalTime start, std::string_view script, Ext seconds,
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
            if (p.autosMode != 1) return;   // the live loop's set-up has not run yet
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

// ---------------------------------------------------------------------------------
// The screen right after the first tick, at the figures of the worked example.

class FirstTick : public ::testing::Test {
protected:
    static void SetUpTestSuite() { result_ = new sim::SimResult(run({.seconds = "0.06"})); }
    static void TearDownTestSuite() {
        delete result_;
        result_ = nullptr;
    }
    const sim::SimResult& r() const { return *result_; }
    const Framebuffer& fb() const { return result_->fb; }

private:
    static sim::SimResult* result_;
};
sim::SimResult* FirstTick::result_ = nullptr;

TEST_F(FirstTick, TextsStandInTheirRowsAndColours) {
    ASSERT_EQ(r().status, 0) << r().error;
    expectText(r(), 1, 26, "U.S. NATIONAL DEBT - 1993", 'f');
    expectText(r(), 1, 53, settings::AUTHOR_CREDIT, 'a');
    expectText(r(), 3, 4, "Debt Increase in Real Time", 'a');
    expectText(r(), 3, 35, "Debt Increase in Automobile Equivalents", 'a');
    expectText(r(), 6, 7, "$4,438,983,378,733.25", 'e');
    expectText(r(), 9, 5, "Debt Burden per Taxpayer", 'a');
    expectText(r(), 12, 12, "$39,460.36", 'e');
    // computeClock's colour-10 line is printed again in yellow by the build.
    expectText(r(), 25, 38, "Debt Burden per Capita = $17,848.04", 'e');
    const std::string keyLine = "Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit";
    expectText(r(), 30, 1, keyLine, '3');
    EXPECT_EQ(r().text[29].substr(keyLine.size()), std::string(80 - keyLine.size(), ' '));
    // No statistics before the first screenful is complete.
    EXPECT_EQ(colorsAt(r(), 21, 34, 42), std::string(42, '.'));
    EXPECT_EQ(colorsAt(r(), 22, 34, 42), std::string(42, '.'));
}

TEST_F(FirstTick, BeforeItTheDebtFieldIsEmptyAndTheBuildShowsThePerTaxpayerFigure) {
    // The timer still reads the start, short of the set-up's 0.01 s.
    const auto before = run({.seconds = "0.05"});
    EXPECT_EQ(textAt(before, 6, 7, "$4,438,983,378,733.25"), std::string(21, ' '));
    expectText(before, 12, 12, "$39,460.36", 'e');
}

TEST_F(FirstTick, FigureFramesAreSlabFaceShadowBorderAndField) {
    struct Band {
        const char* what;
        Box box;
        int color;
    };
    const Band bands[] = {
        // Debt figure: slab (24, 60)-(237, 116), face (34, 70)-(227, 106), shadow
        // (45, 80)-(222, 99), field (43, 78)-(218, 95), border (43, 78)-(219, 96).
        {"debt slab top", {24, 60, 237, 69}, 9},
        {"debt slab bottom", {24, 107, 237, 116}, 9},
        {"debt slab left", {24, 70, 33, 106}, 9},
        {"debt slab right", {228, 70, 237, 106}, 9},
        {"debt face top", {34, 70, 227, 77}, 13},
        {"debt face bottom", {34, 100, 227, 106}, 13},
        {"debt face left", {34, 78, 42, 99}, 13},
        {"debt face right", {223, 78, 227, 99}, 13},
        {"debt face under the border's left end", {43, 97, 44, 99}, 13},
        {"debt face beside the border's top right", {220, 78, 222, 79}, 13},
        {"debt shadow right", {220, 80, 222, 99}, 4},
        {"debt shadow bottom", {45, 97, 222, 99}, 4},
        {"debt border top", {43, 78, 219, 78}, 2},
        {"debt border bottom", {43, 96, 219, 96}, 2},
        {"debt border left", {43, 78, 43, 96}, 2},
        {"debt border right", {219, 78, 219, 96}, 2},
        {"debt field above the figure", {44, 79, 218, 79}, 0},
        {"debt field left of the figure", {44, 80, 47, 95}, 0},
        {"debt field right of the figure", {216, 80, 218, 95}, 0},
        // Per-taxpayer figure: slab (24, 156)-(237, 212), face (34, 166)-(227, 202),
        // shadow (83, 176)-(175, 195), field (81, 174)-(171, 191), border (81, 174)-(172, 192).
        {"taxpayer slab top", {24, 156, 237, 165}, 9},
        {"taxpayer slab bottom", {24, 203, 237, 212}, 9},
        {"taxpayer slab left", {24, 166, 33, 202}, 9},
        {"taxpayer slab right", {228, 166, 237, 202}, 9},
        {"taxpayer face top", {34, 166, 227, 173}, 13},
        {"taxpayer face bottom", {34, 196, 227, 202}, 13},
        {"taxpayer face left", {34, 174, 80, 195}, 13},
        {"taxpayer face right", {176, 174, 227, 195}, 13},
        {"taxpayer face under the border's left end", {81, 193, 82, 195}, 13},
        {"taxpayer face beside the border's top right", {173, 174, 175, 175}, 13},
        {"taxpayer shadow right", {173, 176, 175, 195}, 4},
        {"taxpayer shadow bottom", {83, 193, 175, 195}, 4},
        {"taxpayer border top", {81, 174, 172, 174}, 2},
        {"taxpayer border bottom", {81, 192, 172, 192}, 2},
        {"taxpayer border left", {81, 174, 81, 192}, 2},
        {"taxpayer border right", {172, 174, 172, 192}, 2},
        {"taxpayer field above the figure", {82, 175, 171, 175}, 0},
        {"taxpayer field left of the figure", {82, 176, 87, 191}, 0},
        {"taxpayer field right of the figure", {168, 176, 171, 191}, 0},
        // Nothing lies between the two frames but the label's row.
        {"between the frames, above the label", {24, 117, 237, 127}, 0},
        {"between the frames, below the label", {24, 144, 237, 155}, 0},
    };
    for (const Band& b : bands) EXPECT_EQ(firstOff(fb(), b.box, b.color), "") << b.what;
    // The figures' cells are yellow glyphs on black and nothing else.
    for (const Box figure : {Box{48, 80, 215, 95}, Box{88, 176, 167, 191}})
        for (int y = figure.y0; y <= figure.y1; ++y)
            for (int x = figure.x0; x <= figure.x1; ++x)
                ASSERT_TRUE(fb().at(x, y) == 0 || fb().at(x, y) == 14) << "(" << x << ", " << y << ")";
}

TEST_F(FirstTick, CarPanelIsAGreyFieldInACyanBorderOfFourPixelsFiveAtTheBottom) {
    for (int y = 55; y <= 300; ++y)
        for (int x = 250; x <= 620; ++x) {
            const bool border = x < 254 || x > 616 || y < 59 || y > 295;
            ASSERT_EQ(fb().at(x, y), border ? 3 : 8) << "(" << x << ", " << y << ")";
        }
    EXPECT_EQ(firstOff(fb(), {250, 54, 620, 54}, 0), "") << "above the panel";
    EXPECT_EQ(firstOff(fb(), {621, 55, 639, 301}, 0), "") << "right of the panel";
    EXPECT_EQ(firstOff(fb(), {238, 55, 249, 221}, 0), "") << "between the frames and the panel";
    EXPECT_EQ(firstOff(fb(), {250, 301, 639, 301}, 0), "") << "under the panel";
}

TEST_F(FirstTick, LowerRightFrameIsACyanRingOfThreePixelsOnBlack) {
    struct Band {
        const char* what;
        Box box;
        int color;
    };
    const Band bands[] = {
        {"margin top", {258, 302, 635, 306}, 0},
        {"margin bottom", {258, 447, 635, 459}, 0},
        {"margin left", {258, 302, 260, 459}, 0},
        {"margin right", {613, 302, 635, 459}, 0},
        {"ring top", {261, 307, 612, 309}, 3},
        {"ring bottom", {261, 444, 612, 446}, 3},
        {"ring left", {261, 307, 263, 446}, 3},
        {"ring right", {610, 307, 612, 446}, 3},
        {"inside, above the per-capita line", {264, 310, 609, 383}, 0},
        {"inside, below the per-capita line", {264, 400, 609, 443}, 0},
        {"inside, left of the per-capita line", {264, 384, 295, 399}, 0},
        {"inside, right of the per-capita line", {584, 384, 609, 399}, 0},
        {"right of the frame", {636, 302, 639, 479}, 0},
        {"under the frame", {256, 460, 639, 463}, 0},
        {"right of the key line", {464, 464, 639, 479}, 0},
    };
    for (const Band& b : bands) EXPECT_EQ(firstOff(fb(), b.box, b.color), "") << b.what;
}

TEST_F(FirstTick, ChartBarsStandInTheirColumnsFromTheirTopsToTheBaseLine) {
    struct Bar {
        const char* year;
        int x0, x1, top, bottom, color;
    };
    // A conservative bar covers the lower part of its year's worst-case bar.
    const Bar bars[] = {
        {"1980", 30, 35, 412, 427, 14},  {"1982", 53, 58, 406, 427, 14},  {"1984", 76, 81, 397, 427, 14},
        {"1986", 100, 105, 386, 427, 14}, {"1988", 125, 130, 377, 427, 14}, {"1990", 150, 155, 366, 427, 14},
        {"1992", 173, 178, 349, 427, 14}, {"1994 worst", 197, 202, 318, 325, 13}, {"1996 worst", 220, 225, 275, 295, 13},
        {"1998 worst", 243, 248, 222, 258, 13}, {"1994 conservative", 197, 202, 326, 427, 4},
        {"1996 conservative", 220, 225, 296, 427, 4}, {"1998 conservative", 243, 248, 259, 427, 4},
    };
    for (const Bar& b : bars) {
        EXPECT_EQ(firstOff(fb(), {b.x0, b.top, b.x1, b.bottom}, b.color), "") << b.year;
        EXPECT_NE(fb().at(b.x0, b.top - 1), b.color) << b.year << " reaches above its top";
        EXPECT_NE(fb().at(b.x0 - 1, b.bottom), b.color) << b.year << " is wider on the left";
        EXPECT_NE(fb().at(b.x1 + 1, b.bottom), b.color) << b.year << " is wider on the right";
    }
    // The 1998 worst case cuts through the frame's top edge, and the frame's bottom
    // edge stays under every bar.
    EXPECT_EQ(fb().at(245, 228), 13);
    EXPECT_EQ(firstOff(fb(), {20, 428, 249, 428}, 10), "") << "base line";
}

// ---------------------------------------------------------------------------------
// Figures from the file.

TEST(MainScreenFigures, FromTheFileIncludingNoTaxpayersAndOverflowingBurdens) {
    struct Case {
        const char* what;
        std::string figures, seconds;
        int row, col;
        std::string text;
    };
    const std::string noTaxpayers = "483000000000,4217332692117,0\r\n";
    const Case cases[] = {
        {"tiny figures: debt", "1,2,3\r\n", "0.06", 6, 7, "$                2.46"},
        {"tiny figures: per taxpayer", "1,2,3\r\n", "0.06", 12, 12, "$     0.82"},
        {"tiny figures: per capita", "1,2,3\r\n", "0.06", 25, 38, "Debt Burden per Capita = $     0.00"},
        // With no taxpayers the divisions are skipped: the build prints the figure it
        // still holds (0), and the screen is built and ticks on.
        {"no taxpayers: per taxpayer", noTaxpayers, "0.25", 12, 12, "$     0.00"},
        {"no taxpayers: debt after two ticks", noTaxpayers, "0.25", 6, 7, "$4,438,983,380,417.99"},
        {"no taxpayers: label", noTaxpayers, "0.25", 9, 5, "Debt Burden per Taxpayer"},
        {"no taxpayers: per capita", noTaxpayers, "0.25", 25, 38, "Debt Burden per Capita = $17,848.04"},
        {"no taxpayers: key line", noTaxpayers, "0.25", 30, 1, "Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle"},
        // One to four places too many: "%" and the whole figure.
        {"40 million taxpayers", "483000000000,4217332692117,40000000\r\n", "0.06", 12, 12, "$%110,974.58"},
        // Five or more: "%" and the exponent form, D because the loop prints a double.
        {"40 thousand taxpayers", "483000000000,4217332692117,40000\r\n", "0.06", 12, 12, "$% 11097.46D+04"},
    };
    for (const Case& c : cases) {
        const auto r = run({.seconds = c.seconds, .figures = c.figures});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.error;
        EXPECT_FALSE(r.endedByProgram) << c.what;
        EXPECT_EQ(textAt(r, c.row, c.col, c.text), c.text) << c.what;
    }
}

// ---------------------------------------------------------------------------------
// The live loop, tick by tick, at the default figures.

class LiveLoopAtDefaults : public ::testing::Test {
protected:
    // 40 s cover two screenfuls of cars; the tick that completes the second hands the
    // panel over to the homes screen, which stops the loop.
    static constexpr std::size_t SCREENFUL_TICKS = 180;
    static void SetUpTestSuite() { run_ = runLive(MARCH_15_NOON, "", 40, {SCREENFUL_TICKS}).release(); }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    const LiveRun& live() const { return *run_; }

private:
    static LiveRun* run_;
};
LiveRun* LiveLoopAtDefaults::run_ = nullptr;

TEST_F(LiveLoopAtDefaults, EveryTickAddsOneIncrementAndPrintsBothFiguresFromTheDebt) {
    const LiveRun& r = live();
    ASSERT_EQ(r.ticks.size(), 2 * SCREENFUL_TICKS);
    EXPECT_NEAR(r.base, 4438983377048.507, 1e-3);
    EXPECT_NEAR(r.increment, 1684.7412, 1e-4);
    EXPECT_EQ(r.ticks.front().row6, "$4,438,983,378,733.25");
    double debt = r.base;
    std::set<std::string> perTaxpayerShown;
    for (std::size_t i = 0; i < r.ticks.size(); ++i) {
        const TickRecord& t = r.ticks[i];
        debt = addTick(debt, r.increment);
        ASSERT_EQ(t.debt, debt) << "tick " << i + 1;
        ASSERT_EQ(t.row6, picturedText("$#,###,###,###,###.##", Number::dbl(debt))) << "tick " << i + 1;
        const double perTaxpayer = static_cast<double>(Ext(debt) / r.taxpayers);
        ASSERT_EQ(t.row12, picturedText("$##,###.##", Number::dbl(perTaxpayer))) << "tick " << i + 1;
        perTaxpayerShown.insert(t.row12);
    }
    // The burden crosses a cent within the run: it is worked out afresh at each tick.
    EXPECT_EQ(perTaxpayerShown, (std::set<std::string>{"$39,460.36", "$39,460.37"}));
}

TEST_F(LiveLoopAtDefaults, TicksComeAtTheFirstTimerStepATenthPastThePreviousTick) {
    const LiveRun& r = live();
    const auto expected = pacedTickSteps(MARCH_15_NOON.secondsOfDay, r.ticks.size());
    ASSERT_EQ(r.ticks.size(), expected.size());
    EXPECT_EQ(r.ticks.front().step, 1) << "the first tick comes 0.01 s after the set-up";
    for (std::size_t i = 0; i < r.ticks.size(); ++i) {
        ASSERT_EQ(r.ticks[i].step, expected[i]) << "tick " << i + 1;
        if (i > 0) {
            const long long gap = r.ticks[i].step - r.ticks[i - 1].step;
            EXPECT_TRUE(gap == 2 || gap == 3) << "tick " << i + 1 << " came " << gap << " steps after the last";
        }
    }
}

TEST_F(LiveLoopAtDefaults, MarkerIsLitAndDarkOnAlternateTicks) {
    const LiveRun& r = live();
    // About $221.65 billion grown since the fiscal year began: k = 6 the whole run.
    const int k = 6;
    for (std::size_t i = 0; i < r.ticks.size(); ++i) {
        const TickRecord& t = r.ticks[i];
        const bool lit = i % 2 == 0;   // the first step after the program starts is lit
        ASSERT_EQ(t.markerLit, lit ? 1 : 0) << "tick " << i + 1;
        std::vector<int> expected;
        for (int y = MARKER_AREA_Y0; y <= MARKER_AREA_Y1; ++y)
            for (int x = MARKER_AREA_X0; x <= MARKER_AREA_X1; ++x) {
                int c = y == 348 ? 10 : 8;   // plot with grid line 4
                const bool inMarker = x >= 185 && x <= 190;
                if (inMarker && lit && y >= 347 - k && y <= 349 - k) c = 15;
                if (inMarker && !lit && y >= 346 - k && y <= 349 - k) c = 8;
                // Once dark, the box leaves plain plot; lit over it leaves the same.
                expected.push_back(c);
            }
        ASSERT_EQ(t.markerArea, expected) << "tick " << i + 1 << (lit ? " (lit)" : " (dark)");
    }
}

TEST_F(LiveLoopAtDefaults, ACarEveryNinthTickFillsTheGridInOrder) {
    const LiveRun& r = live();
    std::set<int> choices;
    // The last tick hands the panel to the homes screen, which draws over it.
    for (std::size_t i = 0; i + 1 < r.ticks.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const int cars = n / 9;   // 15000 dollars need nine ticks, and so does each car after
        const int shown = cars == 0 ? 0 : (cars - 1) % 20 + 1;
        ASSERT_EQ(r.ticks[i].slots, firstSlots(shown)) << "tick " << n;
        ASSERT_EQ(r.ticks[i].carCount, cars % 20) << "tick " << n;
        if (n % 9 == 0) {
            ASSERT_GE(r.ticks[i].carChoice, 1);
            ASSERT_LE(r.ticks[i].carChoice, 6);
            choices.insert(r.ticks[i].carChoice);
        }
    }
    EXPECT_GE(choices.size(), 3u) << "forty cars from six equally likely pictures";
}

TEST_F(LiveLoopAtDefaults, AFullScreenfulIsTwentyCarsXoredOnTheGreyFieldAndItsStatistics) {
    const LiveRun& r = live();
    ASSERT_TRUE(r.frames.count(SCREENFUL_TICKS));
    const Framebuffer& fb = r.frames.at(SCREENFUL_TICKS);
    for (int y = 55; y <= 300; ++y)
        for (int x = 250; x <= 620; ++x) {
            int expected = x < 254 || x > 616 || y < 59 || y > 295 ? 3 : 8;
            for (int j = 0; j < 20; ++j) {
                const int u = x - slotX(j), v = y - slotY(j);
                if (u < 0 || u >= CAR_W || v < 0 || v >= CAR_H) continue;
                const int choice = r.ticks[static_cast<std::size_t>(9 * (j + 1) - 1)].carChoice;
                ASSERT_GE(choice, 1);
                ASSERT_LE(choice, 6);
                expected = 8 ^ blockPixel(r.sprites[choice], u, v);
            }
            ASSERT_EQ(fb.at(x, y), expected) << "(" << x << ", " << y << ")";
        }

    // The screenful began at the set-up and ended at the tick of its twentieth car.
    const Ext t0 = MARCH_15_NOON.secondsOfDay;
    const long long endStep = pacedTickSteps(t0, SCREENFUL_TICKS).back();
    const float seconds = static_cast<float>(Ext(timerAt(t0, endStep)) - timerAt(t0, 0));
    const int whole = static_cast<int>(std::floor(seconds));
    const int perHour = static_cast<int>(std::floor(static_cast<float>(Ext(72000) / seconds)));
    ASSERT_GE(perHour, 1000);
    ASSERT_LT(perHour, 10000);
    char perHourText[32];
    std::snprintf(perHourText, sizeof perHourText, " %d,%03d", perHour / 1000, perHour % 1000);
    EXPECT_EQ(textAt(fb, 21, 42, 28), " 20 Cars in " + std::to_string(whole) + " seconds.     ");
    EXPECT_EQ(textAt(fb, 22, 43, 23), std::string(perHourText) + " Cars per hour   ");
}

// The same statistics line through the simulator, between the first and the second
// screenful (the second one's end brings the homes screen).
TEST(CarStatistics, FirstScreenfulShowsTwentyCarsAndTheirRate) {
    const auto r = run({.seconds = "30"});
    ASSERT_EQ(r.status, 0) << r.error;
    const Ext t0 = MARCH_15_NOON.secondsOfDay;
    const long long endStep = pacedTickSteps(t0, 180).back();
    const float seconds = static_cast<float>(Ext(timerAt(t0, endStep)) - timerAt(t0, 0));
    const int perHour = static_cast<int>(std::floor(static_cast<float>(Ext(72000) / seconds)));
    char expected21[40], expected22[40];
    std::snprintf(expected21, sizeof expected21, " 20 Cars in %d seconds.     ", static_cast<int>(std::floor(seconds)));
    std::snprintf(expected22, sizeof expected22, " %d,%03d Cars per hour   ", perHour / 1000, perHour % 1000);
    expectText(r, 21, 42, expected21, 'e');
    expectText(r, 22, 43, expected22, 'e');
    // Within the second screenful the grid refills from its first slot.
    const unsigned slots = occupiedSlots(r.fb);
    EXPECT_NE(slots, 0u);
    EXPECT_EQ(slots & (slots + 1), 0u) << "cars stand in the first slots only";
}

TEST(CarStatistics, AScreenfulAcrossMidnightShowsItsNegativeDurationAndRate) {
    const auto r = run({.seconds = "25", .date = "12-31-1992", .time = "23:59:50"});
    ASSERT_EQ(r.status, 0) << r.error;
    const Ext t0 = 86390;
    const long long endStep = pacedTickSteps(t0, 180).back();
    const float seconds = static_cast<float>(Ext(timerAt(t0, endStep)) - timerAt(t0, 0));
    ASSERT_LT(seconds, -86000);
    const int perHour = static_cast<int>(std::floor(static_cast<float>(Ext(72000) / seconds)));
    ASSERT_EQ(perHour, -1);
    // A negative number has no blank before it.
    expectText(r, 21, 42, " 20 Cars in-" + std::to_string(-static_cast<int>(std::floor(seconds))) + " seconds.     ", 'e');
    expectText(r, 22, 43, "    -1 Cars per hour   ", 'e');
}

TEST(CarStatistics, WithoutADeficitTheDebtStandsAndNoCarComes) {
    const auto r = run({.seconds = "5", .figures = "0,4217332692117,112492216\r\n"});
    ASSERT_EQ(r.status, 0) << r.error;
    expectText(r, 6, 7, "$4,217,332,692,117.00", 'e');
    EXPECT_EQ(occupiedSlots(r.fb), 0u);
    EXPECT_EQ(firstOff(r.fb, {254, 59, 616, 295}, 8), "");
}

// ---------------------------------------------------------------------------------
// Midnight.

TEST(LiveLoopAcrossMidnight, PausesUntilPointThreeSecondsPastAndGoesOnFromTheSameDebt) {
    const LocalTime lateNewYearsEve{1992, 12, 31, 86398};
    const auto r = runLive(lateNewYearsEve, "", 4);
    ASSERT_GT(r->ticks.size(), 25u);
    const auto expected = pacedTickSteps(lateNewYearsEve.secondsOfDay, r->ticks.size());
    double debt = r->base;
    std::size_t firstAfterMidnight = 0;
    for (std::size_t i = 0; i < r->ticks.size(); ++i) {
        debt = addTick(debt, r->increment);
        ASSERT_EQ(r->ticks[i].debt, debt) << "tick " << i + 1;
        ASSERT_EQ(r->ticks[i].step, expected[i]) << "tick " << i + 1;
        const float at = timerAt(lateNewYearsEve.secondsOfDay, r->ticks[i].step);
        if (!firstAfterMidnight && at < 43200) firstAfterMidnight = i;
    }
    ASSERT_GT(firstAfterMidnight, 0u);
    const float first = timerAt(lateNewYearsEve.secondsOfDay, r->ticks[firstAfterMidnight].step);
    EXPECT_GE(first, 0.3f);
    EXPECT_LT(first, 0.4f);
    EXPECT_GE(r->ticks.size() - firstAfterMidnight, 15u) << "ticks go on after midnight";
}

TEST(LiveLoopAcrossMidnight, TheShownDebtKeepsRising) {
    double previous = 0;
    for (const char* seconds : {"1.9", "3.2", "3.6", "4.0"}) {
        const auto r = run({.seconds = seconds, .date = "12-31-1992", .time = "23:59:58"});
        ASSERT_EQ(r.status, 0) << r.error;
        std::string digits;
        for (char c : textAt(r.fb, 6, 7, 21))
            if ((c >= '0' && c <= '9') || c == '.') digits += c;
        const double shown = std::stod(digits);
        EXPECT_GT(shown, previous) << "at " << seconds << " s";
        previous = shown;
    }
}

// ---------------------------------------------------------------------------------
// Changes of the wall clock under the live loop: the end and the start of daylight
// saving time and a clock set by a few minutes.

struct ClockStepRun {
    struct Tick {
        long long step;   // virtual time in timer steps
        double debt;
        std::string row6;
    };
    std::vector<Tick> ticks;
    std::size_t firstAfter = 0;   // the first tick after the resync
    Ext resyncAt = -1;            // virtual seconds
    LocalTime resyncTime;         // the date and the timer's reading then
    struct Rebuild {
        Ext at;                   // virtual seconds
        LocalTime time;           // the date and the timer's reading then
        std::size_t firstTick;    // the first tick after it
    };
    std::vector<Rebuild> rebuilds;   // every pass through the reload point after the start's
};

// Runs the live screen through one step of the wall clock and records every tick: a
// change of the debt shown. The rebuild through the reload point blanks the figure and
// shows no tick.
ClockStepRun runThroughClockSteps(LocalTime start, std::vector<sim::ClockStep> steps, Ext seconds,
                                  std::string_view script = "") {
    const auto parsed = sim::parseScript(script);
    if (!parsed.ok()) throw std::runtime_error("bad test script: " + parsed.error);
    TempDir dir;
    WatchedHost host(start, parsed.keys, seconds);
    host.setClockSteps(std::move(steps));
    // Its first reading is the device's, so it reads the timer as the program does.
    Timer timer(host);
    host::DiskStorage storage;
    auto program = std::make_unique<Program>(host, storage, dir / FIGURES_FILE);
    Program& p = *program;
    ClockStepRun out;
    std::string shown;
    host.watch = [&](long long at) {
        const std::string row6 = textAt(p.dev.screen.fb, 6, 7, 21);
        if (row6 == shown) return;
        shown = row6;
        if (row6.find('$') != std::string::npos) out.ticks.push_back({at, p.currentDebt, row6});
    };
    const auto reading = [&] {
        const Timer::Reading r = timer.read();
        return LocalTime{r.year, r.month, r.day, Ext(r.centiseconds / 100) + Ext(r.centiseconds % 100) / 100};
    };
    host.onResync = [&](Ext elapsed) {
        out.resyncAt = elapsed;
        out.firstAfter = out.ticks.size();
        out.resyncTime = reading();
    };
    bool started = false;
    host.onRebase = [&](Ext elapsed) {
        if (started) out.rebuilds.push_back({elapsed, reading(), out.ticks.size()});
        started = true;
    };
    (void)startUp(p);
    return out;
}

// The clock ticks at its pace through the change, and at the next tick the debt
// follows the new time: the first tick after it shows what a start at the new time
// shows at its first tick.
TEST(LiveLoopThroughAClockChange, TicksGoOnAndTheDebtFollowsTheNewTime) {
    const struct {
        const char* what;
        LocalTime start;
        sim::ClockStep step;
    } cases[] = {
        {"daylight saving time ends", {1993, 10, 31, 7185}, {15, -3600}},
        {"daylight saving time begins", {1993, 4, 4, 7185}, {15, 3600}},
        {"set back five minutes", {1993, 3, 15, 43200}, {5, -300}},
        {"set forward three minutes", {1993, 3, 15, 43200}, {5, 180}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ext seconds = c.step.at + 10;
        const ClockStepRun r = runThroughClockSteps(c.start, {c.step}, seconds);
        ASSERT_GE(r.resyncAt, c.step.at) << "no resync";
        EXPECT_LT(r.resyncAt - c.step.at, 0.17) << "the resync waits for the next tick";
        // About nine ticks a second before and after.
        ASSERT_GT(Ext(r.firstAfter), c.step.at * 8);
        ASSERT_GT(r.ticks.size(), r.firstAfter + 80);

        // Ticks every two or three timer steps (about 0.11 s) from the start to the end,
        // through the change; the first after the rebuild comes a step after it.
        EXPECT_LE(r.ticks.front().step, 1);
        for (std::size_t i = 1; i < r.ticks.size(); ++i) {
            const long long gap = r.ticks[i].step - r.ticks[i - 1].step;
            ASSERT_TRUE(gap >= 1 && gap <= 3) << "tick " << i + 1 << " came " << gap << " steps after the last";
        }
        EXPECT_GT(Ext(r.ticks.back().step) * TIMER_STEP, seconds - 0.2);

        // Before: one increment a tick from the start. After: a fresh start's first tick.
        const double before = r.ticks[r.firstAfter - 1].debt;
        const double after = r.ticks[r.firstAfter].debt;
        const auto fresh = runLive(r.resyncTime, "", 0.06);
        ASSERT_FALSE(fresh->ticks.empty());
        EXPECT_EQ(after, fresh->ticks.front().debt);
        EXPECT_EQ(r.ticks[r.firstAfter].row6, fresh->ticks.front().row6);
        for (std::size_t i = 1; i < r.firstAfter; ++i) ASSERT_EQ(r.ticks[i].debt, addTick(r.ticks[i - 1].debt, fresh->increment));
        // The debt moved by the deficit's growth over the clock's change, give or take
        // the ticks around it.
        const double perSecond = fresh->increment / 0.11;
        EXPECT_NEAR(after - before, static_cast<double>(c.step.seconds) * perSecond, 3 * fresh->increment);
    }
}

// A change of the wall clock too small for a resync goes by the ticking screen, but the
// next rebuild (here the distribution notice, closed by a key) starts from the wall
// clock: its first tick is what a start at the new time shows at its first tick. Small
// changes so never add up: after +1.5 s and a rebuild, a later -2.5 s is a change of its
// own, and the screen follows it at once.
TEST(LiveLoopThroughAClockChange, ASmallChangeLastsOnlyUntilTheNextRebuild) {
    const LocalTime start = MARCH_15_NOON;
    const Ext up = extFromDecimal("1.5"), down = extFromDecimal("-2.5");
    const ClockStepRun r = runThroughClockSteps(start, {{2, up}, {9, down}}, 12, "@4 R @5 x");
    ASSERT_FALSE(r.rebuilds.empty());
    const ClockStepRun::Rebuild& rebuild = r.rebuilds.front();
    ASSERT_GE(static_cast<double>(rebuild.at), 5);
    ASSERT_LT(static_cast<double>(rebuild.at), 9);
    // The timer reads the stepped wall clock, to within the step it stands on.
    const auto behind = static_cast<double>(Ext(43200) + rebuild.at + up - rebuild.time.secondsOfDay);
    EXPECT_GE(behind, 0);
    EXPECT_LT(behind, static_cast<double>(TIMER_STEP) + 0.01);
    ASSERT_GT(r.ticks.size(), rebuild.firstTick);
    const auto fresh = runLive(rebuild.time, "", 0.06);
    ASSERT_FALSE(fresh->ticks.empty());
    EXPECT_EQ(r.ticks[rebuild.firstTick].debt, fresh->ticks.front().debt);
    EXPECT_EQ(r.ticks[rebuild.firstTick].row6, fresh->ticks.front().row6);

    // Without the rebuild between them the two would have left the clock 1 s behind
    // and unnoticed; after it the second is past the threshold by itself.
    ASSERT_GE(static_cast<double>(r.resyncAt), 9) << "no resync";
    EXPECT_LT(static_cast<double>(r.resyncAt), 9.17) << "the resync waits for the next tick";
    ASSERT_EQ(r.rebuilds.size(), 2u) << "the notice's and the resync's";
    EXPECT_EQ(r.rebuilds.back().at, r.resyncAt);
    const auto lag = static_cast<double>(Ext(43200) + r.resyncAt + up + down - r.resyncTime.secondsOfDay);
    EXPECT_GE(lag, 0);
    EXPECT_LT(lag, static_cast<double>(TIMER_STEP) + 0.01);
}

// ---------------------------------------------------------------------------------
// The chart marker at no growth.

TEST(DebtMarker, AtNoGrowthLitCoversRows347To349AndDarkRows346To349) {
    // On the first day of the fiscal year the growth is under $33 1/3 billion: k = 0.
    struct Case {
        const char* seconds;
        bool lit;
    };
    for (const Case c : {Case{"0.06", true}, Case{"0.25", false}}) {
        const auto r = run({.seconds = c.seconds, .date = "10-01-1992"});
        ASSERT_EQ(r.status, 0) << r.error;
        for (int y = 340; y <= 352; ++y)
            for (int x = 184; x <= 191; ++x) {
                int expected = y == 348 ? 10 : 8;
                if (x >= 185 && x <= 190) {
                    if (c.lit && y >= 347 && y <= 349) expected = 15;
                    if (!c.lit && y >= 346 && y <= 349) expected = 8;
                }
                ASSERT_EQ(r.fb.at(x, y), expected) << (c.lit ? "lit" : "dark") << " at (" << x << ", " << y << ")";
            }
    }
}

// ---------------------------------------------------------------------------------
// Command keys.

TEST(CommandKeys, QEndsTheProgramAtOnceWithStatusZero) {
    struct Case {
        const char* keys;
        Ext endsBefore;
    };
    // A key queued at the start is polled in the first pass and acted on at its end.
    const Case cases[] = {{"Q", extFromDecimal("0.1")}, {"q", extFromDecimal("0.1")}, {"@0.5 H @1 Q", extFromDecimal("1.1")}, {"@0.5 m @1 q", extFromDecimal("1.1")}};
    for (const Case& c : cases) {
        const auto r = run({.seconds = "10", .keys = c.keys});
        EXPECT_EQ(r.status, 0) << c.keys << ": " << r.error;
        EXPECT_TRUE(r.endedByProgram) << c.keys;
        EXPECT_LT(r.endSeconds, c.endsBefore) << c.keys;
    }
}

TEST(CommandKeys, EachHelpKeyOpensTheMenuAndTheDebtStandsStill) {
    // The last: H typed in the menu closes it and opens it again.
    for (const char* key : {"h", "H", "M", "m", "H @1 H"}) {
        const auto early = run({.seconds = "1.5", .keys = std::string("@0.5 ") + key});
        const auto late = run({.seconds = "3", .keys = std::string("@0.5 ") + key});
        expectText(early, 8, 32, "HELP MENU", 'e');
        expectText(early, 20, 25, "Press B,H,P,R,S,T,U or Q", 'e');
        EXPECT_EQ(textAt(late, 6, 7, "$4,438,983,378,733.25"), textAt(early, 6, 7, "$4,438,983,378,733.25")) << key;
        EXPECT_FALSE(late.endedByProgram) << key;
    }
}

TEST(CommandKeys, ExtendedKeysDoNothing) {
    const auto withKeys = run({.seconds = "2", .keys = "{F1} {Up} @1 {Down} {F10} {Home}"});
    const auto without = run({.seconds = "2"});
    EXPECT_EQ(withKeys.keysTaken, 5u);
    EXPECT_FALSE(withKeys.endedByProgram);
    EXPECT_EQ(withKeys.text, without.text);
    EXPECT_TRUE(std::equal(withKeys.fb.data(), withKeys.fb.data() + Framebuffer::W * Framebuffer::H, without.fb.data()))
        << "the screens differ";
}

// H at 0.2 s (three ticks in), closed at 1 s: the first car is then six ticks away.
TEST(CommandKeys, HelpClosedByAKeyThatIsNoCommandRepairsTheScreenInPlace) {
    for (const char* closing : {"X", "{F1}"}) {
        const std::string keys = std::string("@0.2 H @1 ") + closing;
        const auto r = run({.seconds = "1.3", .keys = keys});
        ASSERT_EQ(r.status, 0) << r.error;
        EXPECT_FALSE(r.endedByProgram) << closing;
        for (const auto& line : r.text) {
            EXPECT_EQ(line.find("HELP"), std::string::npos) << closing << ": " << line;
            EXPECT_EQ(line.find("[P]ork Barrel"), std::string::npos) << closing << ": " << line;
        }
        // The label is printed again in the loop's yellow.
        expectText(r, 9, 5, "Debt Burden per Taxpayer", 'e');
        expectText(r, 12, 12, "$39,460.36", 'e');
        EXPECT_EQ(textAt(r, 6, 7, "$4,438,983,38"), "$4,438,983,38") << closing;
        // The panel is empty, and the lower-right frame lost the per-capita line.
        EXPECT_EQ(firstOff(r.fb, {254, 59, 616, 295}, 8), "") << closing;
        EXPECT_EQ(firstOff(r.fb, {264, 310, 609, 443}, 0), "") << closing;
        EXPECT_EQ(firstOff(r.fb, {261, 307, 612, 309}, 3), "") << closing;
        EXPECT_EQ(firstOff(r.fb, {20, 228, 242, 228}, 10), "") << closing << ": chart frame";
        expectText(r, 30, 1, "Press [H]elp", '3');

        // The next car brings the per-capita line back, in the first slot.
        const auto later = run({.seconds = "2", .keys = keys});
        expectText(later, 25, 38, "Debt Burden per Capita = $17,848.04", 'e');
        EXPECT_EQ(occupiedSlots(later.fb), firstSlots(1)) << closing;
    }
}

TEST(CommandKeys, HelpGoesOnFromTheDebtItHadAndNoTickComesWhileItIsOpen) {
    const auto r = runLive(MARCH_15_NOON, "@0.2 H @1 X", 3);
    ASSERT_GT(r->ticks.size(), 10u);
    double debt = r->base;
    for (std::size_t i = 0; i < r->ticks.size(); ++i) {
        debt = addTick(debt, r->increment);
        ASSERT_EQ(r->ticks[i].debt, debt) << "tick " << i + 1;
        const Ext at = Ext(r->ticks[i].step) * TIMER_STEP;
        EXPECT_FALSE(at > extFromDecimal("0.4") && at < 1) << "tick " << i + 1 << " at " << static_cast<double>(at) << " s";
    }
    // The repair starts the tick wait afresh: the first tick after it comes at the
    // first step past the key.
    std::size_t after = 0;
    while (after < r->ticks.size() && Ext(r->ticks[after].step) * TIMER_STEP < 1) ++after;
    ASSERT_LT(after, r->ticks.size());
    EXPECT_EQ(r->ticks[after].step, static_cast<long long>(-(-(Ext(1) / TIMER_STEP)).floor()));
}

TEST(CommandKeys, KeysArePolledOnePerTickAndActedOnAtTheEndOfThePass) {
    struct Case {
        const char* keys;
        std::size_t ticksUntilTheMenu;   // after the keys arrive at 0.2 s
    };
    // The pass waiting when the keys arrive ticks once more; each following pass
    // takes one key, and the menu opens at the end of the pass that took H.
    const Case cases[] = {{"@0.2 H @1 X", 2}, {"@0.2 xyzH @1 X", 5}, {"@0.2 {F1}{Up}H @1 X", 4}};
    for (const Case& c : cases) {
        const auto r = runLive(MARCH_15_NOON, c.keys, 1.5);
        std::size_t between = 0;
        for (const TickRecord& t : r->ticks) {
            const Ext at = Ext(t.step) * TIMER_STEP;
            if (at > extFromDecimal("0.2") && at < 1) ++between;
        }
        EXPECT_EQ(between, c.ticksUntilTheMenu) << c.keys;
    }
}

// The tick that completes the second screenful replaces the key it polled by "T".
TEST(CommandKeys, AKeyPolledInTheTickThatCompletesTheSecondScreenfulIsLost) {
    const auto steps = pacedTickSteps(MARCH_15_NOON.secondsOfDay, 360);
    // Arriving while tick 359 is awaited, Q is polled by the pass of tick 360; one
    // tick earlier it is polled by the pass of tick 359 and ends the program.
    auto arrivingBefore = [&](std::size_t tick) {
        char keys[40];
        std::snprintf(keys, sizeof keys, "@%.4f Q", static_cast<double>((Ext(steps[tick - 1]) - 0.5) * TIMER_STEP));
        return std::string(keys);
    };
    const auto lost = run({.seconds = "45", .keys = arrivingBefore(359)});
    EXPECT_FALSE(lost.endedByProgram);
    EXPECT_EQ(lost.keysTaken, 1u);
    expectText(lost, 3, 35, "   National Debt in Home Equivalents    ");
    const auto taken = run({.seconds = "45", .keys = arrivingBefore(358)});
    EXPECT_TRUE(taken.endedByProgram);
    EXPECT_LT(taken.endSeconds, 40);
}

TEST(CommandKeys, ToggleShowsTheHomesScreenThenRefillsThePanelFromItsFirstSlot) {
    // By 3 s the panel holds cars.
    const auto homes = run({.seconds = "5", .keys = "@3 T"});
    expectText(homes, 3, 35, "   National Debt in Home Equivalents    ");
    const auto back = run({.seconds = "12", .keys = "@3 T @3.5 x"});
    ASSERT_EQ(back.status, 0) << back.error;
    expectText(back, 3, 35, "Debt Increase in Automobile Equivalents", 'a');
    expectText(back, 30, 1, "Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit", '3');
    expectText(back, 25, 38, "Debt Burden per Capita = $17,848.04", 'e');
    const unsigned slots = occupiedSlots(back.fb);
    EXPECT_NE(slots, 0u);
    EXPECT_EQ(slots & (slots + 1), 0u) << "cars stand in the first slots only";
    EXPECT_EQ(colorsAt(back, 21, 34, 42), std::string(42, '.'));
}

TEST(CommandKeys, EveryOtherCommandRebuildsTheMainScreen) {
    const char* const cases[] = {
        "@1 P @2 {Esc}",   // Pork pager, left with Escape
        "@1 S @2 R",       // S&L pager, left with R
        "@1 B @2 x",       // about screen, closed by a key that is not B
        "@1 F @2 {Enter}", // facts screen
        "@1 U @2 {Enter} {Enter} {Enter} N {Enter}",
        "@1 R @2 x",       // distribution notice
    };
    for (const char* keys : cases) {
        SCOPED_TRACE(keys);
        const auto r = run({.seconds = "4", .keys = keys});
        ASSERT_EQ(r.status, 0) << r.error;
        EXPECT_FALSE(r.endedByProgram);
        expectText(r, 1, 26, "U.S. NATIONAL DEBT - 1993", 'f');
        expectText(r, 3, 4, "Debt Increase in Real Time", 'a');
        expectText(r, 3, 35, "Debt Increase in Automobile Equivalents", 'a');
        expectText(r, 9, 5, "Debt Burden per Taxpayer", 'a');   // computeClock ran again
        expectText(r, 25, 38, "Debt Burden per Capita = $17,848.04", 'e');
        expectText(r, 30, 1, "Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit", '3');
        EXPECT_EQ(textAt(r, 6, 7, "$4,438,98"), "$4,438,98");
        EXPECT_EQ(colorsAt(r, 6, 7, 21), std::string(21, 'e'));
    }
}

} // namespace

namespace {

// A command chosen in the help menu runs after the repair: the pager's box opens over
// a main screen whose label was printed again in yellow, and Q there ends the program.
TEST(CommandKeys, ACommandChosenInTheHelpMenuRunsAfterTheRepair) {
    const auto pager = run({.seconds = "2", .keys = "@0.2 H @1 P"});
    ASSERT_EQ(pager.status, 0) << pager.error;
    EXPECT_FALSE(pager.endedByProgram);
    EXPECT_EQ(firstOff(pager.fb, {140, 0, 145, 440}, 9), "") << "the pager's frame";
    expectText(pager, 9, 5, "Debt", 'e');
    for (const auto& line : pager.text) EXPECT_EQ(line.find("HELP MENU"), std::string::npos) << line;
    const auto quit = run({.seconds = "5", .keys = "@0.2 H @1 Q"});
    EXPECT_TRUE(quit.endedByProgram);
    EXPECT_LT(quit.endSeconds, 2);
}

} // namespace
