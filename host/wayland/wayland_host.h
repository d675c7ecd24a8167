#pragma once
// The desktop host on a Wayland display, written on the protocol itself: an xdg-shell
// window whose picture lives in shared-memory buffers (wl_shm), redrawn and damaged only
// where it changed, keys through xkbcommon (layouts, dead keys and compose as the user
// set them up), and the program's idle waits spent in poll() on the display's socket.
// So the ticking main screen wakes the process only for its ticks, on one thread, with
// no graphics driver. Server-side decorations are asked for where the compositor offers
// them (xdg-decoration), the screen saver is held off through idle-inhibit.
//
// The connection's end is the program's end: a compositor that goes away ends it with
// status 1 and one line on standard error, while closing the window, SIGTERM, SIGINT
// and SIGHUP end it as Q does.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/keys.h"
#include "common/local_time.h"
#include "common/shown_picture.h"
#include "common/window_options.h"
#include "common/window_shell.h"
#include "device/framebuffer.h"
#include "device/host.h"

namespace korval::wayland {

// The window's state, which the protocol's listeners reach (wayland_state.h).
struct State;

class WaylandHost final : public host::WindowHost {
public:
    explicit WaylandHost(const host::WindowOptions& options); // throws host::StartupError
    ~WaylandHost() override;
    WaylandHost(const WaylandHost&) = delete;
    WaylandHost& operator=(const WaylandHost&) = delete;

    LocalTime now() override;
    bool takeResync() override { return clock_.takeResync(); }
    void rebase() override;
    // Never throws: a lost display is told by the next takeKey or idleUntil.
    void present(const Framebuffer& fb) override;
    // These two throw ProgramExit{0} once the window was closed or the process was asked
    // to terminate, and ProgramExit{1} (after saying so) once the display was lost.
    std::optional<KeyPress> takeKey() override;
    void idleUntil(LocalTime deadline) override;
    void showNotice(const std::string& text) override;

private:
    void pump(int timeoutMs);
    void checkEnd();

    std::unique_ptr<State> s_;
    host::WindowClock clock_;
};

} // namespace korval::wayland
