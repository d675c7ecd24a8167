#include "png/png_writer.h"

#include <png.h>

#include <new>
#include <vector>

#include "common/atomic_file.h"
#include "common/palette.h"

namespace korval::host {

namespace {

struct Region {
    int x, y, w, h;
    const std::vector<bool>* clear;
};

void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // The long jump leaves from here, never from inside the handler.
    if (!grown) png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

// libpng reports errors by longjmp; everything that needs cleaning up is owned
// outside the setjmp frame so nothing is skipped.
bool encode(const Framebuffer& fb, const Region& r, std::vector<unsigned char>& file,
            std::vector<png_byte>& rowBuffer) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports its errors only by longjmp; nothing with a destructor lives here.
    if (setjmp(png_jmpbuf(png))) { // NOLINT(cert-err52-cpp)
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const bool alpha = r.clear != nullptr;
    const int channels = alpha ? 4 : 3;
    png_set_write_fn(png, &file, append, flushNothing);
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

std::vector<unsigned char> encoded(const Framebuffer& fb, const Region& r) {
    std::vector<unsigned char> file;
    std::vector<png_byte> rowBuffer(static_cast<std::size_t>(r.w) * 4);
    if (!encode(fb, r, file, rowBuffer)) file.clear();
    return file;
}

bool write(const std::vector<unsigned char>& file, const std::string& path) {
    if (file.empty()) return false;
    return writeFileAtomically(path, {reinterpret_cast<const char*>(file.data()), file.size()}).ok();
}

} // namespace

std::vector<unsigned char> encodePng(const Framebuffer& fb) {
    return encoded(fb, {0, 0, Framebuffer::W, Framebuffer::H, nullptr});
}

bool writePng(const Framebuffer& fb, const std::string& path) { return write(encodePng(fb), path); }

std::vector<unsigned char> encodePngRegion(const Framebuffer& fb, int x, int y, int w, int h,
                                           const std::vector<bool>* clear) {
    if (w <= 0 || h <= 0 || !Framebuffer::contains(x, y) || !Framebuffer::contains(x + w - 1, y + h - 1)) {
        return {};
    }
    if (clear != nullptr && clear->size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return {};
    return encoded(fb, {x, y, w, h, clear});
}

bool writePngRegion(const Framebuffer& fb, int x, int y, int w, int h, const std::string& path,
                    const std::vector<bool>* clear) {
    return write(encodePngRegion(fb, x, y, w, h, clear), path);
}

} // namespace korval::host
