#pragma once
// Start-up, the reload point and the figures file.
#include "program.h"

namespace korval {

[[noreturn]] void startUp(Program& p);   // ends only by ProgramExit
void loadFigures(Program& p);
void writeFiguresFile(Program& p);
void useDefaultFigures(Program& p);

} // namespace korval
