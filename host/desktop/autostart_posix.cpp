#include "desktop/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/atomic_file.h"

namespace korval::desktop {

namespace {

// TryExec keeps an entry left behind after korval was uninstalled from starting
// anything; Exec names the program, as the menu's own entry does, so it is found
// wherever the package or `cmake --install` put it on the PATH.
constexpr std::string_view ENTRY = "[Desktop Entry]\n"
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
        struct stat st{};
        if (err == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        *at = part;
        return err == EEXIST ? ENOTDIR : err;
    }
    return 0;
}

// A new entry is readable by everyone and writable by its user alone, as desktop
// entries are, whatever the umask; the atomic writer gives a new file what the umask
// leaves of 0666 (and an old one its own bits), so the umask is narrowed to that while
// it writes. The command runs before any window or thread, so nothing else makes files
// meanwhile.
class EntryUmask {
public:
    EntryUmask() : old_(::umask(022)) {}
    ~EntryUmask() { (void)::umask(old_); }
    EntryUmask(const EntryUmask&) = delete;
    EntryUmask& operator=(const EntryUmask&) = delete;

private:
    mode_t old_;
};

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
    // The temporary's name does not end in .desktop, so a session that starts meanwhile
    // never reads the half-written entry.
    const EntryUmask entryMode;
    const host::WriteOutcome written = host::writeFileAtomically(target, ENTRY);
    if (!written.ok()) return {false, "cannot write " + target + ": " + written.problem};
    return {true, "autostart on: " + target + " starts korval --fullscreen at log-in"};
}

AutostartOutcome disableAutostart(const std::string& folder) {
    const std::string target = folder + "/" + std::string(AUTOSTART_FILE);
    if (::unlink(target.c_str()) == 0) return {true, "autostart off: removed " + target};
    const int err = errno;
    if (err == ENOENT) return {true, "autostart was already off: there is no " + target};
    return {false, failure("cannot remove", target, err)};
}

AutostartOutcome autostartFolderHere() {
    const std::string folder = autostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (folder.empty()) return {false, "neither XDG_CONFIG_HOME nor HOME names a folder"};
    return {true, folder};
}

} // namespace korval::desktop
