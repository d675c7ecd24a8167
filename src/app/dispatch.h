#pragma once
// The command keys of the main screen. Sits above every screen it opens.
#include "program.h"

namespace korval {

// Acts on pendingKey: Continue for no command, Reload after a screen, Quit for Q.
Next dispatchKey(Program& p);

} // namespace korval
