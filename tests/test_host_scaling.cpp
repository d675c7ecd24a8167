/*
 * Checks the arithmetic that places a 640x480 picture in a window and turns its pixels into
 * colours. Tables of worked sizes pin exact rectangles for fitPicture and fillPicture, and sweeps
 * over many window sizes then check the rules those rectangles must keep. The later tests cover
 * the whole-number window scale, the widening of one row and the two palette conversions. All of
 * them call plain functions with no shared state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "common/palette.h"
#include "common/scaling.h"

using korval::host::fitPicture;
using korval::host::Rect;

namespace korval::host {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in Rect's own namespace;
// a failed comparison then prints the four numbers.
void PrintTo(const Rect& r, std::ostream* os) { *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}"; }
} // namespace korval::host

namespace {

struct FitCase {
    const char* what;
    int outW, outH;
    Rect expected;
};

// Scale is the smaller of outW / 640 and outH / 480, cut to a whole number: 1920x1080 gives min(3,
// 2) = 2, so 1280x960 with margins of 320 and 60. Below 1 the tighter side is filled and the other
// cut down: 639 wide gives 639 * 3 / 4 = 479 high. A 1x1 window therefore gets height 0.
const FitCase FIT_CASES[] = {
    {"exact 1x", 640, 480, {0, 0, 640, 480}},
    {"exact 2x (HiDPI drawable of a 1x window)", 1280, 960, {0, 0, 1280, 960}},
    {"one pixel short of 2x stays 1x", 1279, 959, {319, 239, 640, 480}},
    {"full HD: 2x letterboxed", 1920, 1080, {320, 60, 1280, 960}},
    {"1440p: 3x fills the height", 2560, 1440, {320, 0, 1920, 1440}},
    {"odd margins round the offset down", 643, 483, {1, 1, 640, 480}},
    {"wide window, height limits", 3000, 480, {1180, 0, 640, 480}},
    {"tall window, width limits", 640, 2000, {0, 760, 640, 480}},
    {"half size: fractional, still 4:3", 320, 240, {0, 0, 320, 240}},
    {"small and wide: height limits", 400, 100, {133, 0, 133, 100}},
    {"small and tall: width limits", 100, 400, {0, 162, 100, 75}},
    {"tall but narrower than 1x", 639, 2000, {0, 760, 639, 479}},
    {"one pixel", 1, 1, {0, 0, 1, 0}},
    {"no drawable area", 0, 0, {0, 0, 0, 0}},
    {"negative size from a failed query", -5, 480, {0, 0, 0, 0}},
};

} // namespace

TEST(Scaling, FitsThePictureAtTheLargestIntegerScaleOrShrinksIt) {
    for (const FitCase& c : FIT_CASES) {
        EXPECT_EQ(fitPicture(c.outW, c.outH), c.expected) << c.what << " (" << c.outW << "x" << c.outH << ")";
    }
}

TEST(Scaling, OtherPictureSizes) {
    EXPECT_EQ(fitPicture(1000, 1000, 100, 100), (Rect{0, 0, 1000, 1000}));
    // 999 / 100 cuts to 9, so 900x900; the 99 spare rows put 49 above and 50 below.
    EXPECT_EQ(fitPicture(1000, 999, 100, 100), (Rect{50, 49, 900, 900}));
    EXPECT_EQ(fitPicture(50, 80, 100, 100), (Rect{0, 15, 50, 50}));
}

// Whatever the window, the picture stays inside it, centred, in its own shape, and as
// large as the rule allows.
TEST(Scaling, EverySizeIsInsideCentredAndKeepsTheShape) {
    // The steps of 7 and 11 vary the remainders while keeping the sweep short, and the upper ends
    // reach scale 4 (2560x1920).
    for (int w = 1; w <= 2700; w += 7) {
        for (int h = 1; h <= 2100; h += 11) {
            const Rect r = fitPicture(w, h);
            SCOPED_TRACE(::testing::Message() << w << "x" << h);
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.w, w);
            ASSERT_LE(r.y + r.h, h);
            // An odd margin cannot be halved evenly, so the two sides may differ by one pixel:
            // 1279 - 640 = 639 leaves 319 on the left and 320 on the right.
            ASSERT_LE(std::abs((w - r.w) - 2 * r.x), 1);
            ASSERT_LE(std::abs((h - r.h) - 2 * r.y), 1);
            const int scale = std::min(w / 640, h / 480);
            if (scale >= 1) {
                ASSERT_EQ(r.w, 640 * scale);
                ASSERT_EQ(r.h, 480 * scale);
            } else {
                // One side touches the window; the other is the 4:3 share of it, rounded down.
                ASSERT_TRUE(r.w == w || r.h == h);
                // Cutting to whole pixels bends 4:3 slightly: 639x479 gives 1917 - 1916 = 1.
                ASSERT_LE(std::abs(r.w * 3 - r.h * 4), 4);
            }
        }
    }
}

// The page's rule: whole scales where they give at least 80 % of the largest fitting
// width, the largest fitting size otherwise.
TEST(Scaling, FillPictureTakesAWholeScaleOnlyWhereItUsesMostOfTheSpace) {
    using korval::host::fillPicture;
    // At 800x600 the whole scale gives 640 / 800, exactly 80 %, and is taken; at 801x601 it gives
    // 79.9 %, so the picture grows to 801x600.
    const FitCase cases[] = {
        {"exact 1x", 640, 480, {0, 0, 640, 480}},
        {"2x gives 91 % of 2.19x", 1400, 1070, {60, 55, 1280, 960}},
        {"3x gives 96 % of 3.13x", 2000, 1520, {40, 40, 1920, 1440}},
        {"laptop: 1x would be 74 % of 1.35x", 1366, 650, {250, 0, 866, 650}},
        {"just 80 %: 1x of 800 wide", 800, 600, {80, 60, 640, 480}},
        {"just under 80 %: the largest fit", 801, 601, {0, 0, 801, 600}},
        {"phone 390 x 844 at 3x, width limits", 1170, 1800, {0, 461, 1170, 877}},
        {"smaller than 1x", 320, 240, {0, 0, 320, 240}},
        {"no area", 0, 10, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(fillPicture(c.outW, c.outH), c.expected) << c.what << " (" << c.outW << "x" << c.outH << ")";
    }
    for (int w = 1; w <= 2700; w += 13) {
        for (int h = 1; h <= 2100; h += 17) {
            const Rect r = fillPicture(w, h);
            SCOPED_TRACE(::testing::Message() << w << "x" << h);
            ASSERT_LE(r.x + r.w, w);
            ASSERT_LE(r.y + r.h, h);
            ASSERT_LE(std::abs(r.w * 3 - r.h * 4), 4);
            // Never smaller than the old whole-scale rule gave.
            ASSERT_GE(r.w, fitPicture(w, h).w);
        }
    }
}

TEST(Scaling, IntegerScaleIsTheLargestWholeFitAndAtLeastOne) {
    using korval::host::integerScale;
    // The height decides: 1016 / 480 cuts to 2.
    EXPECT_EQ(integerScale(1920 - 32, 1080 - 64), 2);
    EXPECT_EQ(integerScale(2560, 1440), 3);
    EXPECT_EQ(integerScale(1279, 2000), 1);
    // Neither side holds 1x, yet the answer stays 1, so a caller can get a window larger than the
    // bounds.
    EXPECT_EQ(integerScale(600, 400), 1);
    EXPECT_EQ(integerScale(-32, -64), 1); // bounds smaller than the decorations
}

// A row widened to the window keeps each source pixel's colour in the columns that map
// to it, whole scale or not, and writes exactly dstW pixels.
TEST(Scaling, ScaleRowRepeatsEachPixelByNearestNeighbour) {
    using korval::host::scaleRow;
    const std::array<std::uint8_t, 4> src = {1, 2, 0x13, 4}; // 0x13: only the low four bits count
    std::array<std::uint32_t, 16> colours{};
    // Colour i is 100 + i, so each expected value names its source pixel; 0x13 must come out as
    // 103.
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = 100 + static_cast<std::uint32_t>(i);
    struct Case {
        int dstW;
        std::vector<std::uint32_t> expected;
    };
    // Column x shows source pixel x * 4 / dstW, cut down. For width 6 that is 0, 0, 1, 2, 2, 3;
    // for width 3 the last pixel is dropped.
    const Case cases[] = {
        {4, {101, 102, 103, 104}},
        {8, {101, 101, 102, 102, 103, 103, 104, 104}},
        {6, {101, 101, 102, 103, 103, 104}},
        {3, {101, 102, 103}},
    };
    for (const Case& c : cases) {
        // One extra element holding 7, which is no colour in the table, reveals a write past the
        // row's end.
        std::vector<std::uint32_t> dst(static_cast<std::size_t>(c.dstW) + 1, 7);
        scaleRow(src.data(), 4, dst.data(), c.dstW, colours);
        EXPECT_EQ(dst.back(), 7u) << "wrote past " << c.dstW;
        dst.pop_back();
        EXPECT_EQ(dst, c.expected) << c.dstW;
    }
}

TEST(Palette, PixelsBecomeTheirColoursByTheLowFourBits) {
    // 0x1F has low bits 15, so it must come out white like a plain 15.
    const std::uint8_t src[] = {0, 9, 0x1F};
    std::uint32_t argb[3] = {};
    korval::host::toArgb(src, 3, argb);
    EXPECT_EQ(argb[0], 0xFF000000u);
    EXPECT_EQ(argb[1], 0xFF5555FFu);
    EXPECT_EQ(argb[2], 0xFFFFFFFFu);
    std::uint8_t rgba[12] = {};
    // The last argument is the bytes per pixel: pixel 1 starts at byte 4, pixel 2 at byte 8.
    korval::host::toRgb(src, 3, rgba, 4);
    EXPECT_EQ(rgba[4], 0x55);
    EXPECT_EQ(rgba[6], 0xFF);
    EXPECT_EQ(rgba[7], 0); // the alpha byte is the caller's
    EXPECT_EQ(rgba[8], 0xFF);
}
