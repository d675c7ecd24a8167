/*
 * Moves the three figures between the program's state and one comma-separated line. The reads and
 * figuresLine share the order deficit, starting debt, taxpayers, so they must change together.
 */
#include "clock/figures.h"

#include "device/arith.h"
#include "device/files.h"

namespace korval {

bool loadFigures(Program& p) {
    Device& d = p.dev;
    FileChannel channel(d.storage());
    try {
        channel.openForInput(p.figuresPath);
    } catch (const RunTimeFailure& e) {
        // Only a missing file with the handler armed returns false. After another failure that
        // absorb returns from, the reads are still tried and the result is true.
        if (e.code == failure::FILE_NOT_FOUND && d.handlerArmed()) return false;
        d.absorb(e.code);
    }
    d.attempt([&] {
        // One attempt holds all three reads, so a failure at the second keeps the new deficit and
        // leaves the other two as they were.
        p.deficit = storeDouble(channel.readNumber(Precision::Double));
        p.startDebt = storeDouble(channel.readNumber(Precision::Double));
        p.taxpayers = storeSingle(channel.readNumber(Precision::Single));
    });
    d.attempt([&] { channel.close(); });
    return true;
}

std::string figuresLine(double deficit, double startDebt, float taxpayers) {
    return numberText(Number::dbl(deficit)) + "," + numberText(Number::dbl(startDebt)) + "," +
           numberText(Number::single(taxpayers));
}

void writeFiguresFile(Program& p) {
    Device& d = p.dev;
    FileChannel channel(d.storage());
    d.attempt([&] { channel.openForOutput(p.figuresPath); });
    d.attempt([&] { channel.writeLine(figuresLine(p.deficit, p.startDebt, p.taxpayers)); });
    d.attempt([&] { channel.close(); });
}

void useDefaultFigures(Program& p) {
    p.deficit = DEFAULT_DEFICIT;
    p.startDebt = DEFAULT_START_DEBT;
    p.taxpayers = DEFAULT_TAXPAYERS;
}

} // namespace korval
