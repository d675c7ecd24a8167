// The keyboard: keys through xkbcommon (layouts, dead keys and compose as the user set
// them up), repeat at the compositor's rate, and the seat that offers them.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/steady_time.h"
#include "wayland/wayland_state.h"

namespace korval::wayland {

namespace {

using host::Command;
using host::Key;
using host::KeyAction;
using host::KeyDown;

// Keypad keys fold onto the main ones, so KP_Enter and Return cannot be told apart afterwards. A
// symbol not listed is no error: it becomes Key::Other and keyPressed still passes it on.
Key keyFromSym(xkb_keysym_t sym) {
    switch (sym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
    case XKB_KEY_ISO_Enter: return Key::Enter;
    case XKB_KEY_Escape: return Key::Escape;
    case XKB_KEY_BackSpace: return Key::Backspace;
    case XKB_KEY_Tab:
    // Shift+Tab arrives as this symbol on common layouts and would otherwise end up as Key::Other.
    case XKB_KEY_ISO_Left_Tab: return Key::Tab;
    // With Num Lock off the keypad's keys are these, and type no digits.
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up: return Key::Up;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down: return Key::Down;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left: return Key::Left;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right: return Key::Right;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home: return Key::Home;
    case XKB_KEY_End:
    case XKB_KEY_KP_End: return Key::End;
    case XKB_KEY_Prior:
    case XKB_KEY_KP_Prior: return Key::PageUp;
    case XKB_KEY_Next:
    case XKB_KEY_KP_Next: return Key::PageDown;
    case XKB_KEY_Insert:
    case XKB_KEY_KP_Insert: return Key::Insert;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete: return Key::Delete;
    case XKB_KEY_c:
    case XKB_KEY_C: return Key::LetterC;
    default: break;
    }
    // Needs F1 to F12 to be consecutive and in the same order in both enumerations: F5 is
    // XKB_KEY_F1 + 4 and becomes Key::F1 + 4.
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12) {
        return static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(sym - XKB_KEY_F1));
    }
    return Key::Other;
}

// The lambdas capture nothing, so they convert to the plain function pointers libwayland calls. It
// keeps the listener's address and makes no copy, so the table must have static lifetime.
constexpr wl_keyboard_listener KEYBOARD = [] {
    wl_keyboard_listener l{};
    l.keymap = [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        State& s = of(data);
        if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            // The received descriptor is this client's to close, on the refusing path too, or each
            // such event would leak one.
            close(fd);
            return;
        }
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        // The mapping stays valid after its descriptor is closed, so one close here covers both
        // the failed and the successful mmap.
        close(fd);
        if (text == MAP_FAILED) return;
        xkb_keymap* keymap = xkb_keymap_new_from_string(s.xkb, static_cast<const char*>(text),
                                                        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
        munmap(text, size);
        // Nothing has been replaced up to here, so a keymap that does not compile leaves the
        // previous one and its state in use.
        if (keymap == nullptr) return;
        // Both unref calls accept null, which is what they get for the first keymap.
        xkb_state_unref(s.xkbState);
        xkb_keymap_unref(s.keymap);
        s.keymap = keymap;
        s.xkbState = xkb_state_new(keymap);
    };
    l.enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {};
    // The release of a key still held goes to another window, so without this the key would repeat
    // on after the focus is gone.
    l.leave = [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) { of(data).repeating = false; };
    l.key = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
        State& s = of(data);
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
            s.keyPressed(key, false);
            // A rate of 0 means no repeat. Keys the keymap marks as not repeating, usually Shift
            // and the like, leave a repeat already running untouched.
            if (s.keymap != nullptr && s.repeatRate > 0 && xkb_keymap_key_repeats(s.keymap, key + 8) != 0) {
                s.repeating = true;
                s.repeatKey = key;
                // Converted before the division to keep the fraction: the default 600 ms gives 0.6
                // s, where int arithmetic would give 0.
                s.repeatAt = host::steadySeconds() + Ext(s.repeatDelayMs) / 1000;
            }
        } else if (key == s.repeatKey) {
            // With A held and then B pressed, B has taken over repeatKey, so letting go of A does
            // not stop B.
            s.repeating = false;
        }
    };
    l.modifiers = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                     std::uint32_t locked, std::uint32_t group) {
        State& s = of(data);
        // The compositor works out the modifiers and the effective layout, so they are copied in
        // whole and key events never update this state themselves.
        if (s.xkbState != nullptr) xkb_state_update_mask(s.xkbState, depressed, latched, locked, 0, 0, group);
    };
    l.repeat_info = [](void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
        of(data).repeatRate = rate;
        of(data).repeatDelayMs = delay;
    };
    return l;
}();

