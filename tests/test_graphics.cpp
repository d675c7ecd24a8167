#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/draw.h"
#include "device/host.h"
#include "device/text.h"
#include "graphics/chart.h"
#include "graphics/sprites.h"
#include "memory_storage.h"
#include "program.h"

namespace korval {
namespace {

// A host that never changes: the graphics procedures only draw, so no time passes,
// no key arrives and nothing needs showing.
class StillHost : public Host {
public:
    LocalTime now() override { return {1993, 3, 15, 43200}; }
    std::optional<KeyPress> takeKey() override { return std::nullopt; }
    void present(const Framebuffer&) override {}
    void idleUntil(LocalTime) override {}
};

// The program as start-up leaves it: mode set, colour 10, sprites and glyphs captured.
class Graphics : public ::testing::Test {
protected:
    void SetUp() override {
        setScreenMode(screen());
        setColor(screen(), 10);
        clearScreen(screen());
        captureCarSprites(p);
        captureDigitGlyphs(p);
    }

    Screen& screen() { return p.dev.screen; }
    int px(int x, int y) { return screen().fb.get(x, y); }

    // Whether the text cell at (row, col) shows exactly the character ch in colour on black.
    bool cellShows(int row, int col, unsigned char ch, int color) {
        clearScreen(*scratch);
        drawCharAt(*scratch, row, col, ch, color);
        const int x0 = 8 * (col - 1), y0 = 16 * (row - 1);
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 8; ++x)
                if (px(x, y) != scratch->fb.get(x, y)) return false;
        return true;
    }
    void expectText(int row, int col, const std::string& text, int color) {
        for (std::size_t i = 0; i < text.size(); ++i)
            EXPECT_TRUE(cellShows(row, col + static_cast<int>(i), static_cast<unsigned char>(text[i]), color))
                << "row " << row << " col " << col + static_cast<int>(i) << " '" << text[i] << "'";
    }

    StillHost host;
    test::MemoryStorage storage;
    Program p{host, storage, FIGURES_FILE};
    std::unique_ptr<Screen> scratch = std::make_unique<Screen>();
};

// ---- Sprites and glyphs -------------------------------------------------------------

TEST_F(Graphics, CapturedBlocksHaveTheirSizesAndStores) {
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.carSprites[k].size(), 500u);
        EXPECT_EQ(blockWidth(p.carSprites[k]), 73);
        EXPECT_EQ(blockHeight(p.carSprites[k]), 23);
    }
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(p.digitGlyphs[n].size(), n < 10 ? 80u : 160u);
        EXPECT_EQ(blockWidth(p.digitGlyphs[n]), n < 10 ? 9 : 25);
        EXPECT_EQ(blockHeight(p.digitGlyphs[n]), 17);
    }
}

TEST_F(Graphics, CaptureLeavesABlankScreenWithTheCursorHome) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) ASSERT_EQ(px(x, y), 0) << x << "," << y;
    EXPECT_EQ(screen().cursorRow, 1);
    EXPECT_EQ(screen().cursorCol, 1);
}

// Block coordinates are screen coordinates shifted up by 3 (the capture starts at y 3).
TEST_F(Graphics, SpriteNumbersSelectBodyStyleAndColour) {
    struct Case {
        int sprite;
        int body;
        bool twoDoor;
    };
    const Case cases[] = {{1, 3, true}, {2, 6, true}, {3, 7, true}, {4, 7, false}, {5, 2, false}, {6, 9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        const BlockStore& b = p.carSprites[c.sprite];
        EXPECT_EQ(blockPixel(b, 28, 18 - 3), c.body); // the body fill's seed
        for (int hubX : {12, 59}) {
            // Two-door: a white radius-2 hubcap inside a dark grey wheel, so the ring at
            // offset 3 is wheel. Four-door: the radius-3 hubcap in body colour reaches it.
            EXPECT_EQ(blockPixel(b, hubX, 19 - 3), c.twoDoor ? 15 : c.body);
            EXPECT_EQ(blockPixel(b, hubX + 2, 19 - 3), c.twoDoor ? 15 : c.body);
            EXPECT_EQ(blockPixel(b, hubX + 3, 19 - 3), c.twoDoor ? 8 : c.body);
            EXPECT_EQ(blockPixel(b, hubX, 19 + 3 - 3), c.twoDoor ? 8 : c.body);
            EXPECT_EQ(blockPixel(b, hubX + 4, 19 - 3), 8); // wheel rim region either way
        }
        // Only the two-door car has the front bumper.
        EXPECT_EQ(blockPixel(b, 70, 17 - 3), c.twoDoor ? 8 : 0);
        // The window band is cut out of both bodies.
        EXPECT_EQ(blockPixel(b, 40, 10 - 3), 0);
        // Nothing but the block's own colours: the body, black, 8, 10 and white hubcaps.
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 73; ++x) {
                const int v = blockPixel(b, x, y);
                ASSERT_TRUE(v == 0 || v == 8 || v == 10 || v == c.body || (c.twoDoor && v == 15))
                    << x << "," << y << " = " << v;
            }
    }
    EXPECT_NE(std::vector(p.carSprites[3].begin(), p.carSprites[3].begin() + 462),
              std::vector(p.carSprites[4].begin(), p.carSprites[4].begin() + 462));
}

