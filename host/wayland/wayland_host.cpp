#include "wayland/wayland_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-protocols/idle-inhibit-unstable-v1-client-protocol.h>
#include <wayland-protocols/xdg-decoration-unstable-v1-client-protocol.h>
#include <wayland-protocols/xdg-shell-client-protocol.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>
#ifdef KORVAL_HAS_LIBDECOR
#include <dirent.h>
#include <libdecor.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/key_queue.h"
#include "common/local_time.h"
#include "common/palette.h"
#include "common/scaling.h"
#include "common/termination.h"
#include "png/screenshot.h"

namespace korval::wayland {

namespace {

using host::Band;
using host::Command;
using host::Key;
using host::KeyAction;
using host::KeyDown;

// libwayland reports a broken connection on its own log, which goes to standard error;
// the host says it once, in its own words, and keeps libwayland's for the reason.
std::string lastLibraryMessage;

void keepLibraryMessage(const char* format, va_list args) {
    std::array<char, 256> text{};
    (void)std::vsnprintf(text.data(), text.size(), format, args);
    lastLibraryMessage = text.data();
    while (!lastLibraryMessage.empty() && lastLibraryMessage.back() == '\n') lastLibraryMessage.pop_back();
}

std::string displayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");  // NOLINT(concurrency-mt-unsafe): one thread
    return name != nullptr && *name != 0 ? name : "wayland-0";
}

Key keyFromSym(xkb_keysym_t sym) {
    switch (sym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
    case XKB_KEY_ISO_Enter: return Key::Enter;
    case XKB_KEY_Escape: return Key::Escape;
    case XKB_KEY_BackSpace: return Key::Backspace;
    case XKB_KEY_Tab:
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
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12) {
        return static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(sym - XKB_KEY_F1));
    }
    return Key::Other;
}

// One shared-memory buffer the size of the window in buffer pixels, and the picture it
// holds: a buffer the compositor has given back is brought up to date by just the areas
// that changed since it was last drawn.
struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    int w = 0, h = 0;
    bool busy = false;  // the compositor still reads it
    bool blank = true;  // nothing drawn yet, not even the border
    host::ShownPicture picture;

    void destroy() {
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        if (pixels != nullptr) munmap(pixels, bytes);
        buffer = nullptr;
        pixels = nullptr;
        busy = false;
        blank = true;
        picture.forget();
    }
};

struct Output {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    int scale = 1;
};

} // namespace

struct WaylandHost::State {
    WaylandHost* host = nullptr;
    std::string name;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    zxdg_decoration_manager_v1* decorationManager = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
    zwp_idle_inhibitor_v1* inhibitor = nullptr;
    std::vector<Output> outputs;
    std::vector<wl_output*> entered;  // the outputs the window is on
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
#ifdef KORVAL_HAS_LIBDECOR
    // Where a libdecor plugin is installed, libdecor makes the toplevel: it asks the
    // compositor for its own decorations through xdg-decoration and draws them itself
    // only where the compositor offers none or answers that the client should (cage
    // does, asked for server-side ones). Without a plugin the toplevel is ours, with
    // server-side decorations asked for where xdg-decoration is offered.
    libdecor* decor = nullptr;
    libdecor_frame* frame = nullptr;
#endif

    // The window: its size in the compositor's (logical) pixels, the scale of its
    // buffers, and what the last configure asked for.
    int pendingW = 0, pendingH = 0;
    bool pendingFullscreen = false;
    // Maximized or tiled: a size the compositor chose, not one to go back to later.
    bool pendingArranged = false;
    // libdecor makes the frame's toplevel only once it has met the compositor, so a full
    // screen asked for at start waits for the frame's first configure.
    bool fullscreenOnceMapped = false;
    bool configured = false;
    int width = SCREEN_WIDTH, height = SCREEN_HEIGHT;
    int windowedW = SCREEN_WIDTH, windowedH = SCREEN_HEIGHT;
    int scale = 1;
    bool fullscreen = false;
    host::ScreenSaver screenSaver = host::ScreenSaver::Fullscreen;

    std::array<Buffer, 2> buffers;
    Buffer* current = nullptr;     // the one attached to the surface
    host::ShownPicture onSurface;  // what the compositor shows now
    bool damageAll = true;         // the whole window, border included, is to be sent
    bool drawPending = false;      // a picture waits for a buffer to come back
    Framebuffer black;
    const Framebuffer* latest = &black;

