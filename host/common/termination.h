#pragma once
// The system asking a window to end, taken as closing it is: on Linux SIGINT, SIGTERM
// and SIGHUP; on Windows Ctrl+C and Ctrl+Break in its console, the console's closing,
// log-off and shut-down. The request is noted where it arrives and seen at the program's
// next key or wait, so a save in progress finishes first.
//
// A window that cannot see it there, because the display stopped answering (while the
// window opens, or later), still ends: half a second after the request, once no save is
// in progress, the process ends with status 0 wherever it stands. And on Linux a display
// that does not answer while the window opens ends it after STARTUP_WAIT_SECONDS with
// status 1 and one line naming the display, so a supervisor never waits on a hung start.
#include <string>

namespace korval::host {

inline constexpr int STARTUP_WAIT_SECONDS = 10;

// Before the window system is touched: from then on a request ends the program cleanly.
void installTerminationHandlers();

// Called, from another thread, when a request came, so a window asleep in its system's
// event wait wakes at once; nullptr stops it (before the window system is shut down).
using TerminationWake = void (*)();
void setTerminationWake(TerminationWake wake);

// The same request from inside: the session's end told to the window itself.
void requestTermination();

// True once the system asked the program to end.
bool terminationRequested();

// A descriptor that becomes readable once the request came and stays so, so a wait that
// began just after it still ends at once; -1 where there is none (then the wake above
// does it).
int terminationWakeFd();

// The display `name` (":0", "wayland-0") is being opened: until startupDone(), a display
// that gives no answer for STARTUP_WAIT_SECONDS ends the program. Nothing on Windows,
// whose window system is the process's own.
void watchStartup(const std::string& name);
void startupDone();

} // namespace korval::host
