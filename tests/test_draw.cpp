// Drawing on the screen: its state, lines and boxes, circles, ellipses and arcs, and
// flood fill.
#include <gtest/gtest.h>

#include "draw_fixture.h"

// --- screen state ----------------------------------------------------------------

TEST_F(Draw, ScreenModeAndClearResetTheRightState) {
    setColor(s, 4);
    s.cursorRow = 7, s.cursorCol = 30;
    setPixel(s, {3, 3});
    clearScreen(s);
    EXPECT_TRUE(pixelsOf(s.fb).empty());
    EXPECT_EQ(s.currentColor, 4);
    EXPECT_EQ(s.cursorRow, 1);
    EXPECT_EQ(s.cursorCol, 1);

    setPixel(s, {3, 3});
    s.cursorRow = 9;
    // Unlike `clearScreen`, which kept colour 4 above, setting the mode also puts the current
    // colour back to 15. Code that sets a colour must therefore do so after the mode.
    setScreenMode(s);
    EXPECT_TRUE(pixelsOf(s.fb).empty());
    EXPECT_EQ(s.currentColor, 15);
    EXPECT_EQ(s.cursorRow, 1);
    EXPECT_EQ(s.cursorCol, 1);
}

TEST_F(Draw, SetColorRejectsColoursOutsideThePalette) {
    setColor(s, 9);
    // Both ends are tried just outside the range of 0 to 15, and the refused call must leave the
    // earlier colour in force.
    for (int bad : {16, -1, 255}) {
        EXPECT_EQ(failureCode([&] { setColor(s, bad); }), failure::ILLEGAL_FUNCTION_CALL) << bad;
        EXPECT_EQ(s.currentColor, 9);
    }
    setColor(s, 0);
    EXPECT_EQ(s.currentColor, 0);
}

TEST_F(Draw, OmittedColourIsCurrentAndColourAbove15Is15) {
    setColor(s, 6);
    setPixel(s, {1, 1});
    setPixel(s, {2, 1}, 20);
    drawLine(s, {0, 5}, {3, 5}, 99);
    // 16 is limited to 15, not reduced to its low four bits, which would give 0. Drawing calls
    // accept such colours, whereas `setColor` fails on them.
    fillBox(s, {0, 8}, {1, 8}, 16);
    EXPECT_EQ(s.fb.at(1, 1), 6);
    EXPECT_EQ(s.fb.at(2, 1), 15);
    EXPECT_EQ(s.fb.at(3, 5), 15);
    EXPECT_EQ(s.fb.at(1, 8), 15);
}

TEST_F(Draw, LastPointAfterEachOperation) {
    BlockStore store(200);
    struct Case {
        const char* name;
        std::function<void(Screen&)> op;
        Point expected;
    };
    // The order matters at the end: `putBlock` draws the block that the `captureBlock` case before
    // it left in `store`. Boxes and captures leave the second corner as it was given, even when it
    // is the upper left one.
    const std::vector<Case> cases = {
        {"drawLine", [](Screen& s) { drawLine(s, {10, 10}, {20, 30}); }, {20, 30}},
        {"drawLineTo", [](Screen& s) { drawLineTo(s, {40, 5}); }, {40, 5}},
        {"drawBox", [](Screen& s) { drawBox(s, {50, 60}, {5, 6}); }, {5, 6}},
        {"fillBox", [](Screen& s) { fillBox(s, {50, 60}, {7, 8}); }, {7, 8}},
        {"drawCircle", [](Screen& s) { drawCircle(s, {100, 90}, 10); }, {100, 90}},
        {"floodFill", [](Screen& s) { floodFill(s, {300, 200}, 2, 2); }, {300, 200}},
        {"setPixel", [](Screen& s) { setPixel(s, {33, 44}); }, {33, 44}},
        {"setPixel off screen", [](Screen& s) { setPixel(s, {700, 10}); }, {700, 10}},
        {"captureBlock", [&](Screen& s) { captureBlock(s, {12, 9}, {4, 3}, store); }, {4, 3}},
        {"putBlock", [&](Screen& s) { putBlock(s, {70, 80}, store, BlockMode::Xor); }, {70, 80}},
    };
    for (const auto& c : cases) {
        // None of the expected points is (1, 1), so an operation that forgets to set the last
        // point cannot pass on a leftover. It is also where `drawLineTo` starts.
        s.lastPoint = {1, 1};
        const auto before = s.fb.generation();
        c.op(s);
        EXPECT_EQ(s.lastPoint, c.expected) << c.name;
        // These two cases leave the picture as it was, one by only reading pixels and the other by
        // drawing outside the screen. The rest must change the generation so that a watcher of the
        // picture notices.
        if (std::string(c.name) != "captureBlock" && std::string(c.name) != "setPixel off screen") {
            EXPECT_NE(s.fb.generation(), before) << c.name << " must mark the picture changed";
        }
    }
}

