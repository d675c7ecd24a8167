// Local time arithmetic shared by the hosts.
#include <gtest/gtest.h>

#include "common/local_time.h"
#include "device/decimal.h"
#include "common/steady_time.h"
#include "common/virtual_wait.h"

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
        {at(1992, 2, 28, 0), at(1992, 3, 1, 0), 2 * 86400}, // 1992 has a 29 February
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

// ---------------------------------------------------------------- the steady time of day

namespace {
Ext of(const LocalTime& t) { return secondsBetween(at(1993, 1, 1, 0), t); }
} // namespace

// The reported time runs on the monotonic clock. A wall clock that parts from it by
// more than two seconds asks for one resync, and only taking it moves the reported
// time onto the wall clock; smaller differences change nothing.
TEST(SteadyTime, FollowsTheMonotonicClockAndTakesWallClockJumpsThroughOneResync) {
    const struct {
        const char* what;
        Ext wallShift; // the wall clock's change, 10 s into the run
        bool resync;
    } cases[] = {
        {"unchanged", 0, false},
        {"a leap second", -1, false},
        {"the allowance", 2, false},
        {"just past it", extFromDecimal("2.01"), true},
        {"daylight saving time ends", -3600, true},
        {"daylight saving time begins", 3600, true},
        {"set back a few minutes", -300, true},
        {"a day later after a sleep", 86400, true},
    };
    const LocalTime start = at(1993, 11, 1, 7185); // 01:59:45
    for (const auto& c : cases) {
        SteadyTime clock(start, 500);
        EXPECT_FALSE(clock.takeResync()) << c.what;
        // Before the change and at it, the time of day is the start plus the monotonic seconds.
        EXPECT_EQ(of(clock.read(505, later(start, 5))), of(start) + 5) << c.what;
        EXPECT_EQ(of(clock.read(510, later(start, 10 + c.wallShift))), of(start) + 10) << c.what;
        EXPECT_EQ(of(clock.read(511, later(start, 11 + c.wallShift))), of(start) + 11) << c.what;
        ASSERT_EQ(clock.takeResync(), c.resync) << c.what;
        EXPECT_FALSE(clock.takeResync()) << c.what << ": a resync is taken once";
        // After a resync the time of day goes on from the wall clock's latest reading.
        const Ext expected = of(start) + 12 + (c.resync ? c.wallShift : Ext(0));
        EXPECT_EQ(of(clock.read(512, later(start, 12 + c.wallShift))), expected) << c.what;
        EXPECT_EQ(clock.monotonicAt(later(start, 20 + (c.resync ? c.wallShift : Ext(0)))), Ext(520)) << c.what;
        EXPECT_FALSE(clock.takeResync()) << c.what;
    }
}

// A rebase puts the time of day on the wall clock whatever they differ by, and answers
// a resync pending. Small changes then never add up: +1.5 s and later -2.5 s leave the
// reported time 1 s off the wall clock without one, while with a rebase between them the
// second change is a jump of its own.
TEST(SteadyTime, ARebaseFollowsTheWallClockAndSmallChangesNoLongerAddUp) {
    const struct {
        const char* what;
        Ext wallShift; // the wall clock's change, 10 s into the run
    } cases[] = {
        {"unchanged", 0},
        {"forward 1.5 s", extFromDecimal("1.5")},
        {"back a second", -1},
        {"daylight saving time ends", -3600},
    };
    const LocalTime start = at(1993, 11, 1, 7185);
    for (const auto& c : cases) {
        SteadyTime clock(start, 500);
        (void)clock.read(510, later(start, 10 + c.wallShift));
        clock.rebase(511, later(start, 11 + c.wallShift));
        EXPECT_FALSE(clock.takeResync()) << c.what;
        EXPECT_EQ(of(clock.read(512, later(start, 12 + c.wallShift))), of(start) + 12 + c.wallShift) << c.what;
        EXPECT_EQ(clock.monotonicAt(later(start, 20 + c.wallShift)), Ext(520)) << c.what;
    }

    const Ext up = extFromDecimal("1.5"), down = extFromDecimal("-2.5");
    for (const bool rebased : {false, true}) {
        SteadyTime clock(start, 0);
        (void)clock.read(10, later(start, 10 + up));
        if (rebased) clock.rebase(11, later(start, 11 + up));
        (void)clock.read(20, later(start, 20 + up + down));
        EXPECT_EQ(clock.takeResync(), rebased) << (rebased ? "rebased" : "not rebased");
        EXPECT_EQ(of(clock.read(21, later(start, 21 + up + down))), of(start) + 21 + (rebased ? up + down : Ext(0)));
    }
}

