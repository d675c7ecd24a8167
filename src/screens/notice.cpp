#include "screens/notice.h"

namespace korval {

// FIXME: the screen is not built yet; the command does nothing until it is.
void showDistributionNotice(Program&) {}

} // namespace korval
