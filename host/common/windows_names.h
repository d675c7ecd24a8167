#pragma once
// File names as Windows reads them, in plain code that every build compiles so the
// rules are tested on every system.
#include <string>
#include <string_view>

namespace korval::host {

// Whether Windows takes a file name (no folder) for one of its devices: CON, PRN, AUX,
// NUL, COM1 to COM9 and LPT1 to LPT9 (with ¹, ² or ³ too), CONIN$ and CONOUT$, in any
// case, and with any extension or trailing blanks and dots ("nul.txt", "COM1 ").
bool isWindowsDeviceName(std::string_view name);

// A path cut before its file name: "C:\dir\" and "KORVALDT.DAT", "dir/" and "x", "C:"
// and "x" (the current folder of drive C), "" and "x". The folder part keeps its
// separator, so a sibling's path is the folder part and the sibling's name.
struct SplitPath {
    std::string folder;
    std::string name;
};
SplitPath splitWindowsPath(const std::string& path);

} // namespace korval::host
