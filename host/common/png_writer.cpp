#include "common/png_writer.h"
// FIXME: stub.
namespace korval {
bool writePng(const Framebuffer&, const std::string&) { return false; }
}
