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
    d.attempt([&] { p.pendingKey.clear(); });
    // The seed changes every three seconds of the day.
    d.attempt([&] {
        const std::int32_t seed = storeInt32(Ext(d.timerSeconds())) / 3;
        d.seedRandom(seed);
    });
    d.attempt([&] { p.population = POPULATION; });
    drawDebtChart(p);
    drawCarPanel(p);
    computeClock(p);
    d.attempt([&] { p.perCapita = storeSingle(divide(p.currentDebt, p.population)); });
    printPerCapitaLine(p);
    d.attempt([&] { setColor(s, WHITE); });
    d.attempt([&] { locate(s, 1, 26); });
    d.attempt([&] { printText(s, "U.S. NATIONAL DEBT - 1993", EndLine::Yes); });
    d.attempt([&] { setColor(s, LIGHT_GREEN); });
    d.attempt([&] { locate(s, 1, 53); });
    d.attempt([&] { printText(s, settings::AUTHOR_CREDIT, EndLine::No); });
    d.attempt([&] { locate(s, 3, 4); });
    d.attempt([&] { printText(s, "Debt Increase in Real Time", EndLine::Yes); });
    d.attempt([&] { locate(s, 3, 35); });
    d.attempt([&] { printText(s, "Debt Increase in Automobile Equivalents", EndLine::Yes); });
    d.attempt([&] { locate(s, 30, 1); });
    d.attempt([&] { setColor(s, CYAN); });
    d.attempt([&] { printText(s, "Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit", EndLine::No); });
    d.attempt([&] { setColor(s, LIGHT_GREEN); });
    drawFigureFrames(p);
    d.attempt([&] { setColor(s, YELLOW); });
    d.attempt([&] { locate(s, 12, 12); });
    d.attempt([&] { printPictured(s, "$##,###.##", Number::single(p.perTaxpayer), EndLine::Yes); });
}

void waitForTick(Program& p) {
    Device& d = p.dev;
    // Past midnight the old target can no longer be reached; keeping it 0.1 s ahead
    // while the timer reads below 0.3 s lets the loop go on at 0.3 to 0.4 s. There every
    // step's reading moves the target, so only above it may the device sleep straight
    // to the step that ends the wait.
    while (d.timerSeconds() < p.nextTickTime) {
        if (d.timerSeconds() < 0.3f)
            p.nextTickTime = storeSingle(Ext(d.timerSeconds()) + Ext(0.1f));
        else
            d.waitUntilTimer(p.nextTickTime);
    }
}

} // namespace

Next runMainScreen(Program& p) {
    Device& d = p.dev;
    buildMainScreen(p);
    resetTickAndCars(p);
    d.attempt([&] { p.autosMode = 1; });
    d.attempt([&] { p.carCount = 0; });
    for (;;) {
        d.attempt([&] { p.pendingKey = d.pollKey(); });
        d.attempt([&] { waitForTick(p); });
        d.attempt([&] { p.nextTickTime = storeSingle(Ext(d.timerSeconds()) + Ext(0.1f)); });
        d.attempt([&] { p.currentDebt = storeDouble(Ext(p.currentDebt) + Ext(p.tickIncrement)); });
        printLiveFigures(p);
        stepDebtMarker(p);
        if (p.autosMode == 1) advanceCars(p);
        if (!p.pendingKey.empty()) {
            const Next next = dispatchKey(p);
            if (next != Next::Continue) return next;
        }
        p.pendingKey.clear();
        if (d.resyncRequested()) return Next::Reload;
    }
}

} // namespace korval
