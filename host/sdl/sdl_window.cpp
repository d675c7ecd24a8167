// The window's own behaviour around the picture: its icon and title, full screen with
// or without a window manager, the screen saver, and screenshots.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/earth_icon.h"
#include "common/window_options.h"
#include "png/screenshot.h"
#include "sdl/sdl_host.h"
#include "sdl/x11_watch.h"

namespace korval::sdl {

void SdlHost::setIcon() {
    // Big enough for a task bar or a window switcher; the window manager scales it down.
    constexpr int ICON_SIZE = 64;
    const auto icon = host::drawEarthIcon(ICON_SIZE);
    if (!icon) return;
    std::vector<std::uint32_t> argb = icon->argb();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), ICON_SIZE, ICON_SIZE, 32, ICON_SIZE * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return; // a generic icon is no reason not to run
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
}

void SdlHost::setFullscreen(bool on) {
    if (on == fullscreen_) return;
    if (on) {
        // Without a window manager nobody answers SDL's request for full screen, and SDL
        // would draw for a screen-sized window that stayed small; a kiosk started with
        // just this program on X is like that, so the window covers the screen itself.
        ownFullscreen_ = !windowManagerRunning(window_);
        if (ownFullscreen_) {
            if (!coverScreen()) return;
        } else if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            return;
        }
    } else if (ownFullscreen_) {
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        ownFullscreen_ = false;
    } else if (SDL_SetWindowFullscreen(window_, 0) != 0) {
        return;
    }
    fullscreen_ = on;
    // Nothing to point at in full screen; the program uses no mouse.
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    applyScreenSaver();
    renderPending_ = true;
}

bool SdlHost::coverScreen() {
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return false;
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
    SDL_RaiseWindow(window_);
    return true;
}

void SdlHost::applyScreenSaver() {
    const bool inhibit = host::holdsOffScreenSaver(screenSaver_, fullscreen_);
    if (inhibit) {
        SDL_DisableScreenSaver();
    } else if (SDL_IsScreenSaverEnabled() == SDL_FALSE) {
        SDL_EnableScreenSaver();
        resumeX11ScreenSaver(window_);
    }
}

void SdlHost::showNotice(const std::string& text) {
    SDL_SetWindowTitle(window_, notice_.show(text, host::steadySeconds()).c_str());
}

void SdlHost::restoreTitleWhenDue() {
    if (notice_.restoreDue(host::steadySeconds())) SDL_SetWindowTitle(window_, host::WINDOW_TITLE);
}

void SdlHost::saveScreenshot() {
    // The picture on the screen stays as it is either way; the title tells what happened.
    showNotice(host::saveScreenshot(shown_.picture(), now()).notice);
}

} // namespace korval::sdl