// --- lines and boxes -------------------------------------------------------------

TEST_F(Draw, LinePixelSets) {
    struct Case {
        const char* name;
        Point from, to;
        PixelSet expected;
    };
    // Where a line passes halfway between two pixels, the one towards the far end is taken. From
    // (100,100) to (102,101) it meets x = 101 at y = 100.5 and lights 101, while the rising line
    // from (100,101) to (102,100) lights 100. The reversed cases give the same pixels because
    // tracing still starts at the left end.
    const std::vector<Case> cases = {
        {"shallow", {100, 100}, {105, 102}, {{100, 100}, {101, 100}, {102, 101}, {103, 101}, {104, 102}, {105, 102}}},
        {"steep", {100, 100}, {102, 105}, {{100, 100}, {100, 101}, {101, 102}, {101, 103}, {102, 104}, {102, 105}}},
        // Traced from the left end: from the right it would give (101,100) instead.
        {"shallow reversed", {102, 101}, {100, 100}, {{100, 100}, {101, 101}, {102, 101}}},
        {"rising", {100, 101}, {102, 100}, {{100, 101}, {101, 100}, {102, 100}}},
        {"rising reversed", {102, 100}, {100, 101}, {{100, 101}, {101, 100}, {102, 100}}},
        // Traced upwards from (100,105); from the top end the set would differ.
        {"steep reversed",
         {102, 100},
         {100, 105},
         {{100, 105}, {100, 104}, {101, 103}, {101, 102}, {102, 101}, {102, 100}}},
        {"diagonal", {0, 3}, {3, 0}, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {"single point", {5, 5}, {5, 5}, {{5, 5}}},
        // Clipping keeps the positions of the unclipped line.
        {"clipped", {-2, -1}, {2, 1}, {{0, 0}, {1, 1}, {2, 1}}},
        {"clipped right", {637, 479}, {645, 479}, {{637, 479}, {638, 479}, {639, 479}}},
    };
    for (const auto& c : cases) {
        clearScreen(s);
        drawLine(s, c.from, c.to, 3);
        EXPECT_EQ(pixelsOf(s.fb), c.expected) << c.name;
    }
}

TEST_F(Draw, VerticalLineAndBoxOutline) {
    drawLine(s, {20, 228}, {20, 428}, 7);
    PixelSet line = pixelsOf(s.fb);
    EXPECT_EQ(line.size(), 201u);
    for (auto [x, y] : line) EXPECT_EQ(x, 20);

    clearScreen(s);
    drawBox(s, {20, 228}, {249, 428}, 7);
    PixelSet expected;
    // The corners are inserted by both loops, which does no harm in a set.
    for (int y = 228; y <= 428; ++y) expected.insert({20, y}), expected.insert({249, y});
    for (int x = 20; x <= 249; ++x) expected.insert({x, 228}), expected.insert({x, 428});
    EXPECT_EQ(pixelsOf(s.fb), expected);
}

TEST_F(Draw, FillBoxAnyCornerOrderAndClipped) {
    fillBox(s, {30, 40}, {35, 44}, 5);
    const PixelSet forward = pixelsOf(s.fb);
    // Both corners belong to the box, so 30 to 35 is six columns and 40 to 44 is five rows.
    EXPECT_EQ(forward.size(), 6u * 5u);
    for (auto [a, b] : std::vector<std::pair<Point, Point>>{{{35, 44}, {30, 40}}, {{30, 44}, {35, 40}}}) {
        clearScreen(s);
        fillBox(s, a, b, 5);
        EXPECT_EQ(pixelsOf(s.fb), forward);
    }

    clearScreen(s);
    fillBox(s, {642, 485}, {636, 476}, 2);
    // Of the columns 636 to 642 and the rows 476 to 485, only those up to 639 and 479 are on the
    // screen, four of each.
    EXPECT_EQ(pixelsOf(s.fb).size(), 4u * 4u);
    EXPECT_EQ(s.fb.at(639, 479), 2);
    EXPECT_EQ(s.fb.at(636, 476), 2);
}

// --- circles, ellipses, arcs -----------------------------------------------------

TEST_F(Draw, CircleOfRadiusFive) {
    drawCircle(s, {12, 19}, 5, 4);
    const PixelSet ps = pixelsOf(s.fb);
    // First-octant offsets of the midpoint circle, worked by hand, and their images.
    PixelSet expected;
    // Swapping the two offsets and changing their signs gives the other seven octants, so (3,4)
    // also covers (4,3). Repeated points, such as those with a zero offset, merge in the set.
    for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 4}})
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                expected.insert({12 + sx * a, 19 + sy * b});
                expected.insert({12 + sx * b, 19 + sy * a});
            }
    EXPECT_EQ(ps, expected);
    for (auto [x, y] : ps) {
        // Mirroring about column 12 maps x to 24 - x, and mirroring about row 19 maps y to 38 - y.
        EXPECT_TRUE(ps.count({24 - x, y})) << x << "," << y;
        EXPECT_TRUE(ps.count({x, 38 - y})) << x << "," << y;
    }
    const Bounds b = boundsOf(ps);
    EXPECT_EQ(b.minX, 7);
    EXPECT_EQ(b.maxX, 17);
}