    bool closeRequested = false;
    bool lost = false;
    bool lostSaid = false;
    std::string lostReason;

    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* xkbState = nullptr;
    xkb_compose_table* composeTable = nullptr;
    xkb_compose_state* compose = nullptr;
    host::KeyTranslator keys;
    host::KeyQueue queue;
    // Wayland leaves key repeat to the client, at the rate and delay the compositor names.
    int repeatRate = 25;
    int repeatDelayMs = 600;
    std::uint32_t repeatKey = 0;
    bool repeating = false;
    Ext repeatAt = 0;  // steady seconds of the next repeat

    host::TitleNotice notice;
    host::FirstPresentTrace trace;

    void markLost();
    void applyConfigure();
    void redraw();
    Buffer* bufferFor(int bw, int bh);
    void applyScreenSaver();
    void chooseScale();
    void keyPressed(std::uint32_t key, bool repeat);
    void typed(xkb_keysym_t sym, std::uint32_t key);
    void toggleFullscreen();
    void screenshot();
    void setTitle(const std::string& title) {
#ifdef KORVAL_HAS_LIBDECOR
        if (frame != nullptr) libdecor_frame_set_title(frame, title.c_str());
#endif
        if (toplevel != nullptr) xdg_toplevel_set_title(toplevel, title.c_str());
    }
    void openToplevel(bool fullscreen);
    bool openDecorated(bool fullscreen);
};

