#pragma once
// The figures file: one line of the three figures the clock rests on, read at every
// pass through the reload point and written only by the update dialog. The file's
// name comes with the program's state (Program::figuresPath).
#include <string>

#include "program.h"

namespace korval {

// Reads the three figures from the figures file. Returns false when the file does not
// exist (the caller then takes the defaults); any other failure skips only its action.
bool loadFigures(Program& p);
void writeFiguresFile(Program& p);
void useDefaultFigures(Program& p);

// The figures file's one line, without its line end.
std::string figuresLine(double deficit, double startDebt, float taxpayers);

} // namespace korval
