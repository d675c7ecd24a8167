/*
 * Derives the live debt from the date, the time of day and the yearly deficit, and paints the main
 * screen's frames and figures. computeClock sets the debt, the tick increment and the first car
 * threshold that the animation goes on from; the print functions and the home figures read that
 * state, so it has to run before them. Calculations and drawing steps run as separate attempts, so
 * after a failed store the old value stays and is used by the steps that follow.
 */
#include "clock/panels.h"

#include <string>

#include "device/arith.h"
#include "device/text.h"

namespace korval {

namespace {
constexpr float DAYS_PER_MONTH = 30.41666f;
constexpr std::int32_t SECONDS_PER_YEAR = 31536000;
constexpr float TICK_SECONDS = 0.11f;

// Reads up to two digits and stops at the first other character or the end of the text, so a
// missing field gives 0.
int digitsAt(const std::string& text, std::size_t at) {
    int v = 0;
    for (std::size_t i = at; i < at + 2 && i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') break;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

struct Fill {
    Point a, b;
    int color;
};

// Fills in list order, so a later box covers an earlier one; the nested frames depend on being
// listed from the outside in.
void fillAll(Program& p, std::initializer_list<Fill> fills) {
    for (const Fill& f : fills) p.dev.attempt([&] { fillBox(p.dev.screen, f.a, f.b, f.color); });
}
} // namespace

void computeClock(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    std::int16_t monthIndex = 0;
    std::int16_t dayCount = 0;
    std::int32_t yearDigits = 0;
    double growth = 0;
    std::string date;
    float t = 0;

    d.attempt([&] { setColor(s, LIGHT_GREEN); });
    d.attempt([&] { date = d.dateText(); });
    d.attempt([&] { monthIndex = storeInt16(digitsAt(date, 0)); });
    d.attempt([&] { yearDigits = storeInt32(digitsAt(date, 8)); });
    d.attempt([&] { dayCount = storeInt16(digitsAt(date, 3)); });
    // October 1992 is month 0 of the fiscal year; the three tests are independent.
    d.attempt([&] {
        // Month 10 of year 92 becomes 0, month 3 of year 93 becomes 5 and month 1 of year 94
        // becomes 15.
        if (yearDigits == 92 && monthIndex > 9) monthIndex = storeInt16(Ext(monthIndex) - 10);
    });
    d.attempt([&] {
        if (yearDigits == 93) monthIndex = storeInt16(Ext(monthIndex) + 2);
    });
    d.attempt([&] {
        if (yearDigits == 94) monthIndex = storeInt16(Ext(monthIndex) + 14);
    });
    // Day 15 with month index 5 gives 15 + 152.08, stored as 167.
    d.attempt([&] { dayCount = storeInt16(Ext(dayCount) + Ext(monthIndex) * Ext(DAYS_PER_MONTH)); });
    d.attempt([&] { t = d.timerSeconds(); });
    d.attempt([&] {
        const std::int32_t daySeconds = storeInt32(Ext(dayCount) * 86400);
        // The time of day is added to the whole days, so the debt continues smoothly within a day;
        // the share of a year elapsed then scales the deficit.
        growth = storeDouble((Ext(t) + Ext(daySeconds)) * Ext(p.deficit) / Ext(SECONDS_PER_YEAR));
    });
    d.attempt([&] { p.currentDebt = storeDouble(Ext(p.startDebt) + Ext(growth)); });
    d.attempt([&] { p.nextCarThreshold = storeDouble(Ext(p.currentDebt) + 15000); });
    // The debt added in 0.11 seconds; advanceCars spaces its cars by this value.
    d.attempt([&] { p.tickIncrement = storeDouble(Ext(p.deficit) / Ext(SECONDS_PER_YEAR) * Ext(TICK_SECONDS)); });
    d.attempt([&] { p.perTaxpayer = storeSingle(divide(p.currentDebt, p.taxpayers)); });
    d.attempt([&] { locate(s, 9, 5); });
    d.attempt([&] { printText(s, "Debt Burden per Taxpayer", EndLine::Yes); });
    d.attempt([&] { p.population = POPULATION; });
    // The frame's black fill covers text row 25, so the per-capita line has to be printed after
    // it.
    drawLowerRightFrame(p);
    d.attempt([&] { p.perCapita = storeSingle(divide(p.currentDebt, p.population)); });
    printPerCapitaLine(p);
    d.attempt([&] { setColor(s, YELLOW); });
}

void computeHomeFigures(Program& p) {
    constexpr double DOLLARS_PER_MILE_OF_HOMES = 5280000.0;
    constexpr std::int16_t EARTH_MILES = 24830;
    // A mile holds 52.8 lots of 100 feet, which at $100,000 a home makes 5,280,000. A debt of 4
    // trillion gives about 757,576 miles.
    p.dev.attempt([&] { p.homeMiles = storeDouble(divide(p.currentDebt, DOLLARS_PER_MILE_OF_HOMES)); });
    // Reads the miles just stored, so it must come second: 757,576 / 24830 is 30.5, giving 30
    // laps.
    p.dev.attempt([&] { p.earthLaps = storeInt16(floorOf(divide(p.homeMiles, EARTH_MILES))); });
}

// A million homes cost 100,000,000,000, so a debt of 4 trillion gives 40.
Number millionsOfHomes(const Program& p) {
    return Number::dbl(storeDouble(floorOf(divide(p.currentDebt, 100000000000.0))));
}
Number wholeHomeMiles(const Program& p) { return Number::dbl(storeDouble(floorOf(p.homeMiles))); }
Number daysOfDriving(const Program& p) { return Number::dbl(storeDouble(floorOf(divide(p.homeMiles, 1320.0)))); }

void printPerCapitaLine(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.attempt([&] { locate(s, 25, 38); });
    d.attempt([&] { printText(s, "Debt Burden per Capita = ", EndLine::No); });
    d.attempt([&] { printPictured(s, "$##,###.##", Number::single(p.perCapita), EndLine::Yes); });
}

// Recomputes the taxpayer share from the current debt without touching p.perTaxpayer, which keeps
// the value from computeClock.
void printLiveFigures(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.attempt([&] { locate(s, 12, 12); });
    d.attempt([&] {
        const double perTaxpayerNow = storeDouble(divide(p.currentDebt, p.taxpayers));
        printPictured(s, "$##,###.##", Number::dbl(perTaxpayerNow), EndLine::Yes);
    });
    d.attempt([&] { locate(s, 6, 7); });
    d.attempt([&] { printPictured(s, "$#,###,###,###,###.##", Number::dbl(p.currentDebt), EndLine::Yes); });
}

// The black fields lie under rows 6 and 12, where printLiveFigures writes; moving a frame means
// moving those positions too.
void drawFigureFrames(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    fillAll(p, {{{24, 60}, {237, 116}, LIGHT_BLUE},
                {{34, 70}, {227, 106}, LIGHT_MAGENTA},
                {{45, 80}, {222, 99}, RED},
                {{43, 78}, {218, 95}, BLACK}});
    d.attempt([&] { drawBox(s, {43, 78}, {219, 96}, GREEN); });
    fillAll(p, {{{24, 156}, {237, 212}, LIGHT_BLUE},
                {{34, 166}, {227, 202}, LIGHT_MAGENTA},
                {{83, 176}, {175, 195}, RED},
                {{81, 174}, {171, 191}, BLACK}});
    d.attempt([&] { drawBox(s, {81, 174}, {172, 192}, GREEN); });
}

// Two boxes form an L, which leaves the area right of x 249 and above y 300 untouched.
void clearLowerArea(Program& p) { fillAll(p, {{{0, 300}, {635, 479}, BLACK}, {{0, 220}, {249, 479}, BLACK}}); }

void drawLowerRightFrame(Program& p) {
    fillAll(p, {{{258, 302}, {635, 459}, BLACK}, {{261, 307}, {612, 446}, CYAN}, {{264, 310}, {609, 443}, BLACK}});
}

// Also reprints the per-capita line below the panel and leaves the colour yellow.
void drawCarPanel(Program& p) {
    fillAll(p, {{{250, 55}, {620, 300}, CYAN}, {{254, 59}, {616, 295}, DARK_GRAY}});
    Device& d = p.dev;
    d.attempt([&] { locate(d.screen, 25, 38); });
    d.attempt([&] { setColor(d.screen, YELLOW); });
    d.attempt([&] { printText(d.screen, "Debt Burden per Capita = ", EndLine::No); });
    d.attempt([&] { printPictured(d.screen, "$##,###.##", Number::single(p.perCapita), EndLine::Yes); });
}

} // namespace korval
