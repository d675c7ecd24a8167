#include "sim/dump.h"

#include <cstdio>

#include "common/atomic_file.h"
#include "png/png_writer.h"

namespace korval::sim {

std::string writeOutput(std::string_view bytes, const std::string& path) {
    if (path == "-") {
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
        return ok ? std::string() : "cannot write to standard output";
    }
    // A file is replaced whole, so a reader never sees half a dump; a device or a FIFO
    // named on the command line is written into, and never replaced by a file.
    const host::WriteOutcome w = host::writeFileAtomically(path, bytes, host::NotAFile::WriteInto);
    return w.ok() ? std::string() : "cannot write " + path + ": " + w.problem + "; nothing was written there";
}

std::string writeLines(const std::vector<std::string>& lines, const std::string& path) {
    std::string all;
    for (const auto& line : lines) {
        all += line;
        all += '\n';
    }
    return writeOutput(all, path);
}

std::string writePicture(const Framebuffer& fb, const std::string& path) {
    const std::vector<unsigned char> png = host::encodePng(fb);
    if (png.empty()) return "cannot encode the picture for " + path;
    return writeOutput({reinterpret_cast<const char*>(png.data()), png.size()}, path);
}

} // namespace korval::sim
