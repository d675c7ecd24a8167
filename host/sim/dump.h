#pragma once
// The simulator's dumps: the screen as text (read back by the font matching in
// common/screen_text.h, which the page's text for screen readers shares), as colours,
// and as a picture, written where the command line says.
#include <string>
#include <string_view>
#include <vector>

#include "common/screen_text.h"
#include "device/framebuffer.h"

namespace korval::sim {

using host::Cell;
using host::decodeColors;
using host::decodeText;
using host::fontIndex;
using host::GlyphIndex;
using host::readCell;
using host::UNREADABLE;

// Writing a dump returns what went wrong, for the one line the simulator prints, or
// nothing. Path "-" is standard output; a device or a FIFO is written into as it is;
// anything else is replaced whole through a temporary file of its own.
std::string writeOutput(std::string_view bytes, const std::string& path);
// Each line followed by "\n".
std::string writeLines(const std::vector<std::string>& lines, const std::string& path);
std::string writePicture(const Framebuffer& fb, const std::string& path);

} // namespace korval::sim
