/*
 * Decides what keyboard events give the program, along two paths. A key-down goes through
 * translateKeyDown, which gives a control character, a scan code or a window command; typed text
 * goes through KeyTranslator::text. The paths meet in the translator's members: a key-down leaves
 * its letter, repeat flag and drop flag there, and the next text uses them up, so events must
 * arrive in order. namedKey sends scripted names down the first path.
 */
#include "common/keys.h"

#include <array>
#include <utility>

#include "common/cp437.h"
#include "common/utf8.h"

namespace korval::host {

namespace {

// A press made by these two helpers has either a character or a scan code; the other half is zero.
constexpr KeyAction character(unsigned char ch) { return KeyAction{Command::Queue, {ch, 0}}; }
constexpr KeyAction extended(unsigned char sc) { return KeyAction{Command::Queue, {0, sc}}; }

struct KeyName {
    std::string_view name;
    // The event a keyboard would give, so a name is resolved by the same translation as a real
    // key.
    KeyDown down;
};

// Named after the keys' caps on a PC keyboard, as the key scripts write them.
constexpr std::array<KeyName, 29> KEY_NAMES = {{
    {"Enter", {Key::Enter}},
    {"Esc", {Key::Escape}},
    {"Backspace", {Key::Backspace}},
    {"Tab", {Key::Tab}},
    {"Space", {Key::Space}},
    {"Ctrl+C", {Key::LetterC, true}},
    {"Up", {Key::Up}},
    {"Down", {Key::Down}},
    {"Left", {Key::Left}},
    {"Right", {Key::Right}},
    {"Home", {Key::Home}},
    {"End", {Key::End}},
    {"Ins", {Key::Insert}},
    {"Del", {Key::Delete}},
    {"Ctrl+Left", {Key::Left, true}},
    {"Ctrl+Right", {Key::Right, true}},
    {"Ctrl+End", {Key::End, true}},
    {"F1", {Key::F1}},
    {"F2", {Key::F2}},
    {"F3", {Key::F3}},
    {"F4", {Key::F4}},
    {"F5", {Key::F5}},
    {"F6", {Key::F6}},
    {"F7", {Key::F7}},
    {"F8", {Key::F8}},
    {"F9", {Key::F9}},
    {"F10", {Key::F10}},
    {"PgUp", {Key::PageUp}},
    {"PgDn", {Key::PageDown}},
}};

} // namespace

KeyAction translateKeyDown(const KeyDown& k) {
    // Tested before the switch, or Alt+Enter would be queued as a plain Enter. A repeat gives
    // None, so holding the key toggles once and still sends the program nothing.
    if (k.key == Key::F11 || (k.key == Key::Enter && k.alt)) {
        return {k.repeat ? Command::None : Command::ToggleFullscreen, {}};
    }
    if (k.key == Key::F12) return {k.repeat ? Command::None : Command::Screenshot, {}};
    switch (k.key) {
    case Key::Enter: return character(13);
    case Key::Escape: return character(27);
    case Key::Backspace: return character(8);
    case Key::Tab: return character(9);
    case Key::Space: return character(32);
    // A plain C gives nothing here because its character comes as text; queuing it too would type
    // it twice. Ctrl+Alt is left out because it can be AltGr, whose character also comes as text.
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
    // Relies on F1 to F10 being consecutive both in Key and in the scan codes: F3 gives scan::F1 +
    // 2.
    if (k.key >= Key::F1 && k.key <= Key::F10) {
        return extended(static_cast<unsigned char>(scan::F1 + (static_cast<int>(k.key) - static_cast<int>(Key::F1))));
    }
    return {};
}

char usLetterAt(int hidUsage) {
    constexpr int USAGE_A = 4, USAGE_Z = 29;
    // Usage 20, for example, gives 'a' + 16, which is 'q'.
    if (hidUsage < USAGE_A || hidUsage > USAGE_Z) return 0;
    return static_cast<char>('a' + (hidUsage - USAGE_A));
}

char usLetterAtLinuxKey(int code) {
    // The letter rows of a PC keyboard as the kernel numbers them: Q to P, A to L, Z to M.
    constexpr std::string_view TOP = "qwertyuiop", MIDDLE = "asdfghjkl", BOTTOM = "zxcvbnm";
    constexpr int KEY_Q = 16, KEY_A = 30, KEY_Z = 44;
    // Code 18 is 2 past KEY_Q and gives 'e'. The rows do not join up: 26 lies after 'p' and before
    // 'a', matches no row and gives 0.
    for (const auto& [first, row] : {std::pair{KEY_Q, TOP}, std::pair{KEY_A, MIDDLE}, std::pair{KEY_Z, BOTTOM}}) {
        if (code >= first && code < first + static_cast<int>(row.size()))
            return row[static_cast<std::size_t>(code - first)];
    }
    return 0;
}

char positionLetter(const KeyDown& k) {
    if (k.letter < 'a' || k.letter > 'z') return 0;
    constexpr char TO_UPPER = 'a' - 'A';
    return k.upper ? static_cast<char>(k.letter - TO_UPPER) : k.letter;
}

std::optional<KeyPress> namedKey(std::string_view name) {
    for (const KeyName& k : KEY_NAMES) {
        if (k.name != name) continue;
        const KeyAction a = translateKeyDown(k.down);
        if (a.command == Command::Queue) return a.press;
    }
    return std::nullopt;
}

std::vector<KeyPress> KeyTranslator::text(std::string_view utf8) {
    std::vector<KeyPress> out;
    // Only the text right after a key-down is that key's; an input method's text is not.
    const char fallback = std::exchange(positionLetter_, 0);
    // Taken before the drop test, so that even dropped text uses up its key's state and nothing
    // carries over to later text.
    textRepeat_ = std::exchange(repeat_, false);
    if (dropNextText_) {
        dropNextText_ = false;
        return out;
    }
    const std::vector<char32_t> chars = decodeUtf8(utf8);
    for (const char32_t c : chars) {
        // The fallback serves only a lone character: a Cyrillic letter typed on the key at the US
        // position of A gives 'a'. In longer text one key cannot stand for several characters, so
        // those the code page lacks are left out and the rest kept.
        if (const auto ch = typedCp437(c)) {
            out.push_back({*ch, 0});
        } else if (fallback != 0 && chars.size() == 1) {
            out.push_back({static_cast<unsigned char>(fallback), 0});
        }
    }
    return out;
}

} // namespace korval::host
