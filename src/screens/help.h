#pragma once
// The help menu: a boxed list of the commands; the key that closes it comes back in pendingKey.
#include <string>
#include <vector>

#include "program.h"

namespace korval {

void showHelpMenu(Program& p);

} // namespace korval