namespace {

using State = WaylandHost::State;

State& of(void* data) { return *static_cast<State*>(data); }

// ---------------------------------------------------------------- buffers and drawing

bool makeBuffer(State& s, Buffer& b, int w, int h) {
    b.destroy();
    const int stride = w * 4;
    b.bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
    const int fd = memfd_create("korval-picture", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(b.bytes)) != 0) {
        close(fd);
        return false;
    }
    void* mem = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(s.shm, fd, static_cast<std::int32_t>(b.bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    b.pixels = static_cast<std::uint32_t*>(mem);
    b.w = w;
    b.h = h;
    static constexpr wl_buffer_listener listener{[](void* data, wl_buffer*) {
        // data is the Buffer; the state learns of it through drawPending below.
        static_cast<Buffer*>(data)->busy = false;
    }};
    wl_buffer_add_listener(b.buffer, &listener, &b);
    return true;
}

// Where a band of picture rows and columns lands in a buffer: its rows scaled exactly
// and its columns rounded outwards, so every buffer pixel showing a changed one is in.
struct Area {
    int x0, y0, x1, y1;  // x1, y1 one past
};

Area areaOf(const Band& band, const host::Rect& r) {
    return {r.x + band.firstColumn * r.w / SCREEN_WIDTH, r.y + band.firstRow * r.h / SCREEN_HEIGHT,
            r.x + std::min(r.w, ((band.lastColumn + 1) * r.w + SCREEN_WIDTH - 1) / SCREEN_WIDTH),
            r.y + (band.lastRow + 1) * r.h / SCREEN_HEIGHT};
}

void drawBands(Buffer& b, const Framebuffer& picture, const std::vector<Band>& bands) {
    const host::Rect r = host::fitPicture(b.w, b.h);
    if (r.w <= 0 || r.h <= 0) return;
    for (const Band& band : bands) {
        const Area a = areaOf(band, r);
        for (int dy = a.y0; dy < a.y1; ++dy) {
            const int sy = (dy - r.y) * SCREEN_HEIGHT / r.h;
            host::scaleRow(picture.data() + static_cast<std::size_t>(sy) * SCREEN_WIDTH, SCREEN_WIDTH,
                           b.pixels + static_cast<std::size_t>(dy) * static_cast<std::size_t>(b.w) + r.x, r.w,
                           host::ARGB_PALETTE);
        }
    }
}

} // namespace

Buffer* State::bufferFor(int bw, int bh) {
    // The buffer on screen is drawn into again where it changed, and attached again. So
    // the compositor never gives a buffer back between two pictures (which would wake the
    // program a second time each tick), and only the changed areas are copied. The
    // compositor reads a buffer only when it repaints what was damaged, right after the
    // commit, and a tick later the picture changes again; at worst a repaint of its own
    // at that moment shows a digit half drawn until the commit that follows.
    if (current != nullptr && current->w == bw && current->h == bh) return current;
    for (Buffer& b : buffers) {
        if (b.busy) continue;
        if (b.buffer == nullptr || b.w != bw || b.h != bh) {
            if (!makeBuffer(*this, b, bw, bh)) return nullptr;
        }
        return &b;
    }
    return nullptr;
}

void State::redraw() {
    if (!configured || lost) return;
    const int bw = width * scale, bh = height * scale;
    Buffer* b = bufferFor(bw, bh);
    if (b == nullptr) {
        // A new size, and the other buffer is still the compositor's: the picture goes
        // into it once the compositor gives it back.
        drawPending = true;
        return;
    }
    drawPending = false;
    const std::vector<Band>& damage = onSurface.update(*latest);
    if (damage.empty() && !damageAll) return;
    if (b->blank) {
        std::fill_n(b->pixels, static_cast<std::size_t>(b->w) * static_cast<std::size_t>(b->h), host::ARGB_PALETTE[0]);
        b->blank = false;
    }
    drawBands(*b, *latest, b->picture.update(*latest));
    wl_surface_set_buffer_scale(surface, scale);
    wl_surface_attach(surface, b->buffer, 0, 0);
    if (damageAll) {
        wl_surface_damage_buffer(surface, 0, 0, bw, bh);
        damageAll = false;
    } else {
        const host::Rect r = host::fitPicture(bw, bh);
        for (const Band& band : damage) {
            const Area a = areaOf(band, r);
            wl_surface_damage_buffer(surface, a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0);
        }
    }
    wl_surface_commit(surface);
    b->busy = true;
    current = b;
}

void State::applyConfigure() {
    fullscreen = pendingFullscreen;
    int w = pendingW, h = pendingH;
    if (w <= 0 || h <= 0) {
        // The compositor leaves the size to the window: the one it last had as a window.
        w = windowedW;
        h = windowedH;
    } else if (!fullscreen && !pendingArranged) {
        // A compositor need not hold a resize to the minimum size the window asked for
        // (weston 10 does not): smaller than the picture, rows and columns would drop out.
        // A size the compositor arranged (full screen, maximized, tiled) is obeyed.
        w = std::max(w, SCREEN_WIDTH);
        h = std::max(h, SCREEN_HEIGHT);
        windowedW = w;
        windowedH = h;
    }
    if (!configured || w != width || h != height) {
        width = w;
        height = h;
        damageAll = true;
        onSurface.forget();
    }
    configured = true;
    applyScreenSaver();
    redraw();
    // The configure is acknowledged by this commit even when nothing was drawn.
    if (!damageAll) wl_surface_commit(surface);
}

void State::chooseScale() {
    int best = 1;
    for (const Output& o : outputs) {
        if (std::find(entered.begin(), entered.end(), o.output) != entered.end()) best = std::max(best, o.scale);
    }
    if (best == scale) return;
    // A HiDPI output gets buffers in its own pixels, so the picture stays sharp there.
    scale = best;
    damageAll = true;
    onSurface.forget();
    redraw();
}

void State::applyScreenSaver() {
    const bool hold = host::holdsOffScreenSaver(screenSaver, fullscreen);
    if (hold && inhibitor == nullptr && inhibitManager != nullptr) {
        inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(inhibitManager, surface);
    } else if (!hold && inhibitor != nullptr) {
        zwp_idle_inhibitor_v1_destroy(inhibitor);
        inhibitor = nullptr;
    }
}

void State::markLost() {
    if (lost) return;
    lost = true;
    const int err = wl_display_get_error(display);
    if (err == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        lostReason = std::string("the compositor refused a request (") + (interface ? interface->name : "?") +
                     " error " + std::to_string(code) + ")";
    } else if (err == EPIPE || err == ECONNRESET || err == 0) {
        lostReason = "the compositor closed the connection";
    } else {
        lostReason = std::strerror(err);
    }
}

// ---------------------------------------------------------------------------- keys

void State::keyPressed(std::uint32_t key, bool repeat) {
    if (xkbState == nullptr) return;
    const xkb_keycode_t code = key + 8;  // xkb numbers the Linux key codes from 8
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(xkbState, code);
    KeyDown k;
    k.key = keyFromSym(sym);
    k.ctrl = xkb_state_mod_name_is_active(xkbState, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    k.alt = xkb_state_mod_name_is_active(xkbState, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    k.repeat = repeat;
    k.letter = host::usLetterAtLinuxKey(static_cast<int>(key));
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
    std::array<char, 64> text{};
    bool have = false;
    if (compose != nullptr && xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose)) {
        case XKB_COMPOSE_COMPOSING: return;
        case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(compose); return;
        case XKB_COMPOSE_COMPOSED:
            (void)xkb_compose_state_get_utf8(compose, text.data(), text.size());
            xkb_compose_state_reset(compose);
            have = true;
            break;
        case XKB_COMPOSE_NOTHING: break;
        }
    }
    if (!have) (void)xkb_state_key_get_utf8(xkbState, key + 8, text.data(), text.size());
    const auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x20 || first == 0x7F) text[0] = 0;
    for (const KeyPress& p : keys.text(text.data())) queue.push(p, keys.textRepeated());
}

