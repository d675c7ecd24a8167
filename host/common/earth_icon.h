#pragma once
// The program's icon: the Earth picture of the homes screen, so the icon always matches
// what the program shows. The desktop icon files and the window's own icon are drawn
// by this one piece.
#include <cstdint>
#include <optional>
#include <vector>

namespace korval::host {

struct Icon {
    int size = 0; // size x size pixels
    std::vector<std::uint8_t> pixels; // palette indices, row by row
    std::vector<bool> clear; // the transparent pixels, the same way

    // 0xAARRGGBB per pixel, the clear ones fully transparent black.
    std::vector<std::uint32_t> argb() const;
};

// The 100 x 100 picture read from the embedded data exactly as start-up reads it, sampled
// to size x size by nearest neighbour (the 16 colours stay pure, no blending), with the
// black space around the disc transparent. Nothing for a size below 1, or when the
// embedded picture has no size.
std::optional<Icon> drawEarthIcon(int size);

} // namespace korval::host
