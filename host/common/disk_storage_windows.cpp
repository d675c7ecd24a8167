// Reading the start of a regular file on Windows: the bytes as they are on the disk
// (CR LF stays CR LF), the name taken as UTF-8.
#include <algorithm>

#include "common/read_regular_file.h"
#include "common/windows_files.h"
#include "common/windows_names.h"

namespace korval::host {

namespace {

ReadOutcome failedRead(DWORD err) {
    // A folder on the way that is missing means no file, as on every other system.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
        return {FileStatus::NotFound, windowsErrorText(err), false};
    return {statusForWindowsError(err), windowsErrorText(err), false};
}

ReadOutcome notAFile(const std::string& what) {
    return {FileStatus::IsDirectory, "it is " + what + ", not a regular file", false};
}

} // namespace

// A device name or a folder is turned away before anything is opened, so a console or a
// serial port is never read; what was opened is looked at again in case the name was
// swapped in between.
ReadOutcome readRegularFile(const std::string& path, std::size_t limit, std::string& contents) {
    const auto wide = toWide(path);
    if (!wide || path.empty()) return {FileStatus::BadName, "the name is not valid UTF-8", false};
    if (isWindowsDeviceName(splitWindowsPath(path).name)) return notAFile("a device");
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failedRead(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return notAFile("a folder");
    const Handle h(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return failedRead(GetLastError());
    if (GetFileType(h.get()) != FILE_TYPE_DISK) return notAFile("a device or a pipe");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size)) return failedRead(GetLastError());
    ReadOutcome out;
    char buf[4096];
    while (contents.size() < limit) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min(sizeof buf, limit - contents.size()));
        if (!ReadFile(h.get(), buf, want, &n, nullptr)) return failedRead(GetLastError());
        if (n == 0) break;
        contents.append(buf, n);
    }
    out.cut = static_cast<unsigned long long>(size.QuadPart) > contents.size();
    return out;
}

} // namespace korval::host
