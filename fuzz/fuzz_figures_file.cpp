// The figures file reader: arbitrary bytes as the file, read the way loadFigures reads
// it (two doubles and a single in one step). Whatever the bytes, a read either fails
// with a run-time failure or gives finite figures; and figures that were read, once
// written back as the program writes them, read back to the digits written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include <unistd.h>

#include "check.h"
#include "clock/figures.h"
#include "device/arith.h"
#include "device/failure.h"
#include "common/disk_storage.h"
#include "device/files.h"

namespace {

std::string figuresPath;

void writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

struct Figures {
    double deficit = 0, startDebt = 0;
    float taxpayers = 0;
    int read = 0; // how many of the three were stored before a failure
};

// Step 2 of loadFigures on its own channel: the figures stored before a failure stay.
Figures loadThree(const std::string& path) {
    Figures f;
    korval::host::DiskStorage storage;
    korval::FileChannel channel(storage);
    try {
        channel.openForInput(path);
        f.deficit = korval::storeDouble(channel.readNumber(korval::Precision::Double));
        ++f.read;
        f.startDebt = korval::storeDouble(channel.readNumber(korval::Precision::Double));
        ++f.read;
        f.taxpayers = korval::storeSingle(channel.readNumber(korval::Precision::Single));
        ++f.read;
    } catch (const korval::RunTimeFailure&) {}
    channel.close();
    return f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One directory per fuzzing process, so parallel jobs never share a file.
    const auto dir = std::filesystem::temp_directory_path() / ("korval-fuzz-figures-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    figuresPath = (dir / korval::FIGURES_FILE).string();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(figuresPath).parent_path(), ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeBytes(figuresPath, data, size);
    const Figures f = loadThree(figuresPath);
    if (f.read < 3) return 0;

    // storeDouble and storeSingle refuse what is not finite.
    CHECK(std::isfinite(f.deficit) && std::isfinite(f.startDebt) && std::isfinite(f.taxpayers));

    // A file written by writeFiguresFile must always load, giving the figures back to
    // the 16 (double) and 7 (single) significant digits it holds.
    const std::string line = korval::figuresLine(f.deficit, f.startDebt, f.taxpayers);
    {
        korval::host::DiskStorage storage;
        korval::FileChannel out(storage);
        out.openForOutput(figuresPath);
        out.writeLine(line);
        out.close();
    }
    const Figures back = loadThree(figuresPath);
    if (back.read != 3) std::fprintf(stderr, "wrote %s, read %d figures back\n", line.c_str(), back.read);
    CHECK(back.read == 3);
    const auto near = [](long double was, long double now, long double relative, long double smallest) {
        return std::fabs(now - was) <= std::max(std::fabs(was) * relative, smallest);
    };
    const bool same = near(f.deficit, back.deficit, 1e-15L, std::numeric_limits<double>::denorm_min()) &&
                      near(f.startDebt, back.startDebt, 1e-15L, std::numeric_limits<double>::denorm_min()) &&
                      near(f.taxpayers, back.taxpayers, 1e-6L, std::numeric_limits<float>::denorm_min());
    if (!same) {
        std::fprintf(stderr, "wrote %s, read back %s\n", line.c_str(),
                     korval::figuresLine(back.deficit, back.startDebt, back.taxpayers).c_str());
    }
    CHECK(same);
    return 0;
}
