#include "screens/update.h"

namespace korval {

// FIXME: the screen is not built yet; the command does nothing until it is.
void runUpdateDialog(Program&) {}

} // namespace korval
