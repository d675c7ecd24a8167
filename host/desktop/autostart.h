#pragma once
// Starting the clock with the desktop session: `korval --autostart on|off` adds or
// removes what opens korval in full screen at log-in. On Linux that is a desktop entry in
// the user's XDG autostart folder; on Windows a shortcut in the user's Startup folder,
// which also names the folder korval starts in (and so reads its figures file from).
// Nothing here opens a window or touches the program.
#include <string>
#include <string_view>

namespace korval::desktop {

// The entry's file name inside the autostart folder.
#ifdef _WIN32
inline constexpr std::string_view AUTOSTART_FILE = "korval.lnk";
#else
inline constexpr std::string_view AUTOSTART_FILE = "korval.desktop";
#endif

// What a change did, or why it failed, in one line for the user.
struct AutostartOutcome {
    bool ok = false;
    std::string message;
};

#ifndef _WIN32
// $XDG_CONFIG_HOME/autostart, or $HOME/.config/autostart when XDG_CONFIG_HOME is unset,
// empty or relative (the XDG rule); empty when neither names a folder.
std::string autostartFolder(const char* xdgConfigHome, const char* home);
#endif

// Writes the entry into folder (made first when missing), replacing any old one only
// once the new one is completely written.
AutostartOutcome enableAutostart(const std::string& folder);
// Removes the entry; an entry already absent is no failure.
AutostartOutcome disableAutostart(const std::string& folder);

// The folder this system's desktop starts entries from at log-in (XDG's autostart
// folder, Windows' Startup folder): ok with the folder as its message, or why there is
// none.
AutostartOutcome autostartFolderHere();

// Either of the above for that folder (autostart.cpp).
AutostartOutcome setAutostart(bool on);

} // namespace korval::desktop
