#pragma once
// The about screen in the lower text area and the full background page it leads to.
// showAboutScreen returns Next::Reload when the background page was shown (the screen
// is then already cleared), Next::Continue when any other key closed it.
#include "program.h"

namespace korval {

Next showAboutScreen(Program& p);

// The background page: where the figures come from, and the debt as a line of homes.
// Waits for Enter and leaves the page on the screen.
void showBackgroundScreen(Program& p);

} // namespace korval
