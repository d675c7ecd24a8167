/*
 * Checks the two halves of the web page's key handling against tables of cases. readScreenState
 * judges from the text rows on screen what the program is waiting for, and translateDomKey uses
 * such a state to decide whether a browser key event is queued for the program, toggles full
 * screen or is left to the browser. The tests feed each function separately, with hand-written key
 * events and hand-built screens, so the ScreenState values are what ties the two together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/dom_keys.h"

using korval::host::Command;
using korval::web::DomKey;
using korval::web::readScreenState;
using korval::web::ScreenRows;
using korval::web::ScreenState;
using korval::web::translateDomKey;

namespace {

// The key's braces give the key text, then Ctrl, Alt and repeat; flags left out are false. So
// {"F11", false, false, true} is F11 held down without modifiers.
struct DomCase {
    const char* what;
    DomKey key;
    Command command;
    std::vector<unsigned char> chars; // ch of each press; 0 then scan for extended keys
};

// Puts the presses into one list in their order, so that a row can state them as plain numbers. An
// arrow up becomes 0, 72, while 'q' becomes its character alone: the scan code of an ordinary key
// is dropped and therefore not compared. No presses give an empty list.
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
    {"Alt+Left stays the browser's (back)", {"ArrowLeft", false, true}, Command::None, {}},
    {"Alt+F4 stays the browser's", {"F4", false, true}, Command::None, {}},
    {"Tab outside a line input moves through the page", {"Tab"}, Command::None, {}},
};

// No state is passed here, so the table also pins what translateDomKey does by default: digits,
// function keys and Ctrl+C are queued, but Tab is not.
TEST(WebKeys, KeyboardEventsBecomeTheProgramsKeys) {
    for (const DomCase& c : DOM_CASES) {
        SCOPED_TRACE(c.what);
        const auto r = translateDomKey(c.key);
        EXPECT_EQ(r.command, c.command);
        EXPECT_EQ(flatten(r), c.chars);
    }
}

// In each state only the keys the program has a use for there are taken.
struct StateCase {
    const char* what;
    ScreenState state;
    DomKey key;
    Command command;
};

// The same key can change sides with the state. F5 is left alone on the live screen but queued on
// a pager page, and Tab is queued in a line input but not on a pager page. F11 must work even in
// the Letters state, which turns away digits and Backspace.
const StateCase STATE_CASES[] = {
    {"a command letter on the live screen", ScreenState::Letters, {"h"}, Command::Queue},
    {"any letter on the live screen", ScreenState::Letters, {"Z"}, Command::Queue},
    {"F5 on the live screen is the browser's reload", ScreenState::Letters, {"F5"}, Command::None},
    {"Backspace on the live screen", ScreenState::Letters, {"Backspace"}, Command::None},
    {"Home and PageDown on the live screen", ScreenState::Letters, {"PageDown"}, Command::None},
    {"a digit on the live screen", ScreenState::Letters, {"7"}, Command::None},
    {"Ctrl+C on the live screen is the browser's copy", ScreenState::Letters, {"c", true}, Command::None},
    {"F11 on the live screen still toggles full screen", ScreenState::Letters, {"F11"}, Command::ToggleFullscreen},
    {"Tab in a line input", ScreenState::LineInput, {"Tab"}, Command::Queue},
    {"Home in a line input", ScreenState::LineInput, {"Home"}, Command::Queue},
    {"Ctrl+C in a line input", ScreenState::LineInput, {"c", true}, Command::Queue},
    {"F5 on a pager page turns it", ScreenState::AnyKey, {"F5"}, Command::Queue},
    {"Tab on a pager page still moves through the page", ScreenState::AnyKey, {"Tab"}, Command::None},
};

// Only the command is compared; the characters queued are covered by the test above.
TEST(WebKeys, OnlyTheKeysTheScreenUsesAreTaken) {
    for (const StateCase& c : STATE_CASES) {
        EXPECT_EQ(translateDomKey(c.key, c.state).command, c.command) << c.what;
    }
}

// Builds a screen of blanks and lays the given texts over it from column 1. Row numbers count from
// 1, so row 30 is index 29; row 0 or a row past the end would index outside the array.
ScreenRows rowsWith(std::initializer_list<std::pair<int, std::u32string>> lines) {
    ScreenRows rows;
    for (auto& r : rows) r = std::u32string(80, U' ');
    // As many characters are replaced as are put in, so a row stays 80 wide as long as its text
    // has at most 80.
    for (const auto& [row, text] : lines) rows[static_cast<std::size_t>(row - 1)].replace(0, text.size(), text);
    return rows;
}

// The screens as korval-sim's text dumps show them.
TEST(WebKeys, TheScreenSaysWhatTheProgramWaitsFor) {
    // This line alone does not settle the state: it is still on row 30 when the help menu's prompt
    // on row 20 makes the answer AnyKey.
    const std::u32string LIVE = U"Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit";
    struct Case {
        const char* what;
        ScreenRows rows;
        ScreenState expected;
    };
    // An entry shows a question mark, a space, whatever has been typed and then a cursor mark, as
    // in "? 500" with the mark right after it. The EARMARK row also has a question mark and shaded
    // cells, but several blanks lie between them, and it must not count as an entry. A screen with
    // nothing on it gives AnyKey.
    const Case cases[] = {
        {"the live screen", rowsWith({{2, U"   Debt Increase in Real Time"}, {30, LIVE}}), ScreenState::Letters},
        {"the help menu over it", rowsWith({{20, U"   \u2592  Press B,H,P,R,S,T,U or Q"}, {30, LIVE}}),
         ScreenState::AnyKey},
        {"a pager page", rowsWith({{30, U"Press [F]orward, [B]ack, [Esc]ape"}}), ScreenState::AnyKey},
        {"press any key", rowsWith({{27, U"   Press any key to continue."}}), ScreenState::AnyKey},
        {"an entry with its mark", rowsWith({{23, U"                                ? \u2592____________"}}),
         ScreenState::LineInput},
        {"an entry typed into", rowsWith({{23, U"                                ? 500\u2592_________"}}),
         ScreenState::LineInput},
        {"a question's entry", rowsWith({{22, U"   Save new data to KORVALDT.DAT file ? [Y or N]? \u2588"}}),
         ScreenState::LineInput},
        {"insert mode", rowsWith({{21, U"Press Enter? y\u2584"}}), ScreenState::LineInput},
        {"a question in a text is no entry",
         rowsWith({{17, U"WHAT IS AN EARMARK?    \u2592\u2592"}, {30, U"Press [F]orward, [B]ack, [Esc]ape"}}),
         ScreenState::AnyKey},
        {"an empty screen", rowsWith({}), ScreenState::AnyKey},
    };
    for (const Case& c : cases) EXPECT_EQ(readScreenState(c.rows), c.expected) << c.what;
}

} // namespace
