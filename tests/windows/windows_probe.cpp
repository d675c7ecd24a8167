// What the Windows window tests ask of korval.exe's window from outside, as another program of
// the session would:
//   windows_probe dpi TITLE           "awareness A dpi D": the window's DPI awareness
//                                     (0 unaware, 1 system, 2 per monitor) and its DPI
//   windows_probe end-session TITLE   the session's end as log-off sends it: the query,
//                                     whose answer it prints, then the end itself
//   windows_probe hold FILE           opens FILE as a program that shares it with nobody
//                                     would (an editor, a backup), says "held" and keeps it
//                                     open until it is ended
// TITLE is the window's exact title. Exit status 0, 1 when there is no such window (or
// file), 2 for a bad command line.
#define _WIN32_WINNT 0x0A00
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::wstring wide(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
    w.resize(w.size() - 1);
    return w;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: windows_probe dpi|end-session TITLE | hold FILE\n");
        return 2;
    }
    if (std::strcmp(argv[1], "hold") == 0) {
        const HANDLE file =
            CreateFileW(wide(argv[2]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            (void)std::fprintf(stderr, "windows_probe: cannot open %s (error %lu)\n", argv[2], GetLastError());
            return 1;
        }
        std::printf("held\n");
        (void)std::fflush(stdout);
        Sleep(INFINITE);
    }
    const HWND window = FindWindowW(nullptr, wide(argv[2]).c_str());
    if (window == nullptr) {
        (void)std::fprintf(stderr, "windows_probe: no window is titled %s\n", argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "dpi") == 0) {
        const DPI_AWARENESS awareness = GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(window));
        std::printf("awareness %d dpi %u\n", static_cast<int>(awareness), GetDpiForWindow(window));
        return 0;
    }
    if (std::strcmp(argv[1], "end-session") == 0) {
        // As the system sends them, each answered within its few seconds.
        DWORD_PTR mayEnd = 0;
        const LRESULT answered =
            SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &mayEnd);
        std::printf("query answered %d, may end %d\n", answered != 0 ? 1 : 0, mayEnd != 0 ? 1 : 0);
        (void)std::fflush(stdout);
        DWORD_PTR ignored = 0;
        (void)SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &ignored);
        return 0;
    }
    (void)std::fprintf(stderr, "windows_probe: %s is neither dpi, end-session nor hold\n", argv[1]);
    return 2;
}
