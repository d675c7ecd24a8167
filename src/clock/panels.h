#pragma once
// The clock model and the main screen's drawing pieces that other screens reuse: the
// two framed figure fields, the car panel, the lower-right frame, the lower text area.
#include "device/numbers.h"
#include "program.h"

namespace korval {

// Turns the figures, today's date and the time of day into the live state, and prints
// the per-taxpayer label and the per-capita line. Leaves the colour at 14.
void computeClock(Program& p);

void printLiveFigures(Program& p);
void drawFigureFrames(Program& p);
void clearLowerArea(Program& p);
void drawLowerRightFrame(Program& p);
void drawCarPanel(Program& p);

// The per-capita line at row 25, column 38 in the current colour.
void printPerCapitaLine(Program& p);

// The debt as a line of $100,000 homes on 100-foot lots, shown by the homes screen and
// the background page: homeMiles and earthLaps, one attempt each (laps too many for 16
// bits fail and keep the previous count), and the figures printed but never stored.
void computeHomeFigures(Program& p);
Number millionsOfHomes(const Program& p);
Number wholeHomeMiles(const Program& p);
Number daysOfDriving(const Program& p);

} // namespace korval
