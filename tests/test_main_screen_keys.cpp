// The main screen over time and under the keys: the live loop across midnight and
// through a change of the clock, the debt marker, and the command keys.
#include <gtest/gtest.h>

#include "main_screen_runs.h"

using namespace korval;

namespace {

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
        long long step; // virtual time in timer steps
        double debt;
        std::string row6;
    };
    std::vector<Tick> ticks;
    std::size_t firstAfter = 0; // the first tick after the resync
    Ext resyncAt = -1; // virtual seconds
    LocalTime resyncTime; // the date and the timer's reading then
    struct Rebuild {
        Ext at; // virtual seconds
        LocalTime time; // the date and the timer's reading then
        std::size_t firstTick; // the first tick after it
    };
    std::vector<Rebuild> rebuilds; // every pass through the reload point after the start's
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
        for (std::size_t i = 1; i < r.firstAfter; ++i)
            ASSERT_EQ(r.ticks[i].debt, addTick(r.ticks[i - 1].debt, fresh->increment));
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
    const Case cases[] = {{"Q", extFromDecimal("0.1")},
                          {"q", extFromDecimal("0.1")},
                          {"@0.5 H @1 Q", extFromDecimal("1.1")},
                          {"@0.5 m @1 q", extFromDecimal("1.1")}};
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
        EXPECT_FALSE(at > extFromDecimal("0.4") && at < 1)
            << "tick " << i + 1 << " at " << static_cast<double>(at) << " s";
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
        std::size_t ticksUntilTheMenu; // after the keys arrive at 0.2 s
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
        "@1 P @2 {Esc}", // Pork pager, left with Escape
        "@1 S @2 R", // S&L pager, left with R
        "@1 B @2 x", // about screen, closed by a key that is not B
        "@1 F @2 {Enter}", // facts screen
        "@1 U @2 {Enter} {Enter} {Enter} N {Enter}",
        "@1 R @2 x", // distribution notice
    };
    for (const char* keys : cases) {
        SCOPED_TRACE(keys);
        const auto r = run({.seconds = "4", .keys = keys});
        ASSERT_EQ(r.status, 0) << r.error;
        EXPECT_FALSE(r.endedByProgram);
        expectText(r, 1, 26, "U.S. NATIONAL DEBT - 1993", 'f');
        expectText(r, 3, 4, "Debt Increase in Real Time", 'a');
        expectText(r, 3, 35, "Debt Increase in Automobile Equivalents", 'a');
        expectText(r, 9, 5, "Debt Burden per Taxpayer", 'a'); // computeClock ran again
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
