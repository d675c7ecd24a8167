#pragma once
// Start-up and the reload point. startUp enters the display mode, reads the embedded
// resources, captures the sprites and then runs the reload point for the rest of the
// run: every command but help and Q comes back through it, so each one ends with the
// figures read afresh and the main screen rebuilt.
#include "program.h"

namespace korval {

// Runs the whole program and returns the process's exit status: 0 after Q, after the
// fatal report or Ctrl+C in a line input (each once a key was pressed), or the status
// a host gave when it was asked to close.
int startUp(Program& p);

} // namespace korval
