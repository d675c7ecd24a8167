// The connection to the compositor: the globals it offers, its outputs, its pings, and
// what a lost connection is said to be.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include "wayland/wayland_state.h"

namespace korval::wayland {

namespace {

// libwayland reports a broken connection on its own log, which goes to standard error;
// the host says it once, in its own words, and keeps libwayland's for the reason.
std::string lastLibraryMessage;

// The scale is only stored when it arrives and acted on at done, when the output's whole set of
// changes is in. The empty handlers are needed because libwayland aborts on an event whose handler
// is null.
constexpr wl_output_listener OUTPUT = [] {
    wl_output_listener l{};
    l.geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t) {};
    l.mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {};
    l.done = [](void* data, wl_output*) { of(data).chooseScale(); };
    l.scale = [](void* data, wl_output* output, std::int32_t factor) {
        for (Output& o : of(data).outputs)
            if (o.output == output) o.scale = std::max(1, factor);
    };
    return l;
}();

// A compositor may take a window that leaves its pings unanswered for one that hangs.
constexpr xdg_wm_base_listener WM_BASE = [] {
    xdg_wm_base_listener l{};
    l.ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); };
    return l;
}();

// Binds the lower of the two versions: 9 offered and 5 wanted gives 5, 3 offered gives 3. Asking
// for more than is offered is a protocol error, and going above the wanted version could bring
// events the listeners have no handler for.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

} // namespace

// Each message replaces the one before, cut to 255 characters and without its trailing newlines.
void keepLibraryMessage(const char* format, va_list args) {
    std::array<char, 256> text{};
    (void)std::vsnprintf(text.data(), text.size(), format, args);
    lastLibraryMessage = text.data();
    while (!lastLibraryMessage.empty() && lastLibraryMessage.back() == '\n') lastLibraryMessage.pop_back();
}

// An unset or empty variable gives wayland-0, the name libwayland also falls back to when the
// variable is unset.
std::string displayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY"); // NOLINT(concurrency-mt-unsafe): one thread
    return name != nullptr && *name != 0 ? name : "wayland-0";
}

// Only the first call has an effect, so the reason recorded is that of the first failure seen. It
// merely records the loss; WaylandHost::checkEnd later turns it into the end of the program.
void State::markLost() {
    if (lost) return;
    lost = true;
    const int err = wl_display_get_error(display);
    // EPROTO means the compositor sent a protocol error, whose details libwayland keeps apart from
    // errno. The interface can be null, shown as "?"; otherwise the text reads like "the
    // compositor refused a request (wl_surface error 2)".
    if (err == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        lostReason = std::string("the compositor refused a request (") + (interface ? interface->name : "?") +
                     " error " + std::to_string(code) + ")";
    } else if (err == EPIPE || err == ECONNRESET || err == 0) {
        // An error of 0 comes here too: a call failed but libwayland recorded no cause.
        lostReason = "the compositor closed the connection";
    } else {
        lostReason = std::strerror(err);
    }
}

// Called for each global during the constructor's roundtrip, and again whenever one appears later.
// A global that is absent or too old leaves its pointer null, and the constructor then refuses to
// start without the compositor, shared memory or xdg-shell.
constexpr wl_registry_listener REGISTRY = [] {
    wl_registry_listener l{};
    l.global = [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        State& s = of(data);
        const std::string_view is = interface;
        // damage_buffer needs version 4 of the compositor.
        if (is == wl_compositor_interface.name && version >= 4) {
            s.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
        } else if (is == wl_shm_interface.name) {
            s.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
        } else if (is == xdg_wm_base_interface.name) {
            s.wmBase = bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
            xdg_wm_base_add_listener(s.wmBase, &WM_BASE, &s);
        } else if (is == wl_seat_interface.name && s.seat == nullptr) {
            // Only the first seat is bound; the test for null above passes over later ones.
            s.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
            wl_seat_add_listener(s.seat, &SEAT, &s);
        } else if (is == wl_output_interface.name && version >= 2) {
            // Version 2 is the least that will do, since the scale and done events came with it.
            Output o;
            o.output = bind<wl_output>(registry, name, &wl_output_interface, version, 2);
            // The registry's number is kept because global_remove gives only that, not the object.
            o.name = name;
            s.outputs.push_back(o);
            // The listener is given the State and not the Output, whose address changes when the
            // vector grows.
            wl_output_add_listener(o.output, &OUTPUT, &s);
        } else if (is == zxdg_decoration_manager_v1_interface.name) {
            s.decorationManager =
                bind<zxdg_decoration_manager_v1>(registry, name, &zxdg_decoration_manager_v1_interface, version, 1);
        } else if (is == zwp_idle_inhibit_manager_v1_interface.name) {
            s.inhibitManager =
                bind<zwp_idle_inhibit_manager_v1>(registry, name, &zwp_idle_inhibit_manager_v1_interface, version, 1);
        }
    };
    // Only outputs are looked up, so the removal of another kind of global changes nothing here.
    l.global_remove = [](void* data, wl_registry*, std::uint32_t name) {
        State& s = of(data);
        for (auto it = s.outputs.begin(); it != s.outputs.end(); ++it) {
            if (it->name != name) continue;
            // Taken out of entered first, so that no pointer to a vanished output stays behind.
            s.entered.erase(std::remove(s.entered.begin(), s.entered.end(), it->output), s.entered.end());
            wl_output_release(it->output);
            s.outputs.erase(it);
            // The scale is chosen again from the outputs that are left. The return matters: the
            // erase above made the iterator invalid.
            s.chooseScale();
            return;
        }
    };
    return l;
}();

} // namespace korval::wayland
