#include "device/text.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#include "device/failure.h"
#include "data/font.h"

namespace korval {

namespace {

constexpr int PENDING_COL = TEXT_COLS + 1;

// Draws the characters one after the other. With `fitLine` an item that does not
// fit in the columns left is moved whole to the next row first, unless it already
// starts a row; pictured numbers run on from the cursor without that step.
void printItem(Screen& s, std::string_view item, bool fitLine) {
    const auto left = static_cast<std::size_t>(TEXT_COLS + 1) - static_cast<std::size_t>(s.cursorCol);
    if (fitLine && s.cursorCol != 1 && item.size() > left) endLine(s);
    for (char c : item) putChar(s, static_cast<unsigned char>(c));
}

} // namespace

void locate(Screen& s, int row, int col) {
    if (row < 1 || row > TEXT_ROWS || col < 1 || col > TEXT_COLS) fail(failure::ILLEGAL_FUNCTION_CALL);
    s.cursorRow = row;
    s.cursorCol = col;
}

void drawCharAt(Screen& s, int row, int col, unsigned char ch, int color) {
    if (row < 1 || row > TEXT_ROWS || col < 1 || col > TEXT_COLS) return;
    const Glyph& glyph = FONT_8X16[ch];
    // Each glyph row becomes eight bytes at once: a byte mask of its set bits, leftmost
    // pixel first in memory, filled with the ink.
    static constexpr auto MASKS = [] {
        std::array<std::uint64_t, 256> m{};
        for (unsigned bits = 0; bits < 256; ++bits)
            for (unsigned x = 0; x < 8; ++x)
                if (bits & (0x80u >> x)) m[bits] |= std::uint64_t{0xFF} << (8 * x);
        return m;
    }();
    const std::uint64_t ink = std::uint64_t{0x0101010101010101} * static_cast<std::uint8_t>(color);
    const int x0 = (col - 1) * CELL_WIDTH;
    const int y0 = (row - 1) * CELL_HEIGHT;
    for (int y = 0; y < CELL_HEIGHT; ++y) {
        const std::uint64_t cell = MASKS[glyph[static_cast<std::size_t>(y)]] & ink;
        std::memcpy(s.fb.row(y0 + y) + x0, &cell, sizeof cell);
    }
}

void putChar(Screen& s, unsigned char ch) {
    // Column 81 is only decided here: the line ends just before the next character.
    if (s.cursorCol >= PENDING_COL) endLine(s);
    drawCharAt(s, s.cursorRow, s.cursorCol, ch, s.currentColor);
    ++s.cursorCol;
}

void endLine(Screen& s) {
    s.cursorCol = 1;
    if (s.cursorRow < SCROLL_ROWS) {
        ++s.cursorRow;
        return;
    }
    // The scrolling window is one block of the framebuffer, graphics included.
    constexpr std::size_t rowBytes = static_cast<std::size_t>(Framebuffer::W) * CELL_HEIGHT;
    std::uint8_t* top = s.fb.row(0);
    std::memmove(top, top + rowBytes, rowBytes * (SCROLL_ROWS - 1));
    std::memset(top + rowBytes * (SCROLL_ROWS - 1), 0, rowBytes);
    s.cursorRow = SCROLL_ROWS;
}

void printText(Screen& s, std::string_view text, EndLine end) {
    printItem(s, text, true);
    if (end == EndLine::Yes) endLine(s);
}

void printNumber(Screen& s, Number n, EndLine end) {
    // Most number texts fit the string's inline buffer, so the tick loop that
    // reprints the figures seldom allocates.
    const std::string text = printNumberText(n);
    printItem(s, text, true);
    if (end == EndLine::Yes) endLine(s);
}

void printPictured(Screen& s, std::string_view picture, Number n, EndLine end) {
    const std::string text = picturedText(picture, n);
    printItem(s, text, false);
    if (end == EndLine::Yes) endLine(s);
}

} // namespace korval
