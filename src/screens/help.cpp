/*
 * Draws a framed list of commands and holds there until a key arrives. The box is painted black on
 * leaving; what it covered is not put back here.
 */
#include "screens/help.h"

#include "device/text.h"

namespace korval {

namespace {
struct MenuLine {
    int row, col;
    const char* text;
};
// The closing line leaves out F although the list offers it; both are shown as they are.
constexpr MenuLine MENU[] = {
    {8, 32, "HELP MENU"},
    {10, 25, "[B]ackground on KORVAL"},
    {11, 25, "[F]acts about the Debt"},
    {12, 25, "[H]elp - this Menu"},
    {13, 25, "[P]ork Barrel spending"},
    {14, 25, "[R]egister this program"},
    {15, 25, "[S]avings and Loan mess"},
    {16, 25, "[T]oggle - Homes or Autos"},
    {17, 25, "[U]pdate Debt/Deficit"},
    {18, 25, "[Q]uit - ends the program."},
    {20, 25, "Press B,H,P,R,S,T,U or Q"},
};
} // namespace

void showHelpMenu(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    // A key still held here would end the wait below at once.
    d.attempt([&] { p.pendingKey.clear(); });
    d.attempt([&] { fillBox(s, {170, 100}, {460, 340}, LIGHT_BLUE); });
    // Set in by 6 pixels on each side, so the first box stays visible as a frame 6 pixels wide.
    d.attempt([&] { fillBox(s, {176, 106}, {454, 334}, BLACK); });
    for (const MenuLine& line : MENU) {
        d.attempt([&] { locate(s, line.row, line.col); });
        d.attempt([&] { printText(s, line.text, EndLine::Yes); });
    }
    while (p.pendingKey.empty()) d.attempt([&] { p.pendingKey = d.pollKey(); });
    d.attempt([&] { fillBox(s, {170, 100}, {460, 340}, BLACK); });
}

} // namespace korval
