// make_icon: the desktop icon, drawn from the program's own Earth picture (the globe of
// the homes screen) so the icon always matches what the program shows.
//
//   make_icon OUT.png [SIZE]      SIZE x SIZE pixels, 64 by default
//
// The 100 x 100 picture is read from the embedded data exactly as start-up reads it,
// sampled down by nearest neighbour (the 16 colours stay pure, no blending), and the
// black space around the disc is made transparent.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "png/png_writer.h"
#include "data/embedded_data.h"
#include "device/draw.h"
#include "device/embedded.h"
#include "device/framebuffer.h"

namespace {

constexpr std::size_t EARTH_WORDS = 2602;

korval::BlockStore readEarth() {
    const std::vector<std::string_view> records(korval::data::EARTH_RECORDS.begin(),
                                                korval::data::EARTH_RECORDS.end());
    korval::EmbeddedReader reader(records);
    korval::BlockStore earth(EARTH_WORDS);
    for (auto& word : earth) word = reader.readInt16();
    return earth;
}

// The black pixels reachable from the edge without crossing a coloured one: the space
// around the globe, but not a black patch inside it.
std::vector<bool> outerBlack(const korval::Framebuffer& fb, int size) {
    std::vector<bool> clear(static_cast<std::size_t>(size) * size, false);
    std::vector<int> todo;
    auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        const std::size_t i = static_cast<std::size_t>(y) * size + x;
        if (clear[i] || fb.at(x, y) != 0) return;
        clear[i] = true;
        todo.push_back(static_cast<int>(i));
    };
    for (int i = 0; i < size; ++i) {
        visit(i, 0);
        visit(i, size - 1);
        visit(0, i);
        visit(size - 1, i);
    }
    while (!todo.empty()) {
        const int i = todo.back();
        todo.pop_back();
        const int x = i % size, y = i / size;
        visit(x + 1, y);
        visit(x - 1, y);
        visit(x, y + 1);
        visit(x, y - 1);
    }
    return clear;
}

} // namespace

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
    const korval::BlockStore earth = readEarth();
    const int w = korval::blockWidth(earth), h = korval::blockHeight(earth);
    if (w <= 0 || h <= 0) {
        std::fprintf(stderr, "make_icon: the embedded Earth picture has no size\n");
        return 1;
    }
    korval::Framebuffer fb;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The centre of each icon pixel, mapped onto the picture.
            const int sx = (2 * x + 1) * w / (2 * size);
            const int sy = (2 * y + 1) * h / (2 * size);
            fb.set(x, y, static_cast<std::uint8_t>(korval::blockPixel(earth, sx, sy)));
        }
    }
    const std::vector<bool> clear = outerBlack(fb, size);
    if (!korval::host::writePngRegion(fb, 0, 0, size, size, argv[1], &clear)) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
