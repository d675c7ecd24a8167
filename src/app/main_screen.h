#pragma once
// The main screen: its build over whatever the screen holds, then the live loop that
// ticks the debt about every 0.11 s until a command leaves through the reload point
// or ends the program.
#include "program.h"

namespace korval {

Next runMainScreen(Program& p); // Next::Reload or Next::Quit

} // namespace korval
