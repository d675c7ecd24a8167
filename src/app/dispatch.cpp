#include "app/dispatch.h"

#include "clock/cars.h"
#include "clock/panels.h"
#include "device/text.h"
#include "graphics/chart.h"
#include "graphics/homes.h"
#include "screens/about.h"
#include "screens/facts.h"
#include "screens/help.h"
#include "screens/notice.h"
#include "screens/pager.h"
#include "screens/update.h"

namespace korval {

namespace {

bool is(const std::string& key, const char* a, const char* b) { return key == a || key == b; }

// After the help menu the main screen is repaired in place: no reload, the debt goes on.
void repairAfterHelp(Program& p) {
    Device& d = p.dev;
    drawCarPanel(p);
    drawFigureFrames(p);
    printLiveFigures(p);
    d.step([&] { locate(d.screen, 9, 5); });
    d.step([&] { printText(d.screen, "Debt Burden per Taxpayer", EndLine::Yes); });
    drawDebtChart(p);
    drawLowerRightFrame(p);
    resetTickAndCars(p);
    d.step([&] { p.carCount = 0; });
}

void toggleHomesAndAutos(Program& p) {
    Device& d = p.dev;
    d.step([&] { p.autosMode = p.autosMode == 1 ? 0 : 1; });
    if (p.autosMode == 0) showHomesEquivalents(p);
    if (p.autosMode == 1) {
        d.step([&] { p.carCount = 0; });
        resetTickAndCars(p);
        drawLowerRightFrame(p);
        drawCarPanel(p);
        d.step([&] { locate(d.screen, 3, 35); });
        d.step([&] { printText(d.screen, "Debt Increase in Automobile Equivalents", EndLine::Yes); });
    }
}

} // namespace

Next dispatchKey(Program& p) {
    Device& d = p.dev;
    for (;;) {
        const std::string& key = p.pendingKey;
        if (key.empty()) return Next::Continue;
        if (is(key, "Q", "q")) return Next::Quit;
        if (key == "h" || key == "H" || key == "M" || key == "m") {
            showHelpMenu(p);
            repairAfterHelp(p);
            continue;
        }
        if (is(key, "p", "P")) {
            runArticlePager(p, p.porkText, 520);
            return Next::Reload;
        }
        if (is(key, "s", "S")) {
            runArticlePager(p, p.slText, 480);
            return Next::Reload;
        }
        if (is(key, "b", "B")) {
            if (showAboutScreen(p) == Next::Continue) d.step([&] { clearScreen(d.screen); });
            return Next::Reload;
        }
        if (is(key, "f", "F")) {
            showFactsScreen(p);
            d.step([&] { clearScreen(d.screen); });
            return Next::Reload;
        }
        if (is(key, "T", "t")) {
            toggleHomesAndAutos(p);
            return Next::Reload;
        }
        if (is(key, "U", "u")) {
            runUpdateDialog(p);
            return Next::Reload;
        }
        if (is(key, "R", "r")) {
            showDistributionNotice(p);
            return Next::Reload;
        }
        return Next::Continue;
    }
}

} // namespace korval
