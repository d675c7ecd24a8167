#pragma once
// The program's arguments as UTF-8, whatever the system hands main: on Windows argv is
// in the ANSI code page, which cannot hold every name or typed key, so the arguments
// are taken from the wide command line instead.
#include <string>
#include <vector>

namespace korval::host {

// The arguments after the program's name.
std::vector<std::string> commandLineArguments(int argc, char** argv);

} // namespace korval::host
