// Device services: the quantized timer, keys, the date, random numbers, embedded data,
// run-time failures and line input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <cmath>
#include <vector>

#include "device/device.h"
#include "device/decimal.h"
#include "device/embedded.h"
#include "device/failure.h"
#include "device/text.h"
#include "fake_host.h"
#include "sim/dump.h"

using namespace korval;

namespace {

TEST(Failure, MessagesOfKnownAndUnknownCodes) {
    EXPECT_EQ(failureMessage(53), "File not found");
    EXPECT_EQ(failureMessage(62), "Input past end of file");
    EXPECT_EQ(failureMessage(75), "Path/File access error");
    EXPECT_EQ(failureMessage(99), "Unprintable error");
}

// Steps count from the time the device was made, not from midnight. Readings are rounded to
// hundredths: 49530.5 plus about 0.0549 reads 49530.55, and two steps read 49530.61. Floats of
// this size are 1/256 apart, so the exact comparisons would notice an unrounded sum.
TEST(Timer, ReadsTheStartUntilTheFirstStepThenStepsOfAbout55ms) {
    test::FakeHost host({1993, 3, 7, 49530.5});
    Device d(host, host.storage);
    EXPECT_EQ(d.timerSeconds(), 49530.5f);
    EXPECT_EQ(d.dateText(), "03-07-1993");
    host.now_.secondsOfDay += extFromDecimal("0.01");
    EXPECT_EQ(d.timerSeconds(), 49530.5f);
    host.now_.secondsOfDay = Ext(49530.5) + TIMER_STEP;
    EXPECT_EQ(d.timerSeconds(), 49530.55f);
    host.now_.secondsOfDay = Ext(49530.5) + 2 * TIMER_STEP;
    EXPECT_EQ(d.timerSeconds(), 49530.61f);
}

TEST(Timer, WrapsAtMidnightIntoTheNextDate) {
    test::FakeHost host({1992, 12, 31, extFromDecimal("86399.95")});
    Device d(host, host.storage);
    EXPECT_EQ(d.timerSeconds(), 86399.95f);
    host.now_.secondsOfDay += TIMER_STEP; // past 86400 within the same LocalTime is fine
    // 86399.95 plus about 0.055 is just past 86400, so the reading drops to nearly zero. The date
    // must move on at the same moment, here across the end of a month and a year.
    EXPECT_LT(d.timerSeconds(), 0.1f);
    EXPECT_EQ(d.dateText(), "01-01-1993");
}

TEST(Timer, WaitLoopsIdleOnTheHostInsteadOfSpinning) {
    test::FakeHost host({1993, 3, 7, 0});
    Device d(host, host.storage);
    // Nothing in the loop below moves the fake clock except the idling that the timer readings ask
    // for. Without that idling the loop would not end.
    const float start = d.timerSeconds();
    long polls = 0;
    while (d.timerSeconds() < start + 1.0f) ++polls;
    // About 18 steps a second, a few polls each.
    EXPECT_LT(polls, 200);
    // The loop ends on the first step at or past one second, the 19th at about 1.044, so the idle
    // time may overshoot by up to one step.
    EXPECT_NEAR(static_cast<double>(host.idledSeconds), 1.0, 0.06);
}

// A host that records how far ahead each sleep the device asks for reaches, and types
// `k` once it has slept `keyAfter` seconds in all.
class SleepLog : public test::FakeHost {
public:
    explicit SleepLog(Ext keyAfter, LocalTime start = {1993, 3, 7, 0}) : FakeHost(start), keyAfter_(keyAfter) {}
    void idleUntil(LocalTime deadline) override {
        // Measured before the base class idles, because idling moves `now_` up to the deadline and
        // the difference would then be zero.
        sleeps.push_back(static_cast<double>(absolute(deadline) - absolute(now_)));
        FakeHost::idleUntil(deadline);
        // `typed_` limits this to one key. Without it each sleep after the threshold would queue
        // another "k".
        if (!typed_ && idledSeconds >= keyAfter_) {
            type("k");
            typed_ = true;
        }
    }
    // In timer steps.
    double longest() const {
        // The check for an empty list is needed because `max_element` would return `end()`, which
        // must not be dereferenced.
        return sleeps.empty() ? 0 : *std::max_element(sleeps.begin(), sleeps.end()) / static_cast<double>(TIMER_STEP);
    }
    std::vector<double> sleeps; // seconds

private:
    Ext keyAfter_;
    bool typed_ = false;
};

// A loop that polls only keys does not care about the timer's steps, so the host sleeps
// about a second at a time; one that reads the timer or the date between polls is woken
// at every step, as its readings may end it.
TEST(Keys, AWaitForAKeyAloneSleepsAboutASecondAtATimeAndOneThatReadsTheTimerEveryStep) {
    const struct {
        const char* what;
        void (*between)(Device&);
        bool keysAlone;
    } cases[] = {
        {"keys alone", [](Device&) {}, true},
        {"the timer between polls", [](Device& d) { (void)d.timerSeconds(); }, false},
        {"the date between polls", [](Device& d) { (void)d.dateText(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SleepLog host(10);
        Device d(host, host.storage);
        (void)d.timerSeconds(); // what comes before the loop makes no difference
        std::string key;
        while ((key = d.pollKey()).empty()) c.between(d);
        EXPECT_EQ(key, "k");
        if (c.keysAlone) {
            EXPECT_NEAR(host.longest(), 18, 1e-6);
            // Ten seconds are about 182 steps. Sleeps of 18 steps cover them in 11, and the limit
            // leaves one to spare; waking at every step takes at least the 180 asked for below.
            EXPECT_LE(host.sleeps.size(), 12u) << "ten seconds";
        } else {
            EXPECT_LE(host.longest(), 1 + 1e-6);
            EXPECT_GE(host.sleeps.size(), 180u) << "ten seconds";
        }
    }
}

// The homes screen's closing wait: keys polled between readings until the timer reaches
// its target. The device sleeps straight to the step that ends it or a second ahead, and
// the program reads what it would have read polling every step.
TEST(Timer, AWaitForAKeyOrATimerValueEndsOnTheSameReadingAsPollingEveryStep) {
    // The last case aims at 86399.95, which the 118th step reaches at about 86399.98. A target
    // past midnight would not be reached, since the readings start again from zero there.
    const struct {
        const char* what;
        LocalTime start;
        float seconds;
    } cases[] = {
        {"five seconds", {1993, 3, 7, 43200}, 5},
        {"a tenth", {1993, 3, 7, 43200}, 0.1f},
        {"up to midnight", {1993, 3, 7, extFromDecimal("86393.5")}, extFromDecimal("6.45").toFloat()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No case here lasts anywhere near 3600 seconds, so no key is typed and the timer alone
        // ends both loops. Two hosts are needed because each loop moves its own clock.
        SleepLog stepped(3600, c.start), slept(3600, c.start);
        Device a(stepped, stepped.storage), b(slept, slept.storage);
        const float target = a.timerSeconds() + c.seconds;
        (void)b.timerSeconds();
        float readA = 0, readB = 0;
        while ((readA = a.timerSeconds()) < target) (void)a.pollKey();
        while ((readB = b.timerSeconds()) < target && b.pollKey().empty()) b.waitForKeyOrTimer(target);
        EXPECT_EQ(readA, readB);
        // An exact comparison: both loops must stop on the same step, not merely within one of
        // each other, though one took it in many sleeps and the other in a few.
        EXPECT_EQ(stepped.idledSeconds, slept.idledSeconds);
        EXPECT_LE(slept.longest(), 18 + 1e-6);
        // Five seconds are about 91 steps: five sleeps of 18 and a short last one make six, which
        // is just the limit.
        EXPECT_LE(static_cast<double>(slept.sleeps.size()), c.seconds + 1);
    }
}

TEST(Timer, AWaitForAKeyOrATimerValueReturnsAtOnceWhenReachedOrPastMidnightSinceTheLastReading) {
    SleepLog host(3600, {1993, 3, 7, extFromDecimal("86399.95")});
    Device d(host, host.storage);
    EXPECT_EQ(d.timerSeconds(), 86399.95f);
    // Past midnight since the last reading the target means another day: no sleep.
    host.now_ = {1993, 3, 8, extFromDecimal("0.02")};
    d.waitForKeyOrTimer(86400.5f);
    EXPECT_TRUE(host.sleeps.empty());
    // A target already reached: no sleep either.
    const float now = d.timerSeconds();
    EXPECT_LT(now, 0.1f);
    // A target equal to the current reading counts as reached. Sleeping here would make a caller
    // that tests `timerSeconds() < target` overshoot by a step.
    d.waitForKeyOrTimer(now);
    EXPECT_TRUE(host.sleeps.empty());
    // Half a second is under 18 steps, so a single sleep covers it instead of one for each step.
    d.waitForKeyOrTimer(now + 0.5f);
    EXPECT_EQ(host.sleeps.size(), 1u);
}

TEST(Keys, OrdinaryAndExtendedKeyStringsInTypedOrder) {
    test::FakeHost host;
    Device d(host, host.storage);
    EXPECT_EQ(d.pollKey(), "");
    host.type("q");
    host.typeExtended(scan::Up);
    host.type("\r");
    EXPECT_EQ(d.pollKey(), "q");
    // An extended key arrives as a zero character followed by its scan code. The explicit length
    // of 2 is needed, as a string built from the bare literal would stop at the zero and be empty.
    EXPECT_EQ(d.pollKey(), std::string("\0\x48", 2));
    EXPECT_EQ(d.pollKey(), "\r");
    EXPECT_EQ(d.pollKey(), "");
}

TEST(Random, ResultsAreMultiplesOf2ToTheMinus24AndSeedsRepeat) {
    test::FakeHost host;
    // Both devices share one host but keep their own random state, so drawing from `a` and `b` in
    // turn does not disturb either sequence.
    Device a(host, host.storage), b(host, host.storage);
    a.seedRandom(14400);
    b.seedRandom(14400);
    for (int i = 0; i < 1000; ++i) {
        const float u = a.randomUnit();
        ASSERT_EQ(u, b.randomUnit());
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        // Multiplying by 16777216 (2^24) is exact in double, so a remainder of zero proves that
        // the value is a whole multiple of 2^-24.
        ASSERT_EQ(std::fmod(static_cast<double>(u) * 16777216.0, 1.0), 0.0);
    }
    std::array<int, 6> counts{};
    // The index stays within 0 to 5: the largest value, 1 - 2^-24, times 6 still rounds to a float
    // below 6.
    for (int i = 0; i < 60000; ++i) ++counts[static_cast<std::size_t>(std::floor(a.randomUnit() * 6))];
    // The standard deviation of each count is about 91, so 500 is more than five of them. The
    // fixed seed makes the outcome the same on every run.
    for (int c : counts) EXPECT_NEAR(c, 10000, 500);
}

TEST(Embedded, ItemsInOrderWithHexPatternsQuotesAndBlankLines) {
    // Hex items are 16-bit patterns, not magnitudes, so &HFFFF reads as -1 and &H8000 as -32768.
    // Numbers are separated by commas and run on into the next record, while a text takes a record
    // without its outer blanks; quotes keep the commas inside.
    const std::array<std::string_view, 4> records = {"&H0064,&H0064,&HFFFF,&H8000", "&H7FFF,&H0001", " Plain line  ",
                                                     "\"Quoted, with commas\""};
    const std::array<std::string_view, 2> more = {" ", "x"};
    EmbeddedReader r(records);
    EXPECT_EQ(r.readInt16(), 100);
    EXPECT_EQ(r.readInt16(), 100);
    EXPECT_EQ(r.readInt16(), -1);
    EXPECT_EQ(r.readInt16(), -32768);
    EXPECT_EQ(r.readInt16(), 32767);
    EXPECT_EQ(r.readInt16(), 1);
    EXPECT_EQ(r.readText(), "Plain line");
    EXPECT_EQ(r.readText(), "Quoted, with commas");
    EXPECT_THROW(r.readText(), RunTimeFailure);
    EmbeddedReader blank(more);
    // A blank record is an item of its own and gives an empty text. Skipping it would shift every
    // later read by one.
    EXPECT_EQ(blank.readText(), "");
    EXPECT_EQ(blank.readText(), "x");
}

TEST(Failures, ArmedHandlerSkipsOnlyTheFailingStep) {
    test::FakeHost host;
    Device d(host, host.storage);
    d.armHandler();
    int a = 0, b = 0;
    d.attempt([&] {
        // What a step did before failing stays done: `a` keeps 1 and is not restored to 0. Only
        // the rest of that lambda is abandoned, and the next `attempt` runs as usual.
        a = 1;
        fail(failure::DIVISION_BY_ZERO);
        a = 2;
    });
    d.attempt([&] { b = 1; });
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST(Failures, UnarmedFailureShowsTheReportAndEndsAfterAKey) {
    test::FakeHost host;
    // The failure report waits for a key, and the device idles meanwhile. Typing one from the idle
    // hook ends that wait, which would otherwise go on forever.
    host.onIdle = [](test::FakeHost& h) { h.type("x"); };
    Device d(host, host.storage);
    setScreenMode(d.screen);
    try {
        d.attempt([&] { fail(failure::DIVISION_BY_ZERO); });
        FAIL() << "the program should have ended";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
}

// ---- line input ----------------------------------------------------------------

struct LineRun {
    test::FakeHost host;
    // `d` refers to `host`, so it has to be declared after it. The constructor body then sets the
    // mode before the colour, because setting the mode resets the colour to 15.
    Device d{host, host.storage};
    LineRun() {
        setScreenMode(d.screen);
        setColor(d.screen, 14);
    }
};

TEST(ReadLine, EntersADoubleAndLeavesTheCursorOnTheNextRow) {
    LineRun r;
    locate(r.d.screen, 23, 33);
    r.host.type("4217332692117\r");
    double v = -1;
    r.d.readLine("", &v);
    // Whole numbers up to 2^53 are exact in a double, so the thirteen digits must come back
    // without any rounding.
    EXPECT_EQ(v, 4217332692117.0);
    EXPECT_EQ(r.d.screen.cursorRow, 24);
    EXPECT_EQ(r.d.screen.cursorCol, 1);
}

struct EditCase {
    const char* name;
    std::vector<KeyPress> keys;
    std::string expected;
};
std::ostream& operator<<(std::ostream& os, const EditCase& c) { return os << c.name; }

KeyPress ch(char c) { return {static_cast<unsigned char>(c), 0}; }
// An extended key has character 0 and only a scan code, the opposite of `ch`. The editor needs
// this to tell an arrow key from a letter.
KeyPress ext(unsigned char s) { return {0, s}; }
std::vector<KeyPress> text(std::string_view s) {
    std::vector<KeyPress> v;
    for (char c : s) v.push_back(ch(c));
    return v;
}
std::vector<KeyPress> operator+(std::vector<KeyPress> a, const std::vector<KeyPress>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ReadLineEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(ReadLineEditing, EditingKeysShapeTheEntry) {
    LineRun r;
    locate(r.d.screen, 10, 1);
    for (KeyPress k : GetParam().keys) r.host.keys.push_back(k);
    r.host.type("\r");
    // A starting value that no case expects, so an entry that is not stored at all shows up as a
    // failure.
    std::string v = "unset";
    r.d.readLine("", &v);
    EXPECT_EQ(v, GetParam().expected);
}

// The cursor starts in overwrite mode: after "abc", two Lefts put it on b, and X gives "aXc"; Ins
// switches to inserting. Tab stops count from the start of the entry, not from the screen column,
// so "ab" is padded with six blanks to position 8 although a "? " stands before it. Outer blanks
// are dropped when the entry is read, but blanks made by Right or Tab within it stay.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadLineEditing,
    ::testing::Values(
        EditCase{"overwriteAfterLeft", text("abc") + std::vector{ext(scan::Left), ext(scan::Left)} + text("X"), "aXc"},
        EditCase{"insertMode", text("abc") + std::vector{ext(scan::Home), ext(scan::Ins)} + text("X"), "Xabc"},
        EditCase{"backspace", text("abc") + std::vector{ch(8)}, "ab"},
        EditCase{"backspaceAtStartDeletesAtCursor", text("abc") + std::vector{ext(scan::Home), ch(8)}, "bc"},
        EditCase{"del", text("abc") + std::vector{ext(scan::Home), ext(scan::Del)}, "bc"},
        EditCase{"escErasesAll", text("abc") + std::vector{ch(27)} + text("z"), "z"},
        EditCase{"ctrlEnd", text("abcdef") + std::vector{ext(scan::Home), ext(scan::Right), ext(scan::CtrlEnd)}, "a"},
        EditCase{"rightAtEndAppendsBlank", text("a") + std::vector{ext(scan::Right)} + text("b"), "a b"},
        EditCase{"tabToEight", text("ab") + std::vector{ch(9)} + text("c"), "ab      c"},
        EditCase{"ctrlLeftWord", text("one two") + std::vector{ext(scan::CtrlLeft)} + text("T"), "one Two"},
        EditCase{"upDownNoChange", text("ab") + std::vector{ext(scan::Up), ext(scan::Down)}, "ab"},
        EditCase{"quotedKeepsComma", text("\"a, b\""), "a, b"}, EditCase{"trailingBlanksDropped", text("  Y  "), "Y"},
        EditCase{"longEntryStopsAt255", text(std::string(300, 'x')), std::string(255, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConvertCase {
    const char* name;
    const char* entry;
    std::int16_t expected;
};
std::ostream& operator<<(std::ostream& os, const ConvertCase& c) { return os << c.name; }
class ReadLineInt16 : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ReadLineInt16, ConvertsWithHalvesToEven) {
    LineRun r;
    locate(r.d.screen, 5, 1);
    r.host.type(GetParam().entry);
    r.host.type("\r");
    std::int16_t v = 99;
    r.d.readLine("", &v);
    EXPECT_EQ(v, GetParam().expected);
    EXPECT_EQ(r.d.screen.cursorRow, 6);
}

// 12.5 and 13.5 show both directions of rounding a half to the even neighbour. An empty entry is
// accepted as 0 and is not refused. The hex entry is again a 16-bit pattern, and D works as an
// exponent letter like E.
INSTANTIATE_TEST_SUITE_P(Values, ReadLineInt16,
                         ::testing::Values(ConvertCase{"empty", "", 0}, ConvertCase{"half", "12.5", 12},
                                           ConvertCase{"oddHalf", "13.5", 14}, ConvertCase{"hex", "&HFFFF", -1},
                                           ConvertCase{"octal", "&O17", 15}, ConvertCase{"exponent", "1.5E1", 15},
                                           ConvertCase{"dExponent", "2D2", 200}, ConvertCase{"signs", "-7", -7}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string rowText(const Screen& s, int row);

TEST(ReadLine, RefusedEntryShowsRedoFromStartTwoRowsDownAndAsksAgain) {
    LineRun r;
    locate(r.d.screen, 10, 1);
    // Both answers are queued beforehand. The refused one must be used up to its Enter and no
    // further, or the second prompt would find no 7.
    r.host.type("abc\r7\r");
    std::int16_t v = 0;
    r.d.readLine("", &v);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(rowText(r.d.screen, 10).substr(0, 5), "? abc");
    EXPECT_EQ(rowText(r.d.screen, 11), std::string(80, ' '));
    EXPECT_EQ(rowText(r.d.screen, 12).substr(0, 16), "Redo from start ");
    EXPECT_EQ(rowText(r.d.screen, 13).substr(0, 3), "? 7");
}

TEST(ReadLine, OutOfRangeShowsOverflowBeforeRedo) {
    LineRun r;
    locate(r.d.screen, 10, 1);
    r.host.type("40000\r1\r");
    std::int16_t v = 0;
    r.d.readLine("Press Enter", &v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(rowText(r.d.screen, 10).substr(0, 18), "Press Enter? 40000");
    // 40000 is above 32767. The extra message takes row 12, so the redo line and the repeated
    // prompt each come one row lower than after a plain refusal.
    EXPECT_EQ(rowText(r.d.screen, 12).substr(0, 8), "Overflow");
    EXPECT_EQ(rowText(r.d.screen, 13).substr(0, 15), "Redo from start");
    EXPECT_EQ(rowText(r.d.screen, 14).substr(0, 14), "Press Enter? 1");
}

TEST(ReadLine, CommaInAnUnquotedAnswerIsRefusedAndSingleRoundsOnce) {
    LineRun r;
    locate(r.d.screen, 2, 1);
    r.host.type("Yes, please\rY\r112492218\r");
    std::string answer;
    r.d.readLine("", &answer);
    EXPECT_EQ(answer, "Y");
    float taxpayers = 0;
    r.d.readLine("", &taxpayers);
    // Between 2^26 and 2^27 floats are 8 apart, so 112492218 lies between 112492216 and 112492224
    // and goes to the nearer one.
    EXPECT_EQ(taxpayers, 112492216.0f);
}

TEST(ReadLine, CtrlCBreaksTheProgram) {
    LineRun r;
    r.host.type("12");
    r.host.keys.push_back(ch(3));
    // The break also waits for a key before it ends the program, so the idle hook has to supply
    // one. The "12" already typed is dropped.
    r.host.onIdle = [](test::FakeHost& h) { h.type("x"); };
    double v = 0;
    EXPECT_THROW(r.d.readLine("", &v), ProgramExit);
}

TEST(ReadLine, RepeatedRefusalsAtTheBottomScrollInsteadOfLeavingTheGrid) {
    LineRun r;
    locate(r.d.screen, 28, 1);
    // Each refusal moves the prompt down three rows, as from 10 to 13 above. Six of them from row
    // 28 would lead to row 46 without scrolling.
    for (int i = 0; i < 6; ++i) r.host.type("bad\r");
    r.host.type("5\r");
    std::int16_t v = 0;
    r.d.readLine("", &v);
    EXPECT_EQ(v, 5);
    EXPECT_LE(r.d.screen.cursorRow, 29);
}

// Decodes a text row by matching cells against the font.
std::string rowText(const Screen& s, int row) { return sim::decodeText(s.fb).at(static_cast<std::size_t>(row - 1)); }

} // namespace
