// The window: its size and scale as the compositor configures it, full screen, the
// screen saver, screenshots, and its decorations (libdecor's, or the compositor's).
#ifdef KORVAL_HAS_LIBDECOR
#include <dirent.h>
#endif

#include <algorithm>
#include <cstdlib>

#include "common/steady_time.h"
#include "png/screenshot.h"
#include "wayland/wayland_host.h"
#include "wayland/wayland_state.h"

namespace korval::wayland {

namespace {

constexpr xdg_surface_listener XDG_SURFACE = [] {
    xdg_surface_listener l{};
    l.configure = [](void* data, xdg_surface* surface, std::uint32_t serial) {
        xdg_surface_ack_configure(surface, serial);
        of(data).applyConfigure();
    };
    return l;
}();

constexpr xdg_toplevel_listener TOPLEVEL = [] {
    xdg_toplevel_listener l{};
    l.configure = [](void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array* states) {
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

#ifdef KORVAL_HAS_LIBDECOR
// Whether libdecor has a plugin to draw with: without one it says so on standard
// error at every start and draws nothing, and the window is better off without it.
bool decorationPluginInstalled() {
    const char* asked = std::getenv("LIBDECOR_PLUGIN_DIR"); // NOLINT(concurrency-mt-unsafe): one thread
    const std::string dir = asked != nullptr && *asked != 0 ? asked : KORVAL_LIBDECOR_PLUGIN_DIR;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (const dirent* e = readdir(d)) { // NOLINT(concurrency-mt-unsafe): one thread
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

constexpr wl_surface_listener SURFACE = [] {
    wl_surface_listener l{};
    l.enter = [](void* data, wl_surface*, wl_output* output) {
        of(data).entered.push_back(output);
        of(data).chooseScale();
    };
    l.leave = [](void* data, wl_surface*, wl_output* output) {
        auto& e = of(data).entered;
        e.erase(std::remove(e.begin(), e.end(), output), e.end());
        of(data).chooseScale();
    };
    return l;
}();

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

} // namespace korval::wayland
