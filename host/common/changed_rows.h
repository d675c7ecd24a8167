#pragma once
// Where a new picture differs from the one shown: bands of rows, each with the columns
// its changes span. A tick changes a few small areas (the figures, a car, the marker),
// so a host that sends only these keeps presenting cheap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/framebuffer.h"

namespace korval::host {

struct Band {
    int firstRow = 0, lastRow = 0; // inclusive
    int firstColumn = 0, lastColumn = 0;
};

// The first column where two rows differ, SCREEN_WIDTH when they are the same. Compared
// eight pixels at a time: most rows of a tick are unchanged, and a browser's library
// compares byte by byte.
inline int firstDifference(const std::uint8_t* a, const std::uint8_t* b) {
    int x = 0;
    for (; x + 8 <= SCREEN_WIDTH; x += 8) {
        std::uint64_t wa = 0, wb = 0;
        std::memcpy(&wa, a + x, 8);
        std::memcpy(&wb, b + x, 8);
        if (wa != wb) break;
    }
    while (x < SCREEN_WIDTH && a[x] == b[x]) ++x;
    return x;
}

// Rows no more than `gap` apart share a band, so a few unchanged rows between changed
// ones do not split it.
inline void changedBands(const Framebuffer& now, const Framebuffer& shown, std::vector<Band>& bands, int gap = 2) {
    bands.clear();
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const std::uint8_t* a = now.data() + static_cast<std::size_t>(y) * SCREEN_WIDTH;
        const std::uint8_t* b = shown.data() + static_cast<std::size_t>(y) * SCREEN_WIDTH;
        const int x0 = firstDifference(a, b);
        if (x0 == SCREEN_WIDTH) continue;
        int last = SCREEN_WIDTH - 1;
        while (a[last] == b[last]) --last;
        if (!bands.empty() && y - bands.back().lastRow <= gap) {
            Band& band = bands.back();
            band.lastRow = y;
            band.firstColumn = std::min(band.firstColumn, x0);
            band.lastColumn = std::max(band.lastColumn, last);
        } else {
            bands.push_back({y, y, x0, last});
        }
    }
}

// Brings `shown` up to `now` by copying only the bands changedBands found.
inline void copyBands(const Framebuffer& now, Framebuffer& shown, const std::vector<Band>& bands) {
    for (const Band& b : bands) {
        const int width = b.lastColumn - b.firstColumn + 1;
        for (int y = b.firstRow; y <= b.lastRow; ++y)
            std::memcpy(shown.row(y) + b.firstColumn,
                        now.data() + static_cast<std::size_t>(y) * SCREEN_WIDTH + b.firstColumn,
                        static_cast<std::size_t>(width));
    }
}

} // namespace korval::host
