#include "device/draw.h"

#include "device/failure.h"

namespace korval {
// FIXME: stub, to be written.
void setScreenMode(Screen& s) { s.fb.clear(0); s.currentColor = 15; s.cursorRow = 1; s.cursorCol = 1; }
void clearScreen(Screen& s) { s.fb.clear(0); s.cursorRow = 1; s.cursorCol = 1; }
void setColor(Screen& s, int color) { if (color < 0 || color > 15) fail(failure::ILLEGAL_FUNCTION_CALL); s.currentColor = color; }
void drawLine(Screen&, Point, Point, std::optional<int>) {}
void drawLineTo(Screen&, Point, std::optional<int>) {}
void drawBox(Screen&, Point, Point, std::optional<int>) {}
void fillBox(Screen&, Point, Point, std::optional<int>) {}
void drawCircle(Screen&, Point, float, std::optional<int>, ArcOptions) {}
void floodFill(Screen&, Point, int, int) {}
void setPixel(Screen&, Point, std::optional<int>) {}
void captureBlock(Screen&, Point, Point, BlockStore&) {}
void putBlock(Screen&, Point, const BlockStore&, BlockMode) {}
int roundCoordinate(float v) { return static_cast<int>(v); }
int blockWidth(const BlockStore& b) { return static_cast<std::uint16_t>(b.at(0)); }
int blockHeight(const BlockStore& b) { return static_cast<std::uint16_t>(b.at(1)); }
int blockPixel(const BlockStore&, int, int) { return 0; }
std::size_t blockWords(int width, int height) { return 2 + 2 * static_cast<std::size_t>(height) * ((width + 7) / 8); }
} // namespace korval
