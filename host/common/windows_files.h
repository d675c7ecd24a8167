#pragma once
// What the Windows host code shares: UTF-8 paths as the wide strings of the W functions,
// and what a Windows error code means for the program and in words. Windows builds
// only.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "device/storage.h"

namespace korval::host {

// Nothing when `utf8` is not valid UTF-8 (no name could be meant by it).
std::optional<std::wstring> toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

FileStatus statusForWindowsError(DWORD err);
// The system's words for the error, without the closing full stop.
std::string windowsErrorText(DWORD err);

// The path of one of the shell's known folders (FOLDERID_Pictures, ...), asked with
// `flags` (KF_FLAG_*); empty when the shell has none, with its answer in *result.
std::wstring knownFolder(const GUID& id, DWORD flags = 0, HRESULT* result = nullptr);

// Closes the handle when the scope ends.
class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    void reset(HANDLE h) {
        close();
        h_ = h;
    }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    // False when closing failed; the handle is gone either way.
    bool close() {
        if (!valid()) return true;
        const bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

} // namespace korval::host
