// What every desktop window shares: the test clock and its text, the title notice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/disk_storage.h"
#include "common/window_shell.h"
#include "temp_dir.h"

using korval::Ext;
using korval::LocalTime;
using namespace korval::host;

namespace {

// KORVAL_TEST_CLOCK for the life of one case.
class TestClockVariable {
public:
    explicit TestClockVariable(const char* value) { set(value); }
    ~TestClockVariable() { set(""); }
    TestClockVariable(const TestClockVariable&) = delete;
    TestClockVariable& operator=(const TestClockVariable&) = delete;

private:
    static void set(const char* value) {
#ifdef _WIN32
        (void)_putenv_s("KORVAL_TEST_CLOCK", value);
#else
        (void)setenv("KORVAL_TEST_CLOCK", value, 1);
#endif
    }
};

} // namespace

// The test clock takes exactly what korval-sim's --date and --time take, and refuses a
// day the calendar lacks rather than rolling it into the next month.
TEST(TestClock, TakesTheSimulatorsDatesAndRefusesImpossibleOnes) {
    const auto start = testClockStart("03-15-1993 12:00:00");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->year, 1993);
    EXPECT_EQ(start->month, 3);
    EXPECT_EQ(start->day, 15);
    EXPECT_EQ(start->secondsOfDay, Ext(43200));
    const auto leap = testClockStart("02-29-2024 23:59:59.5");
    ASSERT_TRUE(leap);
    EXPECT_EQ(leap->secondsOfDay, Ext(86399) + Ext(1) / 2);
    EXPECT_FALSE(testClockStart(nullptr));
    EXPECT_FALSE(testClockStart(""));
    for (const char* bad : {"02-31-2027 12:00:00", "02-29-2027 12:00:00", "02-29-1900 00:00:00", "13-01-1993 00:00:00",
                            "03-15-1993 24:00:00", "03-15-1993 12:60:00", "03-15-1993", "03-15-1993  12:00:00",
                            "03-15-1993T12:00:00", "03-15-93 12:00:00", "yesterday"}) {
        try {
            (void)testClockStart(bad);
            ADD_FAILURE() << "took " << bad;
        } catch (const StartupError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("KORVAL_TEST_CLOCK: '") + bad + "'"), std::string::npos)
                << e.what();
        }
    }
}

// On the test clock the time of day passes only by the waits, by as long as each
// lasted but never past the moment it was for, so the window wakes where korval-sim does.
TEST(TestClock, TimePassesOnlyWhileTheProgramWaits) {
    const TestClockVariable variable("12-31-1993 23:59:59");
    WindowClock clock;
    const LocalTime start = clock.now();
    EXPECT_EQ(start.day, 31);
    EXPECT_EQ(clock.now().secondsOfDay, start.secondsOfDay); // reading it moves nothing

    LocalTime deadline = start;
    deadline.secondsOfDay += Ext(1) / 2;
    const Ext asked = clock.secondsUntil(deadline);
    EXPECT_GT(asked, Ext(1) / 2); // a hair past the moment
    EXPECT_LT(asked, Ext(1) / 2 + Ext(1) / 1000);
    clock.waited(Ext(1) / 10); // a key ended it early
    EXPECT_EQ(clock.now().secondsOfDay, start.secondsOfDay + Ext(1) / 10);
    EXPECT_GT(clock.secondsUntil(deadline), Ext(0));
    clock.waited(Ext(5)); // the machine was slow: no further than the moment asked for
    EXPECT_EQ(clock.now().secondsOfDay, start.secondsOfDay + asked);

    // Through midnight into the next year.
    LocalTime next{1994, 1, 1, Ext(1)};
    clock.waited(Ext(100)); // no wait was asked for: nothing passes
    EXPECT_EQ(clock.now().year, 1993);
    clock.waited(clock.secondsUntil(next));
    EXPECT_EQ(clock.now().year, 1994);
    EXPECT_EQ(clock.now().day, 1);
}

// A notice stands in the title for its few seconds, and waits end when it is due to go.
TEST(TitleNotice, StandsForItsTimeThenTheTitleComesBack) {
    TitleNotice notice;
    EXPECT_FALSE(notice.restoreDue(0));
    EXPECT_EQ(notice.capWait(1000, 0), 1000);
    EXPECT_EQ(notice.show("cannot save KORVALDT.DAT: Permission denied; the old file is kept", 100),
              "KORVAL - cannot save KORVALDT.DAT: Permission denied; the old file is kept");
    const Ext due = 100 + Ext(TitleNotice::TITLE_NOTICE_MS) / 1000;
    EXPECT_EQ(notice.capWait(1000, due - Ext(1) / 4), 250);
    EXPECT_EQ(notice.capWait(100, due - 2), 100);
    EXPECT_FALSE(notice.restoreDue(due - Ext(1) / 1000));
    EXPECT_EQ(notice.capWait(1000, due), 1);
    EXPECT_TRUE(notice.restoreDue(due));
    EXPECT_FALSE(notice.restoreDue(due + 1)); // once
    EXPECT_EQ(notice.capWait(1000, due + 1), 1000);
}

// A save that fails is told to the window in the line standard error gets, naming the
// file and what was kept; one that succeeds tells nothing.
TEST(FailedSave, IsToldInTheSameWordsAsOnStandardError) {
    const korval::test::TempDir dir;
    const std::string folderInTheWay = (dir.path() / "KORVALDT.DAT").string();
    std::filesystem::create_directory(folderInTheWay);
    DiskStorage storage;
    std::vector<std::string> told;
    storage.tellFailedSaves([&told](const std::string& line) { told.push_back(line); });

    testing::internal::CaptureStderr();
    EXPECT_NE(storage.replace(folderInTheWay, "1,2,3\r\n"), korval::FileStatus::Ok);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ("korval: " + told[0] + "\n", said);
    EXPECT_NE(told[0].find("cannot save " + folderInTheWay + ": "), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("; the old file is kept"), std::string::npos) << told[0];
    EXPECT_TRUE(std::filesystem::is_directory(folderInTheWay));

    EXPECT_EQ(storage.replace((dir.path() / "OTHER.DAT").string(), "1,2,3\r\n"), korval::FileStatus::Ok);
    EXPECT_EQ(told.size(), 1U);
}
