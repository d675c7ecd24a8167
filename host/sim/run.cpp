#include "sim/run.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/startup.h"
#include "common/disk_storage.h"
#include "device/failure.h"
#include "program.h"
#include "sim/dump.h"
#include "sim/sim_host.h"

namespace korval::sim {

namespace fs = std::filesystem;

namespace {

std::string absoluteOutput(const std::string& path) {
    if (path.empty() || path == "-") return path;
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path : p.string();
}

std::string frameName(const std::string& dir, long long index, const char* extension) {
    char name[32];
    (void)std::snprintf(name, sizeof name, "%05lld.%s", index, extension);
    return (fs::path(dir) / name).string();
}

} // namespace

SimResult runSimulation(const SimOptions& options) {
    SimResult result;
    const std::string png = absoluteOutput(options.png);
    const std::string text = absoluteOutput(options.text);
    const std::string colors = absoluteOutput(options.colors);
    const std::string framesDir = absoluteOutput(options.framesDir);

    if (!framesDir.empty()) {
        std::error_code ec;
        fs::create_directories(framesDir, ec);
        if (ec || !fs::is_directory(framesDir, ec)) {
            result.status = 2;
            result.error = "cannot create the frames directory " + options.framesDir;
            return result;
        }
    }

    std::error_code dirError;
    if (!options.dir.empty() && !fs::is_directory(options.dir, dirError)) {
        result.status = 2;
        result.error = "no such directory: " + options.dir;
        return result;
    }
    const std::string figures = options.dir.empty() ? std::string(FIGURES_FILE)
                                                    : (fs::path(options.dir) / FIGURES_FILE).string();

    SimHost host(options.start, options.keys, options.seconds);
    std::string frameError;
    if (!framesDir.empty()) {
        host.setFrames(options.every, [&](long long index, const Framebuffer& fb) {
            const std::string picture = frameName(framesDir, index, "png");
            const std::string lines = frameName(framesDir, index, "txt");
            frameError = writePicture(fb, picture);
            if (frameError.empty()) frameError = writeLines(decodeText(fb), lines);
            return frameError.empty();
        });
    }

    // The program's state holds several screens' worth of pictures: not for the stack.
    DiskStorage storage("korval-sim");
    auto program = std::make_unique<Program>(host, storage, figures);
    try {
        result.status = startUp(*program);
        result.endedByProgram = !host.frameFailed() && host.elapsed() < options.seconds;
    } catch (const RunTimeFailure& e) {
        result.status = 1;
        result.error = "the program stopped on run-time failure " + std::to_string(e.code);
    }

    const Framebuffer& final = program->dev.screen.fb;
    if (!host.frameFailed()) host.flushFrames(final);
    if (host.frameFailed()) {
        result.status = 1;
        result.error = frameError;
    }
    result.endSeconds = host.elapsed();
    result.keysTaken = host.keysTaken();
    result.fb = final;
    result.text = decodeText(final);
    result.colors = decodeColors(final);

    auto dump = [&](const std::string& error) {
        if (error.empty()) return;
        if (result.error.empty()) result.error = error;
        if (result.status == 0) result.status = 1;
    };
    if (!png.empty()) dump(writePicture(final, png));
    if (!text.empty()) dump(writeLines(result.text, text));
    if (!colors.empty()) dump(writeLines(result.colors, colors));
    return result;
}

} // namespace korval::sim
