#include "png/png_writer.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/palette.h"

namespace korval::host {

namespace {

struct Region {
    int x, y, w, h;
    const std::vector<bool>* clear;
};

// libpng reports errors by longjmp; everything that needs cleaning up is owned
// outside the setjmp frame so nothing is skipped.
bool encode(const Framebuffer& fb, const Region& r, std::FILE* file, std::vector<png_byte>& rowBuffer) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports its errors only by longjmp; nothing with a destructor lives here.
    if (setjmp(png_jmpbuf(png))) {  // NOLINT(cert-err52-cpp)
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const bool alpha = r.clear != nullptr;
    const int channels = alpha ? 4 : 3;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(r.w), static_cast<png_uint_32>(r.h), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const auto width = static_cast<std::size_t>(r.w);
    for (int y = 0; y < r.h; ++y) {
        const std::uint8_t* src = fb.data() + static_cast<std::size_t>(r.y + y) * Framebuffer::W + r.x;
        toRgb(src, width, rowBuffer.data(), static_cast<std::size_t>(channels));
        if (alpha) {
            for (std::size_t x = 0; x < width; ++x) {
                rowBuffer[4 * x + 3] = (*r.clear)[static_cast<std::size_t>(y) * width + x] ? 0 : 255;
            }
        }
        png_write_row(png, rowBuffer.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write(const Framebuffer& fb, const Region& r, const std::string& path) {
    // Written under a temporary name and renamed, so a reader never finds half a picture.
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) return false;
    std::vector<png_byte> rowBuffer(static_cast<std::size_t>(r.w) * 4);
    bool ok = encode(fb, r, file, rowBuffer);
    ok = (std::fclose(file) == 0) && ok;
    if (ok) {
        std::error_code ec;
        std::filesystem::rename(part, path, ec);
        ok = !ec;
    }
    if (!ok) (void)std::remove(part.c_str());
    return ok;
}

} // namespace

bool writePng(const Framebuffer& fb, const std::string& path) {
    return write(fb, {0, 0, Framebuffer::W, Framebuffer::H, nullptr}, path);
}

bool writePngRegion(const Framebuffer& fb, int x, int y, int w, int h, const std::string& path,
                    const std::vector<bool>* clear) {
    if (w <= 0 || h <= 0 || !Framebuffer::contains(x, y) || !Framebuffer::contains(x + w - 1, y + h - 1)) {
        return false;
    }
    if (clear != nullptr && clear->size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return false;
    return write(fb, {x, y, w, h, clear}, path);
}

} // namespace korval::host
