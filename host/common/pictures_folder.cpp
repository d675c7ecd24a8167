/*
 * Finds the folder for screenshots and the words a title uses for it. Outside Windows,
 * userPicturesFolder gathers the environment and the file access into PicturesFolderInputs, and
 * picturesFolder chooses from those alone, so the choice can be run on made-up inputs. On Windows
 * the shell names the folder, and only the wording for the current directory is shared. A
 * candidate that is not an existing directory is passed over.
 */
#include "common/pictures_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "common/windows_files.h"
#else
#include "common/disk_storage.h"
#endif

namespace korval::host {

namespace {

std::string_view trimmed(std::string_view s) {
    // The carriage return is included so that a line ending in CR LF still ends with its closing
    // quote.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// "/a/b//" becomes "/a/b", while "/" stays as it is because the last character is never removed.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// One line's value if it sets XDG_PICTURES_DIR; the shell-like file lets a later line win.
std::optional<std::string> picturesValue(std::string_view line, std::string_view home) {
    constexpr std::string_view KEY = "XDG_PICTURES_DIR=";
    line = trimmed(line);
    if (line.substr(0, KEY.size()) != KEY) return std::nullopt;
    std::string_view value = line.substr(KEY.size());
    // The length test comes first: a single quote mark is both front and back, and size() - 2
    // would wrap around.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    constexpr std::string_view HOME = "$HOME";
    // The name must end there: "$HOMES/x" is not expanded, and then fails the test for an absolute
    // path below.
    if (value.substr(0, HOME.size()) == HOME && (value.size() == HOME.size() || value[HOME.size()] == '/')) {
        // Without a home, "$HOME/Pictures" would turn into "/Pictures" at the root.
        if (home.empty()) return std::nullopt;
        return withoutTrailingSlashes(std::string(home) + std::string(value.substr(HOME.size())));
    }
    if (value.empty() || value.front() != '/') return std::nullopt;
    return withoutTrailingSlashes(std::string(value));
}

} // namespace

std::optional<std::string> userDirsPictures(std::string_view userDirs, std::string_view home) {
    std::optional<std::string> found;
    while (!userDirs.empty()) {
        const auto end = userDirs.find('\n');
        const std::string_view line = userDirs.substr(0, end);
        // A last line without a newline has to empty the view here: npos + 1 wraps to 0, and the
        // same text would be read forever.
        userDirs = end == std::string_view::npos ? std::string_view{} : userDirs.substr(end + 1);
        // A later line that cannot be used gives nothing, so it leaves an earlier good value in
        // place.
        if (auto value = picturesValue(line, home)) found = std::move(value);
    }
    return found;
}

std::string picturesFolder(const PicturesFolderInputs& in) {
    const std::string home = in.home ? withoutTrailingSlashes(*in.home) : std::string();
    // A relative XDG_CONFIG_HOME is to be ignored, as if it were not set.
    std::string config;
    if (in.configHome && !in.configHome->empty() && in.configHome->front() == '/')
        config = *in.configHome;
    else if (!home.empty())
        config = home + "/.config";
    if (!config.empty()) {
        if (const auto text = in.readFile(withoutTrailingSlashes(config) + "/user-dirs.dirs")) {
            // A named folder that is missing does not end the search; ~/Pictures is still tried.
            if (const auto named = userDirsPictures(*text, home); named && in.isDirectory(*named)) return *named;
        }
    }
    if (!home.empty() && in.isDirectory(home + "/Pictures")) return home + "/Pictures";
    return {};
}

std::string folderForPeople(std::string_view folder, std::string_view home) {
    if (folder.empty()) return "the current folder";
    // The character after the home must be a slash or the end: with the home "/home/u",
    // "/home/u/Shots" reads "~/Shots", but "/home/u2" is shown in full.
    if (!home.empty() && home != "/" && folder.substr(0, home.size()) == home &&
        (folder.size() == home.size() || folder[home.size()] == '/')) {
        return "~" + std::string(folder.substr(home.size()));
    }
    return std::string(folder);
}

#ifdef _WIN32

UserPictures userPicturesFolder() {
    // Without KF_FLAG_DONT_VERIFY a folder that is gone is an error, not a path.
    const std::string folder = toUtf8(knownFolder(FOLDERID_Pictures));
    std::error_code ec;
    // A name that cannot be converted becomes the empty path, which is no directory. With ec, a
    // failed check gives false instead of throwing.
    if (folder.empty() || !std::filesystem::is_directory(toWide(folder).value_or(std::wstring()), ec)) {
        return {{}, folderForPeople({}, {})};
    }
    return {folder, folder};
}

#else

namespace {

// Keeps unset apart from empty, though picturesFolder treats both alike.
std::optional<std::string> envValue(const char* name) {
    const char* v = std::getenv(name); // NOLINT(concurrency-mt-unsafe): read before any thread
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

// The user-dirs file is a few lines; a FIFO or a huge file there must not hold up F12.
std::optional<std::string> fileContents(const std::string& path) { return readSmallFile(path, 65536); }

} // namespace

UserPictures userPicturesFolder() {
    // The values follow the order of the struct's fields; HOME and XDG_CONFIG_HOME have the same
    // type, so swapping them would still compile.
    const PicturesFolderInputs where{envValue("HOME"), envValue("XDG_CONFIG_HOME"), fileContents,
                                     [](const std::string& path) {
                                         std::error_code ec;
                                         return std::filesystem::is_directory(path, ec);
                                     }};
    std::string folder = picturesFolder(where);
    // Has to be worked out before folder is moved from in the return.
    std::string shown = folderForPeople(folder, where.home.value_or(""));
    return {std::move(folder), std::move(shown)};
}

#endif

} // namespace korval::host
