#include "screens/pager.h"

namespace korval {

// FIXME: the screen is not built yet; the command does nothing until it is.
void runArticlePager(Program&, const std::vector<std::string>&, int) {}

} // namespace korval
