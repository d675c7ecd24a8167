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

namespace {

// Xlib, borrowed from SDL's copy as above; every member is null when a symbol is missing.
struct Xlib {
    void* handle = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    template <typename F> F get(const char* name) const {
        return handle != nullptr ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
    }
    decltype(&XInternAtom) internAtom = get<decltype(&XInternAtom)>("XInternAtom");
    decltype(&XGetWindowProperty) getProperty = get<decltype(&XGetWindowProperty)>("XGetWindowProperty");
    decltype(&XFree) free = get<decltype(&XFree)>("XFree");
    decltype(&XSetErrorHandler) setErrorHandler = get<decltype(&XSetErrorHandler)>("XSetErrorHandler");
    decltype(&XSync) sync = get<decltype(&XSync)>("XSync");
    Xlib() = default;
    Xlib(const Xlib&) = delete;
    Xlib& operator=(const Xlib&) = delete;
    ~Xlib() {
        if (handle != nullptr) dlclose(handle);
    }
    bool complete() const { return internAtom && getProperty && free && setErrorHandler && sync; }
};

bool probeFailed = false;

int onProbeError(Display*, XErrorEvent*) {
    probeFailed = true;
    return 0;
}

// The window a window's _NET_SUPPORTING_WM_CHECK names, or 0 (also when the window no
// longer exists: a window manager that ended leaves the root's property behind).
Window supportingWmCheck(const Xlib& x, Display* display, Window of, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    probeFailed = false;
    const ErrorHandler previous = x.setErrorHandler(onProbeError);
    const int status = x.getProperty(display, of, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                     &after, &data);
    x.sync(display, False);
    x.setErrorHandler(previous);
    Window named = 0;
    if (status == Success && !probeFailed && data != nullptr && format == 32 && count == 1) {
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) x.free(data);
    return named;
}

} // namespace

bool windowManagerRunning(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
    const Xlib x;
    if (!x.complete()) return true;  // cannot tell: leave it to the window manager, as before
    Display* display = info.info.x11.display;
    const Atom check = x.internAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window root = DefaultRootWindow(display);
    const Window child = supportingWmCheck(x, display, root, check);
    // The window manager's own window names itself, which tells a live one from a stale property.
    return child != 0 && supportingWmCheck(x, display, child, check) == child;
}

void resumeX11ScreenSaver(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    // SDL loads the screen saver extension's library itself when the system has it.
    void* xss = dlopen("libXss.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (xss == nullptr) return;
    using Suspend = void (*)(Display*, Bool);
    const auto suspend = reinterpret_cast<Suspend>(dlsym(xss, "XScreenSaverSuspend"));
    const Xlib x;
    if (suspend != nullptr && x.sync != nullptr) {
        suspend(info.info.x11.display, False);
        x.sync(info.info.x11.display, False);
    }
    dlclose(xss);
}

#else

void watchForWindowDestruction(SDL_Window*) {}
bool isWindowDestruction(const SDL_SysWMmsg*) { return false; }
bool windowLost() { return false; }
bool windowManagerRunning(SDL_Window*) { return true; }
void resumeX11ScreenSaver(SDL_Window*) {}

#endif

} // namespace korval::sdl
