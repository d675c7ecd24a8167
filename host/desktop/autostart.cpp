// What turning the log-in entry on or off is on every system; the _posix and _windows
// files say where the entry lives and how it is written.
#include "desktop/autostart.h"

#include <string>

namespace korval::desktop {

AutostartOutcome setAutostart(bool on) {
    const AutostartOutcome folder = autostartFolderHere();
    AutostartOutcome outcome = folder;
    if (folder.ok) outcome = on ? enableAutostart(folder.message) : disableAutostart(folder.message);
    if (!outcome.ok)
        outcome.message = std::string("cannot turn autostart ") + (on ? "on" : "off") + ": " + outcome.message;
    return outcome;
}

} // namespace korval::desktop
