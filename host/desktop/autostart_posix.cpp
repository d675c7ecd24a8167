#include "desktop/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korval::desktop {

namespace {

// TryExec keeps an entry left behind after korval was uninstalled from starting
// anything; Exec names the program, as the menu's own entry does, so it is found
// wherever the package or `cmake --install` put it on the PATH.
constexpr std::string_view ENTRY =
    "[Desktop Entry]\n"
    "# Written by korval --autostart on; korval --autostart off removes it.\n"
    "Type=Application\n"
    "Name=Korval\n"
    "Comment=The U.S. national debt clock, full screen from log-in\n"
    "Exec=korval --fullscreen\n"
    "TryExec=korval\n"
    "Icon=korval\n"
    "Terminal=false\n"
    "X-GNOME-Autostart-enabled=true\n";

std::string failure(std::string_view what, const std::string& path, int err) {
    std::string text(what);
    text += ' ';
    text += path;
    text += ": ";
    text += std::strerror(err);
    return text;
}

// mkdir -p with the XDG mode for folders it has to create; returns 0 or the errno of
// the first component that is neither made nor an existing folder, naming it in *at.
int makeFolders(const std::string& folder, std::string* at) {
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder[end] != '/') continue;
        const std::string part = folder.substr(0, end);
        if (::mkdir(part.c_str(), 0700) == 0) continue;
        const int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        *at = part;
        return err == EEXIST ? ENOTDIR : err;
    }
    return 0;
}

// Writes all of text to fd, going on after short writes and interruptions.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::string autostartFolder(const char* xdgConfigHome, const char* home) {
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + "/autostart";
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/autostart";
    return {};
}


AutostartOutcome enableAutostart(const std::string& folder) {
    std::string at;
    if (const int err = makeFolders(folder, &at); err != 0) {
        return {false, failure("cannot create the folder", at, err)};
    }
    const std::string target = folder + "/" + std::string(AUTOSTART_FILE);
    // The hidden name without the .desktop ending keeps a session that starts meanwhile
    // from reading the half-written file.
    std::string temp = folder + "/." + std::string(AUTOSTART_FILE) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return {false, failure("cannot write in", folder, errno)};
    bool written = writeAll(fd, ENTRY) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    if (written && ::rename(temp.c_str(), target.c_str()) == 0) {
        return {true, "autostart on: " + target + " starts korval --fullscreen at log-in"};
    }
    if (written) err = errno;
    (void)::unlink(temp.c_str());
    return {false, failure("cannot write", target, err)};
}

AutostartOutcome disableAutostart(const std::string& folder) {
    const std::string target = folder + "/" + std::string(AUTOSTART_FILE);
    if (::unlink(target.c_str()) == 0) return {true, "autostart off: removed " + target};
    const int err = errno;
    if (err == ENOENT) return {true, "autostart was already off: there is no " + target};
    return {false, failure("cannot remove", target, err)};
}

AutostartOutcome setAutostart(bool on) {
    const std::string folder = autostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    AutostartOutcome outcome;
    if (folder.empty()) {
        outcome = {false, "neither XDG_CONFIG_HOME nor HOME names a folder"};
    } else {
        outcome = on ? enableAutostart(folder) : disableAutostart(folder);
    }
    if (!outcome.ok) outcome.message = std::string("cannot turn autostart ") + (on ? "on" : "off") + ": " + outcome.message;
    return outcome;
}

} // namespace korval::desktop
