#pragma once
// The about screen and its background page. Returns Next::Reload when the background page was shown (the screen is then already cleared), Next::Continue when any other key closed it.
#include <string>
#include <vector>

#include "program.h"

namespace korval {

Next showAboutScreen(Program& p);

} // namespace korval
