#pragma once
// The update dialog: three figures entered in the lower text area, and on Y saved to the figures file.
#include <string>
#include <vector>

#include "program.h"

namespace korval {

void runUpdateDialog(Program& p);

} // namespace korval
