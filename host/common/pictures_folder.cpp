#include "common/pictures_folder.h"

namespace korval::host {

namespace {

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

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
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    constexpr std::string_view HOME = "$HOME";
    if (value.substr(0, HOME.size()) == HOME && (value.size() == HOME.size() || value[HOME.size()] == '/')) {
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
        userDirs = end == std::string_view::npos ? std::string_view{} : userDirs.substr(end + 1);
        if (auto value = picturesValue(line, home)) found = std::move(value);
    }
    return found;
}

std::string picturesFolder(const PicturesFolderInputs& in) {
    const std::string home = in.home ? withoutTrailingSlashes(*in.home) : std::string();
    // A relative XDG_CONFIG_HOME is to be ignored, as if it were not set.
    std::string config;
    if (in.configHome && !in.configHome->empty() && in.configHome->front() == '/') config = *in.configHome;
    else if (!home.empty()) config = home + "/.config";
    if (!config.empty()) {
        if (const auto text = in.readFile(withoutTrailingSlashes(config) + "/user-dirs.dirs")) {
            if (const auto named = userDirsPictures(*text, home); named && in.isDirectory(*named)) return *named;
        }
    }
    if (!home.empty() && in.isDirectory(home + "/Pictures")) return home + "/Pictures";
    return {};
}

std::string folderForPeople(std::string_view folder, std::string_view home) {
    if (folder.empty()) return "the current folder";
    if (!home.empty() && home != "/" && folder.substr(0, home.size()) == home &&
        (folder.size() == home.size() || folder[home.size()] == '/')) {
        return "~" + std::string(folder.substr(home.size()));
    }
    return std::string(folder);
}

} // namespace korval::host
