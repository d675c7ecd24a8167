// Local time arithmetic shared by the hosts.
#include <gtest/gtest.h>

#include "common/local_time.h"
#include "device/decimal.h"

using korval::Ext;
using korval::extFromDecimal;
using korval::LocalTime;
using namespace korval::host;

namespace {
LocalTime at(int year, int month, int day, Ext secondsOfDay) { return {year, month, day, secondsOfDay}; }
} // namespace

// A difference across midnight, the year's end and a leap day counts whole days of
// 86400 seconds and the seconds within them, and `later` undoes it.
TEST(LocalTimeArithmetic, DifferencesAcrossMidnightTheYearAndALeapDay) {
    const struct {
        LocalTime from, to;
        Ext seconds;
    } cases[] = {
        {at(1993, 12, 31, 86399.5), at(1994, 1, 1, 0.25), 0.75},
        {at(1992, 12, 31, 43200), at(1993, 1, 1, 43200), 86400},
        {at(1992, 2, 28, 0), at(1992, 3, 1, 0), 2 * 86400},  // 1992 has a 29 February
        {at(1993, 2, 28, 0), at(1993, 3, 1, 0), 86400},
        {at(1999, 12, 31, 86000), at(2000, 1, 1, 400), 800},
        {at(1993, 3, 15, 100), at(1993, 3, 15, 40), -60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(secondsBetween(c.from, c.to), c.seconds) << c.to.year << "-" << c.to.month << "-" << c.to.day;
        if (c.seconds < 0) continue;
        const LocalTime back = later(c.from, c.seconds);
        EXPECT_EQ(back.year, c.to.year);
        EXPECT_EQ(back.month, c.to.month);
        EXPECT_EQ(back.day, c.to.day);
        EXPECT_EQ(back.secondsOfDay, c.to.secondsOfDay);
    }
}

// Near today's dates the seconds since 1970 run to ten digits; counting from the earlier
// date keeps a microsecond a microsecond.
TEST(LocalTimeArithmetic, SmallDifferencesStayExactFarFrom1970) {
    const LocalTime from = at(2026, 12, 31, extFromDecimal("86399.999999"));
    const LocalTime to = later(from, extFromDecimal("0.000002"));
    EXPECT_EQ(to.year, 2027);
    EXPECT_EQ(to.day, 1);
    EXPECT_NEAR(static_cast<double>(to.secondsOfDay), 0.000001, 1e-9);
    EXPECT_NEAR(static_cast<double>(secondsBetween(from, to)), 0.000002, 1e-9);
}

TEST(LocalTimeArithmetic, HundredthsAreCutNotRounded) {
    EXPECT_EQ(toHundredths(at(1993, 1, 1, extFromDecimal("3723.456"))).secondsOfDay, Ext(3723) + Ext(45) / 100);
    EXPECT_EQ(toHundredths(at(1993, 1, 1, extFromDecimal("86399.999"))).secondsOfDay, Ext(86399) + Ext(99) / 100);
    EXPECT_EQ(toHundredths(at(1993, 1, 1, 12)).secondsOfDay, Ext(12));
}
