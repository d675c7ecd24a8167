// make_icon: the desktop icon, drawn from the program's own Earth picture (the globe of
// the homes screen) so the icon always matches what the program shows.
//
//   make_icon OUT.png [SIZE]      SIZE x SIZE pixels, 64 by default
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/earth_icon.h"
#include "device/framebuffer.h"
#include "png/png_writer.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_icon OUT.png [SIZE]\n");
        return 2;
    }
    const int size = argc == 3 ? std::atoi(argv[2]) : 64;
    if (size < 1 || size > korval::SCREEN_HEIGHT) {
        std::fprintf(stderr, "make_icon: SIZE must be 1 to %d\n", korval::SCREEN_HEIGHT);
        return 2;
    }
    const auto icon = korval::host::drawEarthIcon(size);
    if (!icon) {
        std::fprintf(stderr, "make_icon: the embedded Earth picture has no size\n");
        return 1;
    }
    korval::Framebuffer fb;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) fb.set(x, y, icon->pixels[static_cast<std::size_t>(y * size + x)]);
    }
    if (!korval::host::writePngRegion(fb, 0, 0, size, size, argv[1], &icon->clear)) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
