// The program's icon, drawn from the embedded Earth picture for the window and the
// desktop icon files alike.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/earth_icon.h"
#include "common/palette.h"
#include "png/icon_files.h"

using namespace korval::host;

namespace {

std::uint32_t le(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    return v;
}

struct MemoryRead {
    const unsigned char* data;
    std::size_t left;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* in = static_cast<MemoryRead*>(png_get_io_ptr(png));
    if (length > in->left) png_error(png, "past the end");
    std::memcpy(out, in->data, length);
    in->data += length;
    in->left -= length;
}

// A PNG's pixels as 0xAARRGGBB, with its width and height; nothing when libpng rejects it.
std::vector<std::uint32_t> decodePng(const unsigned char* data, std::size_t size, png_uint_32& w, png_uint_32& h) {
    std::vector<std::uint32_t> argb;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryRead in{data, size};
    std::vector<png_byte> row;
    if (setjmp(png_jmpbuf(png))) { // NOLINT(cert-err52-cpp)
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &in, readFromMemory);
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    row.resize(static_cast<std::size_t>(w) * 4);
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (png_uint_32 x = 0; x < w; ++x) {
            const png_byte* p = &row[std::size_t{4} * x];
            argb.push_back(std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
        }
    }
    // Through the end chunk, so every chunk's checksum has been checked.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return argb;
}

} // namespace

TEST(EarthIcon, IsTheGlobeOnATransparentGround) {
    for (const int size : {16, 64, 100, 256}) {
        const auto icon = drawEarthIcon(size);
        ASSERT_TRUE(icon.has_value()) << size;
        const auto n = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
        ASSERT_EQ(icon->pixels.size(), n);
        ASSERT_EQ(icon->clear.size(), n);
        const auto at = [&](int x, int y) { return static_cast<std::size_t>(y * size + x); };
        // Space at the corners, the globe in the middle.
        for (const std::size_t i : {at(0, 0), at(size - 1, 0), at(0, size - 1), at(size - 1, size - 1)}) {
            EXPECT_TRUE(icon->clear[i]) << size;
        }
        EXPECT_FALSE(icon->clear[at(size / 2, size / 2)]) << size;
        std::size_t clear = 0;
        const std::vector<std::uint32_t> argb = icon->argb();
        for (std::size_t i = 0; i < n; ++i) {
            // Only black is ever see-through, and only that is drawn transparent.
            if (icon->clear[i]) {
                ++clear;
                EXPECT_EQ(icon->pixels[i], 0) << size << " pixel " << i;
                EXPECT_EQ(argb[i], 0u) << size << " pixel " << i;
            } else {
                EXPECT_EQ(argb[i], ARGB_PALETTE[icon->pixels[i] & 0x0F]) << size << " pixel " << i;
            }
        }
        // The globe is a disc of about nine tenths of the picture's width, at any size.
        EXPECT_NEAR(static_cast<double>(clear) / static_cast<double>(n), 0.39, 0.03) << size;
    }
    EXPECT_FALSE(drawEarthIcon(0).has_value());
    EXPECT_FALSE(drawEarthIcon(-5).has_value());
}

// The .ico the Windows programs carry, read back as Windows reads it: the directory, then
// each size either as a bitmap (colours and mask bottom row first) or as a PNG.
TEST(EarthIcon, WindowsIconHoldsEverySizeAsDrawn) {
    const std::vector<int> sizes = {16, 24, 32, 48, 64, 256};
    std::vector<Icon> icons;
    icons.reserve(sizes.size());
    for (const int size : sizes) icons.push_back(drawEarthIcon(size).value());
    const std::vector<unsigned char> ico = encodeIco(icons);
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(le(ico, 0, 2), 0u);
    EXPECT_EQ(le(ico, 2, 2), 1u); // an icon
    ASSERT_EQ(le(ico, 4, 2), sizes.size());
    std::size_t expectedOffset = 6 + 16 * sizes.size();
    for (std::size_t e = 0; e < sizes.size(); ++e) {
        const std::size_t entry = 6 + 16 * e;
        const int size = sizes[e];
        const auto n = static_cast<std::size_t>(size);
        SCOPED_TRACE(size);
        EXPECT_EQ(ico.at(entry), size == 256 ? 0 : size);
        EXPECT_EQ(ico.at(entry + 1), size == 256 ? 0 : size);
        EXPECT_EQ(le(ico, entry + 4, 2), 1u);
        EXPECT_EQ(le(ico, entry + 6, 2), 32u);
        const std::size_t bytes = le(ico, entry + 8, 4);
        const std::size_t at = le(ico, entry + 12, 4);
        // The images follow the directory in its order, with nothing between or after.
        EXPECT_EQ(at, expectedOffset);
        expectedOffset = at + bytes;
        ASSERT_LE(at + bytes, ico.size());
        const std::vector<std::uint32_t> argb = icons[e].argb();
        if (size > 64) {
            png_uint_32 w = 0, h = 0;
            EXPECT_EQ(decodePng(&ico[at], bytes, w, h), argb);
            EXPECT_EQ(w, n);
            EXPECT_EQ(h, n);
            continue;
        }
        ASSERT_EQ(le(ico, at, 4), 40u);
        EXPECT_EQ(le(ico, at + 4, 4), n);
        EXPECT_EQ(le(ico, at + 8, 4), 2 * n); // colours and mask
        EXPECT_EQ(le(ico, at + 14, 2), 32u);
        EXPECT_EQ(le(ico, at + 16, 4), 0u); // uncompressed
        const std::size_t maskRow = (n + 31) / 32 * 4;
        ASSERT_EQ(bytes, 40 + n * n * 4 + maskRow * n);
        const std::size_t colours = at + 40;
        const std::size_t mask = colours + n * n * 4;
        for (std::size_t y = 0; y < n; ++y) {
            const std::size_t stored = n - 1 - y;
            for (std::size_t x = 0; x < n; ++x) {
                const std::size_t i = y * n + x;
                ASSERT_EQ(le(ico, colours + 4 * (stored * n + x), 4), argb[i]) << x << "," << y;
                const bool masked = (ico.at(mask + stored * maskRow + x / 8) >> (7 - x % 8)) & 1;
                ASSERT_EQ(masked, icons[e].clear[i]) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(expectedOffset, ico.size());

    // What the format cannot hold gives no file rather than a broken one.
    Icon tooLarge;
    tooLarge.size = 257;
    tooLarge.pixels.assign(std::size_t{257} * 257, 1);
    tooLarge.clear.assign(std::size_t{257} * 257, false);
    Icon mismatched = icons[0];
    mismatched.clear.pop_back();
    EXPECT_TRUE(encodeIco({}).empty());
    EXPECT_TRUE(encodeIco({icons[0], tooLarge}).empty());
    EXPECT_TRUE(encodeIco({mismatched}).empty());
}
