#pragma once
// The debt growth chart in the lower-left corner of the main screen and its blinking
// current-debt marker. The bars are fixed history and projections; only the marker
// follows the live debt, rising 3 pixels per $100 billion grown since the fiscal year
// began. markerLit carries the blink phase across chart redraws and reloads.
#include "program.h"

namespace korval {

// Draws the whole chart over whatever lies there; leaves the current colour at 14.
void drawDebtChart(Program& p);

// Draws the marker lit (white) or dark (plot grey) as markerLit says, and flips it.
void stepDebtMarker(Program& p);

} // namespace korval
