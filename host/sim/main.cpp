// korval-sim: the program on a virtual clock with scripted keys, for tests and
// screenshots. See --help.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/version.h"
#ifdef _WIN32
#include "common/windows_console.h"
#endif
#include "sim/options.h"
#include "sim/run.h"

int main(int argc, char** argv) {
    using namespace korval::sim;
    // Under a file-size limit a write past it must fail with an error the program
    // reports, not end the program; that holds for the line on standard error too.
#ifdef SIGXFSZ
    (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef _WIN32
    // Dumps on standard output are the same bytes as in a file (a PNG above all), and
    // every line the program writes is the same as on other systems: the C library must
    // not turn each LF into CR LF.
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
    // A message naming a file beyond ASCII reads right on any console code page.
    const korval::host::Utf8Console utf8Console;
#endif
    const std::vector<std::string> args = korval::host::commandLineArguments(argc, argv);
    const CommandLine cl = parseCommandLine(args, realLocalNow());
    if (!cl.ok()) {
        (void)std::fprintf(stderr, "korval-sim: %s (see --help)\n", cl.error.c_str());
        return 2;
    }
    if (cl.help) {
        (void)std::fputs(usageText(), stdout);
        return 0;
    }
    if (cl.version) {
        (void)std::printf("korval-sim %s\n", korval::host::PROGRAM_VERSION);
        return 0;
    }
    const SimResult result = runSimulation(cl.options);
    if (!result.error.empty()) (void)std::fprintf(stderr, "korval-sim: %s\n", result.error.c_str());
    return result.status;
}
