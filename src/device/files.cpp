#include "device/files.h"
// FIXME: stub.
namespace korval {
FileChannel::~FileChannel() { close(); }
void FileChannel::openForInput(const std::string&) {}
void FileChannel::openForOutput(const std::string&) {}
long double FileChannel::readNumber(Precision) { return 0; }
void FileChannel::writeLine(std::string_view) {}
void FileChannel::close() {}
}