TEST_F(Draw, RadiusRoundsHalfToEven) {
    // 2.5 goes down to 2 and 3.5 up to 4, the even neighbours. A radius of 0.4 becomes 0 and still
    // draws the centre pixel.
    for (auto [radius, reach] : std::vector<std::pair<float, int>>{{2.5f, 2}, {3.5f, 4}, {0.4f, 0}, {6.6f, 7}}) {
        clearScreen(s);
        drawCircle(s, {100, 100}, radius, 1);
        const Bounds b = boundsOf(pixelsOf(s.fb));
        EXPECT_EQ(b.maxX - 100, reach) << radius;
    }
}

TEST_F(Draw, EllipsesAreScaledOnOneAxisAndSymmetric) {
    struct Case {
        float radius, aspect;
        int width, height;
    };
    // 0.18 gives A = 46: vertical reach (34 * 46 + 128) / 256 = 6. 2 gives A = 128 horizontally.
    const std::vector<Case> cases = {{34, 0.18f, 69, 13}, {10, 2.0f, 11, 21}, {20, 1.0f, 41, 41}, {30, 0.26f, 61, 17}};
    for (const auto& c : cases) {
        clearScreen(s);
        drawCircle(s, {320, 240}, c.radius, 6, {.aspect = c.aspect});
        const PixelSet ps = pixelsOf(s.fb);
        const Bounds b = boundsOf(ps);
        // A reach of r on each side makes 2r + 1 pixels: the vertical reach of 6 gives a height of
        // 13. Above 1 the aspect shrinks the width instead: (10 * 128 + 128) / 256 = 5 gives a
        // width of 11, while the height keeps the full radius.
        EXPECT_EQ(b.maxX - b.minX + 1, c.width) << c.aspect;
        EXPECT_EQ(b.maxY - b.minY + 1, c.height) << c.aspect;
        for (auto [x, y] : ps) {
            ASSERT_TRUE(ps.count({640 - x, y})) << c.aspect << " at " << x << "," << y;
            ASSERT_TRUE(ps.count({x, 480 - y})) << c.aspect << " at " << x << "," << y;
        }
    }
}

