// korval: the debt clock in a desktop window.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "app/startup.h"
#include "common/disk_storage.h"
#include "common/version.h"
#include "program.h"
#include "sdl/autostart.h"
#include "sdl/sdl_host.h"

namespace {

// Turns the command line into one of three outcomes: an exit status at once, a change of the
// log-in entry, or the clock running in a window. Parsing finishes before SDL is started, so the
// help text and argument errors need no display. The results travel in a Request, which main
// checks in a fixed order. Requested output goes to standard output and complaints to standard
// error; a bad argument gives status 2, a failure later on gives 1.
void printUsage() {
    // A printf format: its one %s takes FIGURES_FILE, the same name runInWindow hands to the
    // program. A literal percent sign added to this text must be doubled.
    std::printf(
        "Usage: korval [--fullscreen] [--screensaver=allow|fullscreen|block]\n"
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
        "  --autostart on     start korval --fullscreen whenever you log in to the\n"
        "                     desktop (adds korval.desktop to the XDG autostart\n"
        "                     folder, $XDG_CONFIG_HOME/autostart or ~/.config/autostart)\n"
        "  --autostart off    no longer start it at log-in (removes that entry)\n"
        "  --help             show this text\n"
        "  --version          show the version\n",
        korval::FIGURES_FILE);
}

// Adds or removes the log-in entry, says what it did, and gives the exit status.
int changeAutostart(bool on) {
    const korval::sdl::AutostartOutcome outcome = korval::sdl::setAutostart(on);
    if (!outcome.ok) {
        (void)std::fprintf(stderr, "korval: %s\n", outcome.message.c_str());
        return 1;
    }
    std::printf("korval: %s\n", outcome.message.c_str());
    return 0;
}

// The equals sign belongs to the prefix, so a bare --screensaver does not match and is reported as
// an unknown argument.
constexpr std::string_view SCREENSAVER_OPTION = "--screensaver=";

// Matches whole names, case-sensitively; anything else, the empty name included, gives nothing,
// which parseArguments turns into status 2.
std::optional<korval::sdl::ScreenSaver> screenSaverMode(std::string_view name) {
    using korval::sdl::ScreenSaver;
    if (name == "allow") return ScreenSaver::Allow;
    if (name == "fullscreen") return ScreenSaver::Fullscreen;
    if (name == "block") return ScreenSaver::Block;
    return std::nullopt;
}

// What the command line asks for: the window's options, a change of the log-in entry,
// or an exit status at once (after --help, --version or a bad argument).
struct Request {
    korval::sdl::Options options;
    // Empty when the option was not given; false means "off", so test for presence before the
    // value.
    std::optional<bool> autostart;
    std::optional<int> exitStatus;
};

// Reads from left to right. Branches that accept an option continue; the others fall through to
// the return inside the loop, so the first --help, --version or error hides whatever follows it.
// An option given twice keeps its last value.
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
            // As the last argument, --autostart gets an empty value and takes the error path;
            // argv[argc] is null and must not become a string_view.
            const std::string_view value = i + 1 < argc ? argv[i + 1] : "";
            if (value == "on" || value == "off") {
                r.autostart = value == "on";
                // Steps over the value, which would otherwise be read next as an unknown argument.
                ++i;
                continue;
            }
            (void)std::fprintf(stderr, "korval: --autostart takes on or off (try korval --help)\n");
            r.exitStatus = 2;
        } else if (arg.substr(0, SCREENSAVER_OPTION.size()) == SCREENSAVER_OPTION) {
            // The prefix has matched, so this substr starts within the argument or exactly at its
            // end and cannot throw.
            if (const auto mode = screenSaverMode(arg.substr(SCREENSAVER_OPTION.size()))) {
                r.options.screenSaver = *mode;
                continue;
            }
            (void)std::fprintf(stderr, "korval: %s: the screen saver is allow, fullscreen or block\n", argv[i]);
            r.exitStatus = 2;
        } else {
            (void)std::fprintf(stderr, "korval: unknown argument '%s' (try korval --help)\n", argv[i]);
            r.exitStatus = 2;
        }
        return r;
    }
    return r;
}

// Returns what startUp gives, or 1 after one of the exceptions caught here. The objects live
// inside the try block, so they are destroyed before a message is printed.
int runInWindow(const korval::sdl::Options& options) {
    try {
        // Opens the window, or throws StartupError before any program exists. Declared first, it
        // outlives the program that is given it.
        korval::sdl::SdlHost host(options);
        korval::host::DiskStorage storage;
        // The figures file is found in the directory korval was started from.
        auto program = std::make_unique<korval::Program>(host, storage, korval::FIGURES_FILE);
        return korval::startUp(*program);
    } catch (const korval::sdl::StartupError& e) {
        (void)std::fprintf(stderr, "korval: %s\n", e.what());
    } catch (const std::exception& e) {
        (void)std::fprintf(stderr, "korval: %s\n", e.what());
    } catch (const korval::RunTimeFailure& e) {
        // The program reports its own failures on screen; one escaping here is a fault.
        (void)std::fprintf(stderr, "korval: run-time failure %d escaped the program\n", e.code);
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Under a file-size limit a write past it must fail with an error the program
    // reports, not end the program; that holds for the line on standard error too.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    const Request request = parseArguments(argc, argv);
    // Tests presence, not value: the 0 from --help must end the run too. Coming first, it makes
    // "--autostart on --help" change nothing.
    if (request.exitStatus) return *request.exitStatus;
    // Takes precedence over the window options: "--fullscreen --autostart on" changes the entry
    // and opens no window.
    if (request.autostart) return changeAutostart(*request.autostart);
    return runInWindow(request.options);
}
