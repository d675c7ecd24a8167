#pragma once
// What the desktop window hosts share of their command line and their title: full
// screen at the start, when the screen saver is held off, and the title with the
// notice a screenshot leaves in it for a few seconds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korval::host {

// When the screen saver may come on while the program runs.
enum class ScreenSaver : std::uint8_t {
    Allow,       // always: the program never holds it off
    Fullscreen,  // only while the window is not full screen
    Block,       // never: a wall display in a window
};

struct WindowOptions {
    bool fullscreen = false;
    ScreenSaver screenSaver = ScreenSaver::Fullscreen;
};

// The mode an option's value names ("allow", "fullscreen", "block"); nothing otherwise.
inline std::optional<ScreenSaver> screenSaverMode(std::string_view name) {
    if (name == "allow") return ScreenSaver::Allow;
    if (name == "fullscreen") return ScreenSaver::Fullscreen;
    if (name == "block") return ScreenSaver::Block;
    return std::nullopt;
}

// Whether the screen saver is to be held off now.
inline bool holdsOffScreenSaver(ScreenSaver mode, bool fullscreen) {
    return mode == ScreenSaver::Block || (mode == ScreenSaver::Fullscreen && fullscreen);
}

inline constexpr const char* WINDOW_TITLE = "KORVAL - U.S. National Debt Clock";
// How long the title tells what F12 did before it shows the program's name again.
inline constexpr int TITLE_NOTICE_MS = 4000;

// The title while it tells what a screenshot did: the short name and the notice.
inline std::string noticeTitle(std::string_view notice) { return "KORVAL - " + std::string(notice); }

} // namespace korval::host
