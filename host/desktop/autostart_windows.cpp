// korval --autostart on|off on Windows: a shortcut korval.lnk in the user's Startup
// folder, which Explorer opens at every log-in. A shortcut rather than a value under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run because it also names the folder
// the program starts in: korval reads and saves its figures file in the current folder,
// and what the Run key starts begins wherever Explorer happens to be (the system folder,
// where a save fails). It is also where people look for what starts at log-in, and
// deleting it by hand is undoing it.
#include "desktop/autostart.h"

#include <cstdlib>
#include <string>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "common/windows_files.h"

namespace korval::desktop {

namespace {

using host::knownFolder;
using host::toUtf8;
using host::windowsErrorText;

// Every name here comes from the shell or the system, so it is valid UTF-8.
std::wstring widen(const std::string& utf8) { return host::toWide(utf8).value_or(std::wstring()); }

constexpr const wchar_t* ARGUMENTS = L"--fullscreen";
constexpr const wchar_t* DESCRIPTION = L"The U.S. national debt clock, full screen from log-in";

std::string failure(std::string_view what, const std::string& path, unsigned long code) {
    return std::string(what) + " " + path + ": " + windowsErrorText(code);
}

// The shell's objects live in a COM apartment of this thread.
struct ComApartment {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ComApartment() = default;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

template <typename T>
struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p != nullptr) p->Release();
    }
};

std::wstring modulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring currentFolder() {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring folder(n, L'\0');
    folder.resize(GetCurrentDirectoryW(n, folder.data()));
    return folder;
}

// Writes a shortcut that starts this program full screen in `workFolder` to `path`.
HRESULT writeShortcut(const std::wstring& path, const std::wstring& program, const std::wstring& workFolder) {
    const ComApartment com;
    if (FAILED(com.hr) && com.hr != RPC_E_CHANGED_MODE) return com.hr;
    ComRef<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link.p));
    if (FAILED(hr)) return hr;
    if (FAILED(hr = link.p->SetPath(program.c_str())) || FAILED(hr = link.p->SetArguments(ARGUMENTS)) ||
        FAILED(hr = link.p->SetWorkingDirectory(workFolder.c_str())) ||
        FAILED(hr = link.p->SetDescription(DESCRIPTION)) || FAILED(hr = link.p->SetIconLocation(program.c_str(), 0))) {
        return hr;
    }
    ComRef<IPersistFile> file;
    if (FAILED(hr = link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)))) return hr;
    return file.p->Save(path.c_str(), TRUE);
}

} // namespace

AutostartOutcome enableAutostart(const std::string& folder) {
    const std::wstring wideFolder = widen(folder);
    const int made = SHCreateDirectoryExW(nullptr, wideFolder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) {
        return {false, failure("cannot create the folder", folder, static_cast<unsigned long>(made))};
    }
    const std::wstring program = modulePath();
    const std::wstring workFolder = currentFolder();
    if (program.empty() || workFolder.empty()) return {false, failure("cannot find", "this program", GetLastError())};
    const std::string target = folder + "\\" + std::string(AUTOSTART_FILE);
    // The shortcut is written whole under a name of its own first, so a log-in meanwhile
    // finds the old one or the new one.
    const std::wstring wideTarget = widen(target);
    const std::wstring temp = wideTarget + L".new";
    const HRESULT hr = writeShortcut(temp, program, workFolder);
    if (FAILED(hr)) {
        (void)DeleteFileW(temp.c_str());
        return {false, failure("cannot write", target, static_cast<unsigned long>(hr))};
    }
    if (MoveFileExW(temp.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD err = GetLastError();
        (void)DeleteFileW(temp.c_str());
        return {false, failure("cannot write", target, err)};
    }
    return {true, "autostart on: " + target + " starts korval --fullscreen in " + toUtf8(workFolder) + " at log-in"};
}

AutostartOutcome disableAutostart(const std::string& folder) {
    const std::string target = folder + "\\" + std::string(AUTOSTART_FILE);
    if (DeleteFileW(widen(target).c_str()) != 0) return {true, "autostart off: removed " + target};
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
        return {true, "autostart was already off: there is no " + target};
    }
    return {false, failure("cannot remove", target, err)};
}

AutostartOutcome autostartFolderHere() {
    HRESULT hr = S_OK;
    const std::string folder = toUtf8(knownFolder(FOLDERID_Startup, KF_FLAG_DONT_VERIFY, &hr));
    if (folder.empty())
        return {false, "the Startup folder is unknown: " + windowsErrorText(static_cast<unsigned long>(hr))};
    return {true, folder};
}

} // namespace korval::desktop
