#include "sdl/termination.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace korval::sdl {

namespace {

volatile std::sig_atomic_t requested = 0;
// Readable once a termination signal came, so a wait that began just after the signal
// (which then interrupted nothing) still ends at once.
std::array<int, 2> signalPipe{-1, -1};

void onTerminationSignal(int) {
    requested = 1;
    const int saved = errno;
    if (signalPipe[1] >= 0) (void)!write(signalPipe[1], "", 1);
    errno = saved;
}

} // namespace

void installTerminationHandlers() {
    if (signalPipe[0] < 0 && pipe2(signalPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) signalPipe = {-1, -1};
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: an event wait in progress should return early
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A closed terminal or a session's end (SIGHUP) asks the same; a save in progress
    // then finishes first instead of leaving its temporary file. Started under nohup,
    // the signal stays ignored, as that user asked.
    struct sigaction old {};
    if (sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(SIGHUP, &sa, nullptr);
}

// The pipe stays: a signal after SDL_Quit only writes a byte nobody reads.
void releaseTerminationHandlers() {}

bool terminationRequested() { return requested != 0; }

int terminationWakeFd() { return signalPipe[0]; }

} // namespace korval::sdl