void State::toggleFullscreen() {
    // The window changes when the compositor's configure says so.
#ifdef KORVAL_HAS_LIBDECOR
    if (frame != nullptr) {
        if (fullscreen) {
            libdecor_frame_unset_fullscreen(frame);
        } else {
            libdecor_frame_set_fullscreen(frame, nullptr);
        }
        return;
    }
#endif
    if (fullscreen) {
        xdg_toplevel_unset_fullscreen(toplevel);
    } else {
        xdg_toplevel_set_fullscreen(toplevel, nullptr);
    }
}

void State::screenshot() {
    const host::ScreenshotOutcome outcome = host::saveScreenshot(onSurface.picture(), host->now());
    setTitle(notice.show(outcome.notice, host::steadySeconds()));
}

namespace {

// ------------------------------------------------------------------------ listeners

constexpr wl_keyboard_listener KEYBOARD = [] {
    wl_keyboard_listener l{};
    l.keymap =
        [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
            State& s = of(data);
            if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
                close(fd);
                return;
            }
            void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            close(fd);
            if (text == MAP_FAILED) return;
            xkb_keymap* keymap = xkb_keymap_new_from_string(s.xkb, static_cast<const char*>(text),
                                                            XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
            if (keymap == nullptr) return;
            xkb_state_unref(s.xkbState);
            xkb_keymap_unref(s.keymap);
            s.keymap = keymap;
            s.xkbState = xkb_state_new(keymap);
        };
    l.enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {};
    l.leave = [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) { of(data).repeating = false; };
    l.key =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
            State& s = of(data);
            if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
                s.keyPressed(key, false);
                if (s.keymap != nullptr && s.repeatRate > 0 && xkb_keymap_key_repeats(s.keymap, key + 8) != 0) {
                    s.repeating = true;
                    s.repeatKey = key;
                    s.repeatAt = host::steadySeconds() + Ext(s.repeatDelayMs) / 1000;
                }
            } else if (key == s.repeatKey) {
                s.repeating = false;
            }
        };
    l.modifiers =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
           std::uint32_t locked, std::uint32_t group) {
            State& s = of(data);
            if (s.xkbState != nullptr) xkb_state_update_mask(s.xkbState, depressed, latched, locked, 0, 0, group);
        };
    l.repeat_info =
        [](void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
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
        wl_pointer_set_cursor(p, serial, nullptr, 0, 0);
    };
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

constexpr wl_seat_listener SEAT = [] {
    wl_seat_listener l{};
    l.capabilities =
        [](void* data, wl_seat* seat, std::uint32_t caps) {
            State& s = of(data);
            const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
            const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
            if (keyboard && s.keyboard == nullptr) {
                s.keyboard = wl_seat_get_keyboard(seat);
                wl_keyboard_add_listener(s.keyboard, &KEYBOARD, &s);
            } else if (!keyboard && s.keyboard != nullptr) {
                wl_keyboard_release(s.keyboard);
                s.keyboard = nullptr;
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

constexpr wl_output_listener OUTPUT = [] {
    wl_output_listener l{};
    l.geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   const char*, const char*, std::int32_t) {};
    l.mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {};
    l.done = [](void* data, wl_output*) { of(data).chooseScale(); };
    l.scale =
        [](void* data, wl_output* output, std::int32_t factor) {
            for (Output& o : of(data).outputs)
                if (o.output == output) o.scale = std::max(1, factor);
        };
    return l;
}();

constexpr wl_surface_listener SURFACE = [] {
    wl_surface_listener l{};
    l.enter =
        [](void* data, wl_surface*, wl_output* output) {
            of(data).entered.push_back(output);
            of(data).chooseScale();
        };
    l.leave =
        [](void* data, wl_surface*, wl_output* output) {
            auto& e = of(data).entered;
            e.erase(std::remove(e.begin(), e.end(), output), e.end());
            of(data).chooseScale();
        };
    return l;
}();

constexpr xdg_wm_base_listener WM_BASE = [] {
    xdg_wm_base_listener l{};
    l.ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); };
    return l;
}();

