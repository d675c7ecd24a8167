#pragma once
// The 8 x 16 code page 437 font, generated into font.cpp: 256 glyphs of 16 rows, bit 7
// the leftmost pixel.
#include <array>
#include <cstdint>

namespace korval {

using Glyph = std::array<std::uint8_t, 16>;
extern const std::array<Glyph, 256> FONT_8X16;

} // namespace korval
