#include "common/termination.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "common/atomic_file.h"

namespace korval::host {

namespace {

// How long a request may wait for the program to end by itself before the process ends
// where it stands.
constexpr DWORD GRACE_MS = 500;

std::atomic<bool> requested{false};
// The console's events come on a thread of their own, which wakes the window's event
// wait; the window's shutdown must not pull the wake away under it.
std::mutex wakeMutex;
TerminationWake windowWake = nullptr;

void wakeWindow() {
    const std::lock_guard<std::mutex> lock(wakeMutex);
    if (windowWake != nullptr) windowWake();
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
    }
    requestTermination();
    // Returning from the last three ends the process there and then, in the middle of a
    // save perhaps; the program's own end normally comes first, within the few seconds
    // the system grants, and a program that cannot get there ends here once no save is
    // in progress.
    Sleep(GRACE_MS);
    holdAllSaves();
    std::_Exit(0);
}

} // namespace

void installTerminationHandlers() { (void)SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

void setTerminationWake(TerminationWake wake) {
    const std::lock_guard<std::mutex> lock(wakeMutex);
    windowWake = wake;
}

void requestTermination() {
    requested = true;
    wakeWindow();
}

bool terminationRequested() { return requested; }

int terminationWakeFd() { return -1; }

void watchStartup(const std::string&) {}

void startupDone() {}

} // namespace korval::host
