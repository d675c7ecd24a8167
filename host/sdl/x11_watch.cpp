#include "sdl/x11_watch.h"

#include "common/atomic_file.h"
#include "common/termination.h"
#include "common/window_shell.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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

// The window's X11 display and window, when SDL shows it through X11.
bool x11InfoOf(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

// Xlib: SDL loads it itself at run time, so the copy it loaded is borrowed rather than
// linking our own. Every member is null when a symbol is missing.
struct Xlib {
    void* handle = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    template <typename F>
    F get(const char* name) const {
        return handle != nullptr ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
    }
    decltype(&XInternAtom) internAtom = get<decltype(&XInternAtom)>("XInternAtom");
    decltype(&XGetWindowProperty) getProperty = get<decltype(&XGetWindowProperty)>("XGetWindowProperty");
    decltype(&XFree) free = get<decltype(&XFree)>("XFree");
    decltype(&XSetErrorHandler) setErrorHandler = get<decltype(&XSetErrorHandler)>("XSetErrorHandler");
    decltype(&XSetIOErrorHandler) setIoErrorHandler = get<decltype(&XSetIOErrorHandler)>("XSetIOErrorHandler");
    decltype(&XSync) sync = get<decltype(&XSync)>("XSync");
    decltype(&XSetWindowBackground) setBackground = get<decltype(&XSetWindowBackground)>("XSetWindowBackground");
    // What SurfaceSender uses.
    decltype(&XCreateGC) createGc = get<decltype(&XCreateGC)>("XCreateGC");
    decltype(&XFreeGC) freeGc = get<decltype(&XFreeGC)>("XFreeGC");
    decltype(&XCreateImage) createImage = get<decltype(&XCreateImage)>("XCreateImage");
    decltype(&XPutImage) putImage = get<decltype(&XPutImage)>("XPutImage");
    decltype(&XFlush) flush = get<decltype(&XFlush)>("XFlush");
    decltype(&XGetWindowAttributes) getAttributes = get<decltype(&XGetWindowAttributes)>("XGetWindowAttributes");
    // What EventWait uses.
    decltype(&XEventsQueued) eventsQueued = get<decltype(&XEventsQueued)>("XEventsQueued");
    decltype(&XConnectionNumber) connectionNumber = get<decltype(&XConnectionNumber)>("XConnectionNumber");
    Xlib() = default;
    Xlib(const Xlib&) = delete;
    Xlib& operator=(const Xlib&) = delete;
    ~Xlib() {
        if (handle != nullptr) dlclose(handle);
    }
    bool complete() const { return internAtom && getProperty && free && setErrorHandler && sync; }
    bool canSend() const { return createGc && freeGc && createImage && putImage && flush && getAttributes; }
    bool canWait() const { return flush && eventsQueued && connectionNumber; }
};

} // namespace

namespace {

// Whether the failed read or write means the server's end of the connection is closed:
// a write to it fails with EPIPE (ECONNRESET when the server dropped unread requests);
// a read finds the end of the stream, which libxcb's non-blocking read leaves as EAGAIN
// with nothing left to read.
bool closedByServer(Display* display, int err) {
    if (err == EPIPE || err == ECONNRESET || err == 0) return true;
    int pending = 0;
    return err == EAGAIN && ioctl(ConnectionNumber(display), FIONREAD, &pending) == 0 && pending == 0;
}

// Xlib calls this once the connection is unusable, and ends the process itself if it
// returns. It may come from deep inside any Xlib or SDL call, with Xlib's locks held
// and SDL's state half changed, so nothing here goes back to either: no destructors,
// no exit handlers (SDL_Quit would close the dead display again), only the line and
// the process's end. Nothing is left half written: the figures file is replaced whole
// or not at all.
[[noreturn]] int onXIoError(Display* display) {
    const int err = errno;
    // Asked to end, and the display went with the session (a supervisor stopping both):
    // the end asked for, with its status.
    if (host::terminationRequested()) {
        host::holdAllSaves();
        _exit(0);
    }
    const char* reason = closedByServer(display, err) ? "the X server closed the connection" : std::strerror(err);
    host::sayLostDisplay(DisplayString(display), reason);
    _exit(1);
}

} // namespace

void reportLostDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    const Xlib x;
    if (x.setIoErrorHandler == nullptr) return;
    (void)x.setIoErrorHandler(onXIoError);
    // libxcb looks for the server's end of the stream before it writes, but writes with
    // plain writev: a server that ends between the two raises SIGPIPE, which would end
    // the program silently. Ignored, the write fails and the handler above says why.
    (void)std::signal(SIGPIPE, SIG_IGN);
}

void watchForWindowDestruction(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11InfoOf(window, info)) return;
    const Xlib x; // dropping it only drops our reference; SDL's keeps the library loaded
    if (x.setErrorHandler == nullptr) return;
    watched = info.info.x11.window;
    previousHandler = x.setErrorHandler(onXError);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool isWindowDestruction(const SDL_SysWMmsg* msg) {
    if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& e = msg->msg.x11.event;
    if (e.type == DestroyNotify && e.xdestroywindow.window == watched) lost = true;
    return lost;
}

bool windowLost() { return lost; }

