#pragma once
// The desktop host: one SDL2 window showing the 640 x 480 picture scaled to fit, the
// keyboard as one queue of key presses, and idling in the window system's event wait
// so a program that only polls still uses almost no CPU.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/framebuffer.h"
#include "device/host.h"
#include "common/changed_rows.h"
#include "common/key_queue.h"
#include "common/shown_picture.h"
#include "common/keys.h"
#include "common/local_time.h"
#include "common/scaling.h"
#include "common/window_shell.h"
#include "common/window_options.h"
#include "sdl/x11_watch.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_Rect;

namespace korval::sdl {

// The options every desktop window takes.
using ScreenSaver = host::ScreenSaver;
using Options = host::WindowOptions;

class SdlHost final : public host::WindowHost {
public:
    explicit SdlHost(const Options& options); // throws host::StartupError
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Never end the program: the clock is read and the picture shown even after the
    // window was closed, until the program next asks for a key or idles.
    LocalTime now() override;
    bool takeResync() override { return clock_.takeResync(); }
    void rebase() override;
    void present(const Framebuffer& fb) override;
    // These two throw ProgramExit{0} once the window was closed or the process was asked
    // to terminate (SIGTERM, SIGINT, SIGHUP), which ends the program as Q does.
    std::optional<KeyPress> takeKey() override;
    void idleUntil(LocalTime deadline) override;
    void showNotice(const std::string& text) override;

private:
    void open(const Options& options);
    void startVideo();
    void openWindow(const Options& options);
    void setIcon();
    void setFullscreen(bool on);
    bool coverScreen();
    void applyScreenSaver();
    void restoreTitleWhenDue();
    void chooseOutput();
    void close();
    void pump();
    void handle(const SDL_Event& ev);
    void checkQuit() const;
    void waitForEvents(Ext seconds);
    void upload(int firstRow, int lastRow);
    void render();
    bool drawRunsToSurface(bool everything);
    void saveScreenshot();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // Without a renderer the picture goes straight into the window surface, and only
    // the rows that changed are scaled and sent to the display.
    bool surfaceMode_ = false;
    std::unique_ptr<SurfaceSender> sender_; // in surface mode, on X11
    std::unique_ptr<EventWait> waiter_; // the idle wait, on X11
    bool sdlStarted_ = false;
    bool quitSeen_ = false;
    bool renderPending_ = false;
    host::WindowClock clock_;
    bool fullscreen_ = false;
    // Full screen by covering the screen ourselves, for lack of a window manager; the
    // window goes back to windowed_ (position and size) when it ends.
    bool ownFullscreen_ = false;
    host::Rect windowed_{};
    ScreenSaver screenSaver_ = ScreenSaver::Fullscreen;
    host::TitleNotice notice_;
    host::FirstPresentTrace trace_;
    host::KeyTranslator keys_;
    host::KeyQueue queue_;
    // What the window shows, kept so a screenshot is exactly the picture on screen.
    host::ShownPicture shown_;
    std::vector<host::Band> runs_; // changed picture rows and the columns they span
    std::vector<SDL_Rect> bands_; // the window areas they cover (sdl_host.cpp)
    std::vector<std::uint32_t> argb_ =
        std::vector<std::uint32_t>(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
};

} // namespace korval::sdl
