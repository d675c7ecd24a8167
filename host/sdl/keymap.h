#pragma once
// Turns the window's keyboard events into the program's key presses. Characters come
// only from text input (so layouts, dead keys and compose give what the user meant) and
// are converted to code page 437; keys without a character come from key-down events
// as PC scan codes. The window's own keys (full screen, screenshot) are recognised
// here too so they never reach the program. Free of SDL: the host maps its key codes
// to `Key` and feeds events in the order they arrived.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "device/host.h"

namespace korval::sdl {

enum class Key : std::uint8_t {
    Other,
    Enter,
    Escape,
    Backspace,
    Tab,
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
    LetterC,  // by the layout's meaning, not its position, for Ctrl+C
};

struct KeyDown {
    Key key = Key::Other;
    bool ctrl = false;
    bool alt = false;
    bool repeat = false;  // auto-repeat while held
};

enum class Command : std::uint8_t { None, Queue, ToggleFullscreen, Screenshot };

struct KeyAction {
    Command command = Command::None;
    KeyPress press{};  // for Command::Queue
    friend bool operator==(const KeyAction& a, const KeyAction& b) {
        return a.command == b.command && a.press.ch == b.press.ch && a.press.scan == b.press.scan;
    }
};

// Code page 437 code of a Unicode character the program can show as typed. Control
// codes are never produced from text: their code page glyphs (a heart is 3, a note 13)
// would otherwise arrive as Ctrl+C or Enter.
inline std::optional<unsigned char> cp437FromUnicode(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<unsigned char>(c);
    static constexpr std::array<char16_t, 128> HIGH = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
        0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
        0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
        0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
        0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
        0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
        0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
        0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
        0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
        0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
        0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
    };
    for (std::size_t i = 0; i < HIGH.size(); ++i) {
        if (HIGH[i] == c) return static_cast<unsigned char>(0x80 + i);
    }
    // Look-alikes a keyboard is more likely to produce than the code page's own choice.
    switch (c) {
    case 0x03B2: return 0xE1;  // Greek beta, shown as sharp s
    case 0x03BC: return 0xE6;  // Greek mu, shown as micro sign
    case 0x2126: return 0xEA;  // ohm sign, shown as omega
    default: return std::nullopt;
    }
}

// Decodes UTF-8; malformed or overlong sequences and surrogates are skipped.
inline std::vector<char32_t> decodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            len = 1, c = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2, c = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, c = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, c = b0 & 0x07, min = 0x10000;
        } else {
            ++i;
            continue;
        }
        int k = 1;
        for (; k < len && i + k < s.size(); ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) break;
            c = (c << 6) | (b & 0x3F);
        }
        if (k < len) {
            i += k;  // resume at the byte that broke the sequence
            continue;
        }
        i += len;
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
        out.push_back(c);
    }
    return out;
}

class KeyTranslator {
public:
    KeyAction keyDown(const KeyDown& k) {
        // Some platforms also send the letter of a Ctrl chord as text; the chord has
        // already said what it means (or means nothing), so that text is dropped.
        dropNextText_ = k.ctrl && !k.alt;
        if (k.key == Key::F11 || (k.key == Key::Enter && k.alt)) {
            return {k.repeat ? Command::None : Command::ToggleFullscreen, {}};
        }
        if (k.key == Key::F12) return {k.repeat ? Command::None : Command::Screenshot, {}};
        const auto character = [](unsigned char ch) { return KeyAction{Command::Queue, {ch, 0}}; };
        const auto extended = [](unsigned char sc) { return KeyAction{Command::Queue, {0, sc}}; };
        switch (k.key) {
        case Key::Enter: return character(13);
        case Key::Escape: return character(27);
        case Key::Backspace: return character(8);
        case Key::Tab: return character(9);
        case Key::LetterC: return k.ctrl && !k.alt ? character(3) : KeyAction{};
        case Key::Up: return extended(scan::Up);
        case Key::Down: return extended(scan::Down);
        case Key::Left: return extended(k.ctrl ? scan::CtrlLeft : scan::Left);
        case Key::Right: return extended(k.ctrl ? scan::CtrlRight : scan::Right);
        case Key::Home: return extended(scan::Home);
        case Key::End: return extended(k.ctrl ? scan::CtrlEnd : scan::End);
        case Key::PageUp: return extended(scan::PageUp);
        case Key::PageDown: return extended(scan::PageDown);
        case Key::Insert: return extended(scan::Ins);
        case Key::Delete: return extended(scan::Del);
        default: break;
        }
        if (k.key >= Key::F1 && k.key <= Key::F10) {
            return extended(static_cast<unsigned char>(scan::F1 + (static_cast<int>(k.key) - static_cast<int>(Key::F1))));
        }
        return {};
    }

    std::vector<KeyPress> text(std::string_view utf8) {
        std::vector<KeyPress> out;
        if (dropNextText_) {
            dropNextText_ = false;
            return out;
        }
        for (const char32_t c : decodeUtf8(utf8)) {
            if (const auto ch = cp437FromUnicode(c)) out.push_back({*ch, 0});
        }
        return out;
    }

private:
    bool dropNextText_ = false;
};

} // namespace korval::sdl
