/*
 * Checks the drawing and image-block routines pixel by pixel on a 640 by 480 screen. The fixture
 * sets the screen mode before its tests; a test draws, and pixelsOf turns the picture into a set
 * of coordinates to compare with pixels worked out by hand or by a simple rule. Tables of cases
 * share one screen, so what a case compares is cleared or reset before it. failureCode turns a
 * thrown failure into its number, so refused and accepted calls can share a table. Image blocks
 * pass through a BlockStore, which captureBlock fills and putBlock and blockPixel read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "device/draw.h"
#include "device/failure.h"

using namespace korval;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// With the default colour -1 it collects whatever is not 0, so drawing in colour 0 goes unseen.
PixelSet pixelsOf(const Framebuffer& fb, int color = -1) {
    PixelSet out;
    for (int y = 0; y < Framebuffer::H; ++y)
        for (int x = 0; x < Framebuffer::W; ++x)
            if (color < 0 ? fb.at(x, y) != 0 : fb.at(x, y) == color) out.insert({x, y});
    return out;
}

// Starts inside out, so the first pixel sets all four limits. An empty set leaves it that way,
// with maxX far below minX.
struct Bounds {
    int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
};

Bounds boundsOf(const PixelSet& ps) {
    Bounds b;
    for (auto [x, y] : ps) {
        b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
        b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
    }
    return b;
}

// Gives 0 when nothing is thrown. Other exception types pass through and fail the test.
int failureCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunTimeFailure& e) {
        return e.code;
    }
    return 0;
}

bool sameScreen(const Framebuffer& a, const Framebuffer& b) {
    return std::memcmp(a.data(), b.data(), static_cast<std::size_t>(Framebuffer::W) * Framebuffer::H) == 0;
}

// Converts to unsigned so that words with the top bit set compare equal to constants such as
// 0x8020. n must not exceed the store's size.
std::vector<std::uint16_t> words(const BlockStore& b, std::size_t n) {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint16_t>(b[i]));
    return out;
}

// Angle of a screen offset, counterclockwise as seen, in [0, 2 pi).
double screenAngle(int dx, int dy) {
    // Screen rows grow downwards, so dy is negated: the offset (0, -40) gives pi / 2. Straight
    // left, dy = 0 becomes -0.0, atan2 returns -pi and the shift below makes it pi.
    double a = std::atan2(-static_cast<double>(dy), static_cast<double>(dx));
    return a < 0 ? a + 2 * std::numbers::pi : a;
}

class Draw : public ::testing::Test {
protected:
    void SetUp() override { setScreenMode(s); }
    Screen s;
};

} // namespace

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
    setScreenMode(s);
    EXPECT_TRUE(pixelsOf(s.fb).empty());
    EXPECT_EQ(s.currentColor, 15);
    EXPECT_EQ(s.cursorRow, 1);
    EXPECT_EQ(s.cursorCol, 1);
}

TEST_F(Draw, SetColorRejectsColoursOutsideThePalette) {
    setColor(s, 9);
    // A refused colour must leave the current one alone. The drawing routines behave differently:
    // they turn a colour above 15 into 15.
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
    fillBox(s, {0, 8}, {1, 8}, 16);
    EXPECT_EQ(s.fb.at(1, 1), 6);
    EXPECT_EQ(s.fb.at(2, 1), 15);
    EXPECT_EQ(s.fb.at(3, 5), 15);
    EXPECT_EQ(s.fb.at(1, 8), 15);
}

TEST_F(Draw, LastPointAfterEachOperation) {
    // Shared by the last two cases: captureBlock fills it and putBlock then draws it, so their
    // order matters.
    BlockStore store(200);
    struct Case {
        const char* name;
        std::function<void(Screen&)> op;
        Point expected;
    };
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
        s.lastPoint = {1, 1};
        const auto before = s.fb.generation();
        c.op(s);
        EXPECT_EQ(s.lastPoint, c.expected) << c.name;
        // These two change no pixel, so the generation is not checked for them.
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
    // Each column, or row for a steep line, takes the nearest pixel; a tie goes towards the end
    // being traced to. For shallow, y rises by 0.4 a column: 0, 0.4, 0.8, 1.2, 1.6, 2 round to 0,
    // 0, 1, 1, 2, 2. In clipped, x = 1 lies at y = 0.5 and goes to 1.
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
    for (int y = 228; y <= 428; ++y) expected.insert({20, y}), expected.insert({249, y});
    for (int x = 20; x <= 249; ++x) expected.insert({x, 228}), expected.insert({x, 428});
    EXPECT_EQ(pixelsOf(s.fb), expected);
}

TEST_F(Draw, FillBoxAnyCornerOrderAndClipped) {
    fillBox(s, {30, 40}, {35, 44}, 5);
    const PixelSet forward = pixelsOf(s.fb);
    EXPECT_EQ(forward.size(), 6u * 5u);
    for (auto [a, b] : std::vector<std::pair<Point, Point>>{{{35, 44}, {30, 40}}, {{30, 44}, {35, 40}}}) {
        clearScreen(s);
        fillBox(s, a, b, 5);
        EXPECT_EQ(pixelsOf(s.fb), forward);
    }

    clearScreen(s);
    // Columns 636 to 642 and rows 476 to 485 are cut at 639 and 479, leaving 4 by 4.
    fillBox(s, {642, 485}, {636, 476}, 2);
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
    // Each offset is mirrored in both signs and with its axes swapped, which gives all eight
    // octants. Points that coincide, such as those from (0, 5), merge in the set.
    for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 4}})
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                expected.insert({12 + sx * a, 19 + sy * b});
                expected.insert({12 + sx * b, 19 + sy * a});
            }
    EXPECT_EQ(ps, expected);
    for (auto [x, y] : ps) {
        EXPECT_TRUE(ps.count({24 - x, y})) << x << "," << y;
        EXPECT_TRUE(ps.count({x, 38 - y})) << x << "," << y;
    }
    const Bounds b = boundsOf(ps);
    EXPECT_EQ(b.minX, 7);
    EXPECT_EQ(b.maxX, 17);
}

TEST_F(Draw, RadiusRoundsHalfToEven) {
    // 2.5 goes down to 2 and 3.5 up to 4, both even. 0.4 becomes 0, which still draws the centre
    // point.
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
        // An aspect below 1 shrinks the height, one above 1 the width. Either size is twice the
        // reach plus one: radius 34 gives 69. With A = 128 a radius of 10 reaches (10 * 128 + 128)
        // / 256 = 5, so 11 across.
        drawCircle(s, {320, 240}, c.radius, 6, {.aspect = c.aspect});
        const PixelSet ps = pixelsOf(s.fb);
        const Bounds b = boundsOf(ps);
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
        double from, to;   // the expected range, counterclockwise
    };
    const std::vector<Case> cases = {
        {2.05f, 1.17f, 2.05, 1.17},
        {0.0f, static_cast<float>(pi / 2), 0, pi / 2},
        {std::nullopt, 3.0f, 0, 3.0},
        {4.77f, std::nullopt, 4.77, 2 * pi},
        {6.28f, 4.77f, 6.28, 4.77},
    };
    // Full circle to know which outline points exist.
    drawCircle(s, {320, 240}, 40, 1);
    const PixelSet full = pixelsOf(s.fb);
    // One pixel at radius 40 spans 0.025 radians, so points within 0.03 of an end are not judged
    // either way.
    const double margin = 0.03;
    for (const auto& c : cases) {
        clearScreen(s);
        drawCircle(s, {320, 240}, 40, 2, {.start = c.start, .end = c.end});
        const PixelSet arc = pixelsOf(s.fb);
        auto norm = [&](double a) {
            a = std::fmod(a, 2 * pi);
            return a < 0 ? a + 2 * pi : a;
        };
        // When lo is greater than hi the range runs through angle 0, as from 2.05 round to 1.17,
        // and a point belongs if it satisfies either bound.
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
    // The gap from 1.17 to 2.05 contains pi / 2, the top. The vertical reach of 6 puts top and
    // bottom at rows 94 and 106.
    drawCircle(s, {200, 100}, 34, 4, {.start = 2.05f, .end = 1.17f, .aspect = 0.18f});
    EXPECT_EQ(s.fb.at(200, 94), 0);     // top, angle pi/2
    EXPECT_EQ(s.fb.at(200, 106), 4);    // bottom
    EXPECT_EQ(s.fb.at(166, 100), 4);    // left
    EXPECT_EQ(s.fb.at(234, 100), 4);    // right
}

TEST_F(Draw, NegativeAngleAlsoDrawsItsRadius) {
    // A negative angle counts by its size, and the minus sign asks for a line from the centre to
    // that end of the arc, here straight up from row 240 to 200.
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
    // 32767.5 rounds to the even 32768, one above the signed 16-bit limit. The float 6.2831855
    // lies slightly above the true 2 pi and must still be accepted, so the limit has to allow for
    // float rounding.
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
    // Each drawLineTo starts at the last point, so the three calls close the outline. A gap would
    // let the fill escape.
    drawLineTo(s, {457, 117}, 9);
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
        // A row is one solid run exactly when its count equals last - first + 1; a hole makes the
        // count smaller.
        int first = -1, last = -1, count = 0;
        for (int x = 440; x <= 460; ++x) {
            if (s.fb.at(x, y) != 9) continue;
            if (first < 0) first = x;
            last = x;
            ++count;
        }
        EXPECT_EQ(count, last - first + 1) << "row " << y;
    }
}

TEST_F(Draw, FloodFillDoesNotPassADiagonalBorder) {
    drawBox(s, {100, 100}, {140, 140}, 4);
    drawLine(s, {100, 100}, {140, 140}, 4);
    // The diagonal's pixels touch only at their corners, so a fill that also spread diagonally
    // would slip through to the other half.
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
    drawLine(s, {201, 210}, {219, 210}, 2);   // already the fill colour, and a wall across
    fillBox(s, {212, 212}, {219, 219}, 11);
    setPixel(s, {300, 300}, 7);   // outside, must stay
    // The fill passes through any colour but the border's, its own included. Were it to stop at
    // colour 2, the wall on row 210 would keep it in the lower part. The box is 21 wide, so its
    // inside is 19 by 19 and its outline 4 * 20 = 80.
    floodFill(s, {201, 219}, 2, 4);
    EXPECT_EQ(pixelsOf(s.fb, 2).size(), 19u * 19u);
    EXPECT_EQ(pixelsOf(s.fb, 4).size(), 80u);
    EXPECT_EQ(s.fb.at(300, 300), 7);
    EXPECT_EQ(s.fb.at(199, 210), 0);
}

TEST_F(Draw, FloodFillWithFillEqualToBorder) {
    drawCircle(s, {320, 240}, 30, 9);
    // Filled pixels look like border here, yet the fill must still reach the whole disc. Its
    // leftmost pixel is 320 - 30 = 290, so 289 stays 0.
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
    // No pixel has the border colour 4, so the screen edges alone stop the fill, and the two
    // marked corners are covered too.
    floodFill(s, {320, 240}, 1, 4);
    EXPECT_EQ(pixelsOf(s.fb, 1).size(), 640u * 480u);
}

TEST_F(Draw, FloodFillThatDoesNothing) {
    drawBox(s, {10, 10}, {20, 20}, 4);
    const Screen before = s;
    floodFill(s, {10, 15}, 2, 4);    // on the border colour
    EXPECT_TRUE(sameScreen(s.fb, before.fb));
    floodFill(s, {-1, 15}, 2, 4);    // off screen
    floodFill(s, {15, 480}, 2, 4);
    EXPECT_TRUE(sameScreen(s.fb, before.fb));
}

// --- pixels ----------------------------------------------------------------------

TEST_F(Draw, SetPixelOffScreenIsNoFailure) {
    const Screen before = s;
    for (Point p : {Point{700, 10}, Point{-1, 0}, Point{0, 480}, Point{640, 0}})
        EXPECT_EQ(failureCode([&] { setPixel(s, p, 3); }), 0);
    EXPECT_TRUE(sameScreen(s.fb, before.fb));
    setPixel(s, {639, 479}, 3);
    EXPECT_EQ(s.fb.at(639, 479), 3);
}

TEST(RoundCoordinate, NearestWithHalvesToEven) {
    // 319.50001f is stored as 319.5, since floats there are about 0.00003 apart, and goes to the
    // even 320.
    const std::vector<std::pair<float, int>> cases = {
        {2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-0.5f, 0}, {0.5f, 0}, {1.4999f, 1},
        {-1.5f, -2}, {1.5f, 2}, {319.50001f, 320}, {-7.6f, -8}, {32767.4f, 32767},
    };
    for (auto [v, expected] : cases) EXPECT_EQ(roundCoordinate(v), expected) << v;
    // 32767.5 rounds to 32768 and -32768.6 to -32769, both outside signed 16 bits; NAN has no
    // nearest integer.
    for (float bad : {32767.5f, -32768.6f, 1e10f, NAN})
        EXPECT_EQ(failureCode([&] { roundCoordinate(bad); }), failure::OVERFLOW) << bad;
}

// --- image blocks ----------------------------------------------------------------

TEST_F(Draw, CapturedBlockSizes) {
    struct Case {
        Point a, b;
        int width, height;
        std::size_t words;
    };
    // Two header words are followed by four planes a row, each padded to whole bytes. For 9 by 17:
    // 2 bytes * 4 planes * 17 rows = 136, plus 4 for the header, is 140 bytes or 70 words.
    const std::vector<Case> cases = {
        {{8, 0}, {16, 16}, 9, 17, 70},
        {{0, 3}, {72, 25}, 73, 23, 462},
        {{72, 25}, {0, 3}, 73, 23, 462},
        {{100, 100}, {199, 199}, 100, 100, 2602},
        {{0, 0}, {24, 16}, 25, 17, 138},
    };
    for (const auto& c : cases) {
        BlockStore store(3000, 0);
        captureBlock(s, c.a, c.b, store);
        EXPECT_EQ(blockWidth(store), c.width);
        EXPECT_EQ(blockHeight(store), c.height);
        EXPECT_EQ(blockWords(c.width, c.height), c.words);
    }
}

TEST_F(Draw, BlockWordLayout) {
    // Row 0: colours 1, 2, 15; row 1: 8, 0, 4. One byte per plane row.
    const int colours[2][3] = {{1, 2, 15}, {8, 0, 4}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) setPixel(s, {10 + x, 10 + y}, colours[y][x]);
    BlockStore store(6, 0x7777);
    captureBlock(s, {10, 10}, {12, 11}, store);
    // In row 0, plane 0 holds the lowest colour bits 1, 0, 1 from the left, 0xA0, and plane 1
    // holds 0, 1, 1, 0x60. The first byte is the low half of a word, hence 0x60A0. Row 1 sets
    // plane 2 for colour 4, 0x20, and plane 3 for colour 8, 0x80, giving 0x8020.
    const std::vector<std::uint16_t> expected = {3, 2, 0x60A0, 0x2020, 0x0000, 0x8020};
    EXPECT_EQ(words(store, 6), expected);
}

TEST_F(Draw, BlockLayoutWithOddPlaneRowLength) {
    // 100 wide: 13 bytes a plane row, so plane 1 of row 0 starts in the high byte of
    // word 8, and row 1 starts at byte 56 (word 28).
    setPixel(s, {0, 0}, 3);    // plane 0 byte 4, plane 1 byte 17
    setPixel(s, {8, 0}, 1);    // plane 0 byte 5
    setPixel(s, {99, 0}, 8);   // plane 3 byte 4 + 39 + 12 = 55, bit 4
    setPixel(s, {0, 1}, 4);    // row 1 plane 2: byte 56 + 26 = 82
    BlockStore store(blockWords(100, 2), 0x5555);
    ASSERT_EQ(store.size(), 54u);
    captureBlock(s, {0, 0}, {99, 1}, store);
    std::vector<std::uint16_t> expected(54, 0);
    expected[0] = 100;
    expected[1] = 2;
    // Word n holds bytes 2n and 2n + 1, the second as its high half. Bytes 4 and 5 each have their
    // top bit set, giving 0x8080; byte 17 is the high half of word 8; byte 82 is the low half of
    // word 41.
    expected[2] = 0x8080;
    expected[8] = 0x8000;
    expected[27] = 0x1000;
    expected[41] = 0x0080;
    EXPECT_EQ(words(store, 54), expected);
    EXPECT_EQ(blockPixel(store, 0, 0), 3);
    EXPECT_EQ(blockPixel(store, 99, 0), 8);
    EXPECT_EQ(blockPixel(store, 0, 1), 4);
    EXPECT_EQ(blockPixel(store, 1, 0), 0);
}

TEST_F(Draw, CaptureIntoTooSmallStoreFailsAndLeavesIt) {
    // One word short of the 70 needed. The failure must come before any word is written.
    BlockStore store(blockWords(9, 17) - 1, 0x1234);
    const BlockStore before = store;
    EXPECT_EQ(failureCode([&] { captureBlock(s, {8, 0}, {16, 16}, store); }), failure::ILLEGAL_FUNCTION_CALL);
    EXPECT_EQ(store, before);
    // A larger store is fine and keeps its tail.
    BlockStore big(100, 0x1234);
    captureBlock(s, {8, 0}, {16, 16}, big);
    EXPECT_EQ(big[70], 0x1234);
}

TEST_F(Draw, CaptureOffScreenPixelsAsZero) {
    setPixel(s, {0, 0}, 5);
    setPixel(s, {1, 0}, 5);
    BlockStore store(10);
    // Columns -2 and -1 are off screen, so block columns 2 and 3 hold screen columns 0 and 1.
    captureBlock(s, {-2, 0}, {1, 0}, store);
    EXPECT_EQ(blockWidth(store), 4);
    for (auto [x, c] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 5}, {3, 5}}) EXPECT_EQ(blockPixel(store, x, 0), c);
}

TEST_F(Draw, CaptureAndCopyRoundTrip) {
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) setPixel(s, {50 + x, 60 + y}, (x * 7 + y * 3) % 16);
    BlockStore store(blockWords(13, 5));
    captureBlock(s, {50, 60}, {62, 64}, store);
    clearScreen(s);
    // Surrounds the target by one pixel on each side. A 13-pixel row is padded to 16 bits, and the
    // padding must not be drawn over this margin.
    fillBox(s, {199, 99}, {213, 105}, 6);
    putBlock(s, {200, 100}, store, BlockMode::Copy);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) {
            EXPECT_EQ(s.fb.at(200 + x, 100 + y), (x * 7 + y * 3) % 16) << x << "," << y;
            EXPECT_EQ(blockPixel(store, x, y), (x * 7 + y * 3) % 16);
        }
    EXPECT_EQ(s.fb.at(213, 100), 6);
    EXPECT_EQ(s.fb.at(200, 105), 6);
}

TEST_F(Draw, PutBlockCombineModes) {
    setPixel(s, {0, 0}, 10);   // block: colour 10 then colour 0
    BlockStore store(10);
    captureBlock(s, {0, 0}, {1, 0}, store);
    struct Case {
        BlockMode mode;
        int onTen, onZero;   // results over screen colour 12
    };
    // In binary the block has 1010 and the screen 1100: Or gives 1110 = 14, Xor 0110 = 6, And 1000
    // = 8, and InvertedCopy 0101 = 5. A block colour of 0 leaves 12 under Or and Xor.
    const std::vector<Case> cases = {
        {BlockMode::Or, 14, 12},   {BlockMode::Xor, 6, 12},          {BlockMode::And, 8, 0},
        {BlockMode::Copy, 10, 0}, {BlockMode::InvertedCopy, 5, 15},
    };
    for (const auto& c : cases) {
        fillBox(s, {100, 100}, {101, 100}, 12);
        putBlock(s, {100, 100}, store, c.mode);
        EXPECT_EQ(s.fb.at(100, 100), c.onTen) << static_cast<int>(c.mode);
        EXPECT_EQ(s.fb.at(101, 100), c.onZero) << static_cast<int>(c.mode);
    }
}

TEST_F(Draw, XorTwiceRestoresAndOrOntoBlackShowsTheSprite) {
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if ((x + y) % 2) setPixel(s, {x, y}, 3);
    BlockStore store(blockWords(4, 4));
    captureBlock(s, {0, 0}, {3, 3}, store);

    fillBox(s, {300, 300}, {303, 303}, 8);
    putBlock(s, {300, 300}, store, BlockMode::Xor);
    // 8 xor 3 is 11; the second put cancels the first, as a xor b xor b is a.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.fb.at(300 + x, 300 + y), (x + y) % 2 ? 11 : 8);
    putBlock(s, {300, 300}, store, BlockMode::Xor);
    EXPECT_EQ(pixelsOf(s.fb, 8).size(), 16u);

    // A drawn sprite captured on black stamps exactly its pixels with OR.
    clearScreen(s);
    drawCircle(s, {40, 20}, 15, 14, {.aspect = 0.26f});
    fillBox(s, {30, 18}, {50, 22}, 4);
    const PixelSet sprite = pixelsOf(s.fb);
    BlockStore car(blockWords(73, 23));
    // Columns 4 to 76 and rows 9 to 31 match the 73 by 23 store. The black around the sprite is 0,
    // which Or leaves without effect.
    captureBlock(s, {4, 9}, {76, 31}, car);
    clearScreen(s);
    putBlock(s, {4, 9}, car, BlockMode::Or);
    EXPECT_EQ(pixelsOf(s.fb), sprite);
}

TEST_F(Draw, PutBlockOffScreenFailsAndDrawsNothing) {
    fillBox(s, {0, 0}, {9, 9}, 7);
    BlockStore store(blockWords(10, 10));
    captureBlock(s, {0, 0}, {9, 9}, store);
    clearScreen(s);
    struct Case {
        Point at;
        int code;
    };
    // Blocks are not clipped: at column 631 a width of 10 would end at 640, one past the edge, and
    // the whole put is refused. At (630, 470) it ends exactly on (639, 479).
    const std::vector<Case> cases = {
        {{631, 0}, failure::ILLEGAL_FUNCTION_CALL}, {{0, 471}, failure::ILLEGAL_FUNCTION_CALL},
        {{-1, 0}, failure::ILLEGAL_FUNCTION_CALL},  {{0, -5}, failure::ILLEGAL_FUNCTION_CALL},
        {{630, 470}, 0},
    };
    for (const auto& c : cases) {
        clearScreen(s);
        EXPECT_EQ(failureCode([&] { putBlock(s, c.at, store, BlockMode::Or); }), c.code) << c.at.x << "," << c.at.y;
        EXPECT_EQ(pixelsOf(s.fb).size(), c.code ? 0u : 100u);
    }
    // The header still says 10 by 10 but a word is missing, so the size must be checked against
    // the store before drawing.
    BlockStore truncated(store.begin(), store.end() - 1);
    EXPECT_EQ(failureCode([&] { putBlock(s, {0, 0}, truncated, BlockMode::Or); }), failure::ILLEGAL_FUNCTION_CALL);
}
