#pragma once
// Text output on the graphics screen through the 80 x 30 text cursor.
#include <cstdint>
#include <string_view>

#include "device/draw.h"
#include "device/numbers.h"

namespace korval {

// The 80 x 30 text grid over the 640 x 480 screen: one character cell is 8 x 16 pixels.
inline constexpr int CELL_WIDTH = 8;
inline constexpr int CELL_HEIGHT = 16;
inline constexpr int TEXT_ROWS = 30;
inline constexpr int TEXT_COLS = 80;
// Rows 1 to SCROLL_ROWS scroll when a line ends at the bottom; the last row stays.
inline constexpr int SCROLL_ROWS = TEXT_ROWS - 1;

enum class EndLine : std::uint8_t { No, Yes };

void locate(Screen& s, int row, int col); // code 5 outside the grid
void printText(Screen& s, std::string_view text, EndLine end);
void printNumber(Screen& s, Number n, EndLine end);
void printPictured(Screen& s, std::string_view picture, Number n, EndLine end);
void endLine(Screen& s); // scrolls rows 1..29 from row 29 or 30
void drawCharAt(Screen& s, int row, int col, unsigned char ch, int color); // one opaque cell
void putChar(Screen& s, unsigned char ch); // at the cursor, with the pending-column rule

} // namespace korval