constexpr xdg_surface_listener XDG_SURFACE = [] {
    xdg_surface_listener l{};
    l.configure =
        [](void* data, xdg_surface* surface, std::uint32_t serial) {
            xdg_surface_ack_configure(surface, serial);
            of(data).applyConfigure();
        };
    return l;
}();

constexpr xdg_toplevel_listener TOPLEVEL = [] {
    xdg_toplevel_listener l{};
    l.configure =
        [](void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array* states) {
            State& s = of(data);
            s.pendingW = w;
            s.pendingH = h;
            s.pendingFullscreen = false;
            s.pendingArranged = false;
            const auto* state = static_cast<const std::uint32_t*>(states->data);
            for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
                if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) s.pendingFullscreen = true;
                if (state[i] == XDG_TOPLEVEL_STATE_MAXIMIZED || state[i] == XDG_TOPLEVEL_STATE_TILED_LEFT ||
                    state[i] == XDG_TOPLEVEL_STATE_TILED_RIGHT || state[i] == XDG_TOPLEVEL_STATE_TILED_TOP ||
                    state[i] == XDG_TOPLEVEL_STATE_TILED_BOTTOM)
                    s.pendingArranged = true;
            }
        };
    l.close = [](void* data, xdg_toplevel*) { of(data).closeRequested = true; };
    l.configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {};
    l.wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {};
    return l;
}();

constexpr zxdg_toplevel_decoration_v1_listener DECORATION = [] {
    zxdg_toplevel_decoration_v1_listener l{};
    l.configure = [](void*, zxdg_toplevel_decoration_v1*, std::uint32_t) {};
    return l;
}();

template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

constexpr wl_registry_listener REGISTRY = [] {
    wl_registry_listener l{};
    l.global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
            State& s = of(data);
            const std::string_view is = interface;
            // damage_buffer needs version 4 of the compositor.
            if (is == wl_compositor_interface.name && version >= 4) {
                s.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
            } else if (is == wl_shm_interface.name) {
                s.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
            } else if (is == xdg_wm_base_interface.name) {
                s.wmBase = bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
                xdg_wm_base_add_listener(s.wmBase, &WM_BASE, &s);
            } else if (is == wl_seat_interface.name && s.seat == nullptr) {
                s.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
                wl_seat_add_listener(s.seat, &SEAT, &s);
            } else if (is == wl_output_interface.name && version >= 2) {
                Output o;
                o.output = bind<wl_output>(registry, name, &wl_output_interface, version, 2);
                o.name = name;
                s.outputs.push_back(o);
                wl_output_add_listener(o.output, &OUTPUT, &s);
            } else if (is == zxdg_decoration_manager_v1_interface.name) {
                s.decorationManager = bind<zxdg_decoration_manager_v1>(
                    registry, name, &zxdg_decoration_manager_v1_interface, version, 1);
            } else if (is == zwp_idle_inhibit_manager_v1_interface.name) {
                s.inhibitManager = bind<zwp_idle_inhibit_manager_v1>(
                    registry, name, &zwp_idle_inhibit_manager_v1_interface, version, 1);
            }
        };
    l.global_remove =
        [](void* data, wl_registry*, std::uint32_t name) {
            State& s = of(data);
            for (auto it = s.outputs.begin(); it != s.outputs.end(); ++it) {
                if (it->name != name) continue;
                s.entered.erase(std::remove(s.entered.begin(), s.entered.end(), it->output), s.entered.end());
                wl_output_release(it->output);
                s.outputs.erase(it);
                s.chooseScale();
                return;
            }
        };
    return l;
}();