namespace {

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
    const int status =
        x.getProperty(display, of, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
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
    if (!x11InfoOf(window, info)) return true;
    const Xlib x;
    if (!x.complete()) return true; // cannot tell: leave it to the window manager, as before
    Display* display = info.info.x11.display;
    const Atom check = x.internAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window root = DefaultRootWindow(display);
    const Window child = supportingWmCheck(x, display, root, check);
    // The window manager's own window names itself, which tells a live one from a stale property.
    return child != 0 && supportingWmCheck(x, display, child, check) == child;
}

void blackenOnResize(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11InfoOf(window, info)) return;
    const Xlib x;
    if (x.setBackground == nullptr || x.flush == nullptr || x.getAttributes == nullptr) return;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes{};
    if (x.getAttributes(display, info.info.x11.window, &attributes) == 0 || attributes.visual == nullptr) return;
    // Black has no colour bits; in a 32-bit visual the bits left over are its alpha, and
    // set they make it opaque.
    const Visual& v = *attributes.visual;
    const unsigned long black =
        attributes.depth == 32 ? ~(v.red_mask | v.green_mask | v.blue_mask) & 0xFFFFFFFFUL : 0UL;
    x.setBackground(display, info.info.x11.window, black);
    x.flush(display);
}

void resumeX11ScreenSaver(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11InfoOf(window, info)) return;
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

struct EventWait::Impl {
    Xlib x;
    Display* display = nullptr;
    int fd = -1;
};

EventWait::EventWait(SDL_Window* window) : impl_(std::make_unique<Impl>()) {
    SDL_SysWMinfo info;
    if (!x11InfoOf(window, info) || !impl_->x.canWait()) {
        impl_.reset();
        return;
    }
    impl_->display = info.info.x11.display;
    impl_->fd = impl_->x.connectionNumber(impl_->display);
}

EventWait::~EventWait() = default;

bool EventWait::wait(int timeoutMs, int wakeFd) {
    if (!impl_) return false;
    impl_->x.flush(impl_->display);
    // Events Xlib has already read would never make the connection readable.
    if (impl_->x.eventsQueued(impl_->display, QueuedAlready) > 0) return true;
    std::array<pollfd, 2> fds{{{impl_->fd, POLLIN, 0}, {wakeFd, POLLIN, 0}}};
    // A signal ends the wait early (EINTR), as the readable wake-up descriptor does when
    // the signal came just before it.
    (void)poll(fds.data(), wakeFd >= 0 ? 2 : 1, timeoutMs);
    return true;
}

// The window and the server-side state the sender draws with.
struct SurfaceSender::Impl {
    Xlib x;
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    // An image header over the surface's pixels, made again when the surface changes.
    XImage* image = nullptr;
    const void* imagePixels = nullptr;
    int imageW = 0, imageH = 0, imagePitch = 0;

    bool open(SDL_Window* sdlWindow);
    void dropImage() {
        if (image == nullptr) return;
        image->data = nullptr; // the pixels are the surface's
        XDestroyImage(image);
        image = nullptr;
    }
    bool imageFor(const SDL_Surface* surface);
};

bool SurfaceSender::Impl::open(SDL_Window* sdlWindow) {
    SDL_SysWMinfo info;
    if (!x11InfoOf(sdlWindow, info)) return false;
    if (!x.canSend()) return false;
    display = info.info.x11.display;
    window = info.info.x11.window;
    XWindowAttributes attributes{};
    if (x.getAttributes(display, window, &attributes) == 0) return false;
    visual = attributes.visual;
    depth = attributes.depth;
    gc = x.createGc(display, window, 0, nullptr);
    return gc != nullptr;
}

bool SurfaceSender::Impl::imageFor(const SDL_Surface* surface) {
    if (image != nullptr && imagePixels == surface->pixels && imageW == surface->w && imageH == surface->h &&
        imagePitch == surface->pitch)
        return true;
    dropImage();
    image =
        x.createImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, static_cast<char*>(surface->pixels),
                      static_cast<unsigned>(surface->w), static_cast<unsigned>(surface->h), 32, surface->pitch);
    if (image == nullptr) return false;
    // Only when Xlib reads the pixels as the surface holds them.
    if (image->bits_per_pixel != 32 || surface->format->BytesPerPixel != 4) {
        dropImage();
        return false;
    }
    imagePixels = surface->pixels;
    imageW = surface->w;
    imageH = surface->h;
    imagePitch = surface->pitch;
    return true;
}

SurfaceSender::SurfaceSender(SDL_Window* window) : impl_(std::make_unique<Impl>()) {
    if (!impl_->open(window)) impl_.reset();
}

SurfaceSender::~SurfaceSender() {
    if (!impl_) return;
    impl_->dropImage();
    // A window that is gone took the server's side with it; asking again only fails.
    if (!lost && impl_->gc != nullptr) impl_->x.freeGc(impl_->display, impl_->gc);
}

bool SurfaceSender::send(const SDL_Surface* surface, const SDL_Rect* rects, int count) {
    if (!impl_ || lost || surface == nullptr || surface->pixels == nullptr || !impl_->imageFor(surface)) return false;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        if (r.w <= 0 || r.h <= 0) continue;
        impl_->x.putImage(impl_->display, impl_->window, impl_->gc, impl_->image, r.x, r.y, r.x, r.y,
                          static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
    }
    impl_->x.flush(impl_->display);
    return true;
}

#else

void reportLostDisplay() {}
void watchForWindowDestruction(SDL_Window*) {}
bool isWindowDestruction(const SDL_SysWMmsg*) { return false; }
bool windowLost() { return false; }
bool windowManagerRunning(SDL_Window*) { return true; }
void blackenOnResize(SDL_Window*) {}
void resumeX11ScreenSaver(SDL_Window*) {}

struct EventWait::Impl {};
EventWait::EventWait(SDL_Window*) {}
EventWait::~EventWait() = default;
bool EventWait::wait(int, int) { return false; }

struct SurfaceSender::Impl {};
SurfaceSender::SurfaceSender(SDL_Window*) {}
SurfaceSender::~SurfaceSender() = default;
bool SurfaceSender::send(const SDL_Surface*, const SDL_Rect*, int) { return false; }

#endif

} // namespace korval::sdl
