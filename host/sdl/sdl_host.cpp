#include "sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "common/palette.h"
#include "common/termination.h"
#include "sdl/x11_watch.h"

namespace korval::sdl {

namespace {

using host::Command;
using host::Key;
using host::KeyAction;
using host::KeyDown;

// Room left around the window for the title bar, borders and panels the usable
// bounds may not have accounted for.
constexpr int DECORATION_MARGIN_W = 32;
constexpr int DECORATION_MARGIN_H = 64;

std::string sdlFailure(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

Key keyFromSdl(const SDL_Keysym& k) {
    switch (k.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER: return Key::Enter;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    case SDL_SCANCODE_INSERT: return Key::Insert;
    case SDL_SCANCODE_DELETE: return Key::Delete;
    case SDL_SCANCODE_F1: return Key::F1;
    case SDL_SCANCODE_F2: return Key::F2;
    case SDL_SCANCODE_F3: return Key::F3;
    case SDL_SCANCODE_F4: return Key::F4;
    case SDL_SCANCODE_F5: return Key::F5;
    case SDL_SCANCODE_F6: return Key::F6;
    case SDL_SCANCODE_F7: return Key::F7;
    case SDL_SCANCODE_F8: return Key::F8;
    case SDL_SCANCODE_F9: return Key::F9;
    case SDL_SCANCODE_F10: return Key::F10;
    case SDL_SCANCODE_F11: return Key::F11;
    case SDL_SCANCODE_F12: return Key::F12;
    default: break;
    }
    // With Num Lock off the keypad is a second set of cursor keys and types no digits.
    if ((k.mod & KMOD_NUM) == 0) {
        switch (k.scancode) {
        case SDL_SCANCODE_KP_8: return Key::Up;
        case SDL_SCANCODE_KP_2: return Key::Down;
        case SDL_SCANCODE_KP_4: return Key::Left;
        case SDL_SCANCODE_KP_6: return Key::Right;
        case SDL_SCANCODE_KP_7: return Key::Home;
        case SDL_SCANCODE_KP_1: return Key::End;
        case SDL_SCANCODE_KP_9: return Key::PageUp;
        case SDL_SCANCODE_KP_3: return Key::PageDown;
        case SDL_SCANCODE_KP_0: return Key::Insert;
        case SDL_SCANCODE_KP_PERIOD: return Key::Delete;
        default: break;
        }
    }
    if (k.sym == SDLK_c) return Key::LetterC;
    return Key::Other;
}

} // namespace

SdlHost::SdlHost(const Options& options) {
    try {
        open(options);
    } catch (...) {
        // A half-built host has no destructor run; take down what was brought up.
        close();
        throw;
    }
}

SdlHost::~SdlHost() { close(); }

void SdlHost::open(const Options& options) {
    startVideo();
    openWindow(options);
    chooseOutput();
    watchForWindowDestruction(window_);
    waiter_ = std::make_unique<EventWait>(window_);
    SDL_StartTextInput();
    // Black until the program draws, rather than whatever the window held.
    if (!surfaceMode_) upload(0, SCREEN_HEIGHT - 1);
    render();
    host::startupDone();
}

namespace {

// Which of SDL's video drivers to try, from the display variables, and what to say when
// none of them opens. Naming the driver keeps SDL from trying the others: the Wayland
// library, tried after X11 failed, prints its own complaint about XDG_RUNTIME_DIR on
// stderr, and the fallback drivers show nothing at all.
struct DisplayChoice {
    const char* drivers;
    std::string failure;
};

#ifdef _WIN32
// Windows has the one window system, which SDL's own choice finds. The display variables
// of a Wine session name the X server beneath it, which is none of the program's business.
DisplayChoice chooseDisplay() { return {nullptr, {}}; }
#else
DisplayChoice chooseDisplay() {
    const char* x = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool hasX = x != nullptr && *x != 0;
    const bool hasWayland = wayland != nullptr && *wayland != 0;
    if (hasX && hasWayland) {
        return {"x11,wayland", std::string("cannot open the display ") + x + " nor the Wayland display " + wayland};
    }
    if (hasX) return {"x11", std::string("cannot open the display ") + x + " (no X server answers there)"};
    if (hasWayland) return {"wayland", std::string("cannot open the Wayland display ") + wayland};
    // A console without a window system: the kernel's display, where the user may use it.
    return {"kmsdrm", "no display: neither WAYLAND_DISPLAY nor DISPLAY is set"};
}
#endif

// From the thread that takes the system's request to end: SDL's event queue takes
// events from any thread.
void wakeSdl() {
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    (void)SDL_PushEvent(&ev);
}

// What the start-up watch names while the display opens.
std::string displayBeingOpened() {
    const char* x = SDL_getenv("DISPLAY");
    if (x != nullptr && *x != 0) return x;
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != 0 ? wayland : "of this console";
}

} // namespace

void SdlHost::startVideo() {
    // Our own handlers (common/termination.h) turn the system's requests to end into the same
    // quit as closing the window; SDL's would do it too, but only through its event queue.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // The screen saver is ours to allow or inhibit (applyScreenSaver), not SDL's.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
#ifdef _WIN32
    // Real pixels on a scaled screen (125 %, 150 %, ...), as the manifest declares too:
    // the window is sized and the picture scaled by whole numbers in the screen's own
    // pixels, never stretched by the system. Without scaling SDL's sizes are pixels,
    // so the fitting of the window and the picture is the same as on an unscaled one.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "0");
    // Windows of a class of korval's own, whatever their title says at the moment: the
    // installer finds a running korval by it and asks it to close before replacing it.
    (void)SDL_RegisterApp("korval", 0, nullptr);
#endif
    // Whoever sets SDL_VIDEODRIVER chose a driver on purpose, and gets SDL's own words,
    // as does a system where SDL's choice is the only one.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const DisplayChoice choice = chooseDisplay();
    const bool chosenByUser = (asked != nullptr && *asked != 0) || choice.drivers == nullptr;
    if (!chosenByUser) SDL_SetHint(SDL_HINT_VIDEODRIVER, choice.drivers);
    host::watchStartup(displayBeingOpened());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (!chosenByUser) throw host::StartupError(choice.failure);
        throw host::StartupError(sdlFailure("cannot start SDL video"));
    }
    sdlStarted_ = true;
    host::setTerminationWake(wakeSdl);
    reportLostDisplay();
}

void SdlHost::openWindow(const Options& options) {
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = host::integerScale(usable.w - DECORATION_MARGIN_W, usable.h - DECORATION_MARGIN_H);
    }
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // Hidden until it is where it belongs, so a full screen start shows no window first.
    window_ = SDL_CreateWindow(host::WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale,
                               SCREEN_HEIGHT * scale, flags | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) throw host::StartupError(sdlFailure("cannot open the window"));
    // Smaller than the picture, rows and columns drop out and the debt cannot be read;
    // a screen smaller than the picture itself still gets a window that fits.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0) {
        SDL_SetWindowMinimumSize(window_, std::min(SCREEN_WIDTH, bounds.w), std::min(SCREEN_HEIGHT, bounds.h));
    }
    setIcon();
    blackenOnResize(window_);
    screenSaver_ = options.screenSaver;
    setFullscreen(options.fullscreen);
    applyScreenSaver();
    SDL_ShowWindow(window_);
}

