#include "png/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/atomic_file.h"
#include "common/disk_storage.h"
#include "common/pictures_folder.h"
#include "png/png_writer.h"

namespace korval::host {

namespace {

std::optional<std::string> envValue(const char* name) {
    const char* v = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

// The user-dirs file is a few lines; a FIFO or a huge file there must not hold up F12.
std::optional<std::string> fileContents(const std::string& path) { return readSmallFile(path, 65536); }

} // namespace

ScreenshotOutcome saveScreenshot(const Framebuffer& shown, const LocalTime& taken) {
    const PicturesFolderInputs where{envValue("HOME"), envValue("XDG_CONFIG_HOME"), fileContents,
                                     [](const std::string& path) {
                                         std::error_code ec;
                                         return std::filesystem::is_directory(path, ec);
                                     }};
    const std::string folder = picturesFolder(where);
    const long s = static_cast<long>(taken.secondsOfDay);
    char base[64];
    (void)std::snprintf(base, sizeof base, "korval-%04d%02d%02d-%02ld%02ld%02ld", taken.year, taken.month, taken.day,
                        s / 3600, s / 60 % 60, s % 60);
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    std::string name = std::string(base) + ".png";
    std::error_code ec;
    // A name taken by anything, a link included (even one that leads nowhere), is passed
    // over: a screenshot is always a new file of its own.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(prefix + name, ec)); ++n)
        name = std::string(base) + "-" + std::to_string(n) + ".png";
    const std::string shownFolder = folderForPeople(folder, where.home.value_or(""));
    const std::vector<unsigned char> png = encodePng(shown);
    const WriteOutcome saved =
        png.empty() ? WriteOutcome{FileStatus::IoError, "the picture could not be encoded"}
                    : writeFileAtomically(prefix + name, {reinterpret_cast<const char*>(png.data()), png.size()});
    if (saved.ok()) return {true, "saved " + name + " in " + shownFolder};
    (void)std::fprintf(stderr, "korval: cannot save the screenshot %s: %s; no picture was saved\n",
                       (prefix + name).c_str(), saved.problem.c_str());
    return {false, "could not save " + name + " in " + shownFolder};
}

} // namespace korval::host
