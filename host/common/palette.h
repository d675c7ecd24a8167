#pragma once
// The fixed palette in the pixel formats the platforms take.
#include <array>
#include <cstddef>
#include <cstdint>

#include "device/framebuffer.h"

namespace korval::host {

constexpr std::uint32_t argbOf(const Rgb& c) {
    return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | std::uint32_t{c.b};
}

// 0xAARRGGBB, fully opaque.
inline constexpr std::array<std::uint32_t, 16> ARGB_PALETTE = {
    argbOf(PALETTE[0]),  argbOf(PALETTE[1]),  argbOf(PALETTE[2]),  argbOf(PALETTE[3]),
    argbOf(PALETTE[4]),  argbOf(PALETTE[5]),  argbOf(PALETTE[6]),  argbOf(PALETTE[7]),
    argbOf(PALETTE[8]),  argbOf(PALETTE[9]),  argbOf(PALETTE[10]), argbOf(PALETTE[11]),
    argbOf(PALETTE[12]), argbOf(PALETTE[13]), argbOf(PALETTE[14]), argbOf(PALETTE[15]),
};

// Only the low four bits of a pixel name its colour.
inline Rgb rgbOf(std::uint8_t index) { return PALETTE[index & 0x0F]; }

// count pixels as red, green and blue bytes, `stride` bytes apart (3 for RGB, 4 to
// leave room for an alpha byte the caller fills).
inline void toRgb(const std::uint8_t* src, std::size_t count, std::uint8_t* dst, std::size_t stride = 3) {
    for (std::size_t i = 0; i < count; ++i, dst += stride) {
        const Rgb c = rgbOf(src[i]);
        dst[0] = c.r;
        dst[1] = c.g;
        dst[2] = c.b;
    }
}

inline void toArgb(const std::uint8_t* src, std::size_t count, std::uint32_t* dst) {
    for (std::size_t i = 0; i < count; ++i) dst[i] = ARGB_PALETTE[src[i] & 0x0F];
}

} // namespace korval::host
