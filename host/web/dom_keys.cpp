#include "web/dom_keys.h"

#include <array>

#include "common/cp437.h"
#include "common/utf8.h"

namespace korval::web {

namespace {

struct DomName {
    std::string_view name;
    host::Key key;
};

// The names browsers give these keys, with the older short forms some still send. F12
// is left out: it opens the browser's developer tools, and pictures are saved another way.
constexpr std::array<DomName, 31> DOM_NAMES = {{
    {"Enter", host::Key::Enter},
    {"Escape", host::Key::Escape},
    {"Esc", host::Key::Escape},
    {"Backspace", host::Key::Backspace},
    {"Tab", host::Key::Tab},
    {"ArrowUp", host::Key::Up},
    {"Up", host::Key::Up},
    {"ArrowDown", host::Key::Down},
    {"Down", host::Key::Down},
    {"ArrowLeft", host::Key::Left},
    {"Left", host::Key::Left},
    {"ArrowRight", host::Key::Right},
    {"Right", host::Key::Right},
    {"Home", host::Key::Home},
    {"End", host::Key::End},
    {"PageUp", host::Key::PageUp},
    {"PageDown", host::Key::PageDown},
    {"Insert", host::Key::Insert},
    {"Delete", host::Key::Delete},
    {"Del", host::Key::Delete},
    {"F1", host::Key::F1},
    {"F2", host::Key::F2},
    {"F3", host::Key::F3},
    {"F4", host::Key::F4},
    {"F5", host::Key::F5},
    {"F6", host::Key::F6},
    {"F7", host::Key::F7},
    {"F8", host::Key::F8},
    {"F9", host::Key::F9},
    {"F10", host::Key::F10},
    {"F11", host::Key::F11},
}};

DomKeyResult fromAction(const host::KeyAction& a) {
    DomKeyResult out{a.command, {}};
    if (a.command == host::Command::Queue) out.presses.push_back(a.press);
    return out;
}

} // namespace

host::Key keyFromDomName(std::string_view name) {
    for (const DomName& n : DOM_NAMES) {
        if (n.name == name) return n.key;
    }
    return host::Key::Other;
}

namespace {

DomKeyResult translateAnyKey(const DomKey& k) {
    const std::vector<char32_t> chars = host::decodeUtf8(k.key);
    if (chars.size() != 1) {
        // A named key ("Enter", "F5") or one that names nothing the program knows
        // ("Dead" while composing, "Shift" on its own).
        return fromAction(host::translateKeyDown({keyFromDomName(k.key), k.ctrl, k.alt, k.repeat}));
    }
    const char32_t c = chars.front();
    if (k.ctrl && !k.alt) {
        // A Ctrl chord: Ctrl+C means something in a line input; the rest are the
        // browser's. (Ctrl with Alt is AltGr on some systems and types a character.)
        const host::Key key = (c == U'c' || c == U'C') ? host::Key::LetterC : host::Key::Other;
        return fromAction(host::translateKeyDown({key, k.ctrl, k.alt, k.repeat}));
    }
    if (k.alt && !k.ctrl) return {}; // the browser's menus and shortcuts
    if (const auto ch = host::typedCp437(c)) return {host::Command::Queue, {KeyPress{*ch, 0}}};
    return {};
}

bool isLetter(const KeyPress& p) { return (p.ch >= 'A' && p.ch <= 'Z') || (p.ch >= 'a' && p.ch <= 'z'); }

} // namespace

DomKeyResult translateDomKey(const DomKey& k, ScreenState state) {
    const bool altChord = k.alt && !k.ctrl;
    if (altChord && k.key != "Enter") return {};
    if (k.key == "Tab" && state != ScreenState::LineInput) return {};
    DomKeyResult r = translateAnyKey(k);
    if (state == ScreenState::Letters && r.command == host::Command::Queue) {
        for (const KeyPress& p : r.presses) {
            if (!isLetter(p)) return {};
        }
    }
    return r;
}

} // namespace korval::web
