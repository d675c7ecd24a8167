#include "common/windows_console.h"

#include <cstdio>

#include "common/windows_files.h"

namespace korval::host {

Utf8Console::Utf8Console() {
    // 0 when the process has no console: nothing to switch.
    previous_ = GetConsoleOutputCP();
    if (previous_ != 0 && previous_ != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) == 0) previous_ = 0;
}

Utf8Console::~Utf8Console() {
    if (previous_ == 0 || previous_ == CP_UTF8) return;
    // What is still buffered is written in UTF-8, before the code page goes back.
    (void)std::fflush(stdout);
    (void)std::fflush(stderr);
    (void)SetConsoleOutputCP(previous_);
}

} // namespace korval::host
