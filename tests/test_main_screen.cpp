// The main screen as the user sees it: the build's texts, frames, panels and chart;
// the live loop's ticks and their pacing at the defaults; and the car animation with its
// statistics. Scenario runs go through the simulator; the tick-by-tick checks run the
// whole program in process and look at every tick.
#include <gtest/gtest.h>

#include "main_screen_runs.h"

using namespace korval;

namespace {

// ---------------------------------------------------------------------------------
// The screen right after the first tick, at the figures of the worked example.

class FirstTick : public ::testing::Test {
protected:
    static void SetUpTestSuite() { result_ = new sim::SimResult(run({.seconds = "0.06"})); }
    static void TearDownTestSuite() {
        delete result_;
        result_ = nullptr;
    }
    const sim::SimResult& r() const { return *result_; }
    const Framebuffer& fb() const { return result_->fb; }

private:
    static sim::SimResult* result_;
};
sim::SimResult* FirstTick::result_ = nullptr;

TEST_F(FirstTick, TextsStandInTheirRowsAndColours) {
    ASSERT_EQ(r().status, 0) << r().error;
    expectText(r(), 1, 26, "U.S. NATIONAL DEBT - 1993", 'f');
    expectText(r(), 1, 53, settings::AUTHOR_CREDIT, 'a');
    expectText(r(), 3, 4, "Debt Increase in Real Time", 'a');
    expectText(r(), 3, 35, "Debt Increase in Automobile Equivalents", 'a');
    expectText(r(), 6, 7, "$4,438,983,378,733.25", 'e');
    expectText(r(), 9, 5, "Debt Burden per Taxpayer", 'a');
    expectText(r(), 12, 12, "$39,460.36", 'e');
    // computeClock's colour-10 line is printed again in yellow by the build.
    expectText(r(), 25, 38, "Debt Burden per Capita = $17,848.04", 'e');
    const std::string keyLine = "Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit";
    expectText(r(), 30, 1, keyLine, '3');
    EXPECT_EQ(r().text[29].substr(keyLine.size()), std::string(80 - keyLine.size(), ' '));
    // No statistics before the first screenful is complete.
    EXPECT_EQ(colorsAt(r(), 21, 34, 42), std::string(42, '.'));
    EXPECT_EQ(colorsAt(r(), 22, 34, 42), std::string(42, '.'));
}

TEST_F(FirstTick, BeforeItTheDebtFieldIsEmptyAndTheBuildShowsThePerTaxpayerFigure) {
    // The timer still reads the start, short of the set-up's 0.01 s.
    const auto before = run({.seconds = "0.05"});
    EXPECT_EQ(textAt(before, 6, 7, "$4,438,983,378,733.25"), std::string(21, ' '));
    expectText(before, 12, 12, "$39,460.36", 'e');
}

TEST_F(FirstTick, FigureFramesAreSlabFaceShadowBorderAndField) {
    struct Band {
        const char* what;
        Box box;
        int color;
    };
    const Band bands[] = {
        // Debt figure: slab (24, 60)-(237, 116), face (34, 70)-(227, 106), shadow
        // (45, 80)-(222, 99), field (43, 78)-(218, 95), border (43, 78)-(219, 96).
        {"debt slab top", {24, 60, 237, 69}, 9},
        {"debt slab bottom", {24, 107, 237, 116}, 9},
        {"debt slab left", {24, 70, 33, 106}, 9},
        {"debt slab right", {228, 70, 237, 106}, 9},
        {"debt face top", {34, 70, 227, 77}, 13},
        {"debt face bottom", {34, 100, 227, 106}, 13},
        {"debt face left", {34, 78, 42, 99}, 13},
        {"debt face right", {223, 78, 227, 99}, 13},
        {"debt face under the border's left end", {43, 97, 44, 99}, 13},
        {"debt face beside the border's top right", {220, 78, 222, 79}, 13},
        {"debt shadow right", {220, 80, 222, 99}, 4},
        {"debt shadow bottom", {45, 97, 222, 99}, 4},
        {"debt border top", {43, 78, 219, 78}, 2},
        {"debt border bottom", {43, 96, 219, 96}, 2},
        {"debt border left", {43, 78, 43, 96}, 2},
        {"debt border right", {219, 78, 219, 96}, 2},
        {"debt field above the figure", {44, 79, 218, 79}, 0},
        {"debt field left of the figure", {44, 80, 47, 95}, 0},
        {"debt field right of the figure", {216, 80, 218, 95}, 0},
        // Per-taxpayer figure: slab (24, 156)-(237, 212), face (34, 166)-(227, 202),
        // shadow (83, 176)-(175, 195), field (81, 174)-(171, 191), border (81, 174)-(172, 192).
        {"taxpayer slab top", {24, 156, 237, 165}, 9},
        {"taxpayer slab bottom", {24, 203, 237, 212}, 9},
        {"taxpayer slab left", {24, 166, 33, 202}, 9},
        {"taxpayer slab right", {228, 166, 237, 202}, 9},
        {"taxpayer face top", {34, 166, 227, 173}, 13},
        {"taxpayer face bottom", {34, 196, 227, 202}, 13},
        {"taxpayer face left", {34, 174, 80, 195}, 13},
        {"taxpayer face right", {176, 174, 227, 195}, 13},
        {"taxpayer face under the border's left end", {81, 193, 82, 195}, 13},
        {"taxpayer face beside the border's top right", {173, 174, 175, 175}, 13},
        {"taxpayer shadow right", {173, 176, 175, 195}, 4},
        {"taxpayer shadow bottom", {83, 193, 175, 195}, 4},
        {"taxpayer border top", {81, 174, 172, 174}, 2},
        {"taxpayer border bottom", {81, 192, 172, 192}, 2},
        {"taxpayer border left", {81, 174, 81, 192}, 2},
        {"taxpayer border right", {172, 174, 172, 192}, 2},
        {"taxpayer field above the figure", {82, 175, 171, 175}, 0},
        {"taxpayer field left of the figure", {82, 176, 87, 191}, 0},
        {"taxpayer field right of the figure", {168, 176, 171, 191}, 0},
        // Nothing lies between the two frames but the label's row.
        {"between the frames, above the label", {24, 117, 237, 127}, 0},
        {"between the frames, below the label", {24, 144, 237, 155}, 0},
    };
    for (const Band& b : bands) EXPECT_EQ(firstOff(fb(), b.box, b.color), "") << b.what;
    // The figures' cells are yellow glyphs on black and nothing else.
    for (const Box figure : {Box{48, 80, 215, 95}, Box{88, 176, 167, 191}})
        for (int y = figure.y0; y <= figure.y1; ++y)
            for (int x = figure.x0; x <= figure.x1; ++x)
                ASSERT_TRUE(fb().at(x, y) == 0 || fb().at(x, y) == 14) << "(" << x << ", " << y << ")";
}

TEST_F(FirstTick, CarPanelIsAGreyFieldInACyanBorderOfFourPixelsFiveAtTheBottom) {
    for (int y = 55; y <= 300; ++y)
        for (int x = 250; x <= 620; ++x) {
            const bool border = x < 254 || x > 616 || y < 59 || y > 295;
            ASSERT_EQ(fb().at(x, y), border ? 3 : 8) << "(" << x << ", " << y << ")";
        }
    EXPECT_EQ(firstOff(fb(), {250, 54, 620, 54}, 0), "") << "above the panel";
    EXPECT_EQ(firstOff(fb(), {621, 55, 639, 301}, 0), "") << "right of the panel";
    EXPECT_EQ(firstOff(fb(), {238, 55, 249, 221}, 0), "") << "between the frames and the panel";
    EXPECT_EQ(firstOff(fb(), {250, 301, 639, 301}, 0), "") << "under the panel";
}

TEST_F(FirstTick, LowerRightFrameIsACyanRingOfThreePixelsOnBlack) {
    struct Band {
        const char* what;
        Box box;
        int color;
    };
    const Band bands[] = {
        {"margin top", {258, 302, 635, 306}, 0},
        {"margin bottom", {258, 447, 635, 459}, 0},
        {"margin left", {258, 302, 260, 459}, 0},
        {"margin right", {613, 302, 635, 459}, 0},
        {"ring top", {261, 307, 612, 309}, 3},
        {"ring bottom", {261, 444, 612, 446}, 3},
        {"ring left", {261, 307, 263, 446}, 3},
        {"ring right", {610, 307, 612, 446}, 3},
        {"inside, above the per-capita line", {264, 310, 609, 383}, 0},
        {"inside, below the per-capita line", {264, 400, 609, 443}, 0},
        {"inside, left of the per-capita line", {264, 384, 295, 399}, 0},
        {"inside, right of the per-capita line", {584, 384, 609, 399}, 0},
        {"right of the frame", {636, 302, 639, 479}, 0},
        {"under the frame", {256, 460, 639, 463}, 0},
        {"right of the key line", {464, 464, 639, 479}, 0},
    };
    for (const Band& b : bands) EXPECT_EQ(firstOff(fb(), b.box, b.color), "") << b.what;
}

TEST_F(FirstTick, ChartBarsStandInTheirColumnsFromTheirTopsToTheBaseLine) {
    struct Bar {
        const char* year;
        int x0, x1, top, bottom, color;
    };
    // A conservative bar covers the lower part of its year's worst-case bar.
    const Bar bars[] = {
        {"1980", 30, 35, 412, 427, 14},
        {"1982", 53, 58, 406, 427, 14},
        {"1984", 76, 81, 397, 427, 14},
        {"1986", 100, 105, 386, 427, 14},
        {"1988", 125, 130, 377, 427, 14},
        {"1990", 150, 155, 366, 427, 14},
        {"1992", 173, 178, 349, 427, 14},
        {"1994 worst", 197, 202, 318, 325, 13},
        {"1996 worst", 220, 225, 275, 295, 13},
        {"1998 worst", 243, 248, 222, 258, 13},
        {"1994 conservative", 197, 202, 326, 427, 4},
        {"1996 conservative", 220, 225, 296, 427, 4},
        {"1998 conservative", 243, 248, 259, 427, 4},
    };
    for (const Bar& b : bars) {
        EXPECT_EQ(firstOff(fb(), {b.x0, b.top, b.x1, b.bottom}, b.color), "") << b.year;
        EXPECT_NE(fb().at(b.x0, b.top - 1), b.color) << b.year << " reaches above its top";
        EXPECT_NE(fb().at(b.x0 - 1, b.bottom), b.color) << b.year << " is wider on the left";
        EXPECT_NE(fb().at(b.x1 + 1, b.bottom), b.color) << b.year << " is wider on the right";
    }
    // The 1998 worst case cuts through the frame's top edge, and the frame's bottom
    // edge stays under every bar.
    EXPECT_EQ(fb().at(245, 228), 13);
    EXPECT_EQ(firstOff(fb(), {20, 428, 249, 428}, 10), "") << "base line";
}

// ---------------------------------------------------------------------------------
// Figures from the file.

TEST(MainScreenFigures, FromTheFileIncludingNoTaxpayersAndOverflowingBurdens) {
    struct Case {
        const char* what;
        std::string figures, seconds;
        int row, col;
        std::string text;
    };
    const std::string noTaxpayers = "483000000000,4217332692117,0\r\n";
    const Case cases[] = {
        {"tiny figures: debt", "1,2,3\r\n", "0.06", 6, 7, "$                2.46"},
        {"tiny figures: per taxpayer", "1,2,3\r\n", "0.06", 12, 12, "$     0.82"},
        {"tiny figures: per capita", "1,2,3\r\n", "0.06", 25, 38, "Debt Burden per Capita = $     0.00"},
        // With no taxpayers the divisions are skipped: the build prints the figure it
        // still holds (0), and the screen is built and ticks on.
        {"no taxpayers: per taxpayer", noTaxpayers, "0.25", 12, 12, "$     0.00"},
        {"no taxpayers: debt after two ticks", noTaxpayers, "0.25", 6, 7, "$4,438,983,380,417.99"},
        {"no taxpayers: label", noTaxpayers, "0.25", 9, 5, "Debt Burden per Taxpayer"},
        {"no taxpayers: per capita", noTaxpayers, "0.25", 25, 38, "Debt Burden per Capita = $17,848.04"},
        {"no taxpayers: key line", noTaxpayers, "0.25", 30, 1, "Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle"},
        // One to four places too many: "%" and the whole figure.
        {"40 million taxpayers", "483000000000,4217332692117,40000000\r\n", "0.06", 12, 12, "$%110,974.58"},
        // Five or more: "%" and the exponent form, D because the loop prints a double.
        {"40 thousand taxpayers", "483000000000,4217332692117,40000\r\n", "0.06", 12, 12, "$% 11097.46D+04"},
    };
    for (const Case& c : cases) {
        const auto r = run({.seconds = c.seconds, .figures = c.figures});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.error;
        EXPECT_FALSE(r.endedByProgram) << c.what;
        EXPECT_EQ(textAt(r, c.row, c.col, c.text), c.text) << c.what;
    }
}

// ---------------------------------------------------------------------------------
// The live loop, tick by tick, at the default figures.

class LiveLoopAtDefaults : public ::testing::Test {
protected:
    // 40 s cover two screenfuls of cars; the tick that completes the second hands the
    // panel over to the homes screen, which stops the loop.
    static constexpr std::size_t SCREENFUL_TICKS = 180;
    static void SetUpTestSuite() { run_ = runLive(MARCH_15_NOON, "", 40, {SCREENFUL_TICKS}).release(); }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    const LiveRun& live() const { return *run_; }

private:
    static LiveRun* run_;
};
LiveRun* LiveLoopAtDefaults::run_ = nullptr;

TEST_F(LiveLoopAtDefaults, EveryTickAddsOneIncrementAndPrintsBothFiguresFromTheDebt) {
    const LiveRun& r = live();
    ASSERT_EQ(r.ticks.size(), 2 * SCREENFUL_TICKS);
    EXPECT_NEAR(r.base, 4438983377048.507, 1e-3);
    EXPECT_NEAR(r.increment, 1684.7412, 1e-4);
    EXPECT_EQ(r.ticks.front().row6, "$4,438,983,378,733.25");
    double debt = r.base;
    std::set<std::string> perTaxpayerShown;
    for (std::size_t i = 0; i < r.ticks.size(); ++i) {
        const TickRecord& t = r.ticks[i];
        debt = addTick(debt, r.increment);
        ASSERT_EQ(t.debt, debt) << "tick " << i + 1;
        ASSERT_EQ(t.row6, picturedText("$#,###,###,###,###.##", Number::dbl(debt))) << "tick " << i + 1;
        const double perTaxpayer = static_cast<double>(Ext(debt) / r.taxpayers);
        ASSERT_EQ(t.row12, picturedText("$##,###.##", Number::dbl(perTaxpayer))) << "tick " << i + 1;
        perTaxpayerShown.insert(t.row12);
    }
    // The burden crosses a cent within the run: it is worked out afresh at each tick.
    EXPECT_EQ(perTaxpayerShown, (std::set<std::string>{"$39,460.36", "$39,460.37"}));
}

TEST_F(LiveLoopAtDefaults, TicksComeAtTheFirstTimerStepATenthPastThePreviousTick) {
    const LiveRun& r = live();
    const auto expected = pacedTickSteps(MARCH_15_NOON.secondsOfDay, r.ticks.size());
    ASSERT_EQ(r.ticks.size(), expected.size());
    EXPECT_EQ(r.ticks.front().step, 1) << "the first tick comes 0.01 s after the set-up";
    for (std::size_t i = 0; i < r.ticks.size(); ++i) {
        ASSERT_EQ(r.ticks[i].step, expected[i]) << "tick " << i + 1;
        if (i > 0) {
            const long long gap = r.ticks[i].step - r.ticks[i - 1].step;
            EXPECT_TRUE(gap == 2 || gap == 3) << "tick " << i + 1 << " came " << gap << " steps after the last";
        }
    }
}

TEST_F(LiveLoopAtDefaults, MarkerIsLitAndDarkOnAlternateTicks) {
    const LiveRun& r = live();
    // About $221.65 billion grown since the fiscal year began: k = 6 the whole run.
    const int k = 6;
    for (std::size_t i = 0; i < r.ticks.size(); ++i) {
        const TickRecord& t = r.ticks[i];
        const bool lit = i % 2 == 0; // the first step after the program starts is lit
        ASSERT_EQ(t.markerLit, lit ? 1 : 0) << "tick " << i + 1;
        std::vector<int> expected;
        for (int y = MARKER_AREA_Y0; y <= MARKER_AREA_Y1; ++y)
            for (int x = MARKER_AREA_X0; x <= MARKER_AREA_X1; ++x) {
                int c = y == 348 ? 10 : 8; // plot with grid line 4
                const bool inMarker = x >= 185 && x <= 190;
                if (inMarker && lit && y >= 347 - k && y <= 349 - k) c = 15;
                if (inMarker && !lit && y >= 346 - k && y <= 349 - k) c = 8;
                // Once dark, the box leaves plain plot; lit over it leaves the same.
                expected.push_back(c);
            }
        ASSERT_EQ(t.markerArea, expected) << "tick " << i + 1 << (lit ? " (lit)" : " (dark)");
    }
}

TEST_F(LiveLoopAtDefaults, ACarEveryNinthTickFillsTheGridInOrder) {
    const LiveRun& r = live();
    std::set<int> choices;
    // The last tick hands the panel to the homes screen, which draws over it.
    for (std::size_t i = 0; i + 1 < r.ticks.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const int cars = n / 9; // 15000 dollars need nine ticks, and so does each car after
        const int shown = cars == 0 ? 0 : (cars - 1) % 20 + 1;
        ASSERT_EQ(r.ticks[i].slots, firstSlots(shown)) << "tick " << n;
        ASSERT_EQ(r.ticks[i].carCount, cars % 20) << "tick " << n;
        if (n % 9 == 0) {
            ASSERT_GE(r.ticks[i].carChoice, 1);
            ASSERT_LE(r.ticks[i].carChoice, 6);
            choices.insert(r.ticks[i].carChoice);
        }
    }
    EXPECT_GE(choices.size(), 3u) << "forty cars from six equally likely pictures";
}

TEST_F(LiveLoopAtDefaults, AFullScreenfulIsTwentyCarsXoredOnTheGreyFieldAndItsStatistics) {
    const LiveRun& r = live();
    ASSERT_TRUE(r.frames.count(SCREENFUL_TICKS));
    const Framebuffer& fb = r.frames.at(SCREENFUL_TICKS);
    for (int y = 55; y <= 300; ++y)
        for (int x = 250; x <= 620; ++x) {
            int expected = x < 254 || x > 616 || y < 59 || y > 295 ? 3 : 8;
            for (int j = 0; j < 20; ++j) {
                const int u = x - slotX(j), v = y - slotY(j);
                if (u < 0 || u >= CAR_W || v < 0 || v >= CAR_H) continue;
                const int choice = r.ticks[static_cast<std::size_t>(9 * (j + 1) - 1)].carChoice;
                ASSERT_GE(choice, 1);
                ASSERT_LE(choice, 6);
                expected = 8 ^ blockPixel(r.sprites[choice], u, v);
            }
            ASSERT_EQ(fb.at(x, y), expected) << "(" << x << ", " << y << ")";
        }

    // The screenful began at the set-up and ended at the tick of its twentieth car.
    const Ext t0 = MARCH_15_NOON.secondsOfDay;
    const long long endStep = pacedTickSteps(t0, SCREENFUL_TICKS).back();
    const float seconds = static_cast<float>(Ext(timerAt(t0, endStep)) - timerAt(t0, 0));
    const int whole = static_cast<int>(std::floor(seconds));
    const int perHour = static_cast<int>(std::floor(static_cast<float>(Ext(72000) / seconds)));
    ASSERT_GE(perHour, 1000);
    ASSERT_LT(perHour, 10000);
    char perHourText[32];
    std::snprintf(perHourText, sizeof perHourText, " %d,%03d", perHour / 1000, perHour % 1000);
    EXPECT_EQ(textAt(fb, 21, 42, 28), " 20 Cars in " + std::to_string(whole) + " seconds.     ");
    EXPECT_EQ(textAt(fb, 22, 43, 23), std::string(perHourText) + " Cars per hour   ");
}

// The same statistics line through the simulator, between the first and the second
// screenful (the second one's end brings the homes screen).
TEST(CarStatistics, FirstScreenfulShowsTwentyCarsAndTheirRate) {
    const auto r = run({.seconds = "30"});
    ASSERT_EQ(r.status, 0) << r.error;
    const Ext t0 = MARCH_15_NOON.secondsOfDay;
    const long long endStep = pacedTickSteps(t0, 180).back();
    const float seconds = static_cast<float>(Ext(timerAt(t0, endStep)) - timerAt(t0, 0));
    const int perHour = static_cast<int>(std::floor(static_cast<float>(Ext(72000) / seconds)));
    char expected21[40], expected22[40];
    std::snprintf(expected21, sizeof expected21, " 20 Cars in %d seconds.     ", static_cast<int>(std::floor(seconds)));
    std::snprintf(expected22, sizeof expected22, " %d,%03d Cars per hour   ", perHour / 1000, perHour % 1000);
    expectText(r, 21, 42, expected21, 'e');
    expectText(r, 22, 43, expected22, 'e');
    // Within the second screenful the grid refills from its first slot.
    const unsigned slots = occupiedSlots(r.fb);
    EXPECT_NE(slots, 0u);
    EXPECT_EQ(slots & (slots + 1), 0u) << "cars stand in the first slots only";
}

TEST(CarStatistics, AScreenfulAcrossMidnightShowsItsNegativeDurationAndRate) {
    const auto r = run({.seconds = "25", .date = "12-31-1992", .time = "23:59:50"});
    ASSERT_EQ(r.status, 0) << r.error;
    const Ext t0 = 86390;
    const long long endStep = pacedTickSteps(t0, 180).back();
    const float seconds = static_cast<float>(Ext(timerAt(t0, endStep)) - timerAt(t0, 0));
    ASSERT_LT(seconds, -86000);
    const int perHour = static_cast<int>(std::floor(static_cast<float>(Ext(72000) / seconds)));
    ASSERT_EQ(perHour, -1);
    // A negative number has no blank before it.
    expectText(r, 21, 42, " 20 Cars in-" + std::to_string(-static_cast<int>(std::floor(seconds))) + " seconds.     ",
               'e');
    expectText(r, 22, 43, "    -1 Cars per hour   ", 'e');
}

TEST(CarStatistics, WithoutADeficitTheDebtStandsAndNoCarComes) {
    const auto r = run({.seconds = "5", .figures = "0,4217332692117,112492216\r\n"});
    ASSERT_EQ(r.status, 0) << r.error;
    expectText(r, 6, 7, "$4,217,332,692,117.00", 'e');
    EXPECT_EQ(occupiedSlots(r.fb), 0u);
    EXPECT_EQ(firstOff(r.fb, {254, 59, 616, 295}, 8), "");
}

// ---------------------------------------------------------------------------------
// Midnight.

} // namespace