TEST_F(Draw, ArcsCoverOnlyTheirAngles) {
    constexpr double pi = std::numbers::pi;
    struct Case {
        std::optional<float> start, end;
        double from, to; // the expected range, counterclockwise
    };
    const std::vector<Case> cases = {
        {2.05f, 1.17f, 2.05, 1.17},   {0.0f, static_cast<float>(pi / 2), 0, pi / 2},
        {std::nullopt, 3.0f, 0, 3.0}, {4.77f, std::nullopt, 4.77, 2 * pi},
        {6.28f, 4.77f, 6.28, 4.77},
    };
    // Full circle to know which outline points exist.
    drawCircle(s, {320, 240}, 40, 1);
    const PixelSet full = pixelsOf(s.fb);
    // On a radius of 40 neighbouring pixels are about 1/40 = 0.025 apart in angle, so 0.03 allows
    // roughly one pixel at each end. Points within the margin may be drawn or not.
    const double margin = 0.03;
    for (const auto& c : cases) {
        clearScreen(s);
        drawCircle(s, {320, 240}, 40, 2, {.start = c.start, .end = c.end});
        const PixelSet arc = pixelsOf(s.fb);
        // `fmod` keeps the sign of its argument, so a negative angle such as 0 - margin needs a
        // full turn added to land in the range.
        auto norm = [&](double a) {
            a = std::fmod(a, 2 * pi);
            return a < 0 ? a + 2 * pi : a;
        };
        // When the start is above the end, the arc passes through angle 0: 2.05 to 1.17 takes in
        // 2.05 up to 2 pi and then 0 up to 1.17.
        auto within = [&](double a, double lo, double hi) {
            lo = norm(lo), hi = norm(hi);
            return lo <= hi ? (a >= lo && a <= hi) : (a >= lo || a <= hi);
        };
        for (auto [x, y] : full) {
            const double a = screenAngle(x - 320, y - 240);
            if (within(a, c.from + margin, c.to - margin)) {
                EXPECT_TRUE(arc.count({x, y})) << c.from << ".." << c.to << " misses angle " << a;
            }
            if (!within(a, c.from - margin, c.to + margin)) {
                EXPECT_FALSE(arc.count({x, y})) << c.from << ".." << c.to << " has angle " << a;
            }
        }
    }
}

TEST_F(Draw, EllipseArcLeavesTheTopOpen) {
    drawCircle(s, {200, 100}, 34, 4, {.start = 2.05f, .end = 1.17f, .aspect = 0.18f});
    // The gap from 1.17 to 2.05 contains pi/2, about 1.57, so the top pixel is left out. With a
    // vertical reach of 6, the top and bottom are at rows 94 and 106.
    EXPECT_EQ(s.fb.at(200, 94), 0); // top, angle pi/2
    EXPECT_EQ(s.fb.at(200, 106), 4); // bottom
    EXPECT_EQ(s.fb.at(166, 100), 4); // left
    EXPECT_EQ(s.fb.at(234, 100), 4); // right
}

