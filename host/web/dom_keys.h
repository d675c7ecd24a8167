#pragma once
// What one keydown of a web page means to the program. The page hands over the DOM's
// own description of the key (`KeyboardEvent.key`: the layout's character, or a name
// such as "ArrowUp"), and gets back whether the program takes it, so only the keys the
// program uses are kept from the browser and its own shortcuts go on working.
#include <optional>
#include <string_view>
#include <vector>

#include "common/keys.h"
#include "device/host.h"
#include "web/screen_state.h"

namespace korval::web {

struct DomKey {
    std::string_view key; // KeyboardEvent.key, in UTF-8
    bool ctrl = false;
    bool alt = false;
    bool repeat = false;
};

struct DomKeyResult {
    host::Command command = host::Command::None;
    std::vector<KeyPress> presses; // for Command::Queue
};

// The program's Key for a DOM key name; Key::Other for names it has no use for.
host::Key keyFromDomName(std::string_view name);

// The key as the program would take it in `state`: keys it has no use for there are
// left to the browser (Command::None). Alt chords other than Alt+Enter are always the
// browser's (Alt+Left is back); Tab is the program's only in a line input, and moves
// through the page's buttons elsewhere.
DomKeyResult translateDomKey(const DomKey& k, ScreenState state = ScreenState::AnyKey);

} // namespace korval::web