TEST_F(Graphics, WheelsCutSolidDiscsIntoTheBody) {
    for (int k : {1, 5}) {
        SCOPED_TRACE(k);
        // Inside the wheel but outside the hubcap, where the body lay before the wheel fill.
        EXPECT_EQ(blockPixel(p.carSprites[k], 12, 15 - 3), 8);
        EXPECT_EQ(blockPixel(p.carSprites[k], 59, 15 - 3), 8);
    }
}

TEST_F(Graphics, GlyphsHoldTheDigitsFromColumnZeroInTheCapturingColour) {
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        const BlockStore& g = p.digitGlyphs[n];
        const int w = blockWidth(g);
        const int digitCols = n < 10 ? 8 : 16;
        int lit = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = blockPixel(g, x, y);
                if (y == 16 || x >= digitCols) {
                    EXPECT_EQ(v, 0) << x << "," << y;
                }
                EXPECT_TRUE(v == 0 || v == 10) << x << "," << y;
                lit += v != 0;
            }
        EXPECT_GT(lit, 0);
    }
    // "10" begins with the same "1" as glyph 1, so both start at block column 0.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(blockPixel(p.digitGlyphs[10], x, y), blockPixel(p.digitGlyphs[1], x, y));
}

TEST_F(Graphics, GlyphsAreTheFontsDigits) {
    clearScreen(*scratch);
    drawCharAt(*scratch, 1, 2, '7', 10);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(blockPixel(p.digitGlyphs[7], x, y), scratch->fb.get(8 + x, y)) << x << "," << y;
}

TEST_F(Graphics, GlyphOneStampedWithOrOnBlackShowsOnlyItsPixels) {
    clearScreen(screen());
    putBlock(screen(), {8, 401}, p.digitGlyphs[1], BlockMode::Or);
    for (int y = 380; y < 440; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inBlock = x >= 8 && x <= 16 && y >= 401 && y <= 417;
            const int want = inBlock ? blockPixel(p.digitGlyphs[1], x - 8, y - 401) : 0;
            ASSERT_EQ(px(x, y), want) << x << "," << y;
            if (want != 0) {
                EXPECT_TRUE(x >= 8 && x <= 15 && y >= 401 && y <= 416);
                EXPECT_EQ(want, 10);
            }
        }
}

// ---- Chart --------------------------------------------------------------------------

struct BarColumn {
    int year;
    int left;
    int top; // topmost bar row in the column
    int color; // colour of the column's top part
    int lowerTop; // conservative bar top in projected columns, else 0
};

constexpr BarColumn COLUMNS[] = {
    {1980, 30, 412, 14, 0},    {1982, 53, 406, 14, 0},    {1984, 76, 397, 14, 0},  {1986, 100, 386, 14, 0},
    {1988, 125, 377, 14, 0},   {1990, 150, 366, 14, 0},   {1992, 173, 349, 14, 0}, {1994, 197, 318, 13, 326},
    {1996, 220, 275, 13, 296}, {1998, 243, 222, 13, 259},
};
constexpr int GRID[] = {248, 268, 288, 308, 328, 348, 368, 388, 408};

