// PNG writing for the hosts that save pictures.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "device/framebuffer.h"
#include "png/png_writer.h"
#include "temp_dir.h"

using namespace korval;
using korval::host::writePng;
using korval::test::TempDir;
namespace fs = std::filesystem;

TEST(Png, HoldsThePaletteColoursAndFailsCleanly) {
    TempDir dir;
    Framebuffer fb;
    // x % 16 puts all sixteen palette entries in row 100, forty times over.
    for (int x = 0; x < 640; ++x) fb.set(x, 100, static_cast<std::uint8_t>(x % 16));
    // The last pixel of the last row shows up a picture cut short at either edge.
    fb.set(639, 479, 15);
    const std::string path = dir / "shot.png";
    ASSERT_TRUE(writePng(fb, path));

    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    EXPECT_EQ(png_get_image_width(png, info), 640u);
    EXPECT_EQ(png_get_image_height(png, info), 480u);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    // Three bytes a pixel, red, green, blue, as the colour type and bit depth checked above
    // promise.
    std::vector<png_byte> row(640 * 3);
    for (int y = 0; y < 480; ++y) {
        // libpng hands rows out in file order, so y has to count up from the top by one for the
        // comparison to meet the right row.
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < 640; ++x) {
            const Rgb c = PALETTE[fb.at(x, y)];
            ASSERT_EQ(row[3 * x], c.r) << x << "," << y;
            ASSERT_EQ(row[3 * x + 1], c.g) << x << "," << y;
            ASSERT_EQ(row[3 * x + 2], c.b) << x << "," << y;
        }
    }
    // Through the end chunk, so every chunk's checksum has been checked.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);

    // A missing parent folder makes the save fail, and the writer does not create it.
    EXPECT_FALSE(writePng(fb, dir / "missing/shot.png"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // One entry, shot.png, is all that remains: neither the good save nor the failed one leaves a
    // stray file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}
