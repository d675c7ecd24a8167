#pragma once
// The homes-equivalent screen: starfield, the Earth gliding in, rings of homes, the house and the homes figures, up to
// 15 s or a key.
#include <string>
#include <vector>

#include "program.h"

namespace korval {

void showHomesEquivalents(Program& p);

// The pieces of the animation, in the order the screen draws them.
void drawStarfieldAndEarth(Program& p);
void drawHouse(Program& p);

// Whether a wait that began at timer reading `start` and lasts until `deadline`
// (start plus its length, which may lie past 86400) is over at timer reading `now`.
// The timer starts again from 0 at midnight, so a reading below the start belongs to
// the next day; without that a deadline past midnight would never be reached.
bool timerWaitOver(float start, float deadline, float now);

} // namespace korval
