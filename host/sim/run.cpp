#include "sim/run.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/startup.h"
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

// The program's figures file is opened relative to the current directory, so the run
// happens inside --dir; the caller's directory comes back whatever way the run ends.
class DirectoryScope {
public:
    bool enter(const std::string& dir, std::string& error) {
        if (dir.empty()) return true;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            error = "no such directory: " + dir;
            return false;
        }
        previous_ = fs::current_path(ec);
        if (ec) {
            error = "cannot read the current directory: " + ec.message();
            return false;
        }
        fs::current_path(dir, ec);
        if (ec) {
            error = "cannot enter " + dir + ": " + ec.message();
            return false;
        }
        entered_ = true;
        return true;
    }
    ~DirectoryScope() {
        if (entered_) {
            std::error_code ec;
            fs::current_path(previous_, ec);
        }
    }

private:
    fs::path previous_;
    bool entered_ = false;
};

std::string frameName(const std::string& dir, long long index, const char* extension) {
    char name[32];
    (void)std::snprintf(name, sizeof name, "%05lld.%s", index, extension);
    return (fs::path(dir) / name).string();
}

// Output paths made absolute before the run moves into --dir.
struct Outputs {
    std::string png, text, colors, framesDir;
    explicit Outputs(const SimOptions& o)
        : png(absoluteOutput(o.png)), text(absoluteOutput(o.text)), colors(absoluteOutput(o.colors)),
          framesDir(absoluteOutput(o.framesDir)) {}
};

bool makeFramesDirectory(const std::string& dir) {
    if (dir.empty()) return true;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return !ec && fs::is_directory(dir, ec);
}

// Writes each frame as a picture and a text dump; the first failure is kept in `error`.
SimHost::FrameSink frameWriter(const std::string& framesDir, std::string& error) {
    return [&framesDir, &error](long long index, const Framebuffer& fb) {
        const std::string picture = frameName(framesDir, index, "png");
        const std::string lines = frameName(framesDir, index, "txt");
        if (!writePicture(fb, picture)) {
            error = "cannot write " + picture;
            return false;
        }
        if (!writeLines(decodeText(fb), lines)) {
            error = "cannot write " + lines;
            return false;
        }
        return true;
    };
}

// What the run ended with: the final screen, its frames and its dumps.
void finish(SimResult& result, SimHost& host, const Framebuffer& final, const std::string& frameError) {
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

void writeDumps(SimResult& result, const Outputs& out, const SimOptions& options) {
    auto dumpFailed = [&](const std::string& path) {
        if (result.error.empty()) result.error = "cannot write " + path;
        if (result.status == 0) result.status = 1;
    };
    if (!out.png.empty() && !writePicture(result.fb, out.png)) dumpFailed(options.png);
    if (!out.text.empty() && !writeLines(result.text, out.text)) dumpFailed(options.text);
    if (!out.colors.empty() && !writeLines(result.colors, out.colors)) dumpFailed(options.colors);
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

    DirectoryScope scope;
    if (!scope.enter(options.dir, result.error)) {
        result.status = 2;
        return result;
    }

    SimHost host(options.start, options.keys, options.seconds);
    std::string frameError;
    if (!out.framesDir.empty()) host.setFrames(options.every, frameWriter(out.framesDir, frameError));

    // The program's state holds several screens' worth of pictures: not for the stack.
    auto program = std::make_unique<Program>(host);
    try {
        startUp(*program);
    } catch (const ProgramExit& e) {
        result.status = e.status;
        result.endedByProgram = !host.frameFailed() && host.elapsed() < options.seconds;
    } catch (const RunTimeFailure& e) {
        result.status = 1;
        result.error = "the program stopped on run-time failure " + std::to_string(e.code);
    }

    finish(result, host, program->dev.screen.fb, frameError);
    writeDumps(result, out, options);
    return result;
}

} // namespace korval::sim
