#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/dom_keys.h"

using korval::host::Command;
using korval::web::DomKey;
using korval::web::translateDomKey;

namespace {

struct DomCase {
    const char* what;
    DomKey key;
    Command command;
    std::vector<unsigned char> chars;  // ch of each press; 0 then scan for extended keys
};

std::vector<unsigned char> flatten(const korval::web::DomKeyResult& r) {
    std::vector<unsigned char> out;
    for (const auto& p : r.presses) {
        out.push_back(p.ch);
        if (p.ch == 0) out.push_back(p.scan);
    }
    return out;
}

// What the page's keydown events give, by KeyboardEvent.key and modifiers.
const DomCase DOM_CASES[] = {
    {"a letter as the layout types it", {"q"}, Command::Queue, {'q'}},
    {"a shifted letter", {"Q"}, Command::Queue, {'Q'}},
    {"a digit", {"7"}, Command::Queue, {'7'}},
    {"the space bar", {" "}, Command::Queue, {32}},
    {"a letter of the code page from a layout (e acute)", {"\xC3\xA9"}, Command::Queue, {130}},
    {"a character the code page lacks (euro sign)", {"\xE2\x82\xAC"}, Command::None, {}},
    {"Enter", {"Enter"}, Command::Queue, {13}},
    {"Escape", {"Escape"}, Command::Queue, {27}},
    {"Backspace", {"Backspace"}, Command::Queue, {8}},
    {"an arrow", {"ArrowUp"}, Command::Queue, {0, 72}},
    {"an older browser's arrow", {"Left"}, Command::Queue, {0, 75}},
    {"Home", {"Home"}, Command::Queue, {0, 71}},
    {"End", {"End"}, Command::Queue, {0, 79}},
    {"Insert", {"Insert"}, Command::Queue, {0, 82}},
    {"Delete", {"Delete"}, Command::Queue, {0, 83}},
    {"F1", {"F1"}, Command::Queue, {0, 59}},
    {"F10", {"F10"}, Command::Queue, {0, 68}},
    {"Ctrl+Left", {"ArrowLeft", true}, Command::Queue, {0, 115}},
    {"Ctrl+C", {"c", true}, Command::Queue, {3}},
    {"Ctrl+C with Shift", {"C", true}, Command::Queue, {3}},
    {"another Ctrl chord stays the browser's (Ctrl+S)", {"s", true}, Command::None, {}},
    {"Alt with a letter stays the browser's", {"f", false, true}, Command::None, {}},
    {"AltGr (Ctrl and Alt) types its character", {"@", true, true}, Command::Queue, {'@'}},
    {"F11 toggles full screen", {"F11"}, Command::ToggleFullscreen, {}},
    {"Alt+Enter toggles full screen", {"Enter", false, true}, Command::ToggleFullscreen, {}},
    {"F11 held down toggles only once", {"F11", false, false, true}, Command::None, {}},
    {"F12 stays the browser's developer tools", {"F12"}, Command::None, {}},
    {"a dead key while composing", {"Dead"}, Command::None, {}},
    {"a modifier on its own", {"Shift"}, Command::None, {}},
    {"a key the browser cannot name", {"Unidentified"}, Command::None, {}},
    {"malformed UTF-8", {"\xC3"}, Command::None, {}},
};

TEST(WebKeys, KeyboardEventsBecomeTheProgramsKeys) {
    for (const DomCase& c : DOM_CASES) {
        SCOPED_TRACE(c.what);
        const auto r = translateDomKey(c.key);
        EXPECT_EQ(r.command, c.command);
        EXPECT_EQ(flatten(r), c.chars);
    }
}

} // namespace
