#pragma once
// Start-up, the reload point and the figures file. startUp enters the display mode,
// reads the embedded resources, captures the sprites and then runs the reload point for
// the rest of the run: every command but help and Q comes back through it, so each one
// ends with the figures read afresh and the main screen rebuilt.
#include "program.h"

namespace korval {

[[noreturn]] void startUp(Program& p);    // ends only by ProgramExit

// Reads the three figures from the figures file. Returns false when the file does not
// exist (the caller then takes the defaults); any other failure skips only its step.
bool loadFigures(Program& p);
void writeFiguresFile(Program& p);
void useDefaultFigures(Program& p);

// The figures file's one line, without its line end.
std::string figuresLine(double deficit, double startDebt, float taxpayers);

} // namespace korval
