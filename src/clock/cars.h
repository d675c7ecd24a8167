#pragma once
// The automobile-equivalent animation: one car sprite per car-value of new debt in a
// 4 x 5 grid, a statistics line per screenful, and after every second screenful a
// request for the homes screen through pendingKey.
#include "program.h"

namespace korval {

void advanceCars(Program& p);

} // namespace korval
