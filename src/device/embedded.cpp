#include "device/embedded.h"
// FIXME: stub.
namespace korval {
std::int16_t EmbeddedReader::readInt16() { return 0; }
std::string EmbeddedReader::readText() { return {}; }
std::string_view EmbeddedReader::nextItem(bool&) { return {}; }
}
