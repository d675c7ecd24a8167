/*
 * Turns growth of the live debt into cars: a call draws at most one, and only once the debt has
 * passed a moving threshold. The carX and carY cursor then walks the grid row by row, and leaving
 * the last cell closes the screenful: its time is taken, the statistics are printed and the count
 * is cleared. The steps are separate attempts, so one that fails is skipped and the next still
 * runs.
 */
#include "clock/cars.h"

#include "clock/panels.h"
#include "device/arith.h"
#include "device/text.h"

namespace korval {

namespace {

void printScreenfulStatistics(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.attempt([&] { locate(s, 21, 42); });
    d.attempt([&] { printNumber(s, Number::int16(p.carCount), EndLine::No); });
    d.attempt([&] { printText(s, "Cars in", EndLine::No); });
    d.attempt([&] { printNumber(s, Number::single(storeSingle(floorOf(p.screenfulSeconds))), EndLine::No); });
    d.attempt([&] { printText(s, "seconds.     ", EndLine::Yes); });
    d.attempt([&] { locate(s, 22, 43); });
    d.attempt([&] {
        // 72000 is 20 cars times 3600 seconds, so a screenful of 40 seconds prints 1,800. Zero
        // seconds fail the division and no number is printed.
        const float perHour = storeSingle(floorOf(storeSingle(divide(72000, p.screenfulSeconds))));
        printPictured(s, "##,###", Number::single(perHour), EndLine::No);
    });
    d.attempt([&] { printText(s, " Cars per hour   ", EndLine::Yes); });
}

} // namespace

void advanceCars(Program& p) {
    Device& d = p.dev;
    if (!(p.currentDebt > p.nextCarThreshold)) return;
    // Nine tick increments less 1: at an increment of 1000 the next car waits until the debt has
    // grown by more than 8999.
    d.attempt([&] { p.nextCarThreshold = storeDouble(Ext(p.currentDebt) + (9 * Ext(p.tickIncrement) - 1)); });
    // Repainting at the first cell wipes the previous screenful before the XOR drawing starts
    // again.
    if (p.carX == 263 && p.carY == 68) drawCarPanel(p);
    d.attempt([&] { p.carCount = static_cast<std::int16_t>(p.carCount + 1); });
    d.attempt([&] { p.carChoice = storeInt16(floorOf(Ext(d.randomUnit()) * 6) + 1); });
    d.attempt([&] {
        putBlock(d.screen, {roundCoordinate(p.carX), p.carY}, p.carSprites.at(static_cast<std::size_t>(p.carChoice)),
                 BlockMode::Xor);
    });
    // The columns are 263, 353, 443 and 533; reaching 623 wraps to the next row.
    d.attempt([&] { p.carX = storeSingle(Ext(p.carX) + 90); });
    if (!(p.carX > 533)) return;
    d.attempt([&] { p.carX = 263; });
    d.attempt([&] { p.carY = static_cast<std::int16_t>(p.carY + 50); });
    if (!(p.carY > 275)) return;
    d.attempt([&] { p.screenfulCount = static_cast<std::int16_t>(p.screenfulCount + 1); });
    if (p.screenfulCount == 2) {
        d.attempt([&] { p.screenfulCount = 0; });
        d.attempt([&] { p.pendingKey.assign(1, 'T'); });
    }
    d.attempt([&] { p.carY = 68; });
    // The elapsed time needs the old start, so it is taken before the start is replaced.
    d.attempt([&] { p.screenfulSeconds = storeSingle(Ext(d.timerSeconds()) - Ext(p.screenfulStart)); });
    d.attempt([&] { p.screenfulStart = d.timerSeconds(); });
    printScreenfulStatistics(p);
    d.attempt([&] { p.carCount = 0; });
}

void resetTickAndCars(Program& p) {
    Device& d = p.dev;
    d.attempt([&] { p.nextTickTime = storeSingle(Ext(d.timerSeconds()) + Ext(0.01f)); });
    d.attempt([&] { p.carY = 68; });
    d.attempt([&] { p.carX = 263; });
    d.attempt([&] { p.screenfulStart = d.timerSeconds(); });
}

} // namespace korval
