#include "sdl/x11_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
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

// The few Xlib calls the sender makes, from the copy of Xlib SDL loaded.
struct SurfaceSender::Impl {
    using CreateGc = GC (*)(Display*, Drawable, unsigned long, XGCValues*);
    using FreeGc = int (*)(Display*, GC);
    using CreateImage = XImage* (*)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int, int);
    using PutImage = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
    using Flush = int (*)(Display*);
    using GetAttributes = Status (*)(Display*, Window, XWindowAttributes*);

    void* xlib = nullptr;
    CreateGc createGc = nullptr;
    FreeGc freeGc = nullptr;
    CreateImage createImage = nullptr;
    PutImage putImage = nullptr;
    Flush flush = nullptr;
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    // An image header over the surface's pixels, made again when the surface changes.
    XImage* image = nullptr;
    const void* imagePixels = nullptr;
    int imageW = 0, imageH = 0, imagePitch = 0;

    template <class F>
    bool find(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(xlib, name));
        return f != nullptr;
    }
    bool open(SDL_Window* sdlWindow);
    void dropImage() {
        if (image == nullptr) return;
        image->data = nullptr;  // the pixels are the surface's
        XDestroyImage(image);
        image = nullptr;
    }
    bool imageFor(const SDL_Surface* surface);
};

bool SurfaceSender::Impl::open(SDL_Window* sdlWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdlWindow, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return false;
    GetAttributes getAttributes = nullptr;
    if (!find(createGc, "XCreateGC") || !find(freeGc, "XFreeGC") || !find(createImage, "XCreateImage") ||
        !find(putImage, "XPutImage") || !find(flush, "XFlush") || !find(getAttributes, "XGetWindowAttributes"))
        return false;
    display = info.info.x11.display;
    window = info.info.x11.window;
    XWindowAttributes attributes{};
    if (getAttributes(display, window, &attributes) == 0) return false;
    visual = attributes.visual;
    depth = attributes.depth;
    gc = createGc(display, window, 0, nullptr);
    return gc != nullptr;
}

bool SurfaceSender::Impl::imageFor(const SDL_Surface* surface) {
    if (image != nullptr && imagePixels == surface->pixels && imageW == surface->w && imageH == surface->h &&
        imagePitch == surface->pitch)
        return true;
    dropImage();
    image = createImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, static_cast<char*>(surface->pixels),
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
    if (!impl_->open(window)) {
        if (impl_->xlib != nullptr) dlclose(impl_->xlib);
        impl_.reset();
    }
}

SurfaceSender::~SurfaceSender() {
    if (!impl_) return;
    impl_->dropImage();
    // A window that is gone took the server's side with it; asking again only fails.
    if (!lost) impl_->freeGc(impl_->display, impl_->gc);
    dlclose(impl_->xlib);  // SDL's reference keeps the library loaded
}

bool SurfaceSender::send(const SDL_Surface* surface, const SDL_Rect* rects, int count) {
    if (!impl_ || lost || surface == nullptr || surface->pixels == nullptr || !impl_->imageFor(surface)) return false;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        if (r.w <= 0 || r.h <= 0) continue;
        impl_->putImage(impl_->display, impl_->window, impl_->gc, impl_->image, r.x, r.y, r.x, r.y,
                        static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
    }
    impl_->flush(impl_->display);
    return true;
}

#else

void watchForWindowDestruction(SDL_Window*) {}
bool isWindowDestruction(const SDL_SysWMmsg*) { return false; }
bool windowLost() { return false; }

struct SurfaceSender::Impl {};
SurfaceSender::SurfaceSender(SDL_Window*) {}
SurfaceSender::~SurfaceSender() = default;
bool SurfaceSender::send(const SDL_Surface*, const SDL_Rect*, int) { return false; }

#endif

} // namespace korval::sdl
