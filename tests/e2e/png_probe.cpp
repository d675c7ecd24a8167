// e2e_png: reads pictures the real-window tests collect (korval's own F12 screenshots,
// screen grabs of the X server) back into palette indices, so the test scripts can
// compare regions with korval-sim's output exactly and read the figures as text with
// the same glyph decoder the scenario tests use.
//
//   e2e_png text FILE                      30 decoded text rows
//   e2e_png diff A B [X0 Y0 X1 Y1 [-X0 Y0 X1 Y1 ...]]
//        counts the pixels of the region (default: whole picture; corners inclusive)
//        whose colours differ, leaving out the rectangles given with a leading '-';
//        exit 0 when none differ, 1 when some do (the first few are listed)
//   e2e_png unscale GRAB OUT
//        GRAB is a full-window or full-screen grab; the 640 x 480 picture must sit in
//        it where korval places it (largest integer scale, centred, black around) with
//        every source pixel a uniform block; OUT gets the picture at 1:1. Exit 1 when
//        the grab is not such a picture.
// Any error (unreadable file, a colour outside the palette) exits 2.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/scaling.h"
#include "device/framebuffer.h"
#include "png/png_writer.h"
#include "sim/dump.h"

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> index; // palette index per pixel
    std::uint8_t at(int x, int y) const { return index[static_cast<std::size_t>(y) * w + x]; }
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "e2e_png: %s\n", message.c_str());
    std::exit(2);
}

std::optional<int> paletteIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (std::size_t i = 0; i < korval::PALETTE.size(); ++i) {
        const korval::Rgb& c = korval::PALETTE[i];
        if (c.r == r && c.g == g && c.b == b) return static_cast<int>(i);
    }
    return std::nullopt;
}

Picture load(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) fail(path + ": " + image.message);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        fail(path + ": " + image.message);
    }
    Picture p;
    p.w = static_cast<int>(image.width);
    p.h = static_cast<int>(image.height);
    p.index.resize(static_cast<std::size_t>(p.w) * p.h);
    for (std::size_t i = 0; i < p.index.size(); ++i) {
        const auto c = paletteIndex(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        if (!c) {
            char where[96];
            std::snprintf(where, sizeof where, ": pixel (%zu, %zu) is #%02x%02x%02x, not a palette colour", i % p.w,
                          i / p.w, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
            fail(path + where);
        }
        p.index[i] = static_cast<std::uint8_t>(*c);
    }
    return p;
}

korval::Framebuffer toFramebuffer(const Picture& p, const std::string& path) {
    if (p.w != korval::SCREEN_WIDTH || p.h != korval::SCREEN_HEIGHT) {
        fail(path + " is " + std::to_string(p.w) + " x " + std::to_string(p.h) + ", not 640 x 480");
    }
    korval::Framebuffer fb;
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) fb.set(x, y, p.at(x, y));
    }
    return fb;
}

int toInt(const char* s) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0') fail(std::string("not a number: ") + s);
    return static_cast<int>(v);
}

struct Box {
    int x0, y0, x1, y1;
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

int text(int argc, char** argv) {
    if (argc != 3) fail("usage: e2e_png text FILE");
    const korval::Framebuffer fb = toFramebuffer(load(argv[2]), argv[2]);
    for (const std::string& line : korval::sim::decodeText(fb)) std::printf("%s\n", line.c_str());
    return 0;
}

int diff(int argc, char** argv) {
    if (argc < 4 || (argc - 4) % 4 != 0) fail("usage: e2e_png diff A B [X0 Y0 X1 Y1 [-X0 Y0 X1 Y1 ...]]");
    const Picture a = load(argv[2]);
    const Picture b = load(argv[3]);
    if (a.w != b.w || a.h != b.h) fail("the two pictures differ in size");
    Box region{0, 0, a.w - 1, a.h - 1};
    std::vector<Box> excluded;
    for (int i = 4; i < argc; i += 4) {
        const bool exclude = argv[i][0] == '-';
        const Box box{toInt(argv[i] + (exclude ? 1 : 0)), toInt(argv[i + 1]), toInt(argv[i + 2]), toInt(argv[i + 3])};
        if (exclude) {
            excluded.push_back(box);
        } else if (i == 4) {
            region = box;
        } else {
            fail("only the first rectangle may be a region; prefix the others with '-'");
        }
    }
    if (region.x0 < 0 || region.y0 < 0 || region.x1 >= a.w || region.y1 >= a.h || region.x0 > region.x1 ||
        region.y0 > region.y1) {
        fail("the region lies outside the pictures");
    }
    long differing = 0;
    for (int y = region.y0; y <= region.y1; ++y) {
        for (int x = region.x0; x <= region.x1; ++x) {
            bool skip = false;
            for (const Box& e : excluded) skip = skip || e.contains(x, y);
            if (skip || a.at(x, y) == b.at(x, y)) continue;
            if (++differing <= 5) std::printf("(%d, %d): %d vs %d\n", x, y, a.at(x, y), b.at(x, y));
        }
    }
    std::printf("%ld pixels differ in (%d, %d)-(%d, %d)\n", differing, region.x0, region.y0, region.x1, region.y1);
    return differing == 0 ? 0 : 1;
}

int unscale(int argc, char** argv) {
    if (argc != 4) fail("usage: e2e_png unscale GRAB OUT");
    const Picture g = load(argv[2]);
    const korval::host::Rect r = korval::host::fitPicture(g.w, g.h);
    const int scale = r.w / korval::SCREEN_WIDTH;
    if (scale < 1 || r.w != korval::SCREEN_WIDTH * scale || r.h != korval::SCREEN_HEIGHT * scale) {
        std::printf("a %d x %d grab has no integer scale of the picture\n", g.w, g.h);
        return 1;
    }
    std::printf("scale %d at (%d, %d) in %d x %d\n", scale, r.x, r.y, g.w, g.h);
    long border = 0, blurred = 0;
    for (int y = 0; y < g.h; ++y) {
        for (int x = 0; x < g.w; ++x) {
            const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            if (!inside) {
                border += g.at(x, y) != 0;
                continue;
            }
            const int sx = r.x + (x - r.x) / scale * scale;
            const int sy = r.y + (y - r.y) / scale * scale;
            blurred += g.at(x, y) != g.at(sx, sy);
        }
    }
    korval::Framebuffer fb;
    for (int y = 0; y < korval::SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < korval::SCREEN_WIDTH; ++x) fb.set(x, y, g.at(r.x + x * scale, r.y + y * scale));
    }
    if (!korval::host::writePng(fb, argv[3])) fail(std::string("cannot write ") + argv[3]);
    if (border != 0 || blurred != 0) {
        std::printf("%ld pixels of the border are not black, %ld pixels differ from their block's first\n", border,
                    blurred);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "text") return text(argc, argv);
    if (command == "diff") return diff(argc, argv);
    if (command == "unscale") return unscale(argc, argv);
    fail("usage: e2e_png text FILE | diff A B [REGION [-EXCLUDED ...]] | unscale GRAB OUT");
}
