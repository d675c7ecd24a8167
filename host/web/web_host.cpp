#include "web/web_host.h"

#include <algorithm>
#include <array>

#include "common/changed_rows.h"
#include "common/local_time.h"
#include "common/palette.h"
#include "common/scaling.h"
#include "common/screen_text.h"
#include "common/utf8.h"
#include "web/page.h"

namespace korval::web {

namespace {

// The longest single sleep. The device asks for at most about a second (a screen that
// waits for a key, or for a tick far ahead); this only bounds a mistake.
constexpr int MAX_SLEEP_MS = 1000;

// A sleep this long is a screen that waits, not the ticking main screen (a tick is
// about 110 ms).
constexpr int LONG_SLEEP_MS = 250;

constexpr std::size_t RGBA_ROW = static_cast<std::size_t>(SCREEN_WIDTH) * 4;

// Work this long without a sleep reads the wall clock again: a tick's work takes a
// millisecond or two, a rebuild of the main screen more.
constexpr double WALL_EVERY_MS = 50;

} // namespace

namespace {

LocalTime pageWallClock() {
    std::array<int, 4> t{};
    korval_page_now(t.data());
    LocalTime out;
    out.year = t[0];
    out.month = t[1];
    out.day = t[2];
    out.secondsOfDay = Ext(t[3]) / 1000;
    return out;
}

Ext toSeconds(double ms) { return Ext(ms) / 1000; }

Ext pageMonotonicSeconds() { return toSeconds(korval_page_monotonic_ms()); }

} // namespace

WebHost::WebHost() : clock_(pageWallClock(), pageMonotonicSeconds()), rgba_(RGBA_ROW * SCREEN_HEIGHT) {
    // Alpha stays opaque; present() fills in only the colours.
    for (std::size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 0xFF;
    for (std::u32string& row : cells_) row.assign(TEXT_COLS, U' ');
    unread_.fill({TEXT_COLS, -1});
}

LocalTime WebHost::now() {
    // The wall clock only tells a jump of seconds, so it is read once a wake-up (the
    // first reading after a sleep sees any change made while the page slept), or after
    // WALL_EVERY_MS of work without one: the program reads the time about seven times a
    // tick, and each reading of the page's Date is a trip out of the WebAssembly into
    // the local calendar.
    const double ms = korval_page_monotonic_ms();
    if (wallReadAtMs_ && ms - *wallReadAtMs_ < WALL_EVERY_MS) return clock_.read(toSeconds(ms));
    wallReadAtMs_ = ms;
    return clock_.read(toSeconds(ms), pageWallClock());
}

std::optional<KeyPress> WebHost::takeKey() { return queue_.take(); }

void WebHost::idleUntil(LocalTime deadline) {
    // A key already queued is no reason to stay awake: the program's pauses read only
    // the timer and leave keys for later.
    // Even a deadline that seems to have passed sleeps a millisecond: the page's clock
    // reads whole milliseconds, and a page whose clock stands still would spin.
    const int ms = host::sleepMilliseconds(host::secondsBetween(now(), deadline), MAX_SLEEP_MS);
    // A screen that now waits a while (for a key, a pause) stands as it is: it is read
    // before the wait, not at the key that ends it. The ticking screen's short sleeps
    // leave its text to its time.
    if (ms >= LONG_SLEEP_MS) readTextNow();
    korval_page_sleep(ms);
    wallReadAtMs_.reset();
}

bool WebHost::takeResync() {
    // Both are taken, so neither is left pending for a later tick.
    const bool shownAgain = korval_page_take_resync() != 0;
    const bool clockMoved = clock_.takeResync();
    return shownAgain || clockMoved;
}

void WebHost::rebase() {
    wallReadAtMs_ = korval_page_monotonic_ms();
    clock_.rebase(toSeconds(*wallReadAtMs_), pageWallClock());
}

void WebHost::present(const Framebuffer& fb) {
    // A hidden page draws nothing and reads nothing: what it shows is brought up to
    // date by the first picture once it is shown again, since the shown copy is still
    // the one drawn last.
    if (hidden_) return;
    // Only the areas that changed are converted and drawn; a picture redrawn
    // identically costs nothing. The first picture is drawn whole.
    const std::vector<host::Band>& bands = shown_.update(fb);
    for (const host::Band& b : bands) {
        const int width = b.lastColumn - b.firstColumn + 1;
        for (int y = b.firstRow; y <= b.lastRow; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * SCREEN_WIDTH + static_cast<std::size_t>(b.firstColumn);
            host::toRgb(fb.data() + at, static_cast<std::size_t>(width), rgba_.data() + at * 4, 4);
        }
        korval_page_draw(rgba_.data(), b.firstColumn, b.firstRow, width, b.lastRow - b.firstRow + 1);
        for (int row = b.firstRow / CELL_HEIGHT; row <= b.lastRow / CELL_HEIGHT; ++row) {
            auto& [first, last] = unread_[static_cast<std::size_t>(row)];
            first = std::min(first, b.firstColumn / CELL_WIDTH);
            last = std::max(last, b.lastColumn / CELL_WIDTH);
        }
        textUnread_ = true;
    }
    readTextWhenDue();
}

void WebHost::readTextWhenDue() {
    if (!textUnread_ || hidden_) return;
    const double at = korval_page_monotonic_ms();
    if (textEverRead_ && at - textReadAt_ < TEXT_EVERY_MS && at > keyReadUntil_) return;
    textEverRead_ = true;
    textReadAt_ = at;
    readText(shown_.picture());
}

namespace {

// What a reader is given of a cell: the frames, bars and pictures drawn with block and
// box characters read as blanks, so their changes (the cars moving) are no news.
bool readerSees(char32_t c) { return c != U' ' && (c < U'\u2500' || c > U'\u25FF'); }

} // namespace

void WebHost::readText(const Framebuffer& fb) {
    textUnread_ = false;
    std::uint32_t changedRows = 0;
    for (int row = 0; row < TEXT_ROWS; ++row) {
        auto& [first, last] = unread_[static_cast<std::size_t>(row)];
        bool changed = false;
        std::u32string& cells = cells_[static_cast<std::size_t>(row)];
        for (int col = first; col <= last; ++col) {
            const char32_t c = host::cellCharacter(fb, row, col);
            char32_t& old = cells[static_cast<std::size_t>(col)];
            if (old == c) continue;
            changed = changed || readerSees(old) || readerSees(c);
            old = c;
        }
        first = TEXT_COLS;
        last = -1;
        if (!changed) continue;
        std::string utf8;
        for (const char32_t c : cells) host::appendUtf8(utf8, c);
        // 80 characters of at most three bytes each always fit with their zero.
        std::copy(utf8.begin(), utf8.end(), textRows_.begin() + static_cast<std::ptrdiff_t>(row * TEXT_ROW_SIZE));
        textRows_[row * TEXT_ROW_SIZE + utf8.size()] = '\0';
        changedRows |= std::uint32_t{1} << row;
    }
    // The state is read from every cell, also the ones a reader is not given.
    state_ = readScreenState(cells_);
    if (changedRows == 0 && state_ == reportedState_) return;
    reportedState_ = state_;
    korval_page_text(textRows_.data(), static_cast<int>(TEXT_ROW_SIZE), static_cast<int>(changedRows),
                     static_cast<int>(state_));
}

void WebHost::readTextNow() {
    if (textUnread_) readText(shown_.picture());
}

host::Command WebHost::keyDown(const DomKey& k) {
    // What the program waits for is read from the screen as it is now, and the screen
    // the key brings as it is drawn.
    readTextNow();
    keyReadUntil_ = korval_page_monotonic_ms() + KEY_READ_MS;
    DomKeyResult r = translateDomKey(k, state_);
    for (const KeyPress& p : r.presses) queue_.push(p, k.repeat);
    return r.command;
}

} // namespace korval::web

// The page's calls into the host, exported by name at the link (host/web/CMakeLists.txt).

// Called by the page's keydown handler, also while the program sleeps: it only queues
// and never sleeps itself. The key's name is in the host's keyName() buffer. Returns 0
// when the program has no use for the key (the browser keeps it), 1 when it was
// queued, 2 to toggle full screen, 3 for a picture.
extern "C" [[gnu::used]] int korval_web_key(void* host, int ctrl, int alt, int repeat) {
    if (host == nullptr) return 0;
    auto& h = *static_cast<korval::web::WebHost*>(host);
    h.keyName()[korval::web::WebHost::KEY_NAME_SIZE - 1] = '\0';
    const korval::web::DomKey k{h.keyName(), ctrl != 0, alt != 0, repeat != 0};
    switch (h.keyDown(k)) {
    case korval::host::Command::None: return 0;
    case korval::host::Command::Queue: return 1;
    case korval::host::Command::ToggleFullscreen: return 2;
    case korval::host::Command::Screenshot: return 3;
    }
    return 0;
}

// The page's reader asks for the screen's text as it stands (the figures on request).
extern "C" [[gnu::used]] void korval_web_read_text(void* host) {
    if (host != nullptr) static_cast<korval::web::WebHost*>(host)->readTextNow();
}

// The page was hidden (1) or shown again (0).
extern "C" [[gnu::used]] void korval_web_set_hidden(void* host, int hidden) {
    if (host != nullptr) static_cast<korval::web::WebHost*>(host)->setHidden(hidden != 0);
}

extern "C" [[gnu::used]] char* korval_web_key_name(void* host) {
    return static_cast<korval::web::WebHost*>(host)->keyName();
}

extern "C" [[gnu::used]] int korval_web_key_name_size() {
    return static_cast<int>(korval::web::WebHost::KEY_NAME_SIZE);
}

// Where the picture goes in a w x h area of device pixels: its width and height,
// packed as width * 65536 + height.
extern "C" [[gnu::used]] int korval_web_fit(int w, int h) {
    const korval::host::Rect r = korval::host::fillPicture(w, h);
    return r.w * 65536 + r.h;
}
