#pragma once
// The browser host: the picture drawn into a canvas with the 2D API, keys from the
// page's keydown events, and the program's idle waits turned into real sleeps (the
// WebAssembly is suspended with Asyncify until the deadline or the next key), so a
// page that only polls never spins. The page's side lives in library.js and shell.html.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "common/shown_picture.h"
#include "common/steady_time.h"
#include "device/framebuffer.h"
#include "device/host.h"
#include "web/dom_keys.h"

namespace korval::web {

class WebHost final : public Host {
public:
    WebHost();

    LocalTime now() override;
    std::optional<KeyPress> takeKey() override;
    void present(const Framebuffer& fb) override;
    void idleUntil(LocalTime deadline) override;
    // True once after the page came back from being hidden for more than a second, or
    // the wall clock moved against the page's steady clock (daylight saving time, a
    // clock set by hand).
    bool takeResync() override;
    void rebase() override;

    // A keydown on the page: the presses go into the queue, and the page is told what
    // it should do itself (full screen, a picture) or whether to leave the key alone.
    host::Command keyDown(const DomKey& k);

    // Where the page writes a key's name (KeyboardEvent.key, UTF-8, ended by a zero)
    // before it calls keyDown through korval_web_key.
    static constexpr std::size_t KEY_NAME_SIZE = 64;
    char* keyName() { return keyName_.data(); }

private:
    // The time of day, advancing with the page's monotonic clock (performance.now).
    host::SteadyTime clock_;
    std::deque<KeyPress> queue_;
    std::array<char, KEY_NAME_SIZE> keyName_{};
    // What the canvas shows, so only the rows that changed are converted and drawn.
    host::ShownPicture shown_;
    std::vector<std::uint8_t> rgba_;
};

} // namespace korval::web
