#include "screens/facts.h"

namespace korval {

// FIXME: the screen is not built yet; the command does nothing until it is.
void showFactsScreen(Program&) {}

} // namespace korval
