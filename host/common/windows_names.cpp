/*
 * Applies Windows' rules for device names and path separators by string work alone, without asking
 * the file system.
 */
#include "common/windows_names.h"

#include <array>

namespace korval::host {

bool isWindowsDeviceName(std::string_view name) {
    // Cutting at the first dot, not the last, makes "nul.tar.gz" count as NUL.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static constexpr std::array<std::string_view, 6> WHOLE = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const auto w : WHOLE)
        if (stem == w) return true;
    if (stem.size() < 4) return false;
    const std::string_view port = std::string_view(stem).substr(0, 3);
    if (port != "COM" && port != "LPT") return false;
    const std::string_view number = std::string_view(stem).substr(3);
    // One digit from 1 to 9 is required, so COM0 and COM10 are ordinary names.
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    // The superscript digits, in UTF-8.
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

SplitPath splitWindowsPath(const std::string& path) {
    const auto separator = path.find_last_of("/\\");
    if (separator != std::string::npos) return {path.substr(0, separator + 1), path.substr(separator + 1)};
    // Reached only without a separator: "C:\x" was already cut after the backslash, "C:x" is cut
    // after the colon.
    if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2), path.substr(2)};
    return {"", path};
}

} // namespace korval::host
