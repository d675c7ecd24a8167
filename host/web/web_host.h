#pragma once
// The browser host: the picture drawn into a canvas with the 2D API, keys from the
// page's keydown events, and the program's idle waits turned into real sleeps (the
// WebAssembly is suspended with Asyncify until the deadline or the next key), so a
// page that only polls never spins. The page's side lives in library.js, shell.html and page_*.js.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/changed_rows.h"
#include "common/key_queue.h"
#include "common/shown_picture.h"
#include "common/steady_time.h"
#include "device/framebuffer.h"
#include "device/host.h"
#include "web/dom_keys.h"
#include "web/screen_state.h"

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

    // The screen's text as common/screen_text.h reads it, for screen readers and for
    // the bracketed key names a tap sends: TEXT_ROWS rows of UTF-8, each ended by a
    // zero, TEXT_ROW_SIZE bytes apart. The page is told which rows changed for a
    // reader; their frames and pictures may lag behind (a reader is not given them).
    // The cells are read at most every TEXT_EVERY_MS (the figures tick nine times a
    // second, and a reader is given them once a second: with the tick that follows,
    // never more than a second apart), at once before a key is
    // taken (what the program waits for decides where the key goes), at every picture
    // for KEY_READ_MS after one (the screen it brings, as it is drawn), and never while
    // the page is hidden.
    static constexpr std::size_t TEXT_ROW_SIZE = 256;
    static constexpr double TEXT_EVERY_MS = 850;
    static constexpr double KEY_READ_MS = 1000;
    const char* textRows() const { return textRows_.data(); }
    // Reads what changed at once, for a reader who asks for the figures.
    void readTextNow();
    // While the page is hidden nothing is drawn or read; told by the page, so a picture
    // asks the page nothing.
    void setHidden(bool hidden) { hidden_ = hidden; }
    ScreenState state() const { return state_; }

private:
    // Reads the cells of the areas that changed since the last reading; tells the page
    // the rows whose text did and what the program now waits for.
    void readText(const Framebuffer& fb);
    // Reads the text when it has changed and its time has come.
    void readTextWhenDue();

    // The time of day, advancing with the page's monotonic clock (performance.now).
    host::SteadyTime clock_;
    // When the wall clock was last read, on the page's monotonic clock in milliseconds;
    // nothing after a sleep, so the next reading reads it again (WALL_EVERY_MS also does).
    std::optional<double> wallReadAtMs_;
    host::KeyQueue queue_;
    std::array<char, KEY_NAME_SIZE> keyName_{};
    // What the canvas shows, so only the rows that changed are converted and drawn.
    host::ShownPicture shown_;
    std::vector<std::uint8_t> rgba_;
    ScreenRows cells_;
    // The cells changed since they were last read: per text row, the first and last
    // column, or an empty range (first > last).
    std::array<std::pair<int, int>, TEXT_ROWS> unread_{};
    bool textUnread_ = false;
    double textReadAt_ = 0;
    double keyReadUntil_ = 0;
    bool textEverRead_ = false;
    bool hidden_ = false;
    std::array<char, TEXT_ROW_SIZE * TEXT_ROWS> textRows_{};
    ScreenState state_ = ScreenState::AnyKey;
    ScreenState reportedState_ = ScreenState::AnyKey;
};

} // namespace korval::web
