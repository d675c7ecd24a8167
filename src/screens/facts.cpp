#include "screens/facts.h"

#include "device/arith.h"
#include "device/text.h"

namespace korval {

namespace {

struct RateLine {
    const char* picture;
    double divisor;
    const char* unit;
};

// A year of 12 months, 52 weeks, 365 days, 8,760 hours, 525,600 minutes and 31,536,000
// seconds, scaled to the billions, millions or thousands the unit names.
constexpr RateLine RATES[] = {
    {"$####", 1000000000.0, "  Billion per Year"},     {"$###", 12000000000.0, "   Billion per Month"},
    {"$##", 52000000000.0, "    Billion per Week"},    {"$##.#", 365000000000.0, "  Billion per Day"},
    {"$###", 8760000000.0, "   Million per Hour"},     {"$####", 525600000.0, "  Thousand per Minute"},
    {"$###", 31536000000.0, "   Thousand per Second"},
};

constexpr const char* DEFICIT_TEXT[] = {
    "",
    "When the Government announces that it is reducing the Deficit it does not",
    "mean that the Debt is being reduced. The only way the Debt can be reduced",
    "is for the Government to start running surpluses. In other words spending",
    "less money than it is taking in.",
    "This demands exceptional fiscal discipline. Something that our Government",
    "does not seem to have. However, if we decide to leave to future generations",
    "a debt free government here's what it would take.",
    "",
    "Paying off the Debt in 15 years (principal and interest) at 7% interest.",
    "Assumes the Government runs a balanced budget (i.e no deficits) for 15 Years.",
};

// Dollars per thousand dollars of debt at 7% over 15 years: the yearly factor is 107.88
// as it was held in single precision, the total exactly fifteen of those.
constexpr double ANNUAL_PAYOFF_FACTOR = 107.87999725341797;
constexpr double TOTAL_PAYOFF_FACTOR = 1618.1999588012695;

} // namespace

void showFactsScreen(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.attempt([&] { clearScreen(s); });
    d.attempt([&] { printText(s, "Some Interesting Facts about the National Debt.", EndLine::Yes); });
    d.attempt([&] { printText(s, "", EndLine::Yes); });
    d.attempt([&] { printText(s, "The National Debt is increasing at the rate of:", EndLine::Yes); });

    for (const RateLine& rate : RATES) {
        d.attempt([&] {
            printPictured(s, rate.picture, Number::dbl(storeDouble(divide(p.deficit, rate.divisor))), EndLine::No);
        });
        d.attempt([&] { printText(s, rate.unit, EndLine::Yes); });
    }
    for (const char* line : DEFICIT_TEXT) d.attempt([&] { printText(s, line, EndLine::Yes); });

    d.attempt([&] { printText(s, "It would cost Taxpayers ", EndLine::No); });
    d.attempt([&] {
        const double perYear = storeDouble(divide(Ext(p.currentDebt) * ANNUAL_PAYOFF_FACTOR, 1e12));
        printPictured(s, "$####", Number::dbl(perYear), EndLine::No);
    });
    d.attempt([&] { printText(s, " Billion Dollars per Year.", EndLine::Yes); });
    d.attempt([&] { printText(s, "For a total payoff of ", EndLine::No); });
    d.attempt([&] {
        const double total = storeDouble(divide(Ext(p.currentDebt) * TOTAL_PAYOFF_FACTOR, 1e15));
        printPictured(s, "$##", Number::dbl(total), EndLine::No);
    });
    d.attempt([&] { printText(s, " Trillion Dollars.", EndLine::Yes); });

    // The entry is only a pause; what is typed is not used.
    d.attempt([&] { d.readLine("Press Enter", &p.continueEntry); });
    d.attempt([&] { clearScreen(s); });
}

} // namespace korval
