// make_icon: the desktop icon, drawn from the program's own Earth picture (the globe of
// the homes screen) so the icon always matches what the program shows.
//
//   make_icon OUT.png [SIZE]          SIZE x SIZE pixels, 64 by default
//   make_icon OUT.ico SIZE...         every SIZE (up to 256) in one Windows icon
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/command_line.h"
#include "common/earth_icon.h"
#include "device/framebuffer.h"
#include "png/icon_files.h"

namespace {

constexpr int MAX_ICO_SIZE = 256;

int usage() {
    std::fprintf(stderr, "usage: make_icon OUT.png [SIZE] | make_icon OUT.ico SIZE...\n");
    return 2;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

} // namespace

int main(int argc, char** argv) {
    // As UTF-8 on every system: under Windows a build folder's name beyond the ANSI code
    // page would otherwise not reach the program.
    const std::vector<std::string> args = korval::host::commandLineArguments(argc, argv);
    if (args.empty()) return usage();
    const std::string& out = args[0];
    const bool ico = endsWith(out, ".ico");
    if (ico ? args.size() < 2 : args.size() > 2) return usage();
    const int largest = ico ? MAX_ICO_SIZE : korval::SCREEN_HEIGHT;
    std::vector<int> sizes;
    for (std::size_t i = 1; i < args.size(); ++i) sizes.push_back(std::atoi(args[i].c_str()));
    if (sizes.empty()) sizes.push_back(64);
    std::vector<korval::host::Icon> icons;
    for (const int size : sizes) {
        if (size < 1 || size > largest) {
            std::fprintf(stderr, "make_icon: SIZE must be 1 to %d\n", largest);
            return 2;
        }
        auto icon = korval::host::drawEarthIcon(size);
        if (!icon) {
            std::fprintf(stderr, "make_icon: the embedded Earth picture has no size\n");
            return 1;
        }
        icons.push_back(std::move(*icon));
    }
    const std::vector<unsigned char> file =
        ico ? korval::host::encodeIco(icons) : korval::host::encodeIconPng(icons[0]);
    if (file.empty() ||
        !korval::host::writeFileAtomically(out, {reinterpret_cast<const char*>(file.data()), file.size()}).ok()) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
