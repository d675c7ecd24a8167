#pragma once
// The drawing operations on the screen: lines, boxes, circles, ellipses and arcs,
// flood fill, pixels, and image blocks in the planar word format.
#include <cstdint>
#include <optional>
#include <vector>

#include "device/framebuffer.h"

namespace korval {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(Point, Point) = default;
};

// The screen with its drawing and text state.
struct Screen {
    Framebuffer fb;
    int currentColor = WHITE;
    Point lastPoint{};
    int cursorRow = 1; // 1..30
    int cursorCol = 1; // 1..81; 81 is the pending state after column 80
};

enum class BlockMode : std::uint8_t { Or, Xor, And, Copy, InvertedCopy };

// An image block store: 16-bit words, width, height, then per row four bit planes.
using BlockStore = std::vector<std::int16_t>;

// The members are initialised so that callers can name only the ones they set
// ({.aspect = 0.18f}) without a missing-initializer warning.
struct ArcOptions {
    std::optional<float> start = std::nullopt; // radians
    std::optional<float> end = std::nullopt; // radians
    std::optional<float> aspect = std::nullopt;
};

void setScreenMode(Screen& s); // clear, colour 15, cursor home
void clearScreen(Screen& s); // clear to 0, cursor home, colour unchanged
void setColor(Screen& s, int color); // code 5 above 15

void drawLine(Screen& s, Point from, Point to, std::optional<int> color = std::nullopt);
void drawLineTo(Screen& s, Point to, std::optional<int> color = std::nullopt); // from lastPoint
void drawBox(Screen& s, Point a, Point b, std::optional<int> color = std::nullopt);
void fillBox(Screen& s, Point a, Point b, std::optional<int> color = std::nullopt);
void drawCircle(Screen& s, Point centre, float radius, std::optional<int> color = std::nullopt, ArcOptions arc = {});
void floodFill(Screen& s, Point p, int fillColor, int borderColor);
void setPixel(Screen& s, Point p, std::optional<int> color = std::nullopt);
void captureBlock(Screen& s, Point a, Point b, BlockStore& store); // code 5 if store too small
void putBlock(Screen& s, Point topLeft, const BlockStore& store, BlockMode mode); // code 5 off screen

// Rounds a single-precision coordinate to the nearest integer, halves to even.
int roundCoordinate(float v);

// Block helpers for tests and tools.
int blockWidth(const BlockStore& b);
int blockHeight(const BlockStore& b);
int blockPixel(const BlockStore& b, int x, int y);
std::size_t blockWords(int width, int height);

} // namespace korval
