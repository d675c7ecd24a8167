#pragma once
// The homes-equivalent screen: starfield, the Earth gliding in, rings of homes, the house and the homes figures, up to 15 s or a key.
#include <string>
#include <vector>

#include "program.h"

namespace korval {

void showHomesEquivalents(Program& p);

} // namespace korval
