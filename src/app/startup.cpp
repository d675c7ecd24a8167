#include "app/startup.h"

#include <vector>

#include "app/main_screen.h"
#include "clock/figures.h"
#include "data/embedded_data.h"
#include "device/embedded.h"
#include "device/text.h"
#include "graphics/sprites.h"

namespace korval {

namespace {

void readEmbeddedResources(Program& p) {
    std::vector<std::string_view> records;
    records.reserve(data::EARTH_RECORDS.size() + data::ARTICLE_RECORDS.size());
    records.insert(records.end(), data::EARTH_RECORDS.begin(), data::EARTH_RECORDS.end());
    records.insert(records.end(), data::ARTICLE_RECORDS.begin(), data::ARTICLE_RECORDS.end());
    EmbeddedReader reader(records);
    Device& d = p.dev;
    for (std::size_t i = 0; i < data::EARTH_WORDS; ++i) d.attempt([&] { p.earthPicture[i] = reader.readInt16(); });
    for (std::size_t i = 1; i <= 100; ++i) d.attempt([&] { p.slText[i] = reader.readText(); });
    for (std::size_t i = 1; i <= 140; ++i) d.attempt([&] { p.porkText[i] = reader.readText(); });
}

// Every action that can fail runs as an attempt under the handler; should a failure
// still get out of one, the program starts again from the reload point rather than
// stopping.
Next runMainScreenOrReload(Program& p) {
    try {
        return runMainScreen(p);
    } catch (const RunTimeFailure&) {
        return Next::Reload;
    }
}

int reloadPoint(Program& p) {
    for (;;) {
        // The main screen is built from the time of day, so it is built from the wall
        // clock's, whatever small change of it went by unnoticed.
        p.dev.followWallClock();
        p.dev.armHandler();
        if (!loadFigures(p)) useDefaultFigures(p);
        if (runMainScreenOrReload(p) == Next::Quit) return 0;
    }
}

// Start-up until the reload point, then the reload point for the rest of the run.
int runProgram(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.attempt([&] { clearScreen(s); });
    d.attempt([&] { setScreenMode(s); });
    d.attempt([&] { setColor(s, LIGHT_GREEN); });
    d.attempt([&] { clearScreen(s); });
    readEmbeddedResources(p);
    d.attempt([&] { captureCarSprites(p); });
    d.attempt([&] { captureDigitGlyphs(p); });
    return reloadPoint(p);
}

} // namespace

int startUp(Program& p) {
    // The fatal report, Ctrl+C in a line input and a host asked to close end the
    // program from deep inside a step; they all arrive here.
    try {
        return runProgram(p);
    } catch (const ProgramExit& e) {
        return e.status;
    }
}

} // namespace korval
