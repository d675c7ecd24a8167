#pragma once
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

} // namespace korval::sdl
