#include "sdl/x11_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <dlfcn.h>
#endif

namespace korval::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

Window watched = 0;
bool lost = false;
ErrorHandler previousHandler = nullptr;

int onXError(Display* display, XErrorEvent* e) {
    // Once the window is gone every request on it fails, including our own clean-up.
    if (lost || (watched != 0 && e->resourceid == watched)) {
        lost = true;
        return 0;
    }
    return previousHandler != nullptr ? previousHandler(display, e) : 0;
}

} // namespace

void watchForWindowDestruction(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    // SDL loads Xlib itself at run time; borrow the copy it loaded rather than link our own.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using SetHandler = ErrorHandler (*)(ErrorHandler);
    const auto setHandler = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetErrorHandler"));
    if (setHandler != nullptr) {
        watched = info.info.x11.window;
        previousHandler = setHandler(onXError);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    dlclose(xlib);  // only drops our reference; SDL's keeps the library loaded
}

bool isWindowDestruction(const SDL_SysWMmsg* msg) {
    if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& e = msg->msg.x11.event;
    if (e.type == DestroyNotify && e.xdestroywindow.window == watched) lost = true;
    return lost;
}

bool windowLost() { return lost; }

#else

void watchForWindowDestruction(SDL_Window*) {}
bool isWindowDestruction(const SDL_SysWMmsg*) { return false; }
bool windowLost() { return false; }

#endif

} // namespace korval::sdl
