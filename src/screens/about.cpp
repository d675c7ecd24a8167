#include "screens/about.h"

namespace korval {

// FIXME: the screen is not built yet; the command does nothing until it is.
Next showAboutScreen(Program&) { return Next::Continue; }

} // namespace korval