#ifdef KORVAL_HAS_LIBDECOR
// Whether libdecor has a plugin to draw with: without one it says so on standard
// error at every start and draws nothing, and the window is better off without it.
bool decorationPluginInstalled() {
    const char* asked = std::getenv("LIBDECOR_PLUGIN_DIR");  // NOLINT(concurrency-mt-unsafe): one thread
    const std::string dir = asked != nullptr && *asked != 0 ? asked : KORVAL_LIBDECOR_PLUGIN_DIR;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (const dirent* e = readdir(d)) {  // NOLINT(concurrency-mt-unsafe): one thread
        const std::string_view name = e->d_name;
        if (name.size() > 3 && name.substr(name.size() - 3) == ".so") found = true;
    }
    closedir(d);
    return found;
}

constexpr libdecor_interface DECOR = [] {
    libdecor_interface l{};
    l.error = [](libdecor*, libdecor_error, const char* message) {
        (void)std::fprintf(stderr, "korval: the window decorations failed: %s\n", message);
    };
    return l;
}();

constexpr libdecor_frame_interface FRAME = [] {
    libdecor_frame_interface l{};
    l.configure = [](libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
        State& s = of(data);
        if (s.fullscreenOnceMapped) {
            s.fullscreenOnceMapped = false;
            libdecor_frame_set_fullscreen(frame, nullptr);
        }
        int w = 0, h = 0;
        if (!libdecor_configuration_get_content_size(configuration, frame, &w, &h)) w = h = 0;
        libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
        if (!libdecor_configuration_get_window_state(configuration, &state)) state = LIBDECOR_WINDOW_STATE_NONE;
        s.pendingFullscreen = (state & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0;
        s.pendingArranged = (state & (LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_TILED_LEFT |
                                      LIBDECOR_WINDOW_STATE_TILED_RIGHT | LIBDECOR_WINDOW_STATE_TILED_TOP |
                                      LIBDECOR_WINDOW_STATE_TILED_BOTTOM)) != 0;
        s.pendingW = w;
        s.pendingH = h;
        // The size the frame is drawn around is the one applyConfigure settles on.
        const int contentW = w > 0 ? w : (s.configured ? s.windowedW : SCREEN_WIDTH);
        const int contentH = h > 0 ? h : (s.configured ? s.windowedH : SCREEN_HEIGHT);
        libdecor_state* size = libdecor_state_new(contentW, contentH);
        libdecor_frame_commit(frame, size, configuration);
        libdecor_state_free(size);
        s.applyConfigure();
    };
    l.close = [](libdecor_frame*, void* data) { of(data).closeRequested = true; };
    l.commit = [](libdecor_frame*, void* data) { wl_surface_commit(of(data).surface); };
    l.dismiss_popup = [](libdecor_frame*, const char*, void*) {};
    return l;
}();
#endif

} // namespace

bool State::openDecorated(bool startFullscreen) {
#ifdef KORVAL_HAS_LIBDECOR
    if (!decorationPluginInstalled()) return false;
    // libdecor takes its listeners by pointer to non-const but only reads them.
    decor = libdecor_new(display, const_cast<libdecor_interface*>(&DECOR));
    if (decor == nullptr) return false;
    frame = libdecor_decorate(decor, surface, const_cast<libdecor_frame_interface*>(&FRAME), this);
    if (frame == nullptr) return false;
    setTitle(host::WINDOW_TITLE);
    libdecor_frame_set_app_id(frame, "korval");
    libdecor_frame_set_min_content_size(frame, SCREEN_WIDTH, SCREEN_HEIGHT);
    libdecor_frame_map(frame);
    fullscreenOnceMapped = startFullscreen;
    return true;
#else
    (void)startFullscreen;
    return false;
#endif
}

