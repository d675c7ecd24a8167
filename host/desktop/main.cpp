// korval: the debt clock in a desktop window, on X11 through SDL or on a Wayland
// display through its own host, whichever the session is (or the command line asks for)
// of those the build has (KORVAL_HAS_SDL, KORVAL_HAS_WAYLAND); on Windows in SDL's window.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/startup.h"
#include "common/disk_storage.h"
#include "common/termination.h"
#include "common/version.h"
#include "common/window_options.h"
#include "common/window_shell.h"
#include "desktop/autostart.h"
#include "program.h"
#ifdef KORVAL_HAS_SDL
#include "sdl/sdl_host.h"
#endif
#ifdef KORVAL_HAS_WAYLAND
#include "wayland/wayland_host.h"
#endif
#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "common/windows_console.h"
#include "common/windows_files.h"
#endif

namespace {

#ifdef _WIN32
constexpr const char* DISPLAY_USAGE = "";
constexpr const char* DISPLAY_OPTION_HELP = "";
constexpr const char* AUTOSTART_HELP = "  --autostart on     start korval --fullscreen whenever you log in (puts the\n"
                                       "                     shortcut korval.lnk, which starts it in the current\n"
                                       "                     folder, in your Startup folder)\n"
                                       "  --autostart off    no longer start it at log-in (removes that shortcut)\n";
#else
constexpr const char* DISPLAY_USAGE = "              [--display=auto|x11|wayland]\n";
constexpr const char* DISPLAY_OPTION_HELP =
    "  --display=auto|x11|wayland\n"
    "                     the window system to open the window on: a Wayland\n"
    "                     display (WAYLAND_DISPLAY) or an X display (DISPLAY);\n"
    "                     auto, the default, takes Wayland when only\n"
    "                     WAYLAND_DISPLAY is set, else X\n";
constexpr const char* AUTOSTART_HELP =
    "  --autostart on     start korval --fullscreen whenever you log in to the\n"
    "                     desktop (adds korval.desktop to the XDG autostart\n"
    "                     folder, $XDG_CONFIG_HOME/autostart or ~/.config/autostart)\n"
    "  --autostart off    no longer start it at log-in (removes that entry)\n";
#endif

void printUsage() {
    std::printf("Usage: korval [--fullscreen] [--screensaver=allow|fullscreen|block]\n"
                "%s"
                "       korval --autostart on|off\n"
                "       korval --help | --version\n"
                "\n"
                "The U.S. national debt clock: the debt growing live, tick by tick.\n"
                "\n"
                "Keys on the main screen:\n"
                "  H, M  help menu              F  debt facts\n"
                "  P     pork-barrel article    S  savings-and-loan article\n"
                "  B     about and background   T  homes equivalents\n"
                "  U     update the figures     R  distribution notice\n"
                "  Q     quit\n"
                "Window keys:\n"
                "  F11, Alt+Enter   switch between window and full screen\n"
                "  F12              save a screenshot korval-YYYYMMDD-HHMMSS.png in your\n"
                "                   pictures folder (or the current one); the title says where\n"
                "\n"
                "The figures (deficit, starting debt, taxpayers) are read from %s in the\n"
                "current directory, or the built-in ones are used when it is missing; the\n"
                "update dialog (U) can save new ones there.\n"
                "\n"
                "Options:\n"
                "  --fullscreen       start in full screen\n"
                "  --screensaver=allow|fullscreen|block\n"
                "                     when to hold off the screen saver: never (allow), in\n"
                "                     full screen only (fullscreen, the default) or always\n"
                "                     (block)\n"
                "%s%s"
                "  --help             show this text\n"
                "  --version          show the version\n",
                DISPLAY_USAGE, korval::FIGURES_FILE, DISPLAY_OPTION_HELP, AUTOSTART_HELP);
}

// Adds or removes the log-in entry, says what it did, and gives the exit status.
int changeAutostart(bool on) {
    const korval::desktop::AutostartOutcome outcome = korval::desktop::setAutostart(on);
    if (!outcome.ok) {
        (void)std::fprintf(stderr, "korval: %s\n", outcome.message.c_str());
        return 1;
    }
    std::printf("korval: %s\n", outcome.message.c_str());
    return 0;
}

#ifdef _WIN32
constexpr bool ON_WINDOWS = true;
#else
constexpr bool ON_WINDOWS = false;
#endif

constexpr std::string_view SCREENSAVER_OPTION = "--screensaver=";

enum class WindowSystem : std::uint8_t { Auto, X11, Wayland };

#ifndef _WIN32
constexpr std::string_view DISPLAY_OPTION = "--display=";

std::optional<WindowSystem> windowSystem(std::string_view name) {
    if (name == "auto") return WindowSystem::Auto;
    if (name == "x11") return WindowSystem::X11;
    if (name == "wayland") return WindowSystem::Wayland;
    return std::nullopt;
}
#endif

bool isSet(const char* name) {
    const char* v = std::getenv(name); // NOLINT(concurrency-mt-unsafe): before any thread
    return v != nullptr && *v != 0;
}

// A session with both (Xwayland) keeps the X11 window korval has always had there; a
// Wayland session without X gets the Wayland window, and so does every session when
// korval was built without the X11 window.
WindowSystem resolve(WindowSystem asked) {
#ifdef _WIN32
    // Windows has SDL's window only; a Wine session's display variables are Linux's.
    (void)asked;
    return WindowSystem::X11;
#endif
    if (asked != WindowSystem::Auto) return asked;
#ifndef KORVAL_HAS_SDL
    return WindowSystem::Wayland;
#endif
    return isSet("WAYLAND_DISPLAY") && !isSet("DISPLAY") ? WindowSystem::Wayland : WindowSystem::X11;
}

// What the command line asks for: the window's options, a change of the log-in entry,
// or an exit status at once (after --help, --version or a bad argument).
struct Request {
    korval::host::WindowOptions options;
    WindowSystem display = WindowSystem::Auto;
    std::optional<bool> autostart;
    std::optional<int> exitStatus;
};

Request parseArguments(int argc, char** argv) {
    Request r;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printUsage();
            r.exitStatus = 0;
        } else if (arg == "--version") {
            std::printf("korval %s\n", korval::host::PROGRAM_VERSION);
            r.exitStatus = 0;
        } else if (arg == "--fullscreen") {
            r.options.fullscreen = true;
            continue;
        } else if (arg == "--autostart") {
            const std::string_view value = i + 1 < argc ? argv[i + 1] : "";
            if (value == "on" || value == "off") {
                r.autostart = value == "on";
                ++i;
                continue;
            }
            (void)std::fprintf(stderr, "korval: --autostart takes on or off (try korval --help)\n");
            r.exitStatus = 2;
        } else if (arg.substr(0, SCREENSAVER_OPTION.size()) == SCREENSAVER_OPTION) {
            if (const auto mode = korval::host::screenSaverMode(arg.substr(SCREENSAVER_OPTION.size()))) {
                r.options.screenSaver = *mode;
                continue;
            }
            (void)std::fprintf(stderr, "korval: %s: the screen saver is allow, fullscreen or block\n", argv[i]);
            r.exitStatus = 2;
#ifndef _WIN32
        } else if (arg.substr(0, DISPLAY_OPTION.size()) == DISPLAY_OPTION) {
            if (const auto system = windowSystem(arg.substr(DISPLAY_OPTION.size()))) {
                r.display = *system;
                continue;
            }
            (void)std::fprintf(stderr, "korval: %s: the display is auto, x11 or wayland\n", argv[i]);
            r.exitStatus = 2;
#endif
        } else {
            (void)std::fprintf(stderr, "korval: unknown argument '%s' (try korval --help)\n", argv[i]);
            r.exitStatus = 2;
        }
        return r;
    }
    return r;
}

