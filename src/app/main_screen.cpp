/*
 * Builds the main screen once, then repeats one tick until a command or a resync ends the loop.
 * Each tick takes a key, waits for nextTickTime, adds tickIncrement to currentDebt and redraws
 * what depends on it, and only then acts on pendingKey. That order matters because advanceCars can
 * put a key there itself.
 */
#include "app/main_screen.h"

#include "app/dispatch.h"
#include "clock/cars.h"
#include "clock/panels.h"
#include "device/arith.h"
#include "device/text.h"
#include "graphics/chart.h"
#include "settings.h"

namespace korval {

namespace {

void buildMainScreen(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.step([&] { p.pendingKey.clear(); });
    // The seed changes every three seconds of the day.
    d.step([&] {
        // storeInt32 rounds before the whole-number division: 8.6 seconds becomes 9 and gives seed
        // 3, while 8.4 becomes 8 and gives 2.
        const std::int32_t seed = storeInt32(Ext(d.timerSeconds())) / 3;
        d.seedRandom(seed);
    });
    d.step([&] { p.population = POPULATION; });
    drawDebtChart(p);
    drawCarPanel(p);
    // computeClock sets currentDebt and perTaxpayer, so it must run before the per-capita division
    // and before the figure printed at the end.
    computeClock(p);
    d.step([&] { p.perCapita = storeSingle(divide(p.currentDebt, p.population)); });
    printPerCapitaLine(p);
    d.step([&] { setColor(s, WHITE); });
    d.step([&] { locate(s, 1, 26); });
    d.step([&] { printText(s, "U.S. NATIONAL DEBT - 1993", EndLine::Yes); });
    d.step([&] { setColor(s, LIGHT_GREEN); });
    d.step([&] { locate(s, 1, 53); });
    d.step([&] { printText(s, settings::AUTHOR_CREDIT, EndLine::No); });
    d.step([&] { locate(s, 3, 4); });
    d.step([&] { printText(s, "Debt Increase in Real Time", EndLine::Yes); });
    d.step([&] { locate(s, 3, 35); });
    d.step([&] { printText(s, "Debt Increase in Automobile Equivalents", EndLine::Yes); });
    d.step([&] { locate(s, 30, 1); });
    d.step([&] { setColor(s, CYAN); });
    d.step([&] { printText(s, "Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit", EndLine::No); });
    d.step([&] { setColor(s, LIGHT_GREEN); });
    drawFigureFrames(p);
    d.step([&] { setColor(s, YELLOW); });
    d.step([&] { locate(s, 12, 12); });
    d.step([&] { printPictured(s, "$##,###.##", Number::single(p.perTaxpayer), EndLine::Yes); });
}

void waitForTick(Program& p) {
    Device& d = p.dev;
    // Past midnight the old target can no longer be reached; keeping it 0.1 s ahead
    // while the timer reads below 0.3 s lets the loop go on at 0.3 to 0.4 s.
    while (d.timerSeconds() < p.nextTickTime) {
        if (d.timerSeconds() < 0.3f) p.nextTickTime = storeSingle(Ext(d.timerSeconds()) + Ext(0.1f));
    }
}

} // namespace

Next runMainScreen(Program& p) {
    Device& d = p.dev;
    buildMainScreen(p);
    resetTickAndCars(p);
    d.step([&] { p.autosMode = 1; });
    d.step([&] { p.carCount = 0; });
    for (;;) {
        d.step([&] { p.pendingKey = d.pollKey(); });
        d.step([&] { waitForTick(p); });
        // The next target counts from what the timer reads now, not from the old target, so a slow
        // pass is not followed by a burst of quick ticks.
        d.step([&] { p.nextTickTime = storeSingle(Ext(d.timerSeconds()) + Ext(0.1f)); });
        d.step([&] { p.currentDebt = storeDouble(Ext(p.currentDebt) + Ext(p.tickIncrement)); });
        printLiveFigures(p);
        stepDebtMarker(p);
        if (p.autosMode == 1) advanceCars(p);
        if (!p.pendingKey.empty()) {
            const Next next = dispatchKey(p);
            if (next != Next::Continue) return next;
        }
        p.pendingKey.clear();
        // Reached only when no command has left the loop. The Reload works the debt out from the
        // date and time again, which replaces the sum of the ticks.
        if (d.resyncRequested()) return Next::Reload;
    }
}

} // namespace korval
