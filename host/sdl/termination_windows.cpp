#include "sdl/termination.h"

#include <SDL.h>

#include <atomic>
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

} // namespace

void installTerminationHandlers() {
    {
        const std::lock_guard<std::mutex> lock(sdlMutex);
        sdlRunning = true;
    }
    (void)SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void releaseTerminationHandlers() {
    const std::lock_guard<std::mutex> lock(sdlMutex);
    sdlRunning = false;
}

bool terminationRequested() { return requested; }

int terminationWakeFd() { return -1; }

} // namespace korval::sdl
