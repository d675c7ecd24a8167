#pragma once
// The automobile-equivalent animation: one car sprite per car-value of new debt in a
// 4 x 5 grid, a statistics line per screenful, and after every second screenful a
// request for the homes screen through pendingKey.
#include "program.h"

namespace korval {

void advanceCars(Program& p);

// Resets the tick and car state as the loop's set-up, the help repair and the toggle do.
void resetTickAndCars(Program& p);

} // namespace korval
