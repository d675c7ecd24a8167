#pragma once
// What the program waits for, as its screen says it: the page takes from the browser
// only the keys the program has a use for in that state, offers the touch keys that
// state needs, and lets Tab move through the page's buttons outside a line input.
// Read from the screen's text (common/screen_text.h), since a host knows nothing else
// of the program.
#include <array>
#include <cstdint>
#include <string>

#include "device/text.h"

namespace korval::web {

enum class ScreenState : std::uint8_t {
    // A screen that takes any key: a pager page, a menu, "Press any key", start-up.
    AnyKey = 0,
    // The live screen: only its prompt's command letters mean something, and every
    // other key (the browser's function keys, Tab, Backspace, ...) stays the browser's.
    Letters = 1,
    // A line input, whose editing keys (Tab, Backspace, the arrows, Home, ...) are all
    // the program's.
    LineInput = 2,
};

using ScreenRows = std::array<std::u32string, TEXT_ROWS>;

// A line input shows "? " and then what was typed, up to the cursor's mark (a cell
// drawn over in the entry's colour). The live screen's last row is a prompt of
// bracketed single letters ("Press [H]elp,[F]acts,...") and no other row asks for a
// key; a prompt naming any other key ([Esc]ape) is a screen that takes any key.
ScreenState readScreenState(const ScreenRows& rows);

} // namespace korval::web
