/*
 * Plays one timed screen: figures are computed, the starfield, Earth, arcs and house are drawn
 * with pauses between them, the texts are printed, and a final wait ends on a key or after 15
 * seconds. Drawing goes straight to the shared screen, so later shapes cover earlier ones and the
 * order of calls is part of the picture. The waits share one start-and-deadline pair and one
 * midnight rule, timerWaitOver(). Results and the closing key live in Program, so they outlast a
 * call.
 */
#include "graphics/homes.h"

#include <cstdint>

#include "clock/panels.h"
#include "device/arith.h"
#include "device/text.h"

namespace korval {

namespace {

constexpr float SECONDS_PER_DAY = 86400.0f;

// The timer reading a wait starts from and the reading that ends it. Every pause and
// the closing wait go through here so that all of them survive midnight the same way.
struct TimerWait {
    // The deadline is not wrapped at midnight: a 15 s wait begun at 86390 ends at 86405, a value
    // no timer reading reaches by itself.
    float start = 0;
    float deadline = 0;
};

TimerWait beginWait(Device& d, float seconds) {
    TimerWait w;
    d.attempt([&] {
        w.start = d.timerSeconds();
        w.deadline = storeSingle(Ext(w.start) + Ext(seconds));
    });
    return w;
}

bool waitOver(Device& d, const TimerWait& w) { return timerWaitOver(w.start, w.deadline, d.timerSeconds()); }

// Keys typed meanwhile stay queued for the closing wait.
void pause(Program& p, float seconds) {
    // Spins on timer readings until the deadline, unlike closingWait(), which can sleep between
    // polls.
    Device& d = p.dev;
    const TimerWait w = beginWait(d, seconds);
    bool over = false;
    while (!over) d.attempt([&] { over = waitOver(d, w); });
}

struct Line {
    Point from, to;
};

void drawLines(Program& p, std::initializer_list<Line> lines, int color) {
    for (const Line& l : lines) p.dev.attempt([&] { drawLine(p.dev.screen, l.from, l.to, color); });
}

// Boxes are painted in list order, so a frame must come before the smaller box that lies inside
// it.
struct Box {
    Point a, b;
    int color;
};

void fillBoxes(Program& p, std::initializer_list<Box> boxes) {
    for (const Box& b : boxes) p.dev.attempt([&] { fillBox(p.dev.screen, b.a, b.b, b.color); });
}

struct Arc {
    Point centre;
    float radius, start, end, aspect;
};

// The orbit arcs and the rings of homes around the globe.
constexpr Arc ARC_A{{422, 154}, 120, 6.28f, 4.77f, 0.28f};
// The four rings share radius and aspect and sit 4 pixels lower each time, from 174 to 186, which
// makes them read as a stack.
constexpr Arc RING_1{{392, 174}, 80, 2.05f, 1.17f, 0.2f};
constexpr Arc RING_2{{392, 178}, 80, 2.1f, 1.14f, 0.2f};
constexpr Arc RING_3{{392, 182}, 80, 2.12f, 1.12f, 0.2f};
constexpr Arc RING_4{{392, 186}, 80, 2.13f, 1.1f, 0.2f};
constexpr Arc ARC_B{{422, 199}, 120, 2.7f, 5.0f, 0.28f};

void drawArc(Program& p, const Arc& a) {
    p.dev.attempt([&] {
        drawCircle(p.dev.screen, a.centre, a.radius, LIGHT_BLUE, {.start = a.start, .end = a.end, .aspect = a.aspect});
    });
}

void stampEarth(Program& p, float x, float y) {
    p.dev.attempt(
        [&] { putBlock(p.dev.screen, {roundCoordinate(x), roundCoordinate(y)}, p.earthPicture, BlockMode::Xor); });
}

// Needs computeHomeFigures() to have run. EndLine::No keeps the cursor behind a number so that its
// unit follows on the same row. The lowest row used is 27, so ending a line here never reaches the
// scrolling row 29, where the picture would move up with the text.
void printFigureTexts(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.attempt([&] { locate(s, 11, 64); });
    d.attempt([&] { printNumber(s, millionsOfHomes(p), EndLine::No); });
    d.attempt([&] { printText(s, "Million", EndLine::No); });
    d.attempt([&] { locate(s, 12, 67); });
    d.attempt([&] { printText(s, "Homes", EndLine::Yes); });
    d.attempt([&] { locate(s, 15, 57); });
    d.attempt([&] { printPictured(s, "#,###,###", wholeHomeMiles(p), EndLine::No); });
    d.attempt([&] { printText(s, " miles", EndLine::No); });
    d.attempt([&] { locate(s, 21, 36); });
    d.attempt([&] { printNumber(s, millionsOfHomes(p), EndLine::No); });
    d.attempt([&] { printText(s, "Million homes ($100,000.00 each)", EndLine::Yes); });
    d.attempt([&] { locate(s, 22, 37); });
    d.attempt([&] { printText(s, "A line of homes extending:", EndLine::No); });
    d.attempt([&] { locate(s, 23, 37); });
    d.attempt([&] { printPictured(s, "#,###,###", wholeHomeMiles(p), EndLine::No); });
    d.attempt([&] { printText(s, " miles, or", EndLine::No); });
    d.attempt([&] { locate(s, 24, 38); });
    d.attempt([&] { printNumber(s, Number::int16(p.earthLaps), EndLine::No); });
    d.attempt([&] { printText(s, "times around the earth.", EndLine::Yes); });
    d.attempt([&] { locate(s, 26, 37); });
    d.attempt([&] { printText(s, "At 55 mph, it would take", EndLine::No); });
    d.attempt([&] { printNumber(s, daysOfDriving(p), EndLine::No); });
    d.attempt([&] { printText(s, "days", EndLine::Yes); });
    d.attempt([&] { locate(s, 27, 37); });
    d.attempt([&] { printText(s, "to drive by all of these homes.", EndLine::Yes); });
}

// Only the one key that ends the wait is taken; later keys stay queued for the main screen.
// Between a poll that found none and the next reading the device may sleep to the step
// that ends the wait; the target is the deadline on the day of the last reading.
void closingWait(Program& p) {
    Device& d = p.dev;
    const TimerWait w = beginWait(d, 15);
    for (;;) {
        bool waiting = false;
        float now = w.start;
        // The key is tested first, so a key found by the last poll ends the loop without another
        // timer reading.
        d.attempt([&] { waiting = p.homesKey.empty() && !timerWaitOver(w.start, w.deadline, now = d.timerSeconds()); });
        if (!waiting) break;
        d.attempt([&] { p.homesKey = d.pollKey(); });
        if (p.homesKey.empty()) {
            d.attempt([&] {
                // After midnight the readings restart at 0, so the target has to move to the new
                // day: a deadline of 86405 becomes 5. Before midnight the deadline is passed on
                // unchanged, even when it lies past 86400.
                d.waitForKeyOrTimer(now < w.start ? storeSingle(Ext(w.deadline) - Ext(SECONDS_PER_DAY)) : w.deadline);
            });
        }
    }
    // The key text belongs to Program and would otherwise still be set on the next visit, ending
    // that closing wait at once.
    d.attempt([&] { p.homesKey.clear(); });
}

} // namespace

// With start 86390 and deadline 86405, a reading of 3 counts as 86403 and the wait goes on; a
// reading of 5 counts as 86405 and ends it, since reaching the deadline is enough.
bool timerWaitOver(float start, float deadline, float now) {
    const Ext reading = now < start ? Ext(now) + SECONDS_PER_DAY : Ext(now);
    return !(reading < Ext(deadline));
}

void drawStarfieldAndEarth(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    drawCarPanel(p);
    d.attempt([&] { fillBox(s, {254, 59}, {616, 295}, BLACK); });
    for (int star = 0; star < 160; ++star) {
        float x = 0, y = 0;
        std::int16_t kind = 0;
        // For a random value from 0 up to but not including 1, x runs from 254 to 614 and y from
        // 59 to 294. The extra pixels one step right or down therefore still fall inside the black
        // box.
        d.attempt([&] { x = storeSingle(254 + floorOf(361 * Ext(d.randomUnit()))); });
        d.attempt([&] { y = storeSingle(59 + floorOf(236 * Ext(d.randomUnit()))); });
        d.attempt([&] { setPixel(s, {roundCoordinate(x), roundCoordinate(y)}, WHITE); });
        // Kinds run from 1 to 7: kind 3 adds a diagonal pixel, kind 5 adds two for a bigger star,
        // and the others stay single. The draw is made for every star, so each one uses three
        // random values whatever its kind.
        d.attempt([&] { kind = storeInt16(1 + floorOf(7 * Ext(d.randomUnit()))); });
        const Point below{roundCoordinate(x) + 1, roundCoordinate(y) + 1};
        const Point beside{roundCoordinate(x) + 1, roundCoordinate(y)};
        if (kind == 3) d.attempt([&] { setPixel(s, below, WHITE); });
        if (kind == 5) {
            d.attempt([&] { setPixel(s, below, WHITE); });
            d.attempt([&] { setPixel(s, beside, WHITE); });
        }
    }
    // Stamping twice in XOR leaves the stars as they were, so the glide leaves no trail.
    float x = 318;
    // x moves before the stamp, so the eleven positions go from (320, 120) to (340, 140). Nothing
    // may be drawn over the picture between the two stamps, or the second would not restore the
    // background.
    for (int step = 0; step <= 10; ++step) {
        const auto y = static_cast<float>(120 + 2 * step);
        d.attempt([&] { x = storeSingle(Ext(x) + 2); });
        stampEarth(p, x, y);
        pause(p, 0.2f);
        stampEarth(p, x, y);
    }
    // Stamped once only, at the glide's last position, so the Earth stays visible.
    stampEarth(p, 340, 140);
}

// Built from back to front: green ground, walls, gables, windows, then the door. Each outline is
// closed before its flood fill, because a gap would let the colour run out over the screen.
void drawHouse(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    drawLines(p,
              {{{480, 155}, {620, 155}}, {{620, 155}, {590, 130}}, {{590, 130}, {510, 130}}, {{510, 130}, {480, 155}}},
              LIGHT_GREEN);
    d.attempt([&] { floodFill(s, {530, 140}, GREEN, LIGHT_GREEN); });
    // The white wall covers the middle of the ground just filled, leaving green at both sides and
    // below it.
    fillBoxes(p, {{{510, 120}, {600, 145}, WHITE}, {{510, 90}, {600, 120}, LIGHT_GRAY}, {{505, 80}, {510, 145}, RED}});
    drawLines(p, {{{529, 103}, {535, 97}}, {{535, 97}, {541, 103}}, {{541, 103}, {529, 103}}}, BLUE);
    d.attempt([&] { floodFill(s, {535, 100}, WHITE, BLUE); });
    drawLines(p, {{{572, 103}, {578, 97}}, {{578, 97}, {584, 103}}, {{584, 103}, {572, 103}}}, BLUE);
    d.attempt([&] { floodFill(s, {578, 100}, WHITE, BLUE); });
    // The white box starts on row 103 and so paints over most of the gable's blue base line; the
    // blue pane, inset by 2 pixels, leaves a white frame.
    fillBoxes(p, {{{530, 103}, {540, 115}, WHITE}, {{532, 105}, {538, 113}, BLUE}});
    fillBoxes(p, {{{573, 103}, {583, 115}, WHITE}, {{575, 105}, {581, 113}, BLUE}});
    // Three blue panes, each between two grey strips 4 pixels wide; the strips end one pixel
    // column before the pane begins, so nothing overlaps.
    fillBoxes(p, {{{514, 125}, {517, 135}, LIGHT_GRAY},
                  {{518, 125}, {528, 135}, BLUE},
                  {{529, 125}, {532, 135}, LIGHT_GRAY},
                  {{557, 125}, {560, 135}, LIGHT_GRAY},
                  {{561, 125}, {571, 135}, BLUE},
                  {{572, 125}, {575, 135}, LIGHT_GRAY},
                  {{578, 125}, {581, 135}, LIGHT_GRAY},
                  {{582, 125}, {592, 135}, BLUE},
                  {{593, 125}, {596, 135}, LIGHT_GRAY}});
    fillBoxes(p, {{{540, 128}, {549, 144}, LIGHT_GRAY}, {{542, 130}, {547, 135}, BLUE}, {{538, 145}, {551, 147}, RED}});
}

void showHomesEquivalents(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    // Must come first: the lap count is printed beside the globe well before the other figures.
    computeHomeFigures(p);
    d.attempt([&] { locate(s, 3, 35); });
    d.attempt([&] { printText(s, "   National Debt in Home Equivalents    ", EndLine::Yes); });
    drawStarfieldAndEarth(p);
    pause(p, 0.6f);
    // An arrowhead with its tip at the left; the fill starts inside the closed triangle and stops
    // at its own colour.
    drawLines(p, {{{447, 121}, {457, 125}}, {{457, 125}, {457, 117}}, {{457, 117}, {447, 121}}}, LIGHT_BLUE);
    d.attempt([&] { floodFill(s, {455, 121}, LIGHT_BLUE, LIGHT_BLUE); });
    drawArc(p, ARC_A);
    // Drawn after the first arc, so the house covers any part of the arc that runs beneath it.
    drawHouse(p);
    pause(p, 0.3f);
    drawArc(p, RING_1);
    pause(p, 0.4f);
    d.attempt([&] { locate(s, 10, 34); });
    d.attempt([&] { printNumber(s, Number::int16(p.earthLaps), EndLine::No); });
    d.attempt([&] { locate(s, 11, 34); });
    d.attempt([&] { printText(s, "Times", EndLine::Yes); });
    drawArc(p, RING_2);
    pause(p, 0.4f);
    drawArc(p, RING_3);
    pause(p, 0.4f);
    drawArc(p, RING_4);
    pause(p, 0.4f);
    // The matching arrowhead points right, with its tip at (447, 232).
    drawLines(p, {{{447, 232}, {437, 236}}, {{437, 236}, {437, 228}}, {{437, 228}, {447, 232}}}, LIGHT_BLUE);
    d.attempt([&] { floodFill(s, {439, 232}, LIGHT_BLUE, LIGHT_BLUE); });
    drawArc(p, ARC_B);
    drawLowerRightFrame(p);
    printFigureTexts(p);
    closingWait(p);
    d.attempt([&] { p.autosMode = 1; });
}

} // namespace korval
