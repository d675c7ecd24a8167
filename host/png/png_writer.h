#pragma once
// Writes a framebuffer, or a rectangle of it, as an 8-bit PNG through the fixed palette.
#include <cstdint>
#include <string>
#include <vector>

#include "device/framebuffer.h"

namespace korval::host {

// The whole screen as the bytes of a PNG file; empty when it could not be encoded.
std::vector<unsigned char> encodePng(const Framebuffer& fb);

// Returns false (and leaves no partial file behind) when the file cannot be written.
bool writePng(const Framebuffer& fb, const std::string& path);

// The w x h pixels from (x, y) as their own picture. With `clear` (one flag per pixel of
// the rectangle, row by row) the PNG gets an alpha channel and the flagged pixels are
// fully transparent; an icon wants that, a screenshot does not. False when the rectangle
// does not lie on the screen, `clear` has the wrong size, or the file cannot be written.
bool writePngRegion(const Framebuffer& fb, int x, int y, int w, int h, const std::string& path,
                    const std::vector<bool>* clear = nullptr);

// The same picture as the bytes of a PNG file; empty where writePngRegion fails but for
// the writing of the file.
std::vector<unsigned char> encodePngRegion(const Framebuffer& fb, int x, int y, int w, int h,
                                           const std::vector<bool>* clear = nullptr);

} // namespace korval::host
