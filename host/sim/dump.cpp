#include "sim/dump.h"

#include <cstdio>
#include <cstring>

#include "common/atomic_file.h"
#include "common/cp437.h"
#include "common/utf8.h"
#include "png/png_writer.h"

namespace korval::sim {

namespace {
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
        if (!inserted && preference(code) < preference(it->second)) it->second = static_cast<unsigned char>(code);
    }
}

std::optional<unsigned char> GlyphIndex::find(const Glyph& pattern) const {
    const auto it = codes_.find(pattern);
    if (it == codes_.end()) return std::nullopt;
    return it->second;
}

const GlyphIndex& fontIndex() {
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
                bits |= static_cast<std::uint8_t>(0x80 >> x);
            }
        }
        pattern[y] = bits;
    }
    int colors = 0, best = 0;
    for (int c = 1; c < 256; ++c) {
        if (count[c] == 0) continue;
        ++colors;
        if (count[c] > count[best]) best = c;
    }
    Cell cell;
    if (colors == 0) return cell;
    cell.color = best;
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

std::vector<std::string> decodeText(const Framebuffer& fb, const GlyphIndex& index) {
    std::vector<std::string> lines(TEXT_ROWS);
    for (int row = 0; row < TEXT_ROWS; ++row) {
        std::string& line = lines[row];
        for (int col = 0; col < TEXT_COLS; ++col) {
            const Cell cell = readCell(fb, row, col, index);
            switch (cell.kind) {
            case Cell::Kind::Blank: line += ' '; break;
            case Cell::Kind::Glyph: host::appendUtf8(line, host::cp437ToUnicode(cell.code)); break;
            case Cell::Kind::Other: line += UNREADABLE; break;
            }
        }
    }
    return lines;
}

std::vector<std::string> decodeColors(const Framebuffer& fb, const GlyphIndex& index) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::vector<std::string> lines(TEXT_ROWS, std::string(TEXT_COLS, '.'));
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int col = 0; col < TEXT_COLS; ++col) {
            const Cell cell = readCell(fb, row, col, index);
            if (cell.kind != Cell::Kind::Blank) lines[row][col] = cell.color < 16 ? HEX[cell.color] : '?';
        }
    }
    return lines;
}

std::string writeOutput(std::string_view bytes, const std::string& path) {
    if (path == "-") {
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
        return ok ? std::string() : "cannot write to standard output";
    }
    // A file is replaced whole, so a reader never sees half a dump; a device or a FIFO
    // named on the command line is written into, and never replaced by a file.
    const host::WriteOutcome w = host::writeFileAtomically(path, bytes, host::NotAFile::WriteInto);
    return w.ok() ? std::string() : "cannot write " + path + ": " + w.problem + "; nothing was written there";
}

std::string writeLines(const std::vector<std::string>& lines, const std::string& path) {
    std::string all;
    for (const auto& line : lines) {
        all += line;
        all += '\n';
    }
    return writeOutput(all, path);
}

std::string writePicture(const Framebuffer& fb, const std::string& path) {
    const std::vector<unsigned char> png = host::encodePng(fb);
    if (png.empty()) return "cannot encode the picture for " + path;
    return writeOutput({reinterpret_cast<const char*>(png.data()), png.size()}, path);
}

} // namespace korval::sim
