#include "app/startup.h"
// FIXME: stub.
namespace korval {
void startUp(Program& p) { p.dev.endProgram(); }
void loadFigures(Program&) {}
void writeFiguresFile(Program&) {}
void useDefaultFigures(Program&) {}
}
