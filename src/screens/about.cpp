/*
 * Shows a text page in the lower area and, when B closes it, a full page on where the figures come
 * from. Both pages mix fixed text with figures taken from Program, each print in an attempt of its
 * own. The first waits on screenKey and tells the caller through Next whether the screen was
 * wiped. The second prints from the top down without placing the cursor, so the order of its calls
 * is the layout.
 */
#include "screens/about.h"

#include <string>

#include "clock/panels.h"
#include "device/arith.h"
#include "device/text.h"
#include "settings.h"

namespace korval {

namespace {

// Lines 3 and 5 are 80 characters: the pending column keeps them from leaving an
// empty row behind when they are ended.
constexpr const char* BACKGROUND_HEAD[] = {
    "                             BACKGROUND DATA",
    "",
    "Data on the National Debt and the Deficit was obtained from Office of Management",
    "and Budget and Dept. of the Treasury reports. From 1980 to 1992 the Debt has",
    "increased at a fairly constant 13.25% per year. The conservative projection bars",
    "on the chart were constructed using this historical rate of growth.",
    "",
    "In analyzing the data from 1977-1992 the annual increase in Debt averages 31.5%",
    "higher than reported actual deficits. This percentage becomes greater when the",
    "forecast deficit is used. No doubt due to the propensity for the Government",
    "to underestimate Deficit forecasts.",
    "To construct a 'worst case' forecast (some would say the 'most likely case')",
    nullptr, // the commission line, put together from the setting
    "Commission projections.",
    "",
    "To better understand the magnitude of the National Debt, if we express it in",
};

// Each row is placed by itself at column 4, so it does not depend on how the one before it ended.
// The view only has to last for the call, which lets row 21 pass a string it has just joined.
void printAt(Program& p, int row, std::string_view text, EndLine end) {
    Device& d = p.dev;
    d.attempt([&] { locate(d.screen, row, 4); });
    d.attempt([&] { printText(d.screen, text, end); });
}

} // namespace

Next showAboutScreen(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.attempt([&] { p.pendingKey.clear(); });
    clearLowerArea(p);

    // The fixed part is 14 characters, in columns 4 to 17, so a credit of 63 would run from column
    // 18 to 80.
    printAt(p, 21, "KORVAL(V4.0), " + std::string(settings::ABOUT_CREDIT), EndLine::Yes);
    printAt(p, 22, "This program increments the National Debt, as of FY92, based on", EndLine::Yes);
    printAt(p, 23, "the FY93 estimated Deficit and historical rates of growth in the Debt. ", EndLine::Yes);
    printAt(p, 24, "Automobile value = ", EndLine::No);
    // Nine ticks are the growth between two cars of the animation.
    d.attempt([&] { printPictured(s, "$##,###.##", Number::dbl(storeDouble(9 * Ext(p.tickIncrement))), EndLine::No); });
    // The taxpayer and population figures are fixed texts, not the figures in memory.
    d.attempt([&] { printText(s, " each. # of Taxpayers = 112.5 Million.", EndLine::Yes); });
    printAt(p, 25, "US Population in 1990 was 249 Million.", EndLine::Yes);
    printAt(p, 26, "Graph for FYs 94,96,98 show conservative and worst case estimates.", EndLine::Yes);
    printAt(p, 27, "[T]oggle will switch between Autos and Homes graphics.", EndLine::Yes);
    printAt(p, 28, "Press B for additional background data.", EndLine::Yes);
    printAt(p, 29, "Press any key to continue.", EndLine::No);

    // A key of its own, so nothing pressed here is taken as a command.
    d.attempt([&] { p.screenKey.clear(); });
    while (p.screenKey.empty()) d.attempt([&] { p.screenKey = d.pollKey(); });
    clearLowerArea(p);

    if (p.screenKey == "B" || p.screenKey == "b") {
        showBackgroundScreen(p);
        // The background page fills rows from the top and is still there after Enter, so clearing
        // the lower area would not be enough.
        d.attempt([&] { clearScreen(s); });
        return Next::Reload;
    }
    return Next::Continue;
}

void showBackgroundScreen(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.attempt([&] { clearScreen(s); });

    // Kept in a named string because text in the loop is only a view of it. The fixed part is 70
    // characters, so a name of 9 letters makes a row of 79.
    const std::string commissionLine = "I used a 16% annual growth in the Debt. This closely approximates the " +
                                       std::string(settings::COMMISSION_NAME);
    for (const char* line : BACKGROUND_HEAD) {
        // Only the null entry is swapped; an empty string is not null and still prints a blank
        // row.
        const std::string_view text = line ? std::string_view(line) : std::string_view(commissionLine);
        d.attempt([&] { printText(s, text, EndLine::Yes); });
    }

    // Comes before the prints that take their figures from p. On the page's own terms a debt of
    // 4,217,332,692,117 dollars is about 42.2 million homes, 798,737 miles of lots and 605 days at
    // 55 mph.
    computeHomeFigures(p);

    // Carries on the sentence that the last entry of BACKGROUND_HEAD leaves open.
    d.attempt([&] { printText(s, "homes valued at $100,000.00 each, it would be equivalent to", EndLine::No); });
    d.attempt([&] { printNumber(s, millionsOfHomes(p), EndLine::No); });
    d.attempt([&] { printText(s, "Million homes.", EndLine::Yes); });
    d.attempt([&] { printText(s, "", EndLine::Yes); });
    d.attempt(
        [&] { printText(s, "Imagine these homes on 100x100 ft. lots placed end to end. This line of", EndLine::Yes); });

    d.attempt([&] { printText(s, "homes would extend for ", EndLine::No); });
    d.attempt([&] { printPictured(s, "#,###,###", wholeHomeMiles(p), EndLine::No); });
    d.attempt([&] { printText(s, " miles, or", EndLine::No); });
    d.attempt([&] { printNumber(s, Number::int16(p.earthLaps), EndLine::No); });
    d.attempt([&] { printText(s, " times around the earth.", EndLine::Yes); });

    d.attempt([&] { printText(s, "If you drove a car by these homes at 55 mph, it would take", EndLine::No); });
    d.attempt([&] { printNumber(s, daysOfDriving(p), EndLine::No); });
    d.attempt([&] { printText(s, "days", EndLine::Yes); });
    d.attempt([&] { printText(s, "of non-stop driving to pass all the homes.", EndLine::Yes); });
    d.attempt([&] { printText(s, "", EndLine::Yes); });
    d.attempt([&] { printText(s, "Press Enter to Continue", EndLine::Yes); });
    // The entry is only a pause; what is typed is not used.
    d.attempt([&] { d.readLine("", &p.continueEntry); });
}

} // namespace korval