constexpr wl_pointer_listener POINTER = [] {
    wl_pointer_listener l{};
    // The program has no use for the pointer: over the picture it is hidden.
    l.enter = [](void* data, wl_pointer* p, std::uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t) {
        (void)data;
        // The serial must be the one of this enter event, and the cursor has to be hidden anew at
        // each entry.
        wl_pointer_set_cursor(p, serial, nullptr, 0, 0);
    };
    // The empty handlers are needed: libwayland aborts the process when an event arrives whose
    // listener entry is null.
    l.leave = [](void*, wl_pointer*, std::uint32_t, wl_surface*) {};
    l.motion = [](void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {};
    l.button = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {};
    l.axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {};
    l.frame = [](void*, wl_pointer*) {};
    l.axis_source = [](void*, wl_pointer*, std::uint32_t) {};
    l.axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {};
    l.axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {};
    return l;
}();

} // namespace

// Turns a raw Linux key code into a command or, when the translator finds none, into text. Presses
// that come before a usable keymap are dropped.
void State::keyPressed(std::uint32_t key, bool repeat) {
    if (xkbState == nullptr) return;
    const xkb_keycode_t code = key + 8; // xkb numbers the Linux key codes from 8
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(xkbState, code);
    KeyDown k;
    k.key = keyFromSym(sym);
    // The comparison with 0 matters: a keymap without this modifier yields -1, which would
    // otherwise count as held.
    k.ctrl = xkb_state_mod_name_is_active(xkbState, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    k.alt = xkb_state_mod_name_is_active(xkbState, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    k.repeat = repeat;
    k.letter = host::usLetterAtLinuxKey(static_cast<int>(key));
    // Works as an exclusive or: Shift or Caps Lock alone gives upper case, both together give
    // lower case.
    k.upper = (xkb_state_mod_name_is_active(xkbState, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0) !=
              (xkb_state_mod_name_is_active(xkbState, XKB_MOD_NAME_CAPS, XKB_STATE_MODS_EFFECTIVE) > 0);
    const KeyAction a = keys.keyDown(k);
    switch (a.command) {
    case Command::Queue: queue.push(a.press, repeat); break;
    case Command::ToggleFullscreen: toggleFullscreen(); break;
    case Command::Screenshot: screenshot(); break;
    case Command::None: typed(sym, key); break;
    }
}

// The text a key typed, through the compose table (dead keys, the compose key) where
// the locale has one. Control characters are no text: their keys have said what they mean.
void State::typed(xkb_keysym_t sym, std::uint32_t key) {
    // Zeroed so that a key without text leaves an empty string.
    std::array<char, 64> text{};
    bool have = false;
    // Modifier keys are ignored by the feed, so pressing Shift between a dead key and its letter
    // does not break the sequence.
    if (compose != nullptr && xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose)) {
        // A dead acute stops here and types nothing; a following e then completes the sequence as
        // é.
        case XKB_COMPOSE_COMPOSING: return;
        case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(compose); return;
        case XKB_COMPOSE_COMPOSED:
            (void)xkb_compose_state_get_utf8(compose, text.data(), text.size());
            // Only after the text is read, since the reset discards it.
            xkb_compose_state_reset(compose);
            have = true;
            break;
        case XKB_COMPOSE_NOTHING: break;
        }
    }
    if (!have) (void)xkb_state_key_get_utf8(xkbState, key + 8, text.data(), text.size());
    const auto first = static_cast<unsigned char>(text[0]);
    // Compared as unsigned: é starts with byte 0xC3, which a signed char would make negative and
    // so wrongly below 0x20. Return's 0x0D is emptied here.
    if (first < 0x20 || first == 0x7F) text[0] = 0;
    for (const KeyPress& p : keys.text(text.data())) queue.push(p, keys.textRepeated());
}

constexpr wl_seat_listener SEAT = [] {
    wl_seat_listener l{};
    // The event carries the whole current set and may come repeatedly, so each device is made or
    // released only when its presence differs from what is held.
    l.capabilities = [](void* data, wl_seat* seat, std::uint32_t caps) {
        State& s = of(data);
        const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
        const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
        if (keyboard && s.keyboard == nullptr) {
            s.keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(s.keyboard, &KEYBOARD, &s);
        } else if (!keyboard && s.keyboard != nullptr) {
            wl_keyboard_release(s.keyboard);
            s.keyboard = nullptr;
            // A keyboard that has gone sends no release, so its repeat has to end here.
            s.repeating = false;
        }
        if (pointer && s.pointer == nullptr) {
            s.pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(s.pointer, &POINTER, &s);
        } else if (!pointer && s.pointer != nullptr) {
            wl_pointer_release(s.pointer);
            s.pointer = nullptr;
        }
    };
    l.name = [](void*, wl_seat*, const char*) {};
    return l;
}();

} // namespace korval::wayland
