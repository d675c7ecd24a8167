#pragma once
// What the Wayland window's files share: the window's whole state, which the protocol's
// listeners reach through their data pointer, and the listeners one file installs on
// objects another makes. Each file holds one concern: the connection and its globals
// (wayland_connection.cpp), the buffers and drawing (wayland_buffers.cpp), the keyboard
// (wayland_keyboard.cpp), the window and its decorations (wayland_window.cpp), and the
// host the program talks to (wayland_host.cpp).
#include <wayland-client.h>
#include <wayland-protocols/idle-inhibit-unstable-v1-client-protocol.h>
#include <wayland-protocols/xdg-decoration-unstable-v1-client-protocol.h>
#include <wayland-protocols/xdg-shell-client-protocol.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>
#ifdef KORVAL_HAS_LIBDECOR
#include <libdecor.h>
#endif

#include <sys/mman.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "common/changed_rows.h"
#include "common/key_queue.h"
#include "common/keys.h"
#include "common/shown_picture.h"
#include "common/window_options.h"
#include "common/window_shell.h"
#include "device/framebuffer.h"

namespace korval::wayland {

// One shared-memory buffer the size of the window in buffer pixels, and the picture it
// holds: a buffer the compositor has given back is brought up to date by just the areas
// that changed since it was last drawn.
struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    int w = 0, h = 0;
    bool busy = false; // the compositor still reads it
    bool blank = true; // nothing drawn yet, not even the border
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

class WaylandHost;

struct State {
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
    std::vector<wl_output*> entered; // the outputs the window is on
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
    Buffer* current = nullptr; // the one attached to the surface
    host::ShownPicture onSurface; // what the compositor shows now
    bool damageAll = true; // the whole window, border included, is to be sent
    // After a whole window was sent, how many more pictures send it whole again.
    static constexpr int FULL_DAMAGE_REPEATS = 3;
    int fullDamageAfter = 0;
    bool drawPending = false; // a picture waits for a buffer to come back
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
    Ext repeatAt = 0; // steady seconds of the next repeat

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

inline State& of(void* data) { return *static_cast<State*>(data); }

// The display's name, as the lines korval says name it.
std::string displayName();

// Takes libwayland's own messages off standard error: a lost connection is said once, in
// the host's words.
void keepLibraryMessage(const char* format, va_list args);

// Listeners one file installs on what another makes.
extern const wl_registry_listener REGISTRY; // wayland_connection.cpp
extern const wl_seat_listener SEAT; // wayland_keyboard.cpp
extern const wl_surface_listener SURFACE; // wayland_window.cpp

} // namespace korval::wayland