// The colour the chart puts at a pixel of the frame rectangle, outside the caption band.
int expectedPlot(int x, int y) {
    for (const BarColumn& c : COLUMNS)
        if (x >= c.left && x <= c.left + 5 && y >= c.top && y <= 427)
            return c.lowerTop != 0 && y >= c.lowerTop ? 4 : c.color;
    if (x == 20 || x == 249 || y == 228 || y == 428) return 10;
    for (int g : GRID)
        if (y == g) return 10;
    return 8;
}

class Chart : public Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        setColor(screen(), 3);
        drawDebtChart(p);
    }
};

TEST_F(Chart, PlotHasFrameGridAndBarsExactly) {
    for (int y = 228; y <= 428; ++y)
        for (int x = 20; x <= 249; ++x) {
            if (y >= 272 && y <= 287 && x >= 32 && x <= 207) continue; // caption band
            ASSERT_EQ(px(x, y), expectedPlot(x, y)) << x << "," << y;
        }
}

TEST_F(Chart, WorstCase1998CutsAboveTheFrame) {
    for (int y = 222; y < 228; ++y)
        for (int x = 243; x <= 248; ++x) EXPECT_EQ(px(x, y), 13) << x << "," << y;
    EXPECT_EQ(px(242, 222), 0);
    EXPECT_EQ(px(249, 222), 0);
    EXPECT_EQ(px(243, 221), 0);
}

TEST_F(Chart, CaptionLiesOnABlackBandAcrossThePlot) {
    expectText(18, 5, "< Trillions of Dollars", 10);
    // The cells beside the caption keep the plot background.
    EXPECT_EQ(px(28, 280), 8);
    EXPECT_EQ(px(210, 280), 8);
}

TEST_F(Chart, LegendAndYearAxis) {
    for (int y = 452; y <= 458; ++y) {
        for (int x = 12; x <= 18; ++x) EXPECT_EQ(px(x, y), 4) << x << "," << y;
        for (int x = 147; x <= 153; ++x) EXPECT_EQ(px(x, y), 13) << x << "," << y;
    }
    for (int y = 451; y <= 459; ++y) {
        EXPECT_EQ(px(11, y), 0);
        EXPECT_EQ(px(19, y), 0);
        EXPECT_EQ(px(146, y), 0);
        EXPECT_EQ(px(154, y), 0);
    }
    EXPECT_EQ(px(15, 451), 0);
    EXPECT_EQ(px(15, 459), 0);
    expectText(29, 4, "= Conservative,", 10);
    expectText(29, 21, "= Worst Case", 10);
    expectText(28, 1, "FY 80 82 84 86 88 90 92 94 96 98", 10);
    // The year line was ended; the legend line was not (no output follows, so the
    // cursor stays where the caption's line end left it).
    EXPECT_EQ(screen().cursorRow, 19);
    EXPECT_EQ(screen().cursorCol, 1);
}

TEST_F(Chart, AxisLabelsAreTheGlyphsLeftOfTheFrame) {
    for (int n = 1; n <= 9; ++n)
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 9; ++x) ASSERT_EQ(px(8 + x, 421 - 20 * n + y), blockPixel(p.digitGlyphs[n], x, y)) << n;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 25; ++x)
            if (x < 20 || 221 + y < 228) { // the frame covers the rest
                ASSERT_EQ(px(x, 221 + y), blockPixel(p.digitGlyphs[10], x, y)) << x << "," << y;
            }
}

TEST_F(Chart, LabelsCombineWithWhatLiesBeneath) {
    fillBox(screen(), {0, 380}, {19, 420}, 1);
    drawDebtChart(p);
    for (int y = 401; y <= 417; ++y)
        for (int x = 8; x <= 16; ++x)
            ASSERT_EQ(px(x, y), blockPixel(p.digitGlyphs[1], x - 8, y - 401) | 1) << x << "," << y;
}

TEST_F(Chart, LeavesColourYellowAndTheMarkerPhaseAlone) {
    EXPECT_EQ(screen().currentColor, 14);
    p.markerLit = 1;
    setColor(screen(), 7);
    drawDebtChart(p);
    EXPECT_EQ(screen().currentColor, 14);
    EXPECT_EQ(p.markerLit, 1);
    expectText(28, 1, "FY", 10); // texts are green whatever the colour before
}

// ---- Marker -------------------------------------------------------------------------

