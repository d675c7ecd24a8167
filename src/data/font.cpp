#include "device/font.h"
// FIXME: placeholder until the font tool has generated the table.
namespace korval { const std::array<Glyph, 256> FONT_8X16{}; }
