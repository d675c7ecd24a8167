#include "graphics/chart.h"

#include <algorithm>
#include <cmath>

#include "device/draw.h"
#include "device/text.h"

namespace korval {

namespace {

struct Bar {
    int left;
    int top;
    int color;
};

constexpr int BAR_BOTTOM = 427; // the row above the frame's bottom edge
constexpr int BAR_WIDTH = 6;

// In drawing order: the historical years (1984 before 1982), then the worst-case
// projections, then the conservative ones over their lower parts.
constexpr Bar BARS[] = {
    {30, 412, YELLOW},         {76, 397, YELLOW},         {53, 406, YELLOW},  {100, 386, YELLOW},
    {125, 377, YELLOW},        {150, 366, YELLOW},        {173, 349, YELLOW}, {197, 318, LIGHT_MAGENTA},
    {220, 275, LIGHT_MAGENTA}, {243, 222, LIGHT_MAGENTA}, {197, 326, RED},    {220, 296, RED},
    {243, 259, RED},
};

constexpr int GRID_ROWS[] = {248, 408, 388, 368, 348, 328, 308, 288, 268};

constexpr int MARKER_LEFT = 185;
constexpr int MARKER_RIGHT = 190;
constexpr int MARKER_BOTTOM = 349;

// One pixel per full $33 1/3 billion of growth. The clamp only keeps an absurd debt
// from overflowing the conversion and keeps the box corners 16-bit; such a box lies
// far off the screen either way.
int markerRise(const Program& p) {
    const double rise = std::floor((p.currentDebt - p.startDebt) * 3.0 / 100000000000.0);
    if (std::isnan(rise)) return 0;
    return static_cast<int>(std::clamp(rise, -20000.0, 20000.0));
}

} // namespace

void drawDebtChart(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.attempt([&] { setColor(s, LIGHT_GREEN); });

    for (int n = 1; n <= 9; ++n) d.attempt([&] { putBlock(s, {8, 421 - 20 * n}, p.digitGlyphs[n], BlockMode::Or); });
    d.attempt([&] { putBlock(s, {0, 221}, p.digitGlyphs[10], BlockMode::Or); });

    d.attempt([&] { locate(s, 29, 4); });
    d.attempt([&] { fillBox(s, {12, 452}, {18, 458}, RED); });
    d.attempt([&] { printText(s, "= Conservative,", EndLine::No); });
    d.attempt([&] { locate(s, 29, 21); });
    d.attempt([&] { fillBox(s, {147, 452}, {153, 458}, LIGHT_MAGENTA); });
    d.attempt([&] { printText(s, "= Worst Case", EndLine::No); });

    d.attempt([&] { locate(s, 28, 1); });
    d.attempt([&] { printText(s, "FY 80 82 84 86 88 90 92 94 96 98", EndLine::Yes); });

    d.attempt([&] { drawBox(s, {20, 228}, {249, 428}, LIGHT_GREEN); });
    d.attempt([&] { fillBox(s, {21, 229}, {248, 427}, DARK_GRAY); });

    for (int y : GRID_ROWS) d.attempt([&] { drawLine(s, {20, y}, {249, y}); });

    for (const Bar& b : BARS)
        d.attempt([&] { fillBox(s, {b.left, b.top}, {b.left + BAR_WIDTH - 1, BAR_BOTTOM}, b.color); });

    // Printed last: its opaque cells lay a black band across the plot.
    d.attempt([&] { locate(s, 18, 5); });
    d.attempt([&] { printText(s, "< Trillions of Dollars", EndLine::Yes); });

    d.attempt([&] { setColor(s, YELLOW); });
}

void stepDebtMarker(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    const int k = markerRise(p);
    if (p.markerLit == 0) {
        d.attempt([&] { fillBox(s, {MARKER_LEFT, MARKER_BOTTOM - 2 - k}, {MARKER_RIGHT, MARKER_BOTTOM - k}, WHITE); });
        p.markerLit = 1;
    } else {
        // One row taller than the lit box, so a marker that rose by a row is covered too.
        d.attempt(
            [&] { fillBox(s, {MARKER_LEFT, MARKER_BOTTOM - 3 - k}, {MARKER_RIGHT, MARKER_BOTTOM - k}, DARK_GRAY); });
        p.markerLit = 0;
    }
}

} // namespace korval
