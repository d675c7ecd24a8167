/*
 * Scales the embedded Earth picture to a square of palette indices, then flood-fills inwards from
 * the border to find the black that becomes transparent. Pixels and transparency share the same
 * row-by-row indexing, so Icon::argb can join them: it converts every index to a colour, then
 * zeroes the marked ones. The picture is decoded again on each call.
 */
#include "common/earth_icon.h"

#include <string_view>

#include "common/palette.h"
#include "data/embedded_data.h"
#include "device/draw.h"
#include "device/embedded.h"

namespace korval::host {

namespace {

BlockStore readEarth() {
    const std::vector<std::string_view> records(data::EARTH_RECORDS.begin(), data::EARTH_RECORDS.end());
    EmbeddedReader reader(records);
    BlockStore earth(data::EARTH_WORDS);
    for (auto& word : earth) word = reader.readInt16();
    return earth;
}

// The black pixels reachable from the edge without crossing a coloured one: the space
// around the globe, but not a black patch inside it.
std::vector<bool> outerBlack(const std::vector<std::uint8_t>& pixels, int size) {
    std::vector<bool> clear(pixels.size(), false);
    std::vector<std::size_t> todo;
    auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        const std::size_t i =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x);
        if (clear[i] || pixels[i] != 0) return;
        // Marked when pushed, not when popped, so each pixel enters the list at most once and the
        // loop below ends.
        clear[i] = true;
        todo.push_back(i);
    };
    // A globe that touches the border can cut the black into separate corners, so all four sides
    // start the fill.
    for (int i = 0; i < size; ++i) {
        visit(i, 0);
        visit(i, size - 1);
        visit(0, i);
        visit(size - 1, i);
    }
    while (!todo.empty()) {
        const std::size_t i = todo.back();
        todo.pop_back();
        const int x = static_cast<int>(i % static_cast<std::size_t>(size));
        const int y = static_cast<int>(i / static_cast<std::size_t>(size));
        // Only the four direct neighbours count: a black patch that meets the outside just at a
        // diagonal stays opaque.
        visit(x + 1, y);
        visit(x - 1, y);
        visit(x, y + 1);
        visit(x, y - 1);
    }
    return clear;
}

} // namespace

std::vector<std::uint32_t> Icon::argb() const {
    std::vector<std::uint32_t> out(pixels.size());
    toArgb(pixels.data(), pixels.size(), out.data());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The palette's black is opaque, 0xFF000000, so this has to come after the conversion.
        if (clear[i]) out[i] = 0;
    }
    return out;
}

std::optional<Icon> drawEarthIcon(int size) {
    if (size < 1) return std::nullopt;
    const BlockStore earth = readEarth();
    const int w = blockWidth(earth), h = blockHeight(earth);
    if (w <= 0 || h <= 0) return std::nullopt;
    Icon icon;
    icon.size = size;
    icon.pixels.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The centre of each icon pixel, mapped onto the picture.
            const int sx = (2 * x + 1) * w / (2 * size);
            // With h = 100 and size = 32, y = 0 gives 100 / 64 = 1 and y = 31 gives 6300 / 64 =
            // 98, so the row stays within the picture.
            const int sy = (2 * y + 1) * h / (2 * size);
            icon.pixels.push_back(static_cast<std::uint8_t>(blockPixel(earth, sx, sy)));
        }
    }
    icon.clear = outerBlack(icon.pixels, size);
    return icon;
}

} // namespace korval::host
