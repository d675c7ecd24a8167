#include "device/text.h"

namespace korval {
// FIXME: stub, to be written.
void locate(Screen& s, int row, int col) { s.cursorRow = row; s.cursorCol = col; }
void printText(Screen&, std::string_view, EndLine) {}
void printNumber(Screen&, Number, EndLine) {}
void printPictured(Screen&, std::string_view, Number, EndLine) {}
void endLine(Screen&) {}
void drawCharAt(Screen&, int, int, unsigned char, int) {}
void putChar(Screen&, unsigned char) {}
} // namespace korval