TEST_F(Draw, NegativeAngleAlsoDrawsItsRadius) {
    // The sign only asks for the radius; the arc itself starts at pi/2, the top. It runs
    // counterclockwise to the left point (280, 240), so the right point at angle 0 stays blank.
    drawCircle(s, {320, 240}, 40, 5, {.start = -static_cast<float>(std::numbers::pi / 2), .end = 3.1415927f});
    for (int y = 200; y <= 240; ++y) EXPECT_EQ(s.fb.at(320, y), 5) << y;
    // The end angle is positive, so no radius towards the left.
    EXPECT_EQ(s.fb.at(300, 240), 0);
    EXPECT_EQ(s.fb.at(280, 240), 5);
    EXPECT_EQ(s.fb.at(360, 240), 0);
}

TEST_F(Draw, CircleFailures) {
    struct Case {
        const char* name;
        float radius;
        ArcOptions arc;
        int code;
    };
    // 32767.5 rounds to the even 32768, one too many for 16 bits. The float 6.2831855 is slightly
    // above the true 2 pi, so the limit has to be compared at single precision or the two exact
    // cases would be refused.
    const std::vector<Case> cases = {
        {"negative radius", -1.0f, {}, failure::ILLEGAL_FUNCTION_CALL},
        {"huge radius", 40000.0f, {}, failure::OVERFLOW},
        {"radius rounding to 32768", 32767.5f, {}, failure::OVERFLOW},
        {"start above 2 pi", 10.0f, {.start = 6.3f}, failure::ILLEGAL_FUNCTION_CALL},
        {"end below -2 pi", 10.0f, {.end = -6.3f}, failure::ILLEGAL_FUNCTION_CALL},
        {"start exactly 2 pi", 10.0f, {.start = 6.2831855f}, 0},
        {"end exactly -2 pi", 10.0f, {.end = -6.2831855f}, 0},
    };
    for (const auto& c : cases) {
        clearScreen(s);
        EXPECT_EQ(failureCode([&] { drawCircle(s, {320, 240}, c.radius, 3, c.arc); }), c.code) << c.name;
        if (c.code != 0) {
            // The arguments must be checked before the first pixel is drawn, so that a refused
            // circle leaves no part of itself behind.
            EXPECT_TRUE(pixelsOf(s.fb).empty()) << c.name;
        }
    }
}

TEST_F(Draw, CirclePointsOffScreenAreSkipped) {
    drawCircle(s, {0, 0}, 10, 3);
    const PixelSet ps = pixelsOf(s.fb);
    EXPECT_TRUE(ps.count({10, 0}));
    EXPECT_TRUE(ps.count({0, 10}));
    for (auto [x, y] : ps) EXPECT_TRUE(x >= 0 && y >= 0);
}

// --- flood fill ------------------------------------------------------------------

TEST_F(Draw, TriangleOutlineFloodFilled) {
    drawLine(s, {447, 121}, {457, 125}, 9);
    drawLineTo(s, {457, 117}, 9);
    // Each `drawLineTo` starts where the previous line ended, and this one returns to the first
    // point. A gap in the outline would let the fill run out over the screen.
    drawLineTo(s, {447, 121}, 9);
    const std::size_t outline = pixelsOf(s.fb).size();
    ASSERT_EQ(s.fb.at(455, 121), 0);
    floodFill(s, {455, 121}, 9, 9);

    const PixelSet filled = pixelsOf(s.fb);
    EXPECT_GT(filled.size(), outline);
    EXPECT_EQ(s.fb.at(455, 121), 9);
    EXPECT_EQ(s.fb.at(450, 121), 9);
    // Nothing leaked out, and every row of the triangle is one solid run.
    const Bounds b = boundsOf(filled);
    EXPECT_EQ(b.minX, 447);
    EXPECT_EQ(b.maxX, 457);
    EXPECT_EQ(b.minY, 117);
    EXPECT_EQ(b.maxY, 125);
    for (int y = 117; y <= 125; ++y) {
        int first = -1, last = -1, count = 0;
        for (int x = 440; x <= 460; ++x) {
            if (s.fb.at(x, y) != 9) continue;
            if (first < 0) first = x;
            last = x;
            ++count;
        }
        // A row is solid when its count equals the distance from its first to its last pixel plus
        // one. An empty row fails too: 0 against -1 - -1 + 1 = 1.
        EXPECT_EQ(count, last - first + 1) << "row " << y;
    }
}

