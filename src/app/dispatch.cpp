/*
 * Turns the key held in pendingKey into a screen or action and tells the live loop how to go on. A
 * table pairs key letters with handlers, and dispatchKey looks the key up, runs the handler and
 * passes its Next back to runMainScreen. Quit ends the run, Reload reads the figures again and
 * rebuilds the main screen, and Continue lets the ticking go on with the debt as it stands. Help
 * alone may hand over a further key, which goes through the same lookup.
 */
#include "app/dispatch.h"

#include <string_view>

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

// After the help menu the main screen is repaired in place: no reload, the debt goes on.
void repairAfterHelp(Program& p) {
    Device& d = p.dev;
    drawCarPanel(p);
    drawFigureFrames(p);
    printLiveFigures(p);
    d.attempt([&] { locate(d.screen, 9, 5); });
    d.attempt([&] { printText(d.screen, "Debt Burden per Taxpayer", EndLine::Yes); });
    drawDebtChart(p);
    drawLowerRightFrame(p);
    resetTickAndCars(p);
    // Resuming after help bypasses runMainScreen's entry, so the car state is reset here just as
    // it is there.
    d.attempt([&] { p.carCount = 0; });
}

void toggleHomesAndAutos(Program& p) {
    Device& d = p.dev;
    d.attempt([&] { p.autosMode = p.autosMode == 1 ? 0 : 1; });
    if (p.autosMode == 0) showHomesEquivalents(p);
    if (p.autosMode == 1) {
        d.attempt([&] { p.carCount = 0; });
        resetTickAndCars(p);
        drawLowerRightFrame(p);
        drawCarPanel(p);
        d.attempt([&] { locate(d.screen, 3, 35); });
        d.attempt([&] { printText(d.screen, "Debt Increase in Automobile Equivalents", EndLine::Yes); });
    }
}

Next quit(Program&) { return Next::Quit; }

// The help menu leaves its chosen command in pendingKey; it is dispatched in turn.
Next help(Program& p) {
    showHelpMenu(p);
    repairAfterHelp(p);
    return Next::Continue;
}

Next porkArticle(Program& p) {
    runArticlePager(p, p.porkText, 520);
    return Next::Reload;
}

Next savingsArticle(Program& p) {
    runArticlePager(p, p.slText, 480);
    return Next::Reload;
}

Next about(Program& p) {
    Device& d = p.dev;
    if (showAboutScreen(p) == Next::Continue) d.attempt([&] { clearScreen(d.screen); });
    return Next::Reload;
}

Next facts(Program& p) {
    Device& d = p.dev;
    showFactsScreen(p);
    // The main screen is built over whatever is showing, so the facts are cleared away before the
    // reload.
    d.attempt([&] { clearScreen(d.screen); });
    return Next::Reload;
}

Next toggle(Program& p) {
    toggleHomesAndAutos(p);
    // The rebuild sets autosMode back to 1, so the homes mode does not outlast this reload.
    return Next::Reload;
}

Next update(Program& p) {
    runUpdateDialog(p);
    // The reload runs loadFigures again, so the main screen is rebuilt from freshly read figures.
    return Next::Reload;
}

Next notice(Program& p) {
    showDistributionNotice(p);
    return Next::Reload;
}

struct Command {
    std::string_view keys; // each one-character key text that runs it
    Next (*run)(Program&);
    bool redispatch; // whether the key it leaves in pendingKey runs next
};

// No letter appears in two entries, so their order does not matter.
constexpr Command COMMANDS[] = {
    {"Qq", quit, false},           {"HhMm", help, true},  {"Pp", porkArticle, false},
    {"Ss", savingsArticle, false}, {"Bb", about, false},  {"Ff", facts, false},
    {"Tt", toggle, false},         {"Uu", update, false}, {"Rr", notice, false},
};

const Command* commandFor(const std::string& key) {
    // An empty key must stop here, before key[0] is used; longer key texts name no command either.
    if (key.size() != 1) return nullptr;
    for (const Command& c : COMMANDS)
        if (c.keys.find(key[0]) != std::string_view::npos) return &c;
    return nullptr;
}

} // namespace

Next dispatchKey(Program& p) {
    for (;;) {
        const Command* command = commandFor(p.pendingKey);
        if (command == nullptr) return Next::Continue;
        const Next next = command->run(p);
        // For help the returned Next is dropped and pendingKey is looked up again: "h" whose menu
        // leaves "f" runs facts and returns Reload, while an empty key ends in Continue.
        if (!command->redispatch) return next;
    }
}

} // namespace korval
