#include "png/icon_files.h"

#include <cstddef>
#include <cstdint>

#include "device/framebuffer.h"
#include "png/png_writer.h"

namespace korval::host {

namespace {

constexpr int MAX_ICO_SIZE = 256;
constexpr int LARGEST_BITMAP = 64;
constexpr std::size_t HEADER_BYTES = 6;
constexpr std::size_t ENTRY_BYTES = 16;
constexpr std::size_t INFO_HEADER_BYTES = 40;

void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A device-independent bitmap as an .ico entry holds it: the header gives twice the
// height, for the colours and then the mask, both stored bottom row first. The mask has
// a set bit for each clear pixel, its rows padded to whole 32-bit words.
std::vector<unsigned char> iconBitmap(const Icon& icon) {
    const auto n = static_cast<std::uint32_t>(icon.size);
    const std::uint32_t maskRow = (n + 31) / 32 * 4;
    std::vector<unsigned char> out;
    put32(out, INFO_HEADER_BYTES);
    put32(out, n);
    put32(out, 2 * n);
    put16(out, 1); // planes
    put16(out, 32); // bits per pixel
    put32(out, 0); // no compression
    put32(out, n * n * 4 + maskRow * n);
    for (int i = 0; i < 4; ++i) put32(out, 0); // resolution and palette: none
    const std::vector<std::uint32_t> argb = icon.argb();
    for (std::uint32_t row = n; row-- > 0;) {
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::size_t i = static_cast<std::size_t>(row) * n + x;
            // 0xAARRGGBB stored little-endian is the B, G, R, A byte order the bitmap has.
            put32(out, argb[i]);
        }
    }
    for (std::uint32_t row = n; row-- > 0;) {
        const std::size_t start = out.size();
        out.resize(start + maskRow, 0);
        for (std::uint32_t x = 0; x < n; ++x) {
            if (icon.clear[static_cast<std::size_t>(row) * n + x]) {
                out[start + x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
            }
        }
    }
    return out;
}

} // namespace

std::vector<unsigned char> encodeIconPng(const Icon& icon) {
    const auto n = static_cast<std::size_t>(icon.size);
    if (icon.size < 1 || icon.size > Framebuffer::H || icon.pixels.size() != n * n) return {};
    Framebuffer fb;
    for (int y = 0; y < icon.size; ++y) {
        for (int x = 0; x < icon.size; ++x)
            fb.set(x, y, icon.pixels[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)]);
    }
    return encodePngRegion(fb, 0, 0, icon.size, icon.size, &icon.clear);
}

std::vector<unsigned char> encodeIco(const std::vector<Icon>& icons) {
    if (icons.empty()) return {};
    std::vector<std::vector<unsigned char>> images;
    for (const Icon& icon : icons) {
        const auto n = static_cast<std::size_t>(icon.size);
        if (icon.size < 1 || icon.size > MAX_ICO_SIZE || icon.pixels.size() != n * n || icon.clear.size() != n * n) {
            return {};
        }
        images.push_back(icon.size > LARGEST_BITMAP ? encodeIconPng(icon) : iconBitmap(icon));
        if (images.back().empty()) return {};
    }
    std::vector<unsigned char> out;
    put16(out, 0); // reserved
    put16(out, 1); // an icon, not a cursor
    put16(out, static_cast<std::uint32_t>(icons.size()));
    auto offset = static_cast<std::uint32_t>(HEADER_BYTES + ENTRY_BYTES * icons.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        // A width or height of 256 does not fit the byte and is written as 0.
        const auto side = static_cast<unsigned char>(icons[i].size == MAX_ICO_SIZE ? 0 : icons[i].size);
        out.push_back(side);
        out.push_back(side);
        out.push_back(0); // not a palette image
        out.push_back(0); // reserved
        put16(out, 1); // planes
        put16(out, 32); // bits per pixel
        put32(out, static_cast<std::uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

} // namespace korval::host
