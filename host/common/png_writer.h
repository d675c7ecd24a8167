#pragma once
// Writes a framebuffer as an 8-bit RGB PNG through the fixed palette.
#include <string>

#include "device/framebuffer.h"

namespace korval {

// Returns false (and leaves no partial file behind) when the file cannot be written.
bool writePng(const Framebuffer& fb, const std::string& path);

} // namespace korval
