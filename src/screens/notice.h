#pragma once
// The distribution notice in the lower text area.
#include <string>
#include <vector>

#include "program.h"

namespace korval {

void showDistributionNotice(Program& p);

} // namespace korval
