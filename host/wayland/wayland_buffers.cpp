// The window's picture in shared-memory buffers, drawn and damaged only where it changed.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "common/palette.h"
#include "common/scaling.h"
#include "wayland/wayland_state.h"

namespace korval::wayland {

namespace {

using host::Band;

bool makeBuffer(State& s, Buffer& b, int w, int h) {
    b.destroy();
    const int stride = w * 4;
    b.bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
    const int fd = memfd_create("korval-picture", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(b.bytes)) != 0) {
        close(fd);
        return false;
    }
    void* mem = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(s.shm, fd, static_cast<std::int32_t>(b.bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    b.pixels = static_cast<std::uint32_t*>(mem);
    b.w = w;
    b.h = h;
    static constexpr wl_buffer_listener listener{[](void* data, wl_buffer*) {
        // data is the Buffer; the state learns of it through drawPending below.
        static_cast<Buffer*>(data)->busy = false;
    }};
    wl_buffer_add_listener(b.buffer, &listener, &b);
    return true;
}

// Where a band of picture rows and columns lands in a buffer: its rows scaled exactly
// and its columns rounded outwards, so every buffer pixel showing a changed one is in.
struct Area {
    int x0, y0, x1, y1; // x1, y1 one past
};

Area areaOf(const Band& band, const host::Rect& r) {
    return {r.x + band.firstColumn * r.w / SCREEN_WIDTH, r.y + band.firstRow * r.h / SCREEN_HEIGHT,
            r.x + std::min(r.w, ((band.lastColumn + 1) * r.w + SCREEN_WIDTH - 1) / SCREEN_WIDTH),
            r.y + (band.lastRow + 1) * r.h / SCREEN_HEIGHT};
}

void drawBands(Buffer& b, const Framebuffer& picture, const std::vector<Band>& bands) {
    const host::Rect r = host::fitPicture(b.w, b.h);
    if (r.w <= 0 || r.h <= 0) return;
    for (const Band& band : bands) {
        const Area a = areaOf(band, r);
        for (int dy = a.y0; dy < a.y1; ++dy) {
            const int sy = (dy - r.y) * SCREEN_HEIGHT / r.h;
            host::scaleRow(picture.data() + static_cast<std::size_t>(sy) * SCREEN_WIDTH, SCREEN_WIDTH,
                           b.pixels + static_cast<std::size_t>(dy) * static_cast<std::size_t>(b.w) + r.x, r.w,
                           host::ARGB_PALETTE);
        }
    }
}

} // namespace

Buffer* State::bufferFor(int bw, int bh) {
    // The buffer on screen is drawn into again where it changed, and attached again. So
    // the compositor never gives a buffer back between two pictures (which would wake the
    // program a second time each tick), and only the changed areas are copied. The
    // compositor reads a buffer only when it repaints what was damaged, right after the
    // commit, and a tick later the picture changes again; at worst a repaint of its own
    // at that moment shows a digit half drawn until the commit that follows.
    if (current != nullptr && current->w == bw && current->h == bh) return current;
    for (Buffer& b : buffers) {
        if (b.busy) continue;
        if (b.buffer == nullptr || b.w != bw || b.h != bh) {
            if (!makeBuffer(*this, b, bw, bh)) return nullptr;
        }
        return &b;
    }
    return nullptr;
}

void State::redraw() {
    if (!configured || lost) return;
    const int bw = width * scale, bh = height * scale;
    Buffer* b = bufferFor(bw, bh);
    if (b == nullptr) {
        // A new size, and the other buffer is still the compositor's: the picture goes
        // into it once the compositor gives it back.
        drawPending = true;
        return;
    }
    drawPending = false;
    const std::vector<Band>& damage = onSurface.update(*latest);
    if (damage.empty() && !damageAll) return;
    if (b->blank) {
        std::fill_n(b->pixels, static_cast<std::size_t>(b->w) * static_cast<std::size_t>(b->h), host::ARGB_PALETTE[0]);
        b->blank = false;
    }
    drawBands(*b, *latest, b->picture.update(*latest));
    wl_surface_set_buffer_scale(surface, scale);
    wl_surface_attach(surface, b->buffer, 0, 0);
    if (damageAll || fullDamageAfter > 0) {
        wl_surface_damage_buffer(surface, 0, 0, bw, bh);
        // weston, with libdecor's surfaces committing in between, now and then keeps
        // showing parts of the last picture at the old size or scale despite the whole
        // new buffer being damaged; the next few pictures damage the whole of it again,
        // so rows that never change again are sent too.
        fullDamageAfter = damageAll ? FULL_DAMAGE_REPEATS : fullDamageAfter - 1;
        damageAll = false;
    } else {
        const host::Rect r = host::fitPicture(bw, bh);
        for (const Band& band : damage) {
            const Area a = areaOf(band, r);
            wl_surface_damage_buffer(surface, a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0);
        }
    }
    wl_surface_commit(surface);
    b->busy = true;
    current = b;
}

} // namespace korval::wayland
