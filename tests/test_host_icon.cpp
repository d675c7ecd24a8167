// The program's icon, drawn from the embedded Earth picture for the window and the
// desktop icon files alike.
#include <gtest/gtest.h>

#include "common/earth_icon.h"
#include "common/palette.h"

using namespace korval::host;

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
