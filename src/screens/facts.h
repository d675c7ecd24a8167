#pragma once
// The debt facts page: growth rates from the deficit and the 15-year payoff.
#include <string>
#include <vector>

#include "program.h"

namespace korval {

void showFactsScreen(Program& p);

} // namespace korval
