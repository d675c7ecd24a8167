#include "png/screenshot.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/atomic_file.h"
#include "common/pictures_folder.h"
#include "png/png_writer.h"

namespace korval::host {

namespace {

// A UTF-8 name as a path on every system: on Windows a narrow string would be read in
// the ANSI code page, which a user's folder name need not fit.
std::filesystem::path pathOf(const std::string& utf8) { return {std::u8string(utf8.begin(), utf8.end())}; }

} // namespace

ScreenshotOutcome saveScreenshot(const Framebuffer& shown, const LocalTime& taken) {
    const UserPictures pictures = userPicturesFolder();
    const std::string& folder = pictures.folder;
    const long s = static_cast<long>(taken.secondsOfDay);
    char base[64];
    (void)std::snprintf(base, sizeof base, "korval-%04d%02d%02d-%02ld%02ld%02ld", taken.year, taken.month, taken.day,
                        s / 3600, s / 60 % 60, s % 60);
    const std::string prefix =
        folder.empty() ? std::string() : folder + static_cast<char>(std::filesystem::path::preferred_separator);
    std::string name = std::string(base) + ".png";
    std::error_code ec;
    // A name taken by anything, a link included (even one that leads nowhere), is passed
    // over: a screenshot is always a new file of its own.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(pathOf(prefix + name), ec)); ++n)
        name = std::string(base) + "-" + std::to_string(n) + ".png";
    const std::string& shownFolder = pictures.shown;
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