class Marker : public Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        clearScreen(screen());
        p.startDebt = DEFAULT_START_DEBT;
    }
    void grow(double dollars) { p.currentDebt = p.startDebt + dollars; }
    // Exactly the rows first..last of x 185..190 hold colour; everything else is black.
    void expectOnly(int first, int last, int color) {
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 175; x <= 200; ++x) {
                const bool in = x >= 185 && x <= 190 && y >= first && y <= last;
                ASSERT_EQ(px(x, y), in ? color : 0) << x << "," << y;
            }
    }
};

TEST_F(Marker, BoxFollowsTheGrowth) {
    struct Case {
        double growth;
        std::int16_t lit; // markerLit before the step
        int first, last, color;
    };
    const Case cases[] = {
        {0, 0, 347, 349, 15},
        {0, 1, 346, 349, 8},
        {100000000000.0, 0, 344, 346, 15},
        {100000000000.0, 1, 343, 346, 8},
        {33333333333.0, 0, 347, 349, 15}, // just short of a full pixel
        {33333333334.0, 0, 346, 348, 15}, // one dollar more
        {-100000000000.0, 0, 350, 352, 15}, // shrinking debt sinks the marker
        {-1.0, 0, 348, 350, 15}, // floor, not truncation
        {1000000000000.0, 1, 316, 319, 8}, // a trillion: 30 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.growth);
        clearScreen(screen());
        grow(c.growth);
        p.markerLit = c.lit;
        stepDebtMarker(p);
        expectOnly(c.first, c.last, c.color);
        EXPECT_EQ(p.markerLit, 1 - c.lit);
    }
}

TEST_F(Marker, StartDebtLevelDoesNotMoveIt) {
    p.startDebt = 0;
    p.currentDebt = 0;
    stepDebtMarker(p);
    expectOnly(347, 349, 15);
}

TEST_F(Marker, BlinksAndLeavesARowWhenItRisesBetweenTicks) {
    grow(0);
    stepDebtMarker(p);
    EXPECT_EQ(p.markerLit, 1);
    grow(33333333334.0); // k becomes 1 before the dark tick
    stepDebtMarker(p);
    EXPECT_EQ(p.markerLit, 0);
    for (int x = 185; x <= 190; ++x) {
        EXPECT_EQ(px(x, 344), 0);
        for (int y = 345; y <= 348; ++y) EXPECT_EQ(px(x, y), 8) << y;
        EXPECT_EQ(px(x, 349), 15); // the old lit bottom row stays white
    }
    stepDebtMarker(p);
    EXPECT_EQ(p.markerLit, 1);
    for (int x = 185; x <= 190; ++x)
        for (int y = 346; y <= 348; ++y) EXPECT_EQ(px(x, y), 15);
}

TEST_F(Marker, AbsurdGrowthDrawsNothingOnScreenButStillBlinks) {
    for (double growth : {1e300, -1e300, 1e15, -1e15}) {
        SCOPED_TRACE(growth);
        grow(growth);
        const std::int16_t before = p.markerLit;
        stepDebtMarker(p);
        EXPECT_EQ(p.markerLit, 1 - before);
        expectOnly(0, -1, 0);
    }
}

TEST_F(Marker, EatsGridLineFourAndSurvivesAChartRedraw) {
    drawDebtChart(p);
    grow(0);
    stepDebtMarker(p);
    stepDebtMarker(p);
    for (int x = 185; x <= 190; ++x) EXPECT_EQ(px(x, 348), 8);
    EXPECT_EQ(px(184, 348), 10);
    EXPECT_EQ(px(191, 348), 10);

    stepDebtMarker(p); // lit, then the chart is rebuilt as after a reload
    ASSERT_EQ(p.markerLit, 1);
    drawDebtChart(p);
    EXPECT_EQ(p.markerLit, 1);
    for (int x = 185; x <= 190; ++x)
        for (int y = 345; y <= 350; ++y) EXPECT_EQ(px(x, y), expectedPlot(x, y)) << x << "," << y;
    stepDebtMarker(p); // the phase carried over: this tick is dark
    EXPECT_EQ(p.markerLit, 0);
    for (int x = 185; x <= 190; ++x)
        for (int y = 346; y <= 349; ++y) EXPECT_EQ(px(x, y), 8);
}

} // namespace
} // namespace korval