int runProgram(korval::host::WindowHost& host, const std::string& figures) {
    korval::host::DiskStorage storage;
    storage.tellFailedSaves([&host](const std::string& line) { host.showNotice(line); });
    auto program = std::make_unique<korval::Program>(host, storage, figures);
    return korval::startUp(*program);
}

#ifdef _WIN32
// A folder Windows could not start korval in (one whose path is longer than 260
// characters, or that is gone) leaves it in Windows' own folder, which is no place for
// the user's figures and which a user may not write: korval says so on one line and
// keeps them in the user's own folder instead, where the Start menu starts it.
std::string figuresFilePath() {
    std::wstring current(MAX_PATH, L'\0');
    current.resize(GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()));
    const std::wstring windows = korval::host::knownFolder(FOLDERID_Windows);
    const bool inWindows = !windows.empty() && current.size() >= windows.size() &&
                           CompareStringOrdinal(current.c_str(), static_cast<int>(windows.size()), windows.c_str(),
                                                static_cast<int>(windows.size()), TRUE) == CSTR_EQUAL &&
                           (current.size() == windows.size() || current[windows.size()] == L'\\');
    const std::wstring profile = korval::host::knownFolder(FOLDERID_Profile);
    if (!inWindows || profile.empty()) return korval::FIGURES_FILE;
    const std::string instead = korval::host::toUtf8(profile);
    (void)std::fprintf(stderr,
                       "korval: cannot work in %s, Windows' own folder, where it was left when the folder it was "
                       "started in could not be used; it works in %s instead\n",
                       korval::host::toUtf8(current).c_str(), instead.c_str());
    return instead + "\\" + korval::FIGURES_FILE;
}
#else
// The figures file is found in the directory korval was started from.
std::string figuresFilePath() { return korval::FIGURES_FILE; }
#endif