TEST_F(Draw, FloodFillDoesNotPassADiagonalBorder) {
    drawBox(s, {100, 100}, {140, 140}, 4);
    drawLine(s, {100, 100}, {140, 140}, 4);
    // The fill must spread only sideways, up and down. The pixels of the diagonal touch only at
    // their corners, and a diagonal step would slip between them into the other half.
    floodFill(s, {130, 110}, 2, 4);
    const PixelSet filled = pixelsOf(s.fb, 2);
    // Strictly inside the box and above the diagonal: local x > y for x, y in 1..39.
    EXPECT_EQ(filled.size(), 39u * 38u / 2u);
    for (auto [x, y] : filled) EXPECT_GT(x, y);
    EXPECT_EQ(s.fb.at(110, 130), 0);
}

TEST_F(Draw, FloodFillPaintsOverEveryOtherColour) {
    drawBox(s, {200, 200}, {220, 220}, 4);
    setPixel(s, {205, 205}, 7);
    // The fill starts below this row, so stopping at pixels that already have the fill colour
    // would leave the part above it unpainted.
    drawLine(s, {201, 210}, {219, 210}, 2); // already the fill colour, and a wall across
    fillBox(s, {212, 212}, {219, 219}, 11);
    setPixel(s, {300, 300}, 7); // outside, must stay
    floodFill(s, {201, 219}, 2, 4);
    EXPECT_EQ(pixelsOf(s.fb, 2).size(), 19u * 19u);
    // The outline keeps its colour: 21 * 21 - 19 * 19 = 80 pixels.
    EXPECT_EQ(pixelsOf(s.fb, 4).size(), 80u);
    EXPECT_EQ(s.fb.at(300, 300), 7);
    EXPECT_EQ(s.fb.at(199, 210), 0);
}

TEST_F(Draw, FloodFillWithFillEqualToBorder) {
    drawCircle(s, {320, 240}, 30, 9);
    // Each pixel painted here looks like border straight away, yet the fill must still reach the
    // whole inside. It stops at the circle: 320 - 30 = 290 is the leftmost column, and 289 stays
    // blank.
    floodFill(s, {320, 240}, 9, 9);
    EXPECT_EQ(s.fb.at(320, 240), 9);
    EXPECT_EQ(s.fb.at(300, 240), 9);
    EXPECT_EQ(s.fb.at(289, 240), 0);
    const Bounds b = boundsOf(pixelsOf(s.fb));
    EXPECT_EQ(b.minX, 290);
    EXPECT_EQ(b.maxY, 270);
}

TEST_F(Draw, FloodFillBoundedByTheScreenEdge) {
    setPixel(s, {0, 0}, 7);
    setPixel(s, {639, 479}, 1);
    // Colour 4 is nowhere on the screen, so only the edges stop the fill. It must paint over the 7
    // in one corner and cope with the pixel already coloured 1 in the other.
    floodFill(s, {320, 240}, 1, 4);
    EXPECT_EQ(pixelsOf(s.fb, 1).size(), 640u * 480u);
}

TEST_F(Draw, FloodFillThatDoesNothing) {
    drawBox(s, {10, 10}, {20, 20}, 4);
    const Screen before = s;
    // A start on the border paints nothing, instead of spreading to either side of it. Starts
    // outside the screen are ignored without a failure, which would otherwise end this test.
    floodFill(s, {10, 15}, 2, 4); // on the border colour
    EXPECT_TRUE(sameScreen(s.fb, before.fb));
    floodFill(s, {-1, 15}, 2, 4); // off screen
    floodFill(s, {15, 480}, 2, 4);
    EXPECT_TRUE(sameScreen(s.fb, before.fb));
}
