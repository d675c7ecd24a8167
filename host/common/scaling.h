#pragma once
// Where the 640 x 480 picture goes in a window's drawable area. Integer scales keep
// every source pixel the same size (no shimmering columns in the digits), so the
// largest one that fits wins and the rest is black border; only a window smaller than
// the picture falls back to a fractional scale, and even then the 4:3 shape is kept.
#include <array>
#include <cstdint>

namespace korval::host {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest whole scale at which a picW x picH picture fits in w x h; at least 1.
int integerScale(int w, int h, int picW = 640, int picH = 480);

Rect fitPicture(int outW, int outH, int picW = 640, int picH = 480);

// The page's rule, for windows of every size from a phone to a wall: the picture fills
// as much as fits in its own shape, at a whole scale where that scale gives at least
// 80 % of the largest fitting width (64 % of the area), and otherwise at the largest
// fitting size itself, to be drawn by nearest neighbour. So a laptop's 1366 x 768 shows
// the picture near 1.4 times, not at 1 with half the screen black, while a large window
// keeps crisp whole pixels.
Rect fillPicture(int outW, int outH, int picW = 640, int picH = 480);

// One picture row of srcW palette indices widened to dstW pixels by nearest neighbour,
// each through `colours`: at a whole scale every source pixel becomes the same number
// of pixels.
void scaleRow(const std::uint8_t* src, int srcW, std::uint32_t* dst, int dstW,
              const std::array<std::uint32_t, 16>& colours);

} // namespace korval::host
