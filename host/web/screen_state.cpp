#include "web/screen_state.h"

#include <string_view>

namespace korval::web {

namespace {

// The line input's mark over a cell: the whole cell (overwrite) or its lower half
// (insert) over a blank, or over a character, a pattern that is no glyph.
bool isCursorMark(char32_t c) { return c == U'\u2588' || c == U'\u2584' || c == U'\u2592'; }

bool showsLineInput(const std::u32string& row) {
    for (std::size_t at = row.find(U"? "); at != std::u32string::npos; at = row.find(U"? ", at + 1)) {
        std::size_t i = at + 2;
        while (i < row.size() && row[i] != U' ' && !isCursorMark(row[i])) ++i;
        if (i < row.size() && isCursorMark(row[i])) return true;
    }
    return false;
}

// "Press [H]elp,[F]acts,..." with at least one name, each a single letter.
bool isLetterPrompt(const std::u32string& row) {
    constexpr std::u32string_view PRESS = U"Press [";
    if (row.compare(0, PRESS.size(), PRESS) != 0) return false;
    int names = 0;
    for (std::size_t open = row.find(U'['); open != std::u32string::npos; open = row.find(U'[', open + 1)) {
        const std::size_t close = row.find(U']', open);
        if (close != open + 2) return false;
        const char32_t c = row[open + 1];
        if (!((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))) return false;
        ++names;
    }
    return names > 0;
}

} // namespace

ScreenState readScreenState(const ScreenRows& rows) {
    for (const std::u32string& row : rows) {
        if (showsLineInput(row)) return ScreenState::LineInput;
    }
    const std::u32string& last = rows.back();
    if (!isLetterPrompt(last)) return ScreenState::AnyKey;
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        if (rows[r].find(U"Press ") != std::u32string::npos) return ScreenState::AnyKey;
    }
    return ScreenState::Letters;
}

} // namespace korval::web