void SdlHost::chooseOutput() {
    // The picture is 640 x 480 and changes a few rows a tick. Scaling just those rows
    // into the window surface and sending only them to the display is far cheaper than
    // a renderer that redraws the whole window each time, and needs no GPU driver (a
    // software OpenGL such as llvmpipe cost several times the CPU, memory and start-up
    // time). SDL_RENDER_DRIVER still picks a renderer for whoever wants one.
    // Where the display scales windows (HiDPI), a window surface has fewer pixels
    // than the screen and would be blurred; a renderer draws at the drawable size.
    int windowW = 0, windowH = 0, pixelsW = 0, pixelsH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    SDL_GetWindowSizeInPixels(window_, &pixelsW, &pixelsH);
    const bool scaledByDisplay = pixelsW != windowW || pixelsH != windowH;
    if (SDL_getenv("SDL_RENDER_DRIVER") == nullptr && !scaledByDisplay) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const SDL_Surface* surface = SDL_GetWindowSurface(window_);
        surfaceMode_ = surface != nullptr && surface->format->BytesPerPixel == 4;
    }
    if (surfaceMode_) {
        sender_ = std::make_unique<SurfaceSender>(window_);
        return;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) throw host::StartupError(sdlFailure("cannot create a renderer"));
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH,
                                 SCREEN_HEIGHT);
    if (texture_ == nullptr) throw host::StartupError(sdlFailure("cannot create the screen texture"));
}

