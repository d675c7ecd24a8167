#include "graphics/homes.h"

namespace korval {

// FIXME: the screen is not built yet; the command does nothing until it is.
void showHomesEquivalents(Program&) {}

} // namespace korval
