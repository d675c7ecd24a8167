/*
 * Turns the pixels of a framebuffer back into characters and colours. A table from glyph bitmap to
 * character code is built from the font; each cell is packed into the same one-byte-per-line
 * bitmap and looked up there. Text comes through cellCharacter, while decodeColors goes through
 * readCell, so both readers have to agree on pixel order and on colour 0 being background.
 */
#include "common/screen_text.h"

#include <cstring>

#include "common/cp437.h"
#include "common/utf8.h"

namespace korval::host {

namespace {
// Rank of a code among those sharing one bitmap; the lower rank wins.
int preference(int code) {
    if (code >= 32 && code < 127) return 0;
    if (code == 250) return 1;
    return 2;
}

bool isBlank(const Glyph& g) {
    for (auto b : g)
        if (b != 0) return false;
    return true;
}
} // namespace

// Reads exactly 16 bytes, one per glyph line. Collisions cost only time, since the map still
// compares whole glyphs.
std::size_t GlyphIndex::Hash::operator()(const Glyph& g) const {
    std::uint64_t a, b;
    std::memcpy(&a, g.data(), 8);
    std::memcpy(&b, g.data() + 8, 8);
    return std::hash<std::uint64_t>{}(a * 0x9E3779B97F4A7C15ull ^ b);
}

GlyphIndex::GlyphIndex(const std::array<Glyph, 256>& font) {
    for (int code = 0; code < 256; ++code) {
        const Glyph& g = font[code];
        if (isBlank(g)) continue;
        auto [it, inserted] = codes_.try_emplace(g, static_cast<unsigned char>(code));
        // Codes arrive in ascending order and the comparison is strict, so equal ranks keep the
        // lower code: 250 would replace 7 (rank 1 against 2), but 255 would not.
        if (!inserted && preference(code) < preference(it->second)) it->second = static_cast<unsigned char>(code);
    }
}

std::optional<unsigned char> GlyphIndex::find(const Glyph& pattern) const {
    const auto it = codes_.find(pattern);
    if (it == codes_.end()) return std::nullopt;
    return it->second;
}

const GlyphIndex& fontIndex() {
    // Initialised once even when several threads make the first call.
    static const GlyphIndex index(FONT_8X16);
    return index;
}

Cell readCell(const Framebuffer& fb, int row, int col, const GlyphIndex& index) {
    std::array<int, 256> count{};
    Glyph pattern{};
    const int x0 = col * CELL_WIDTH, y0 = row * CELL_HEIGHT;
    for (int y = 0; y < CELL_HEIGHT; ++y) {
        std::uint8_t bits = 0;
        for (int x = 0; x < CELL_WIDTH; ++x) {
            const std::uint8_t c = fb.at(x0 + x, y0 + y);
            if (c != 0) {
                ++count[c];
                // The leftmost pixel goes to bit 7 and the rightmost (x = 7) to bit 0; the font's
                // bytes must use the same order or no lookup matches.
                bits |= static_cast<std::uint8_t>(0x80 >> x);
            }
        }
        pattern[y] = bits;
    }
    // count[0] stays 0 because background is never counted, so the first colour found replaces
    // best. On a tie the lower colour index stays.
    int colors = 0, best = 0;
    for (int c = 1; c < 256; ++c) {
        if (count[c] == 0) continue;
        ++colors;
        if (count[c] > count[best]) best = c;
    }
    Cell cell;
    if (colors == 0) return cell;
    cell.color = best;
    // A single-coloured cell whose bitmap is not in the font falls through to Other, still
    // carrying its colour.
    if (colors == 1) {
        if (auto code = index.find(pattern)) {
            cell.kind = Cell::Kind::Glyph;
            cell.code = *code;
            return cell;
        }
    }
    cell.kind = Cell::Kind::Other;
    return cell;
}

char32_t cellCharacter(const Framebuffer& fb, int row, int col, const GlyphIndex& index) {
    // readCell's reading without its colour counts: the page reads the changed cells of
    // every tick, and only needs to know whether a cell is one colour and which glyph.
    Glyph pattern{};
    std::uint8_t colour = 0;
    bool mixed = false;
    const int x0 = col * CELL_WIDTH, y0 = row * CELL_HEIGHT;
    for (int y = 0; y < CELL_HEIGHT; ++y) {
        // Addresses the pixels directly, so row and col must lie inside the text grid.
        const std::uint8_t* line = fb.data() + static_cast<std::size_t>(y0 + y) * Framebuffer::W + x0;
        std::uint8_t bits = 0;
        for (int x = 0; x < CELL_WIDTH; ++x) {
            if (line[x] == 0) continue;
            bits |= static_cast<std::uint8_t>(0x80 >> x);
            // Zero can mean "no colour seen yet" because background pixels were skipped above.
            if (colour == 0)
                colour = line[x];
            else if (line[x] != colour)
                mixed = true;
        }
        pattern[y] = bits;
    }
    if (colour == 0) return U' ';
    if (!mixed) {
        if (const auto code = index.find(pattern)) return cp437ToUnicode(*code);
    }
    return UNREADABLE_CHAR;
}

std::string decodeRow(const Framebuffer& fb, int row, const GlyphIndex& index) {
    std::string line;
    for (int col = 0; col < TEXT_COLS; ++col) appendUtf8(line, cellCharacter(fb, row, col, index));
    return line;
}

std::vector<std::string> decodeText(const Framebuffer& fb, const GlyphIndex& index) {
    std::vector<std::string> lines(TEXT_ROWS);
    for (int row = 0; row < TEXT_ROWS; ++row) lines[row] = decodeRow(fb, row, index);
    return lines;
}

std::vector<std::string> decodeColors(const Framebuffer& fb, const GlyphIndex& index) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::vector<std::string> lines(TEXT_ROWS, std::string(TEXT_COLS, '.'));
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int col = 0; col < TEXT_COLS; ++col) {
            const Cell cell = readCell(fb, row, col, index);
            // A pixel byte can exceed 15, which would index past the hex digits, hence the '?'.
            if (cell.kind != Cell::Kind::Blank) lines[row][col] = cell.color < 16 ? HEX[cell.color] : '?';
        }
    }
    return lines;
}

} // namespace korval::host
