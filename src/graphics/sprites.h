#pragma once
// The car sprites and digit glyphs. Nothing of them is stored: each is drawn once at
// start-up on the empty screen and copied off it as an image block, which the car
// animation stamps with XOR onto the panel and the chart stamps with OR as its axis
// labels. Both procedures leave the screen cleared.
#include "program.h"

namespace korval {

// Fills carSprites[1..6]: sprites 1, 2, 3, 6 are two-door (cyan, brown, light grey,
// light blue), 4 and 5 four-door (light grey, green).
void captureCarSprites(Program& p);

// Each clears the screen and draws one car inside (0, 3)-(72, 25).
void drawTwoDoorCar(Program& p, int bodyColor);
void drawFourDoorCar(Program& p, int bodyColor);

// Fills digitGlyphs[1..10] with the numbers printed in the current text colour;
// leaves the screen cleared and the cursor at row 1, column 1.
void captureDigitGlyphs(Program& p);

} // namespace korval
