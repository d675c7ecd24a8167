/*
 * Puts a fixed text into the lower area, waits for one key, then clears the area and draws the
 * lower right frame again. The text is a table walked in order, so wording and position change
 * there alone.
 */
#include "screens/notice.h"

#include "clock/panels.h"
#include "device/text.h"
#include "settings.h"

namespace korval {

namespace {
struct NoticeLine {
    int row, col;
    std::string_view text;
    EndLine end;
};

// Each entry has its own row, so the gaps at 21, 25 and 28 need no empty entries.
constexpr NoticeLine NOTICE[] = {
    {20, 4, "FEEL FREE TO COPY AND DISTRIBUTE AS MANY COPIES AS YOU LIKE", EndLine::Yes},
    {22, 4, "Comments on the program are welcome.", EndLine::Yes},
    {23, 4, "If you would like to order extra copies send name and address", EndLine::Yes},
    {24, 4, "with $3.00 to cover postage and handling to:", EndLine::Yes},
    {26, 10, settings::NOTICE_ADDRESS_LINE_1, EndLine::No},
    {27, 10, settings::NOTICE_ADDRESS_LINE_2, EndLine::Yes},
    {29, 4, "Press any key to continue.", EndLine::No},
};
} // namespace

void showDistributionNotice(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    clearLowerArea(p);
    for (const NoticeLine& line : NOTICE) {
        d.attempt([&] { locate(s, line.row, line.col); });
        d.attempt([&] { printText(s, line.text, line.end); });
    }
    // A key of its own, so nothing pressed here is taken as a command.
    d.attempt([&] { p.screenKey.clear(); });
    while (p.screenKey.empty()) d.attempt([&] { p.screenKey = d.pollKey(); });
    clearLowerArea(p);
    drawLowerRightFrame(p);
}

} // namespace korval
