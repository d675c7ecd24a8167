/*
 * Plays one whole run in process: it checks the directories, builds a SimHost and the program on
 * it, runs startUp to its end, then gathers the final screen and writes the dumps. Frames leave
 * during the run through the sink handed to the host, while the other dumps are made afterwards
 * from the SimResult. Status 2 is set for a directory problem met before the program exists,
 * status 1 for a failure during or after the run.
 */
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

// An empty path (no dump) and "-" (standard output) pass through as they are, since resolving "-"
// would turn it into the name of a file. A path that cannot be resolved is kept as given.
std::string absoluteOutput(const std::string& path) {
    if (path.empty() || path == "-") return path;
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path : p.string();
}

// Five digits with leading zeros keep the names in frame order when sorted: index 7 with "png"
// gives 00007.png.
std::string frameName(const std::string& dir, long long index, const char* extension) {
    char name[32];
    (void)std::snprintf(name, sizeof name, "%05lld.%s", index, extension);
    return (fs::path(dir) / name).string();
}

// Output paths made absolute, so a message about a failed dump names the file in full.
struct Outputs {
    std::string png, text, colors, framesDir;
    explicit Outputs(const SimOptions& o)
        : png(absoluteOutput(o.png)), text(absoluteOutput(o.text)), colors(absoluteOutput(o.colors)),
          framesDir(absoluteOutput(o.framesDir)) {}
};

bool makeFramesDirectory(const std::string& dir) {
    if (dir.empty()) return true;
    std::error_code ec;
    // Creating a directory that already exists is no error but returns false, so success is judged
    // from ec and from what is there afterwards.
    fs::create_directories(dir, ec);
    return !ec && fs::is_directory(dir, ec);
}

// Writes each frame as a picture and a text dump; the first failure is kept in `error`.
SimHost::FrameSink frameWriter(const std::string& framesDir, std::string& error) {
    // Both strings are captured by reference, so they must live as long as the host can still
    // write a frame.
    return [&framesDir, &error](long long index, const Framebuffer& fb) {
        const std::string picture = frameName(framesDir, index, "png");
        const std::string lines = frameName(framesDir, index, "txt");
        error = writePicture(fb, picture);
        // The text dump is skipped after a failed picture, which would otherwise have its error
        // overwritten by an empty one.
        if (error.empty()) error = writeLines(decodeText(fb), lines);
        return error.empty();
    };
}

// What the run ended with: the final screen, its frames and its dumps.
void finish(SimResult& result, SimHost& host, const Framebuffer& final, const std::string& frameError) {
    // The frames still due, the one at the very end included, show the final picture. This flush
    // can fail too, so the flag is tested again below it.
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
}

void writeDumps(SimResult& result, const Outputs& out) {
    // A failed dump does not stop the ones after it, but the first error and a status already set
    // are kept.
    auto dump = [&](const std::string& error) {
        if (error.empty()) return;
        if (result.error.empty()) result.error = error;
        if (result.status == 0) result.status = 1;
    };
    if (!out.png.empty()) dump(writePicture(result.fb, out.png));
    if (!out.text.empty()) dump(writeLines(result.text, out.text));
    if (!out.colors.empty()) dump(writeLines(result.colors, out.colors));
}

} // namespace

SimResult runSimulation(const SimOptions& options) {
    SimResult result;
    const Outputs out(options);
    if (!makeFramesDirectory(out.framesDir)) {
        result.status = 2;
        result.error = "cannot create the frames directory " + options.framesDir;
        return result;
    }

    std::error_code dirError;
    if (!options.dir.empty() && !fs::is_directory(options.dir, dirError)) {
        result.status = 2;
        result.error = "no such directory: " + options.dir;
        return result;
    }
    const std::string figures =
        options.dir.empty() ? std::string(FIGURES_FILE) : (fs::path(options.dir) / FIGURES_FILE).string();

    SimHost host(options.start, options.keys, options.seconds);
    host.setClockSteps(options.clockSteps);
    std::string frameError;
    // A caller's sink takes precedence over the frames directory.
    if (options.frameSink)
        host.setFrames(options.every, options.frameSink);
    else if (!out.framesDir.empty())
        host.setFrames(options.every, frameWriter(out.framesDir, frameError));

    // The program's state holds several screens' worth of pictures: not for the stack.
    host::DiskStorage storage("korval-sim");
    auto program = std::make_unique<Program>(host, storage, figures);
    try {
        result.status = startUp(*program);
        // When time runs out the host stands exactly at the limit, so a smaller time means the
        // program stopped by itself. With a limit of 60, an end at 12.5 counts and one at 60 does
        // not. A failed frame also ends the run early and is ruled out first.
        result.endedByProgram = !host.frameFailed() && host.elapsed() < options.seconds;
    } catch (const RunTimeFailure& e) {
        // The run still goes on to finish and writeDumps, so the screen as it stood at the failure
        // is dumped.
        result.status = 1;
        result.error = "the program stopped on run-time failure " + std::to_string(e.code);
    }

    finish(result, host, program->dev.screen.fb, frameError);
    writeDumps(result, out);
    return result;
}

} // namespace korval::sim
