#pragma once
// Reading the screen back as text: each 8 x 16 cell is matched against the font's
// glyphs, so tests can compare what the program shows without comparing pixels.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/font.h"
#include "device/framebuffer.h"
#include "device/text.h"

namespace korval::sim {

inline constexpr const char* UNREADABLE = "\u2592";   // a cell that is no single glyph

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

const GlyphIndex& fontIndex();   // of FONT_8X16, built on first use

struct Cell {
    enum class Kind : std::uint8_t { Blank, Glyph, Other } kind = Kind::Blank;
    unsigned char code = 32;   // for Glyph
    int color = 0;             // the glyph's colour, or the most frequent nonzero colour
};

// row 0..29, col 0..79.
Cell readCell(const Framebuffer& fb, int row, int col, const GlyphIndex& index = fontIndex());

// 30 lines of 80 characters in UTF-8, without line ends.
std::vector<std::string> decodeText(const Framebuffer& fb, const GlyphIndex& index = fontIndex());
// 30 lines of 80 characters: '.' for a blank cell, else the colour as a hex digit 0-9a-f.
std::vector<std::string> decodeColors(const Framebuffer& fb, const GlyphIndex& index = fontIndex());

// Writing a dump returns what went wrong, for the one line the simulator prints, or
// nothing. Path "-" is standard output; a device or a FIFO is written into as it is;
// anything else is replaced whole through a temporary file of its own.
std::string writeOutput(std::string_view bytes, const std::string& path);
// Each line followed by "\n".
std::string writeLines(const std::vector<std::string>& lines, const std::string& path);
std::string writePicture(const Framebuffer& fb, const std::string& path);

} // namespace korval::sim
