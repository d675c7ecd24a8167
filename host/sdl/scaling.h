#pragma once
// Where the 640 x 480 picture goes in a window's drawable area. Integer scales keep
// every source pixel the same size (no shimmering columns in the digits), so the
// largest one that fits wins and the rest is black border; only a window smaller than
// the picture falls back to a fractional scale, and even then the 4:3 shape is kept.
// Pure and free of SDL so it can be tested on its own.
#include <algorithm>

namespace korval::sdl {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect fitPicture(int outW, int outH, int picW = 640, int picH = 480) {
    if (outW <= 0 || outH <= 0 || picW <= 0 || picH <= 0) return {};
    const int scale = std::min(outW / picW, outH / picH);
    long long w = 0, h = 0;
    if (scale >= 1) {
        w = static_cast<long long>(picW) * scale;
        h = static_cast<long long>(picH) * scale;
    } else {
        // Fill the limiting side; the other follows from the aspect, rounded down so the
        // rectangle never spills out of the window.
        const long long hForFullWidth = static_cast<long long>(outW) * picH / picW;
        if (hForFullWidth <= outH) {
            w = outW;
            h = hForFullWidth;
        } else {
            h = outH;
            w = static_cast<long long>(outH) * picW / picH;
        }
    }
    return {static_cast<int>((outW - w) / 2), static_cast<int>((outH - h) / 2), static_cast<int>(w),
            static_cast<int>(h)};
}

} // namespace korval::sdl
