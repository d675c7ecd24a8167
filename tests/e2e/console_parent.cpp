// For the Windows window tests under Wine: a console that korval.exe is started from,
// as from a Command Prompt, and Ctrl+C pressed in it.
//
//     e2e_console PROGRAM [ARGUMENT...]
//
// Opens a console of its own (started by Wine from a shell it has none), hidden, starts the
// program there with this one's standard input and output, says "started PID" on
// standard output, and once a line comes on standard input presses Ctrl+C in the console
// (for every program attached to it), then ends with the program's exit status: 2 when
// it could not be started.
#include <string>

#include <windows.h>

namespace {

// Ctrl+C is for the program; this one stays to report its end.
BOOL WINAPI keepGoing(DWORD) { return TRUE; }

std::string quoted(const char* arg) { return std::string("\"") + arg + "\""; }

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        (void)std::fprintf(stderr, "usage: e2e_console PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    std::string command = quoted(argv[1]);
    for (int i = 2; i < argc; ++i) command += " " + quoted(argv[i]);
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const auto say = [out](const std::string& text) {
        DWORD written = 0;
        (void)WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    };
    (void)FreeConsole();
    if (AllocConsole() == 0) {
        say("e2e_console: AllocConsole: error " + std::to_string(GetLastError()) + "\n");
        return 2;
    }
    // Out of sight: a console window in front would take the keys the test sends to
    // korval's window, as Wine gives them to the window in front.
    (void)ShowWindow(GetConsoleWindow(), SW_HIDE);
    (void)SetConsoleCtrlHandler(keepGoing, TRUE);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) == 0) {
        say("e2e_console: cannot start " + command + ": error " + std::to_string(GetLastError()) + "\n");
        return 2;
    }
    say("started " + std::to_string(pi.dwProcessId) + "\n");
    char line[64];
    DWORD got = 0;
    if (ReadFile(in, line, sizeof line, &got, nullptr) != 0 && got > 0 &&
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) == 0) {
        say("e2e_console: GenerateConsoleCtrlEvent: error " + std::to_string(GetLastError()) + "\n");
    }
    (void)WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 2;
    (void)GetExitCodeProcess(pi.hProcess, &status);
    return static_cast<int>(status);
}
