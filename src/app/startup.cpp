#include "app/startup.h"

#include <vector>

#include "clock/main_screen.h"
#include "data/embedded_data.h"
#include "device/arith.h"
#include "device/embedded.h"
#include "device/files.h"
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
    for (std::size_t i = 0; i < 2602; ++i) d.step([&] { p.earthPicture[i] = reader.readInt16(); });
    for (std::size_t i = 1; i <= 100; ++i) d.step([&] { p.slText[i] = reader.readText(); });
    for (std::size_t i = 1; i <= 140; ++i) d.step([&] { p.porkText[i] = reader.readText(); });
}

[[noreturn]] void reloadPoint(Program& p) {
    for (;;) {
        p.dev.armHandler();
        if (!loadFigures(p)) useDefaultFigures(p);
        // Every step that can fail runs under the handler; should a failure still get
        // out of a step, the program starts again from here rather than stopping.
        Next next = Next::Reload;
        try {
            next = runMainScreen(p);
        } catch (const RunTimeFailure&) {
        }
        if (next == Next::Quit) p.dev.endProgram();
    }
}

} // namespace

void startUp(Program& p) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.step([&] { clearScreen(s); });
    d.step([&] { setScreenMode(s); });
    d.step([&] { setColor(s, 10); });
    d.step([&] { clearScreen(s); });
    readEmbeddedResources(p);
    d.step([&] { captureCarSprites(p); });
    d.step([&] { captureDigitGlyphs(p); });
    reloadPoint(p);
}

bool loadFigures(Program& p) {
    Device& d = p.dev;
    FileChannel channel;
    try {
        channel.openForInput(FIGURES_FILE);
    } catch (const RunTimeFailure& e) {
        if (e.code == failure::FILE_NOT_FOUND && d.handlerArmed()) return false;
        d.absorb(e.code);
    }
    d.step([&] {
        p.deficit = storeDouble(channel.readNumber(Precision::Double));
        p.startDebt = storeDouble(channel.readNumber(Precision::Double));
        p.taxpayers = storeSingle(channel.readNumber(Precision::Single));
    });
    d.step([&] { channel.close(); });
    return true;
}

std::string figuresLine(double deficit, double startDebt, float taxpayers) {
    return numberText(Number::dbl(deficit)) + "," + numberText(Number::dbl(startDebt)) + "," +
           numberText(Number::single(taxpayers));
}

void writeFiguresFile(Program& p) {
    Device& d = p.dev;
    FileChannel channel;
    d.step([&] { channel.openForOutput(FIGURES_FILE); });
    d.step([&] { channel.writeLine(figuresLine(p.deficit, p.startDebt, p.taxpayers)); });
    d.step([&] { channel.close(); });
}

void useDefaultFigures(Program& p) {
    p.deficit = DEFAULT_DEFICIT;
    p.startDebt = DEFAULT_START_DEBT;
    p.taxpayers = DEFAULT_TAXPAYERS;
}

} // namespace korval
