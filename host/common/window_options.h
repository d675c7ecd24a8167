#pragma once
// What the desktop window hosts share of their command line: full screen at the start,
// and when the screen saver is held off.
#include <cstdint>
#include <optional>
#include <string_view>

namespace korval::host {

// When the screen saver may come on while the program runs.
enum class ScreenSaver : std::uint8_t {
    Allow, // always: the program never holds it off
    Fullscreen, // only while the window is not full screen
    Block, // never: a wall display in a window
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

} // namespace korval::host
