#include "graphics/sprites.h"

#include "device/draw.h"
#include "device/text.h"

namespace korval {

namespace {

// A car occupies 73 x 23 pixels (462 words); the store keeps some slack.
constexpr std::size_t CAR_STORE_WORDS = 500;
constexpr std::size_t GLYPH_STORE_WORDS = 80;
constexpr std::size_t WIDE_GLYPH_STORE_WORDS = 160; // "10" is 25 pixels wide

constexpr Point CAR_TOP_LEFT{0, 3};
constexpr Point CAR_BOTTOM_RIGHT{72, 25};

// A whole ellipse: the horizontal radius as given, the vertical one times the aspect.
ArcOptions squashed(float aspect) {
    ArcOptions arc;
    arc.aspect = aspect;
    return arc;
}

// The wheels cover whatever of the body lies inside them: the fill is bounded only by
// the wheel's own dark grey rim.
void drawWheels(Screen& s) {
    drawCircle(s, {12, 19}, 5, DARK_GRAY);
    floodFill(s, {10, 21}, DARK_GRAY, DARK_GRAY);
    drawCircle(s, {59, 19}, 5, DARK_GRAY);
    floodFill(s, {57, 21}, DARK_GRAY, DARK_GRAY);
}

void drawHubcaps(Screen& s, float radius, int color) {
    drawCircle(s, {12, 19}, radius, color);
    floodFill(s, {12, 19}, color, color);
    drawCircle(s, {59, 19}, radius, color);
    floodFill(s, {59, 19}, color, color);
}

void drawBody(Screen& s, int body) {
    drawCircle(s, {34, 15}, 34, body, squashed(0.18f));
    floodFill(s, {28, 18}, body, body);
}

} // namespace

void drawTwoDoorCar(Program& p, int body) {
    Screen& s = p.dev.screen;
    clearScreen(s);
    drawBody(s, body);
    fillBox(s, {22, 9}, {63, 11}, BLACK); // window band cut out of the body top
    fillBox(s, {64, 11}, {69, 14}, body); // bonnet
    fillBox(s, {68, 16}, {72, 19}, DARK_GRAY); // front bumper
    drawLine(s, {14, 11}, {34, 5}, body); // roof outline
    drawLine(s, {34, 5}, {56, 5}, body);
    drawLine(s, {56, 5}, {66, 13}, body);
    drawLine(s, {35, 4}, {53, 4}, body); // roof top
    drawLine(s, {32, 5}, {20, 21}, body); // rear pillar
    drawLine(s, {33, 5}, {21, 21}, body);
    drawLine(s, {54, 5}, {45, 20}, body); // front pillar
    drawLine(s, {54, 4}, {46, 20}, body);
    drawLine(s, {56, 5}, {47, 20}, body);
    drawLine(s, {57, 6}, {48, 20}, body);
    drawLine(s, {27, 13}, {25, 20}, LIGHT_GREEN); // door edges
    drawLine(s, {51, 13}, {49, 20}, LIGHT_GREEN);
    drawLine(s, {19, 17}, {52, 17}, DARK_GRAY); // side strip
    drawLine(s, {3, 17}, {5, 17}, DARK_GRAY); // rear lamp
    drawLine(s, {47, 13}, {49, 13}, DARK_GRAY); // door handle
    drawWheels(s);
    drawHubcaps(s, 2, WHITE);
}

void drawFourDoorCar(Program& p, int body) {
    Screen& s = p.dev.screen;
    clearScreen(s);
    drawBody(s, body);
    // Only the part of this ellipse above the body shows; its inside stays black as window.
    drawCircle(s, {41, 11}, 27, body, squashed(0.26f));
    fillBox(s, {22, 9}, {63, 11}, BLACK); // window band
    drawLine(s, {28, 5}, {16, 21}, body); // pillars, the front one three lines
    drawLine(s, {41, 5}, {29, 21}, body);
    drawLine(s, {54, 5}, {42, 21}, body);
    drawLine(s, {55, 5}, {43, 20}, body);
    drawLine(s, {56, 6}, {44, 19}, body);
    drawLine(s, {57, 6}, {45, 19}, body);
    drawLine(s, {23, 13}, {21, 20}, LIGHT_GREEN); // door edges
    drawLine(s, {37, 13}, {35, 20}, LIGHT_GREEN);
    drawLine(s, {51, 13}, {49, 20}, LIGHT_GREEN);
    drawLine(s, {3, 17}, {5, 17}, DARK_GRAY); // rear lamp
    drawLine(s, {19, 17}, {52, 17}, DARK_GRAY); // side strip
    drawLine(s, {47, 13}, {49, 13}, DARK_GRAY); // door handles
    drawLine(s, {32, 13}, {34, 13}, DARK_GRAY);
    drawWheels(s);
    drawHubcaps(s, 3, body);
}

void captureCarSprites(Program& p) {
    for (int k = 1; k <= 6; ++k) p.carSprites[k].assign(CAR_STORE_WORDS, 0);
    Screen& s = p.dev.screen;
    // The sprite numbers are what the animation draws from; the capture order differs.
    struct Capture {
        void (*draw)(Program&, int);
        int bodyColor;
        std::size_t sprite;
    };
    static constexpr Capture CAPTURES[] = {
        {drawTwoDoorCar, CYAN, 1},       {drawTwoDoorCar, BROWN, 2},       {drawTwoDoorCar, LIGHT_GRAY, 3},
        {drawTwoDoorCar, LIGHT_BLUE, 6}, {drawFourDoorCar, LIGHT_GRAY, 4}, {drawFourDoorCar, GREEN, 5},
    };
    for (const Capture& c : CAPTURES) {
        c.draw(p, c.bodyColor);
        captureBlock(s, CAR_TOP_LEFT, CAR_BOTTOM_RIGHT, p.carSprites[c.sprite]);
    }
    clearScreen(s);
}

void captureDigitGlyphs(Program& p) {
    Screen& s = p.dev.screen;
    for (int n = 1; n <= 10; ++n) {
        BlockStore& glyph = p.digitGlyphs[n];
        glyph.assign(n < 10 ? GLYPH_STORE_WORDS : WIDE_GLYPH_STORE_WORDS, 0);
        clearScreen(s);
        // The printed number starts with its sign blank, so the digits begin at x 8.
        printNumber(s, Number::int16(static_cast<std::int16_t>(n)), EndLine::Yes);
        captureBlock(s, {8, 0}, {n < 10 ? 16 : 32, 16}, glyph);
    }
    clearScreen(s);
}

} // namespace korval
