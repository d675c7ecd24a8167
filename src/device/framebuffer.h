#pragma once
// The 640 x 480 screen of palette indices and its fixed 16-colour palette.
#include <array>
#include <cstdint>

namespace korval {

inline constexpr int SCREEN_WIDTH = 640;
inline constexpr int SCREEN_HEIGHT = 480;

// The palette's colours by name, in palette order.
enum Color : std::uint8_t {
    BLACK,
    BLUE,
    GREEN,
    CYAN,
    RED,
    MAGENTA,
    BROWN,
    LIGHT_GRAY,
    DARK_GRAY,
    LIGHT_BLUE,
    LIGHT_GREEN,
    LIGHT_CYAN,
    LIGHT_RED,
    LIGHT_MAGENTA,
    YELLOW,
    WHITE,
};

struct Rgb {
    std::uint8_t r, g, b;
};

// 6-bit display levels 0, 21, 42, 63 widened to 8 bits as level * 255 / 63.
inline constexpr std::array<Rgb, 16> PALETTE = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

class Framebuffer {
public:
    static constexpr int W = SCREEN_WIDTH;
    static constexpr int H = SCREEN_HEIGHT;

    static constexpr bool contains(int x, int y) { return x >= 0 && x < W && y >= 0 && y < H; }

    // Unchecked access for loops that have already clipped.
    std::uint8_t at(int x, int y) const { return px_[static_cast<std::size_t>(y) * W + x]; }
    void set(int x, int y, std::uint8_t c) {
        px_[static_cast<std::size_t>(y) * W + x] = c;
        ++generation_;
    }
    // Checked access: off-screen reads give 0, off-screen writes do nothing.
    std::uint8_t get(int x, int y) const { return contains(x, y) ? at(x, y) : 0; }
    void plot(int x, int y, std::uint8_t c) {
        if (contains(x, y)) set(x, y, c);
    }
    void clear(std::uint8_t c = 0) {
        px_.fill(c);
        ++generation_;
    }
    const std::uint8_t* data() const { return px_.data(); }
    std::uint8_t* row(int y) {
        ++generation_;
        return px_.data() + static_cast<std::size_t>(y) * W;
    }
    // Changes whenever a pixel may have changed; hosts present only when it moved.
    std::uint64_t generation() const { return generation_; }

private:
    std::array<std::uint8_t, static_cast<std::size_t>(W) * H> px_{};
    std::uint64_t generation_ = 1;
};

} // namespace korval
