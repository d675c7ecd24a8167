#pragma once
// What the drawing tests share: the pixels of a colour, their bounds, the failure a
// call raises, and a fresh screen for each case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "device/draw.h"
#include "device/failure.h"

using namespace korval;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

inline PixelSet pixelsOf(const Framebuffer& fb, int color = -1) {
    PixelSet out;
    for (int y = 0; y < Framebuffer::H; ++y)
        for (int x = 0; x < Framebuffer::W; ++x)
            if (color < 0 ? fb.at(x, y) != 0 : fb.at(x, y) == color) out.insert({x, y});
    return out;
}

struct Bounds {
    int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
};

inline Bounds boundsOf(const PixelSet& ps) {
    Bounds b;
    for (auto [x, y] : ps) {
        b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
        b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
    }
    return b;
}

inline int failureCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunTimeFailure& e) {
        return e.code;
    }
    return 0;
}

inline bool sameScreen(const Framebuffer& a, const Framebuffer& b) {
    return std::memcmp(a.data(), b.data(), static_cast<std::size_t>(Framebuffer::W) * Framebuffer::H) == 0;
}

inline std::vector<std::uint16_t> words(const BlockStore& b, std::size_t n) {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint16_t>(b[i]));
    return out;
}

// Angle of a screen offset, counterclockwise as seen, in [0, 2 pi).
inline double screenAngle(int dx, int dy) {
    double a = std::atan2(-static_cast<double>(dy), static_cast<double>(dx));
    return a < 0 ? a + 2 * std::numbers::pi : a;
}

} // namespace

// Outside the unnamed namespace: both files' cases are of this one fixture.
class Draw : public ::testing::Test {
protected:
    void SetUp() override { korval::setScreenMode(s); }
    korval::Screen s;
};
