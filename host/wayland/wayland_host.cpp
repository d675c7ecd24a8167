/*
 * Connects to the compositor, opens the window, and then serves the program's clock, keys and
 * pictures from one thread. All reading from the connection after start-up goes through pump,
 * which dispatches events to the listeners and does the work that falls due: key repeat, the title
 * and a postponed redraw. The listeners and these methods share the State. pump only records a
 * lost connection, and checkEnd, called after it, turns that or a request to close into a
 * ProgramExit.
 */
#include "wayland/wayland_host.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "common/local_time.h"
#include "common/steady_time.h"
#include "common/termination.h"
#include "wayland/wayland_state.h"

namespace korval::wayland {

// --------------------------------------------------------------------------- the host

WaylandHost::WaylandHost(const host::WindowOptions& options) : s_(std::make_unique<State>()) {
    State& s = *s_;
    s.host = this;
    s.name = displayName();
    s.screenSaver = options.screenSaver;
    // Set before connecting, so that a message about a failed connection is caught as well.
    wl_log_set_handler_client(keepLibraryMessage);
    host::watchStartup(s.name);
    s.display = wl_display_connect(nullptr);
    if (s.display == nullptr) throw host::StartupError("cannot open the Wayland display " + s.name);
    s.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (s.xkb == nullptr) throw host::StartupError("cannot start xkbcommon for the keyboard");
    // Dead keys and the compose key as the user's locale composes them; without a table
    // the keys still type what they type alone.
    const char* locale = std::getenv("LC_ALL"); // NOLINT(concurrency-mt-unsafe): one thread
    // LC_ALL comes first, then LC_CTYPE, then LANG, and an empty value counts as unset. If none is
    // left, the "C" locale is used.
    if (locale == nullptr || *locale == 0) locale = std::getenv("LC_CTYPE"); // NOLINT(concurrency-mt-unsafe)
    if (locale == nullptr || *locale == 0) locale = std::getenv("LANG"); // NOLINT(concurrency-mt-unsafe)
    s.composeTable = xkb_compose_table_new_from_locale(s.xkb, locale != nullptr && *locale != 0 ? locale : "C",
                                                       XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (s.composeTable != nullptr) s.compose = xkb_compose_state_new(s.composeTable, XKB_COMPOSE_STATE_NO_FLAGS);

    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &REGISTRY, &s);
    // The roundtrip returns once the compositor has answered everything sent so far, so by then
    // REGISTRY has been told of each global. Only after it does a null pointer below mean that
    // something is not offered.
    if (wl_display_roundtrip(s.display) < 0)
        throw host::StartupError("lost the Wayland display " + s.name + " at once");
    if (s.compositor == nullptr) throw host::StartupError("the Wayland display " + s.name + " has no wl_compositor 4");
    if (s.shm == nullptr) throw host::StartupError("the Wayland display " + s.name + " has no shared memory (wl_shm)");
    if (s.wmBase == nullptr)
        throw host::StartupError("the Wayland display " + s.name + " has no xdg-shell (xdg_wm_base)");

    s.surface = wl_compositor_create_surface(s.compositor);
    wl_surface_add_listener(s.surface, &SURFACE, &s);
    // The plain toplevel is the fallback when openDecorated returns false.
    if (!s.openDecorated(options.fullscreen)) s.openToplevel(options.fullscreen);
    // The window shows once the compositor has said how big it is and the first
    // (black) picture is in it.
    while (!s.configured) {
        // The configure event arrives through pump. checkEnd keeps this loop from going on for
        // ever when the connection is lost or the program is asked to end.
        pump(host::MAX_WAIT_MS);
        checkEnd();
    }
    host::startupDone();
}

// Objects go before what they were made from: the decoration before its toplevel, the toplevel
// before the xdg_surface, that before the wl_surface. xdg-shell treats some other orders as
// protocol errors. The display comes after all its proxies, and the null tests cover what was
// never created.
WaylandHost::~WaylandHost() {
    State& s = *s_;
    for (Buffer& b : s.buffers) b.destroy();
    if (s.inhibitor != nullptr) zwp_idle_inhibitor_v1_destroy(s.inhibitor);
    if (s.decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(s.decoration);
#ifdef KORVAL_HAS_LIBDECOR
    if (s.frame != nullptr) libdecor_frame_unref(s.frame);
    if (s.decor != nullptr) libdecor_unref(s.decor);
#endif
    if (s.toplevel != nullptr) xdg_toplevel_destroy(s.toplevel);
    if (s.xdgSurface != nullptr) xdg_surface_destroy(s.xdgSurface);
    if (s.surface != nullptr) wl_surface_destroy(s.surface);
    if (s.keyboard != nullptr) wl_keyboard_destroy(s.keyboard);
    if (s.pointer != nullptr) wl_pointer_destroy(s.pointer);
    if (s.seat != nullptr) wl_seat_destroy(s.seat);
    for (const Output& o : s.outputs) wl_output_destroy(o.output);
    if (s.inhibitManager != nullptr) zwp_idle_inhibit_manager_v1_destroy(s.inhibitManager);
    if (s.decorationManager != nullptr) zxdg_decoration_manager_v1_destroy(s.decorationManager);
    if (s.wmBase != nullptr) xdg_wm_base_destroy(s.wmBase);
    if (s.shm != nullptr) wl_shm_destroy(s.shm);
    if (s.compositor != nullptr) wl_compositor_destroy(s.compositor);
    if (s.registry != nullptr) wl_registry_destroy(s.registry);
    if (s.display != nullptr) {
        // Sends the destroy requests still waiting in the buffer; on a lost connection there is no
        // one to send them to.
        if (!s.lost) (void)wl_display_flush(s.display);
        wl_display_disconnect(s.display);
    }
    xkb_compose_state_unref(s.compose);
    xkb_compose_table_unref(s.composeTable);
    xkb_state_unref(s.xkbState);
    xkb_keymap_unref(s.keymap);
    xkb_context_unref(s.xkb);
}

LocalTime WaylandHost::now() { return clock_.now(); }

void WaylandHost::rebase() { clock_.rebase(); }

void WaylandHost::showNotice(const std::string& text) {
    // The notice is shown as the window's title, and pump puts the usual title back when its time
    // is over.
    s_->setTitle(s_->notice.show(text, host::steadySeconds()));
    // EAGAIN only means that the socket is full. The requests stay buffered, and the next pump
    // waits until it can write.
    if (!s_->lost && wl_display_flush(s_->display) < 0 && errno != EAGAIN) s_->markLost();
}

void WaylandHost::present(const Framebuffer& fb) {
    // Only the address is kept, and pump may draw from it later, so the framebuffer must outlive
    // its use here.
    s_->latest = &fb;
    s_->redraw();
    if (s_->current != nullptr) s_->trace.presented();
    // Sent now, without waiting for the compositor; a full socket is left to the next wait.
    if (!s_->lost && wl_display_flush(s_->display) < 0 && errno != EAGAIN) s_->markLost();
}

std::optional<KeyPress> WaylandHost::takeKey() {
    // A timeout of 0 collects what has arrived without waiting.
    pump(0);
    checkEnd();
    return s_->queue.take();
}

void WaylandHost::idleUntil(LocalTime deadline) {
    // Events that are no input (a buffer given back, a new size, the compositor's ping)
    // are handled here and the wait goes on: only a key, the end, or the deadline
    // return to the program.
    const std::size_t keys = s_->queue.size();
    for (;;) {
        // Worked out afresh each turn, because an event may have ended the last sleep early and
        // one sleep lasts MAX_WAIT_MS at most.
        const Ext remaining = clock_.secondsUntil(deadline);
        if (remaining <= 0) break;
        int ms = host::sleepMilliseconds(remaining, host::MAX_WAIT_MS);
        const Ext steady = host::steadySeconds();
        // The sleep that reaches a given steady time, 0 if it has passed. A key repeat due in 0.03
        // s cuts the wait to about 30 ms.
        const auto until = [&](Ext at) {
            return at <= steady ? 0 : host::sleepMilliseconds(at - steady, host::MAX_WAIT_MS);
        };
        if (s_->repeating) ms = std::min(ms, until(s_->repeatAt));
        ms = s_->notice.capWait(ms, steady);
        pump(ms);
        // The clock is told how long the sleep really took, which can differ from what was asked
        // for.
        clock_.waited(host::steadySeconds() - steady);
        checkEnd();
        // Compared with the count on entry, so keys queued before the call do not end the wait.
        if (s_->queue.size() != keys) return;
    }
    // A deadline that has already passed skips the loop entirely; this still handles events and
    // notices a request to end.
    pump(0);
    checkEnd();
}

// One turn of the event loop: empty the queue, send, wait up to timeoutMs, read, dispatch, then do
// what is due. It returns early when the connection is lost, with the loss recorded in the State.
void WaylandHost::pump(int timeoutMs) {
    State& s = *s_;
    if (s.lost) return;
    wl_display* d = s.display;
    // libwayland refuses to prepare a read while events are queued, so they are dispatched until
    // none is left. Once it has agreed, each way on must either read or cancel.
    while (wl_display_prepare_read(d) != 0) {
        if (wl_display_dispatch_pending(d) < 0) {
            s.markLost();
            return;
        }
    }
    bool wantWrite = false;
    if (wl_display_flush(d) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(d);
            s.markLost();
            return;
        }
        // The socket was full, so the poll below also wakes when there is room to write.
        wantWrite = true;
    }
    // The second descriptor wakes the poll when the program is asked to terminate. Nothing is read
    // from it here; checkEnd looks at the request itself.
    std::array<pollfd, 2> fds{{{wl_display_get_fd(d), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                               {host::terminationWakeFd(), POLLIN, 0}}};
    const int n = poll(fds.data(), fds.size(), timeoutMs);
    if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(d) < 0) {
            s.markLost();
            return;
        }
    } else {
        // Taken on a timeout, an interrupted poll, or a wake-up for termination or writing alone.
        wl_display_cancel_read(d);
    }
    if (wl_display_dispatch_pending(d) < 0) {
        s.markLost();
        return;
    }
    const Ext steady = host::steadySeconds();
    // The rate is in keys per second, so 25 puts the next repeat 0.04 s from now. A rate below 1
    // is raised to 1, which also avoids dividing by zero.
    if (s.repeating && steady >= s.repeatAt) {
        s.keyPressed(s.repeatKey, true);
        // One repeat a wake-up, and the next counted from now: a wait that came late
        // does not let a burst of keys out.
        s.repeatAt = steady + Ext(1) / std::max(1, s.repeatRate);
    }
    if (s.notice.restoreDue(steady)) s.setTitle(host::WINDOW_TITLE);
    // A buffer the compositor gave back was marked free during the dispatch above, so a redraw
    // that lacked one is tried again now.
    if (s.drawPending) s.redraw();
    // Sends what the handlers and the redraw have queued, such as the answer to a ping, before the
    // program goes on.
    if (wl_display_flush(d) < 0 && errno != EAGAIN) s.markLost();
}

void WaylandHost::checkEnd() {
    State& s = *s_;
    // Asked to end, and the compositor went with the session: the end asked for.
    if (s.lost && host::terminationRequested()) throw ProgramExit{0};
    if (s.lost) {
        // The message is given once, even if checkEnd is reached again after the loss.
        if (!s.lostSaid) {
            s.lostSaid = true;
            host::sayLostDisplay(s.name.c_str(), s.lostReason.c_str());
        }
        throw ProgramExit{1};
    }
    if (s.closeRequested || host::terminationRequested()) throw ProgramExit{0};
}

} // namespace korval::wayland