int runInWindow(const korval::host::WindowOptions& options, WindowSystem system) {
    // Before the display is touched: one that hangs while the window opens must not keep
    // a request to end from ending the program.
    korval::host::installTerminationHandlers();
    try {
        if (system == WindowSystem::Wayland) {
#ifdef KORVAL_HAS_WAYLAND
            if (!isSet("WAYLAND_DISPLAY") && !isSet("DISPLAY")) {
                // Said as the X11 window says it, rather than naming libwayland's default.
                (void)std::fprintf(stderr, "korval: no display: neither WAYLAND_DISPLAY nor DISPLAY is set\n");
                return 1;
            }
            korval::wayland::WaylandHost host(options);
            return runProgram(host, figuresFilePath());
#else
            (void)std::fprintf(stderr, "korval: this korval was built without its Wayland window; try --display=x11\n");
            return 1;
#endif
        }
#ifdef KORVAL_HAS_SDL
        if (system == WindowSystem::X11 && !isSet("DISPLAY") && isSet("WAYLAND_DISPLAY") && !ON_WINDOWS) {
            // Only --display=x11 comes here (auto takes Wayland then). SDL would go to the
            // Wayland display itself, through a software GL renderer.
            (void)std::fprintf(stderr, "korval: no X display: DISPLAY is not set (--display=wayland opens the "
                                       "Wayland display)\n");
            return 1;
        }
        korval::sdl::SdlHost host(options);
        return runProgram(host, figuresFilePath());
#else
        (void)std::fprintf(stderr, "korval: this korval was built without its X11 window; try --display=wayland\n");
        return 1;
#endif
    } catch (const korval::host::StartupError& e) {
        (void)std::fprintf(stderr, "korval: %s\n", e.what());
    } catch (const korval::ProgramExit& e) {
        // Asked to end (or the display lost) while the window was still opening.
        return e.status;
    } catch (const std::exception& e) {
        (void)std::fprintf(stderr, "korval: %s\n", e.what());
    } catch (const korval::RunTimeFailure& e) {
        // The program reports its own failures on screen; one escaping here is a fault.
        (void)std::fprintf(stderr, "korval: run-time failure %d escaped the program\n", e.code);
    }
    return 1;
}

#ifdef _WIN32
// korval.exe is a window program, so Explorer opens no console window for it; started
// from a console, it takes that console as its own: its messages (--help, --version, a
// failure) are printed there, and Ctrl+C there ends it as closing the window does. The
// console's prompt does not wait for it, as for any window program. Output the starter
// redirected to a file or a pipe stays where it was sent.
void attachToParentConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) return;
    const auto missing = [](DWORD which) {
        const HANDLE h = GetStdHandle(which);
        return h == nullptr || h == INVALID_HANDLE_VALUE;
    };
    if (missing(STD_OUTPUT_HANDLE)) (void)std::freopen("CONOUT$", "w", stdout);
    if (missing(STD_ERROR_HANDLE)) (void)std::freopen("CONOUT$", "w", stderr);
}
#endif

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    attachToParentConsole();
    const korval::host::Utf8Console utf8Console;
#else
    // Under a file-size limit a write past it must fail with an error the program
    // reports, not end the program; that holds for the line on standard error too.
    (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
    const Request request = parseArguments(argc, argv);
    if (request.exitStatus) return *request.exitStatus;
    if (request.autostart) return changeAutostart(*request.autostart);
    return runInWindow(request.options, resolve(request.display));
}
