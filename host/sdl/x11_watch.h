#pragma once
// The X11 details the desktop host needs beyond SDL's.
//
// Notices when the window is destroyed from outside (a tool or a crashed window manager
// rather than the close button, which arrives as an ordinary quit). Xlib's default
// answer to the requests that then fail on the dead window is to end the process with
// status 1; here the loss is turned into the same quiet end as closing the window.
// Kept apart because the X11 headers define names (KeyPress, None) that clash with ours.
struct SDL_Window;
struct SDL_SysWMmsg;

namespace korval::sdl {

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

// Lets the X server's screen saver come on again after SDL_EnableScreenSaver. Without a
// screen saver service on the session bus, SDL 2.26 suspends the X server's screen saver
// on SDL_DisableScreenSaver but takes its missing bus answer for "nothing to undo" on
// SDL_EnableScreenSaver, and the screen saver stays suspended. Harmless where SDL did
// undo it: the server ignores a resume from a client that is not suspending it.
void resumeX11ScreenSaver(SDL_Window* window);

} // namespace korval::sdl
