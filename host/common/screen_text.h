#pragma once
// Reading the screen back as text: each 8 x 16 cell is matched against the font's
// glyphs. The simulator's text dumps and the page's text for screen readers both read
// the picture this one way, so what a test sees in a dump is what a reader hears.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/font.h"
#include "device/framebuffer.h"
#include "device/text.h"

namespace korval::host {

inline constexpr const char* UNREADABLE = "\u2592"; // a cell that is no single glyph
inline constexpr char32_t UNREADABLE_CHAR = U'\u2592';

// Glyph pattern -> code. Blank glyphs are left out (a blank cell is a space); where
// several codes share a pattern, printable ASCII wins, then 250 (the middle dot the
// program draws with), then the lowest code.
class GlyphIndex {
public:
    explicit GlyphIndex(const std::array<Glyph, 256>& font);
    std::optional<unsigned char> find(const Glyph& pattern) const;

private:
    struct Hash {
        std::size_t operator()(const Glyph& g) const;
    };
    std::unordered_map<Glyph, unsigned char, Hash> codes_;
};

const GlyphIndex& fontIndex(); // of FONT_8X16, built on first use

struct Cell {
    enum class Kind : std::uint8_t { Blank, Glyph, Other } kind = Kind::Blank;
    unsigned char code = 32; // for Glyph
    int color = 0; // the glyph's colour, or the most frequent nonzero colour
};

// row 0..29, col 0..79.
Cell readCell(const Framebuffer& fb, int row, int col, const GlyphIndex& index = fontIndex());

// What a cell reads as: a space for a blank cell, the glyph's character, or UNREADABLE.
char32_t cellCharacter(const Framebuffer& fb, int row, int col, const GlyphIndex& index = fontIndex());

// One line of 80 characters in UTF-8 (row 0..29), without a line end.
std::string decodeRow(const Framebuffer& fb, int row, const GlyphIndex& index = fontIndex());
// 30 lines of 80 characters in UTF-8, without line ends.
std::vector<std::string> decodeText(const Framebuffer& fb, const GlyphIndex& index = fontIndex());
// 30 lines of 80 characters: '.' for a blank cell, else the colour as a hex digit 0-9a-f.
std::vector<std::string> decodeColors(const Framebuffer& fb, const GlyphIndex& index = fontIndex());

} // namespace korval::host