void State::openToplevel(bool startFullscreen) {
    xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &XDG_SURFACE, this);
    toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &TOPLEVEL, this);
    setTitle(host::WINDOW_TITLE);
    // The desktop entry's name, so the compositor finds the icon there.
    xdg_toplevel_set_app_id(toplevel, "korval");
    // Smaller than the picture, rows and columns drop out and the debt cannot be read.
    xdg_toplevel_set_min_size(toplevel, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (decorationManager != nullptr) {
        decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decorationManager, toplevel);
        zxdg_toplevel_decoration_v1_add_listener(decoration, &DECORATION, this);
        zxdg_toplevel_decoration_v1_set_mode(decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    if (startFullscreen) xdg_toplevel_set_fullscreen(toplevel, nullptr);
    wl_surface_commit(surface);
}

// --------------------------------------------------------------------------- the host

WaylandHost::WaylandHost(const host::WindowOptions& options) : s_(std::make_unique<State>()) {
    State& s = *s_;
    s.host = this;
    s.name = displayName();
    s.screenSaver = options.screenSaver;
    wl_log_set_handler_client(keepLibraryMessage);
    host::watchStartup(s.name);
    s.display = wl_display_connect(nullptr);
    if (s.display == nullptr) throw host::StartupError("cannot open the Wayland display " + s.name);
    s.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (s.xkb == nullptr) throw host::StartupError("cannot start xkbcommon for the keyboard");
    // Dead keys and the compose key as the user's locale composes them; without a table
    // the keys still type what they type alone.
    const char* locale = std::getenv("LC_ALL");  // NOLINT(concurrency-mt-unsafe): one thread
    if (locale == nullptr || *locale == 0) locale = std::getenv("LC_CTYPE");  // NOLINT(concurrency-mt-unsafe)
    if (locale == nullptr || *locale == 0) locale = std::getenv("LANG");      // NOLINT(concurrency-mt-unsafe)
    s.composeTable = xkb_compose_table_new_from_locale(s.xkb, locale != nullptr && *locale != 0 ? locale : "C",
                                                       XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (s.composeTable != nullptr) s.compose = xkb_compose_state_new(s.composeTable, XKB_COMPOSE_STATE_NO_FLAGS);

    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &REGISTRY, &s);
    if (wl_display_roundtrip(s.display) < 0) throw host::StartupError("lost the Wayland display " + s.name + " at once");
    if (s.compositor == nullptr) throw host::StartupError("the Wayland display " + s.name + " has no wl_compositor 4");
    if (s.shm == nullptr) throw host::StartupError("the Wayland display " + s.name + " has no shared memory (wl_shm)");
    if (s.wmBase == nullptr) throw host::StartupError("the Wayland display " + s.name + " has no xdg-shell (xdg_wm_base)");

    s.surface = wl_compositor_create_surface(s.compositor);
    wl_surface_add_listener(s.surface, &SURFACE, &s);
    if (!s.openDecorated(options.fullscreen)) s.openToplevel(options.fullscreen);
    // The window shows once the compositor has said how big it is and the first
    // (black) picture is in it.
    while (!s.configured) {
        pump(host::MAX_WAIT_MS);
        checkEnd();
    }
    host::startupDone();
}

WaylandHost::~WaylandHost() {
    State& s = *s_;
    for (Buffer& b : s.buffers) b.destroy();
    if (s.inhibitor != nullptr) zwp_idle_inhibitor_v1_destroy(s.inhibitor);
    if (s.decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(s.decoration);
#ifdef KORVAL_HAS_LIBDECOR
    if (s.frame != nullptr) libdecor_frame_unref(s.frame);
    if (s.decor != nullptr) libdecor_unref(s.decor);
#endif
    if (s.toplevel != nullptr) xdg_toplevel_destroy(s.toplevel);
    if (s.xdgSurface != nullptr) xdg_surface_destroy(s.xdgSurface);
    if (s.surface != nullptr) wl_surface_destroy(s.surface);
    if (s.keyboard != nullptr) wl_keyboard_destroy(s.keyboard);
    if (s.pointer != nullptr) wl_pointer_destroy(s.pointer);
    if (s.seat != nullptr) wl_seat_destroy(s.seat);
    for (const Output& o : s.outputs) wl_output_destroy(o.output);
    if (s.inhibitManager != nullptr) zwp_idle_inhibit_manager_v1_destroy(s.inhibitManager);
    if (s.decorationManager != nullptr) zxdg_decoration_manager_v1_destroy(s.decorationManager);
    if (s.wmBase != nullptr) xdg_wm_base_destroy(s.wmBase);
    if (s.shm != nullptr) wl_shm_destroy(s.shm);
    if (s.compositor != nullptr) wl_compositor_destroy(s.compositor);
    if (s.registry != nullptr) wl_registry_destroy(s.registry);
    if (s.display != nullptr) {
        if (!s.lost) (void)wl_display_flush(s.display);
        wl_display_disconnect(s.display);
    }
    xkb_compose_state_unref(s.compose);
    xkb_compose_table_unref(s.composeTable);
    xkb_state_unref(s.xkbState);
    xkb_keymap_unref(s.keymap);
    xkb_context_unref(s.xkb);
}

LocalTime WaylandHost::now() { return clock_.now(); }

void WaylandHost::rebase() { clock_.rebase(); }

void WaylandHost::showNotice(const std::string& text) {
    s_->setTitle(s_->notice.show(text, host::steadySeconds()));
    if (!s_->lost && wl_display_flush(s_->display) < 0 && errno != EAGAIN) s_->markLost();
}

void WaylandHost::present(const Framebuffer& fb) {
    s_->latest = &fb;
    s_->redraw();
    if (s_->current != nullptr) s_->trace.presented();
    // Sent now, without waiting for the compositor; a full socket is left to the next wait.
    if (!s_->lost && wl_display_flush(s_->display) < 0 && errno != EAGAIN) s_->markLost();
}

std::optional<KeyPress> WaylandHost::takeKey() {
    pump(0);
    checkEnd();
    return s_->queue.take();
}

void WaylandHost::idleUntil(LocalTime deadline) {
    // Events that are no input (a buffer given back, a new size, the compositor's ping)
    // are handled here and the wait goes on: only a key, the end, or the deadline
    // return to the program.
    const std::size_t keys = s_->queue.size();
    for (;;) {
        const Ext remaining = clock_.secondsUntil(deadline);
        if (remaining <= 0) break;
        int ms = host::sleepMilliseconds(remaining, host::MAX_WAIT_MS);
        const Ext steady = host::steadySeconds();
        const auto until = [&](Ext at) {
            return at <= steady ? 0 : host::sleepMilliseconds(at - steady, host::MAX_WAIT_MS);
        };
        if (s_->repeating) ms = std::min(ms, until(s_->repeatAt));
        ms = s_->notice.capWait(ms, steady);
        pump(ms);
        clock_.waited(host::steadySeconds() - steady);
        checkEnd();
        if (s_->queue.size() != keys) return;
    }
    pump(0);
    checkEnd();
}

void WaylandHost::pump(int timeoutMs) {
    State& s = *s_;
    if (s.lost) return;
    wl_display* d = s.display;
    while (wl_display_prepare_read(d) != 0) {
        if (wl_display_dispatch_pending(d) < 0) {
            s.markLost();
            return;
        }
    }
    bool wantWrite = false;
    if (wl_display_flush(d) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(d);
            s.markLost();
            return;
        }
        wantWrite = true;
    }
    std::array<pollfd, 2> fds{{{wl_display_get_fd(d), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                               {host::terminationWakeFd(), POLLIN, 0}}};
    const int n = poll(fds.data(), fds.size(), timeoutMs);
    if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(d) < 0) {
            s.markLost();
            return;
        }
    } else {
        wl_display_cancel_read(d);
    }
    if (wl_display_dispatch_pending(d) < 0) {
        s.markLost();
        return;
    }
    const Ext steady = host::steadySeconds();
    if (s.repeating && steady >= s.repeatAt) {
        s.keyPressed(s.repeatKey, true);
        // One repeat a wake-up, and the next counted from now: a wait that came late
        // does not let a burst of keys out.
        s.repeatAt = steady + Ext(1) / std::max(1, s.repeatRate);
    }
    if (s.notice.restoreDue(steady)) s.setTitle(host::WINDOW_TITLE);
    if (s.drawPending) s.redraw();
    if (wl_display_flush(d) < 0 && errno != EAGAIN) s.markLost();
}

void WaylandHost::checkEnd() {
    State& s = *s_;
    if (s.lost) {
        if (!s.lostSaid) {
            s.lostSaid = true;
            host::sayLostDisplay(s.name.c_str(), s.lostReason.c_str());
        }
        throw ProgramExit{1};
    }
    if (s.closeRequested || host::terminationRequested()) throw ProgramExit{0};
}

} // namespace korval::wayland
