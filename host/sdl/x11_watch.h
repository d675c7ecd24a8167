#pragma once
// The X11 details the desktop host needs beyond SDL's.
//
// Notices when the window is destroyed from outside (a tool or a crashed window manager
// rather than the close button, which arrives as an ordinary quit). Xlib's default
// answer to the requests that then fail on the dead window is to end the process with
// status 1; here the loss is turned into the same quiet end as closing the window.
// Also waits for the server without SDL's wake-up messages, paints the window black
// while it changes size, and sends the window surface's changed parts to the X server
// without waiting for it.
// Kept apart because the X11 headers define names (KeyPress, None) that clash with ours.
#include <memory>

struct SDL_Window;
struct SDL_SysWMmsg;
struct SDL_Surface;
struct SDL_Rect;

namespace korval::sdl {

// Makes a lost connection to the X server (the server ended, or dropped the program)
// end it with status 1 and one line on stderr, "korval: lost the display NAME: REASON",
// instead of Xlib's own two-line message from its default handler. Does nothing unless
// SDL's video runs on X11; call it once SDL has opened the display.
void reportLostDisplay();

// Does nothing unless the window is an X11 window.
void watchForWindowDestruction(SDL_Window* window);

// Looks at a window-system event; true when it says the watched window is gone.
bool isWindowDestruction(const SDL_SysWMmsg* msg);

// True once a failed request showed the window is gone.
bool windowLost();

// Whether a window manager runs on the window's screen (one that follows the desktop
// conventions announces itself on the root window), and so will act on a request to
// make the window full screen. True when the window is not an X11 window at all: other
// window systems always have a compositor to do it.
bool windowManagerRunning(SDL_Window* window);

// Gives the window a black background, which the X server paints the moment the window
// changes size. Without one the server leaves what the window showed at its old size:
// SDL 2.32 spends up to a tenth of a second inside SDL_SetWindowFullscreen waiting for
// the window manager, and all that time a window just out of full screen would show the
// upper-left part of the full-screen picture at the full-screen scale. Does nothing
// unless the window is an X11 window.
void blackenOnResize(SDL_Window* window);

// Lets the X server's screen saver come on again after SDL_EnableScreenSaver. Without a
// screen saver service on the session bus, SDL 2.26 suspends the X server's screen saver
// on SDL_DisableScreenSaver but takes its missing bus answer for "nothing to undo" on
// SDL_EnableScreenSaver, and the screen saver stays suspended. Harmless where SDL did
// undo it: the server ignores a resume from a client that is not suspending it.
void resumeX11ScreenSaver(SDL_Window* window);

// SDL_UpdateWindowSurfaceRects ends every update with a round trip to the X server
// (XSync), which wakes the program once more for each picture it shows. This sends the
// same pixels from the window surface with plain image requests and only flushes them:
// the surface is ordinary memory to Xlib, copied into the requests as they are made, so
// nothing has to wait for the server to have read it.
// Waits for the window system the way SDL_WaitEventTimeout does on X11, but without its
// wake-up message. Every event SDL reads during that wait makes it send the window a
// message of its own on a second connection to the server; the server may take that
// request only after the window was destroyed at the end, and the error it answers with
// is read when SDL_Quit closes that connection, after putting back Xlib's default
// handler, which ends the process with status 1.
class EventWait {
public:
    // Works only for an X11 window; otherwise wait() never waits.
    explicit EventWait(SDL_Window* window);
    ~EventWait();
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

    // Sends what Xlib holds and sleeps until the server has something to read, wakeFd
    // (when not negative) is readable, a signal arrives or timeoutMs pass; at once when
    // Xlib already read events. False, at once, when it cannot wait on this window.
    bool wait(int timeoutMs, int wakeFd);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class SurfaceSender {
public:
    // Works only for an X11 window whose visual has 32 bits a pixel; otherwise send()
    // always says no.
    explicit SurfaceSender(SDL_Window* window);
    ~SurfaceSender();
    SurfaceSender(const SurfaceSender&) = delete;
    SurfaceSender& operator=(const SurfaceSender&) = delete;

    // Sends the rectangles of the window surface (which must be the window's); false
    // when it cannot, and the caller updates the window the usual way.
    bool send(const SDL_Surface* surface, const SDL_Rect* rects, int count);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace korval::sdl
