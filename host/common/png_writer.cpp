#include "common/png_writer.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace korval {

namespace {

// libpng reports errors by longjmp; everything that needs cleaning up is owned
// outside the setjmp frame so nothing is skipped.
bool encode(const Framebuffer& fb, std::FILE* file, std::vector<png_byte>& rowBuffer) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, Framebuffer::W, Framebuffer::H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::uint8_t* pixels = fb.data();
    for (int y = 0; y < Framebuffer::H; ++y) {
        for (int x = 0; x < Framebuffer::W; ++x) {
            const Rgb c = PALETTE[pixels[static_cast<std::size_t>(y) * Framebuffer::W + x] & 15];
            rowBuffer[3 * x] = c.r;
            rowBuffer[3 * x + 1] = c.g;
            rowBuffer[3 * x + 2] = c.b;
        }
        png_write_row(png, rowBuffer.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(const Framebuffer& fb, const std::string& path) {
    // Written under a temporary name and renamed, so a reader never finds half a picture.
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) return false;
    std::vector<png_byte> rowBuffer(static_cast<std::size_t>(Framebuffer::W) * 3);
    bool ok = encode(fb, file, rowBuffer);
    ok = (std::fclose(file) == 0) && ok;
    if (ok) {
        std::error_code ec;
        std::filesystem::rename(part, path, ec);
        ok = !ec;
    }
    if (!ok) std::remove(part.c_str());
    return ok;
}

} // namespace korval
