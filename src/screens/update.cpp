/*
 * Asks for debt, deficit and taxpayers in turn, offers to save them, and recomputes the clock. The
 * entries go straight into Program, so computeClock has to follow the last of them. Declining the
 * save only skips the file; the new figures still apply.
 */
#include "screens/update.h"

#include <string>

#include "clock/figures.h"
#include "clock/panels.h"
#include "device/text.h"

namespace korval {

namespace {

// The typing starts on the first underscore: "? " takes columns 33 and 34 of the guide.
constexpr int GUIDE_BLANKS = 31;

// Figure is deduced from the field and from its default, so both must have the same type.
template <class Figure>
void enterField(Program& p, const char* prompt, int underscores, Figure& figure, Figure fallback) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.attempt([&] { locate(s, 22, 4); });
    d.attempt([&] { printText(s, prompt, EndLine::Yes); });
    d.attempt([&] { locate(s, 23, 4); });
    d.attempt([&] {
        // The blanks fill columns 4 to 34, so the 13 underscores for the debt stand in 35 to 47,
        // one for each digit of its default.
        printText(s, std::string(GUIDE_BLANKS, ' ') + std::string(static_cast<std::size_t>(underscores), '_'),
                  EndLine::Yes);
    });
    d.attempt([&] { locate(s, 23, 33); });
    d.attempt([&] { d.readLine("", &figure); });
    // An empty entry reads as 0; so do 0.0 and -0, and all of them take the default.
    d.attempt([&] {
        if (figure == 0) figure = fallback;
    });
    clearLowerArea(p);
}

} // namespace

void runUpdateDialog(Program& p) {
    Device& d = p.dev;
    d.attempt([&] { p.pendingKey.clear(); });
    clearLowerArea(p);

    enterField(p, "Enter National Debt [Default = 4217332692117]", 13, p.startDebt, DEFAULT_START_DEBT);
    enterField(p, "Enter   Deficit     [Default = 483000000000]", 12, p.deficit, DEFAULT_DEFICIT);
    enterField(p, "Enter   Taxpayers   [Default = 112492218]", 9, p.taxpayers, DEFAULT_TAXPAYERS);

    d.attempt([&] { locate(d.screen, 22, 4); });
    d.attempt([&] { d.readLine("Save new data to KORVALDT.DAT file ? [Y or N]", &p.saveAnswer); });
    // Any other answer, an empty one included, leaves the file unwritten.
    if (p.saveAnswer == "y" || p.saveAnswer == "Y") writeFiguresFile(p);

    clearLowerArea(p);
    computeClock(p);
    drawLowerRightFrame(p);
}

} // namespace korval
