/*
 * Converts text between UTF-8 and UTF-16, sorts Windows error codes into FileStatus values, and
 * fetches error texts and folder paths from the system. Each conversion calls its Windows function
 * twice, first for the length and then to fill a string of that size. Buffers that Windows
 * allocates are copied into strings and released before returning.
 */
#include "common/windows_files.h"

#include <shlobj.h>

namespace korval::host {

std::optional<std::wstring> toWide(std::string_view utf8) {
    // MultiByteToWideChar fails on a length of 0, so without this an empty string would count as
    // invalid UTF-8.
    if (utf8.empty()) return std::wstring();
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    (void)MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                              n);
    return wide;
}

// Not strict as toWide is: an unpaired surrogate becomes the replacement character, so such a name
// does not convert back to itself.
std::string toUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string utf8(static_cast<std::size_t>(n), '\0');
    (void)WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

FileStatus statusForWindowsError(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return FileStatus::PathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return FileStatus::Denied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return FileStatus::DiskFull;
    case ERROR_TOO_MANY_OPEN_FILES: return FileStatus::TooManyFiles;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME: return FileStatus::BadName;
    // ERROR_SUCCESS would land here too, so the code must come from a call that failed.
    default: return FileStatus::IoError;
    }
}

std::string windowsErrorText(DWORD err) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 && text != nullptr ? toUtf8(std::wstring_view(text, n)) : std::string();
    if (text != nullptr) LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied". Trimming comes before the emptiness
    // test, so a text of nothing else still falls back to the number.
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "Windows error " + std::to_string(err) : out;
}

std::wstring knownFolder(const GUID& id, DWORD flags, HRESULT* result) {
    wchar_t* path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, flags, nullptr, &path);
    std::wstring folder = SUCCEEDED(hr) && path != nullptr ? path : L"";
    // Needed whether or not the call succeeded; a null path is accepted.
    CoTaskMemFree(path);
    if (result != nullptr) *result = hr;
    return folder;
}

} // namespace korval::host
