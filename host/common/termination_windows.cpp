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

// Log-off and shut-down reach a program without a console (started from the Start menu
// or at log-in) only as WM_QUERYENDSESSION and WM_ENDSESSION, sent to its windows,
// which SDL leaves to the default: the session would end it wherever it was. They
// are sent, not posted, so SDL's message hook never sees them; a hook on the calls
// of this thread's window procedures sees them for every window it makes.
LRESULT CALLBACK onWindowCall(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // The query is left to the default, which lets the session end: korval holds no
    // unsaved work. Only the end itself, once every program agreed, ends it.
    if (code == HC_ACTION && call->message == WM_ENDSESSION && call->wParam != FALSE) {
        // Messages come only while the program waits for a key or the clock, never in
        // the middle of a save, so it ends here as it would at its next wait; the
        // session would end the process as soon as this message is answered, before
        // that wait comes, and with another status than 0.
        holdAllSaves();
        std::exit(0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

void installTerminationHandlers() {
    (void)SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // On the thread that goes on to make the window and read its messages; it lasts as
    // long as the process.
    (void)SetWindowsHookExW(WH_CALLWNDPROC, onWindowCall, nullptr, GetCurrentThreadId());
}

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
