#include "sdl/termination.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace korval::sdl {

namespace {

std::atomic<bool> requested{false};
// The console's events come on a thread of their own, which wakes SDL's event wait with
// a quit event; SDL_Quit must not pull the queue away under it.
std::mutex sdlMutex;
bool sdlRunning = false;

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
    }
    requested = true;
    {
        const std::lock_guard<std::mutex> lock(sdlMutex);
        if (sdlRunning) {
            SDL_Event ev{};
            ev.type = SDL_QUIT;
            (void)SDL_PushEvent(&ev);
        }
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Returning from the others ends the process there and then, in the middle of a save
    // perhaps. The program's own end, once that save is done, ends it instead (with status
    // 0), within the few seconds the system grants.
    for (;;) Sleep(INFINITE);
}

// Log-off and shut-down reach a program without a console (started from the Start menu
// or at log-in) only as WM_QUERYENDSESSION and WM_ENDSESSION, sent to its windows,
// which SDL leaves to the default: the session would end it wherever it was. They
// are sent, not posted, so SDL's message hook never sees them; a hook on the calls
// of this thread's window procedures sees them for every window SDL makes.
HHOOK sessionHook = nullptr;

LRESULT CALLBACK onWindowCall(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // The query is left to the default, which lets the session end: korval holds no
    // unsaved work. Only the end itself, once every program agreed, ends it.
    if (code == HC_ACTION && call->message == WM_ENDSESSION && call->wParam != FALSE) {
        // Messages come only while the program waits for a key or the clock, never in
        // the middle of a save, so it ends here as it would at its next wait; the
        // session would end the process as soon as this message is answered, before
        // that wait comes, and with another status than 0.
        std::exit(0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

void installTerminationHandlers() {
    {
        const std::lock_guard<std::mutex> lock(sdlMutex);
        sdlRunning = true;
    }
    (void)SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // On the thread that makes the window and reads its messages.
    sessionHook = SetWindowsHookExW(WH_CALLWNDPROC, onWindowCall, nullptr, GetCurrentThreadId());
}

void releaseTerminationHandlers() {
    if (sessionHook != nullptr) (void)UnhookWindowsHookEx(sessionHook);
    sessionHook = nullptr;
    const std::lock_guard<std::mutex> lock(sdlMutex);
    sdlRunning = false;
}

bool terminationRequested() { return requested; }

int terminationWakeFd() { return -1; }

} // namespace korval::sdl
