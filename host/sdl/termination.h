#pragma once
// The system asking the window program to end, taken as closing its window is: on
// Linux SIGINT, SIGTERM and SIGHUP; on Windows Ctrl+C and Ctrl+Break in its console, the
// console's closing, log-off and shut-down. The request is only noted where it arrives
// and seen at the program's next key or wait, so a save in progress finishes first.
namespace korval::sdl {

// Once SDL's video runs: from then on a request ends the program cleanly. Before it, the
// system's default ends it, as it ends any program.
void installTerminationHandlers();

// Before SDL_Quit: a request that comes later no longer wakes SDL's event wait.
void releaseTerminationHandlers();

// True once the system asked the program to end.
bool terminationRequested();

// A descriptor that becomes readable once the request came, so a wait that began just
// after it still ends at once; -1 where the request wakes SDL's own wait instead.
int terminationWakeFd();

} // namespace korval::sdl
