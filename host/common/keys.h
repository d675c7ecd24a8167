#pragma once
// Turns a platform's keyboard events into the program's key presses. Characters come
// only from text (so layouts, dead keys and compose give what the user meant) and are
// converted to code page 437; keys without a character come from key-down events as
// PC scan codes. The window's own keys (full screen, screenshot) are recognised here
// too so they never reach the program. A host maps its key codes to `Key` and feeds
// its events in the order they arrived; the rest is the same for every host.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "device/host.h"

namespace korval::host {

enum class Key : std::uint8_t {
    Other,
    Enter,
    Escape,
    Backspace,
    Tab,
    // A platform with text input types the space as text and should not send this too;
    // it is here for the key scripts' {Space}.
    Space,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    LetterC, // by the layout's meaning, not its position, for Ctrl+C
};

struct KeyDown {
    Key key = Key::Other;
    bool ctrl = false;
    bool alt = false;
    bool repeat = false; // auto-repeat while held
    // The letter the US layout has at this key's position ('a' to 'z'), 0 for keys that
    // are no letter there, and whether Shift or Caps Lock (not both) is on. Typed text
    // that the code page cannot show falls back to it, so the command letters work on
    // any layout (a Cyrillic layout types no Latin letter at all).
    char letter = 0;
    bool upper = false;
};

enum class Command : std::uint8_t { None, Queue, ToggleFullscreen, Screenshot };

struct KeyAction {
    Command command = Command::None;
    KeyPress press{}; // for Command::Queue
    friend bool operator==(const KeyAction& a, const KeyAction& b) {
        return a.command == b.command && a.press.ch == b.press.ch && a.press.scan == b.press.scan;
    }
};

// What one key-down means on its own, with no memory of the events before it.
KeyAction translateKeyDown(const KeyDown& k);

// The US layout's letter at a key position given as a USB HID keyboard usage (4 is A,
// 29 is Z; SDL's scancodes are these numbers), 0 for any other key.
char usLetterAt(int hidUsage);

// The same for a key given as a Linux input event code (KEY_A is 30, KEY_Q 16), as
// Wayland and evdev number the keys.
char usLetterAtLinuxKey(int code);

// What a key-down's text falls back to: its US letter in the case Shift and Caps Lock
// give, 0 for a key that has none.
char positionLetter(const KeyDown& k);

// The key presses of the key scripts' names ("Enter", "Esc", "Ctrl+Left", "F10", ...):
// the same presses those keys give on a keyboard. Nothing for an unknown name.
std::optional<KeyPress> namedKey(std::string_view name);

class KeyTranslator {
public:
    KeyAction keyDown(const KeyDown& k) {
        // Some platforms also send the letter of a Ctrl chord as text; the chord has
        // already said what it means (or means nothing), so that text is dropped.
        dropNextText_ = k.ctrl && !k.alt;
        positionLetter_ = positionLetter(k);
        repeat_ = k.repeat;
        return translateKeyDown(k);
    }

    // Typed text in UTF-8: the characters the code page can show, in order. The text of
    // a letter key whose character the code page cannot show is that key's US letter.
    std::vector<KeyPress> text(std::string_view utf8);

    // Whether the last text() was a held key's auto-repeat, for the type-ahead queue.
    bool textRepeated() const { return textRepeat_; }

private:
    bool dropNextText_ = false;
    char positionLetter_ = 0; // of the last key-down, until its text arrives
    bool repeat_ = false; // the same
    bool textRepeat_ = false;
};

} // namespace korval::host
