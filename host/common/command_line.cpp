/*
 * Gives the arguments after the program's name, split from the wide command line on Windows and
 * taken from argv elsewhere or when that split fails.
 */
#include "common/command_line.h"

#ifdef _WIN32
// windows.h comes first: shellapi.h builds on it.
#include "common/windows_files.h"

#include <shellapi.h>
#endif

namespace korval::host {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) args.push_back(toUtf8(wide[i]));
        LocalFree(wide);
        return args;
    }
#endif
    // With an argc of 0 both ends are argv, so the list is empty.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

} // namespace korval::host
