// The clock model's worked examples, to every digit they state.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "clock/panels.h"
#include "device/numbers.h"
#include "fake_host.h"

using namespace korval;

namespace {

struct ClockRun {
    // `host` is declared before `p` because members are built in declaration order and `p` comes
    // from `host.program()`. Destruction runs in reverse, so the program goes before its host.
    explicit ClockRun(LocalTime at) : host(at), p(host.program()) {
        // An armed handler lets a failing step be skipped while the program carries on. The
        // zero-taxpayers case depends on it: unarmed, the failure would end the run with
        // ProgramExit.
        p->dev.armHandler();
        p->deficit = DEFAULT_DEFICIT;
        p->startDebt = DEFAULT_START_DEBT;
        p->taxpayers = DEFAULT_TAXPAYERS;
    }
    test::FakeHost host;
    std::unique_ptr<Program> p;
};

TEST(ComputeClock, WorkedExampleOnTheFifteenthOfMarch1993AtNoon) {
    ClockRun run({1993, 3, 15, 43200});
    computeClock(*run.p);
    const Program& p = *run.p;
    EXPECT_NEAR(p.currentDebt - DEFAULT_START_DEBT, 221650684931.5068, 1e-3);
    EXPECT_NEAR(p.currentDebt, 4438983377048.507, 1e-3);
    EXPECT_NEAR(p.tickIncrement, 1684.7412, 1e-4);
    EXPECT_NEAR(p.nextCarThreshold, 4438983392048.507, 1e-3);
    EXPECT_FLOAT_EQ(p.perTaxpayer, 39460.36f);
    EXPECT_FLOAT_EQ(p.perCapita, 17848.04f);
    EXPECT_EQ(p.dev.screen.currentColor, 14);
    // The first tick then shows this debt.
    EXPECT_EQ(picturedText("$#,###,###,###,###.##", Number::dbl(p.currentDebt + p.tickIncrement)),
              "$4,438,983,378,733.25");
}

struct DayCase {
    LocalTime at;
    double daysElapsed; // growth / (deficit per day), the whole days counted
};
std::ostream& operator<<(std::ostream& os, const DayCase& c) {
    return os << c.at.month << "-" << c.at.day << "-" << c.at.year << " at " << static_cast<double>(c.at.secondsOfDay)
              << " s";
}

class ComputeClockDays : public ::testing::TestWithParam<DayCase> {};

// The expected days fit months of 30.41666 days counted from October 1992 as 0. 1 January 1993
// gives 1 + 3 * 30.41666 = 92.25, rounded to 92, the same as 31 December 1992 (31 + 2 * 30.41666 =
// 91.83).
TEST_P(ComputeClockDays, CountsWholeDaysFromTheFiscalCalendar) {
    ClockRun run(GetParam().at);
    computeClock(*run.p);
    const double growth = run.p->currentDebt - DEFAULT_START_DEBT;
    // 31536000 is 365 * 86400, so this is the deficit over 365 in leap years too. The time of day
    // adds its fraction: 21600 s is 0.25.
    const double perDay = 86400.0 * DEFAULT_DEFICIT / 31536000.0;
    EXPECT_NEAR(growth / perDay, GetParam().daysElapsed, 1e-6);
}

// 10-01-1992 at midnight already counts day 1; outside 1992-1994 the month is the
// calendar month (1 January -> 1 + 30.41666 -> 31).
INSTANTIATE_TEST_SUITE_P(Calendars, ComputeClockDays,
                         ::testing::Values(DayCase{{1992, 10, 1, 0}, 1}, DayCase{{1995, 1, 1, 0}, 31},
                                           DayCase{{1992, 12, 31, 0}, 92}, DayCase{{1994, 12, 31, 0}, 822},
                                           DayCase{{1993, 1, 1, 21600}, 92.25}));

TEST(ComputeClock, ZeroTaxpayersSkipsOnlyTheDivision) {
    ClockRun run({1993, 3, 15, 43200});
    run.p->taxpayers = 0;
    // A marker far from the usual quotient of about 39460, so finding it unchanged shows that the
    // assignment was skipped with the division.
    run.p->perTaxpayer = 123;
    computeClock(*run.p);
    EXPECT_EQ(run.p->perTaxpayer, 123);
    EXPECT_FLOAT_EQ(run.p->perCapita, 17848.04f);
    EXPECT_EQ(run.p->dev.screen.currentColor, 14);
}

TEST(ComputeClock, ZeroDeficitDoesNotGrow) {
    ClockRun run({1993, 3, 15, 43200});
    run.p->deficit = 0;
    computeClock(*run.p);
    EXPECT_EQ(run.p->currentDebt, DEFAULT_START_DEBT);
    EXPECT_EQ(run.p->tickIncrement, 0);
}

} // namespace