void SdlHost::close() {
    // Tearing down a window that no longer exists only provokes X errors that SDL's
    // shutdown reports after our handler is gone, ending the process with status 1.
    // The process is about to end and the server frees what it held, so leave it be.
    if (windowLost()) return;
    waiter_.reset();
    sender_.reset();
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (sdlStarted_) {
        host::setTerminationWake(nullptr);
        SDL_Quit();
    }
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    sdlStarted_ = false;
}

void SdlHost::checkQuit() const {
    if (quitSeen_ || host::terminationRequested() || windowLost()) throw ProgramExit{0};
}

LocalTime SdlHost::now() { return clock_.now(); }

void SdlHost::rebase() { clock_.rebase(); }

std::optional<KeyPress> SdlHost::takeKey() {
    pump();
    return queue_.take();
}

void SdlHost::idleUntil(LocalTime deadline) {
    const Ext began = host::steadySeconds();
    waitForEvents(clock_.secondsUntil(deadline));
    clock_.waited(host::steadySeconds() - began);
    pump();
}

void SdlHost::waitForEvents(Ext seconds) {
    if (seconds > 0 && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_FALSE) {
        const int ms = notice_.capWait(host::sleepMilliseconds(seconds, host::MAX_WAIT_MS), host::steadySeconds());
        if (!waiter_ || !waiter_->wait(ms, host::terminationWakeFd())) {
            SDL_Event ev;
            if (SDL_WaitEventTimeout(&ev, ms) == 1) handle(ev);
        }
    }
}

void SdlHost::pump() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev) == 1) handle(ev);
    if (renderPending_) render();
    restoreTitleWhenDue();
    checkQuit();
}

void SdlHost::handle(const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_QUIT: quitSeen_ = true; break;
    case SDL_SYSWMEVENT:
        if (isWindowDestruction(ev.syswm.msg)) quitSeen_ = true;
        break;
    case SDL_KEYDOWN: {
        KeyDown k;
        k.key = keyFromSdl(ev.key.keysym);
        k.ctrl = (ev.key.keysym.mod & KMOD_CTRL) != 0;
        k.alt = (ev.key.keysym.mod & KMOD_ALT) != 0;
        k.repeat = ev.key.repeat != 0;
        k.letter = host::usLetterAt(ev.key.keysym.scancode);
        k.upper = ((ev.key.keysym.mod & KMOD_SHIFT) != 0) != ((ev.key.keysym.mod & KMOD_CAPS) != 0);
        const KeyAction a = keys_.keyDown(k);
        switch (a.command) {
        case Command::Queue: queue_.push(a.press, k.repeat); break;
        case Command::ToggleFullscreen: setFullscreen(!fullscreen_); break;
        case Command::Screenshot: saveScreenshot(); break;
        case Command::None: break;
        }
        break;
    }
    case SDL_TEXTINPUT:
        for (const KeyPress& k : keys_.text(ev.text.text)) queue_.push(k, keys_.textRepeated());
        break;
    case SDL_WINDOWEVENT:
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: renderPending_ = true; break;
        default: break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // The texture's contents may be gone; upload the picture again.
        if (!surfaceMode_) upload(0, SCREEN_HEIGHT - 1);
        render();
        break;
    default: break;
    }
}