// Between readings of the wall clock, readings of the monotonic clock alone give the
// same time of day; a jump is seen at the next reading with the wall clock, and the
// resync re-bases on that reading and the monotonic seconds it came with, not on the
// later readings without it. A monotonic reading alone never goes back either.
TEST(SteadyTime, ReadingsWithoutTheWallClockKeepTheTimeAndTheResyncOnTheWallsReading) {
    const LocalTime start = at(1993, 11, 1, 7185);
    SteadyTime clock(start, 500);
    EXPECT_EQ(of(clock.read(505)), of(start) + 5);
    // The wall clock set back an hour at 506 s, unseen until it is read at 508 s.
    EXPECT_EQ(of(clock.read(507)), of(start) + 7);
    EXPECT_FALSE(clock.takeResync());
    EXPECT_EQ(of(clock.read(508, later(start, 508 - 500 - 3600))), of(start) + 8);
    EXPECT_EQ(of(clock.read(509)), of(start) + 9);
    ASSERT_TRUE(clock.takeResync());
    EXPECT_EQ(of(clock.read(510)), of(start) + 10 - 3600);
    EXPECT_EQ(of(clock.read(509)), of(start) + 10 - 3600);
    EXPECT_EQ(of(clock.read(510, later(start, 10 - 3600))), of(start) + 10 - 3600);
    EXPECT_FALSE(clock.takeResync());
}

TEST(SteadyTime, RunsThroughMidnightAndNeverBackwards) {
    SteadyTime clock(at(1993, 12, 31, 86399.5), 0);
    const LocalTime past = clock.read(1, at(1994, 1, 1, 0.5));
    EXPECT_EQ(past.year, 1994);
    EXPECT_EQ(past.day, 1);
    EXPECT_EQ(past.secondsOfDay, Ext(0.5));
    // A monotonic reading that went back holds the time where it was.
    EXPECT_EQ(clock.read(0.5, at(1994, 1, 1, 0.5)).secondsOfDay, Ext(0.5));
    EXPECT_FALSE(clock.takeResync());
}

// A timed wait wakes on the step it waits for, never spins on a deadline just past and
// never sleeps past its bound.
TEST(LocalTimeArithmetic, SleepsAreWholeMillisecondsRoundedUpWithinTheirBounds) {
    EXPECT_EQ(sleepMilliseconds(extFromDecimal("0.0101"), 1000), 11);
    EXPECT_EQ(sleepMilliseconds(extFromDecimal("0.011"), 1000), 11);
    EXPECT_EQ(sleepMilliseconds(extFromDecimal("0.0000001"), 1000), 1);
    EXPECT_EQ(sleepMilliseconds(-1, 1000), 1);
    EXPECT_EQ(sleepMilliseconds(5, 1000), 1000);
}

// The clock that moves only while the program waits (korval-sim's and the window's test
// clock): a wait ends a microsecond after its moment; a wait for a moment already come
// returns at once, until a thousand of them in a row move the clock on by a millisecond,
// so a program that keeps asking for the past cannot stand time still; a real wait
// starts the count anew.
TEST(VirtualWait, WakesJustAfterItsMomentAndMovesOnAfterAThousandWaitsForThePast) {
    const Ext micro = Ext(1) / Ext(1'000'000);
    const Ext milli = Ext(1) / Ext(1000);
    VirtualWait wait;
    EXPECT_EQ(wait.wakeAt(Ext(5), Ext(2)), Ext(5) + micro);
    for (int i = 1; i < 1000; ++i) ASSERT_FALSE(wait.wakeAt(Ext(2), Ext(3))) << "wait " << i;
    EXPECT_EQ(wait.wakeAt(Ext(2), Ext(3)), Ext(3) + milli + micro);
    ASSERT_FALSE(wait.wakeAt(Ext(3), Ext(3)));
    EXPECT_EQ(wait.wakeAt(Ext(4), Ext(3)), Ext(4) + micro);
    for (int i = 1; i < 1000; ++i) ASSERT_FALSE(wait.wakeAt(Ext(3), Ext(3))) << "wait " << i << " after a real one";
    EXPECT_TRUE(wait.wakeAt(Ext(3), Ext(3)));
}
