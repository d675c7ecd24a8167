#include "common/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/atomic_file.h"

namespace korval::host {

namespace {

// How long a request may wait for the program to end by itself before the process ends
// where it stands: well within the second a supervisor may give it.
constexpr int GRACE_MS = 500;

volatile std::sig_atomic_t requested = 0;
// Readable once a request came, and never drained: the window's event wait watches it.
std::array<int, 2> wakePipe{-1, -1};
// Wakes the watcher thread: a request, or the window having opened.
std::array<int, 2> watchPipe{-1, -1};

// What the watcher needs beside the pipes: the display being opened and by when, and the
// window's wake. A mutex, since the host sets them on its own thread.
struct Watch {
    std::mutex mutex;
    std::string display;
    bool opening = false;
    std::chrono::steady_clock::time_point deadline;
    TerminationWake wake = nullptr;
};

// Never destroyed: the watcher may still look at it while the process's exit runs the
// destructors of static objects.
Watch& watch() {
    static Watch* w = new Watch; // NOLINT(cppcoreguidelines-owning-memory): lives as long as the process
    return *w;
}

void poke(int fd) {
    if (fd < 0) return;
    const char byte = 1;
    (void)!write(fd, &byte, 1);
}

void onTerminationSignal(int) {
    const int saved = errno;
    requested = 1;
    poke(wakePipe[1]);
    poke(watchPipe[1]);
    errno = saved;
}

[[noreturn]] void endNow(int status) {
    holdAllSaves();
    _exit(status);
}

void wakeWindow() {
    Watch& w = watch();
    const std::lock_guard<std::mutex> lock(w.mutex);
    if (w.wake != nullptr) w.wake();
}

// Sleeps until a request or the start-up deadline; acts on whichever came.
[[noreturn]] void watcher() {
    for (;;) {
        int timeout = -1;
        {
            Watch& w = watch();
            const std::lock_guard<std::mutex> lock(w.mutex);
            if (w.opening) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    w.deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    (void)std::fprintf(stderr, "korval: the display %s did not answer within %d s\n", w.display.c_str(),
                                       STARTUP_WAIT_SECONDS);
                    endNow(1);
                }
                timeout = static_cast<int>(left.count()) + 1;
            }
        }
        pollfd p{watchPipe[0], POLLIN, 0};
        (void)poll(&p, 1, timeout);
        std::array<char, 16> drained{};
        while (read(watchPipe[0], drained.data(), drained.size()) > 0) {}
        if (requested != 0) {
            wakeWindow();
            // The program normally ends well within this, and the process with it.
            std::this_thread::sleep_for(std::chrono::milliseconds(GRACE_MS));
            endNow(0);
        }
    }
}

bool makePipe(std::array<int, 2>& p) {
    if (pipe2(p.data(), O_CLOEXEC | O_NONBLOCK) == 0) return true;
    p = {-1, -1};
    return false;
}

} // namespace

void installTerminationHandlers() {
    if (wakePipe[0] >= 0) return;
    (void)makePipe(wakePipe);
    // Without the watcher a request is still seen at the program's next key or wait.
    if (makePipe(watchPipe)) {
        try {
            std::thread(watcher).detach();
        } catch (const std::system_error&) {
            (void)close(watchPipe[0]);
            (void)close(watchPipe[1]);
            watchPipe = {-1, -1};
        }
    }
    struct sigaction sa{};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: an event wait in progress should return early
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A closed terminal or a session's end (SIGHUP) asks the same; a save in progress
    // then finishes first instead of leaving its temporary file. Started under nohup,
    // the signal stays ignored, as that user asked.
    struct sigaction old{};
    if (sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(SIGHUP, &sa, nullptr);
}

void setTerminationWake(TerminationWake wake) {
    Watch& w = watch();
    const std::lock_guard<std::mutex> lock(w.mutex);
    w.wake = wake;
}

void requestTermination() { onTerminationSignal(0); }

bool terminationRequested() { return requested != 0; }

int terminationWakeFd() { return wakePipe[0]; }

void watchStartup(const std::string& name) {
    {
        Watch& w = watch();
        const std::lock_guard<std::mutex> lock(w.mutex);
        w.display = name;
        w.opening = true;
        w.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(STARTUP_WAIT_SECONDS);
    }
    poke(watchPipe[1]);
}

void startupDone() {
    Watch& w = watch();
    const std::lock_guard<std::mutex> lock(w.mutex);
    w.opening = false;
}

} // namespace korval::host