void SdlHost::present(const Framebuffer& fb) {
    // Most pictures differ from the last one in a few bands of rows (the figures, a
    // car, the marker); converting and sending only those keeps presenting cheap, and
    // a picture that was redrawn identically costs nothing at all.
    // Only the changed columns are sent, too: a tick changes a few digits of a row.
    runs_ = shown_.update(fb);
    if (runs_.empty()) return;
    if (surfaceMode_) {
        // A pending full repaint (a resize, an expose) draws these rows too.
        if (renderPending_ || !drawRunsToSurface(false)) render();
    } else {
        upload(runs_.front().firstRow, runs_.back().lastRow);
        render();
    }
    trace_.presented();
}

void SdlHost::upload(int firstRow, int lastRow) {
    const std::uint8_t* src = shown_.picture().data() + static_cast<std::size_t>(firstRow) * SCREEN_WIDTH;
    Uint32* dst = argb_.data() + static_cast<std::size_t>(firstRow) * SCREEN_WIDTH;
    host::toArgb(src, static_cast<std::size_t>(lastRow - firstRow + 1) * SCREEN_WIDTH, dst);
    const SDL_Rect rows{0, firstRow, SCREEN_WIDTH, lastRow - firstRow + 1};
    SDL_UpdateTexture(texture_, &rows, dst, SCREEN_WIDTH * static_cast<int>(sizeof(Uint32)));
}

// Scales the rows of each run in runs_ into the window surface by nearest neighbour
// (every picture row and column maps to a whole band of window pixels) and sends just
// those bands to the display; with `everything`, blacks out the whole window first and
// sends all of it. False when there is no surface to draw on.
bool SdlHost::drawRunsToSurface(bool everything) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
    const host::Rect r = host::fitPicture(surface->w, surface->h);
    if (r.w <= 0 || r.h <= 0) return true;
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t i = 0; i < PALETTE.size(); ++i)
        colours[i] = SDL_MapRGB(surface->format, PALETTE[i].r, PALETTE[i].g, PALETTE[i].b);
    if (everything) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    bands_.clear();
    for (const host::Band& run : runs_) {
        const int y0 = r.y + run.firstRow * r.h / SCREEN_HEIGHT;
        const int y1 = r.y + (run.lastRow + 1) * r.h / SCREEN_HEIGHT; // one past the band
        // Rounded outwards, so every window column showing a changed column is sent.
        const int x0 = r.x + run.firstColumn * r.w / SCREEN_WIDTH;
        const int x1 = r.x + std::min(r.w, ((run.lastColumn + 1) * r.w + SCREEN_WIDTH - 1) / SCREEN_WIDTH);
        for (int dy = y0; dy < y1; ++dy) {
            const int sy = (dy - r.y) * SCREEN_HEIGHT / r.h;
            const std::uint8_t* src = shown_.picture().data() + static_cast<std::size_t>(sy) * SCREEN_WIDTH;
            auto* dst = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                  static_cast<std::ptrdiff_t>(dy) * surface->pitch) +
                        r.x;
            host::scaleRow(src, SCREEN_WIDTH, dst, r.w, colours);
        }
        bands_.push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (everything) {
        (void)SDL_UpdateWindowSurface(window_);
    } else if (!sender_ || !sender_->send(surface, bands_.data(), static_cast<int>(bands_.size()))) {
        (void)SDL_UpdateWindowSurfaceRects(window_, bands_.data(), static_cast<int>(bands_.size()));
    }
    return true;
}

void SdlHost::render() {
    renderPending_ = false;
    if (surfaceMode_) {
        runs_.assign(1, host::Band{0, SCREEN_HEIGHT - 1, 0, SCREEN_WIDTH - 1});
        (void)drawRunsToSurface(true);
        return;
    }
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return;
    const host::Rect r = host::fitPicture(w, h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
}

} // namespace korval::sdl
