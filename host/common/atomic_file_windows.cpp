// writeFileAtomically on Windows. The bytes go into a temporary file of our own, made
// with an exclusive create beside the target, are flushed to disk, and the temporary is
// moved over the target with write-through, so the old file or the new one is there
// whole whatever moment a crash comes. Every path is UTF-8, turned into UTF-16 for the
// W functions, and every file is written as bytes: nothing turns LF into CR LF.
#include "common/atomic_file.h"

#include <algorithm>

#include "common/atomic_file_parts.h"
#include "common/windows_files.h"
#include "common/windows_names.h"

namespace korval::host {

namespace {

WriteOutcome failedWith(WriteOutcome out, DWORD err, const std::string& context = "") {
    return failed(std::move(out), statusForWindowsError(err), windowsErrorText(err) + context);
}

struct Target {
    std::wstring path; // the name after a link was followed
    bool exists = false;
    DWORD attributes = 0;
};

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Another program often holds the file for a moment only: a virus scanner or an indexer
// reading the new file, a backup, an editor saving. Such a refusal is tried again for
// about a second before it counts; `attempt` gives 0 or the error.
template <class Attempt>
DWORD retryWhileHeld(Attempt attempt) {
    constexpr ULONGLONG PATIENCE_MS = 1000;
    constexpr DWORD PAUSE_MS = 50;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const DWORD err = attempt();
        const bool momentary =
            err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED || err == ERROR_LOCK_VIOLATION;
        if (!momentary || GetTickCount64() - start >= PATIENCE_MS) return err;
        Sleep(PAUSE_MS);
    }
}

// A symbolic link or a junction is followed to the file it leads to, which is replaced
// in its own folder; a link to nothing is refused, as nothing tells where to make it.
bool resolve(const std::wstring& path, Target& target, WriteOutcome& out) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_NOT_FOUND) {
            out = failedWith(out, err);
            return false;
        }
        target = {path, false, 0};
        return true;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        target = {path, true, attributes};
        return true;
    }
    const Handle h(
        CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
        out = failedWith(out, GetLastError(), " (following the link)");
        return false;
    }
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFinalPathNameByHandleW(h.get(), final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
        if (n == 0) {
            out = failedWith(out, GetLastError(), " (following the link)");
            return false;
        }
        if (n < final.size()) {
            final.resize(n);
            break;
        }
        final.resize(n);
    }
    attributes = GetFileAttributesW(final.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        out = failedWith(out, GetLastError());
        return false;
    }
    target = {final, true, attributes};
    return true;
}

bool writeAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// A file we may not write, one marked read-only, or one that is no file on a disk (a
// pipe, a device) is refused before anything is made.
bool checkWritable(const Target& target, bool& isFile, WriteOutcome& out) {
    if (target.attributes & FILE_ATTRIBUTE_READONLY) {
        out = failed(out, FileStatus::Denied, "the file is read-only");
        return false;
    }
    Handle h;
    const DWORD err = retryWhileHeld([&] {
        h.reset(CreateFileW(target.path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr));
        return h.valid() ? DWORD{0} : GetLastError();
    });
    if (err != 0) {
        out = failedWith(out, err);
        return false;
    }
    isFile = GetFileType(h.get()) == FILE_TYPE_DISK;
    return true;
}

// A crash in the middle of a save leaves its temporary behind for good; the next save
// removes ours that are old enough. Only plain files of exactly that form are touched.
void removeStaleTemporaries(const std::wstring& folder, const std::string& base, const std::wstring& wideBase) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW((folder + wideBase + L".*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME nowTime{};
    GetSystemTimeAsFileTime(&nowTime);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    constexpr ULONGLONG TICKS_PER_SECOND = 10'000'000;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (!isOurTemporaryName(toUtf8(found.cFileName), base)) continue;
        const ULONGLONG written = ticks(found.ftLastWriteTime), now = ticks(nowTime);
        if (now < written || now - written < STALE_TEMPORARY_SECONDS * TICKS_PER_SECOND) continue;
        (void)DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    (void)FindClose(search);
}

WriteOutcome replaceFile(const Target& target, std::string_view bytes, const TemporaryNames& nextName) {
    WriteOutcome out;
    out.existed = target.exists;
    const SplitPath split = splitWindowsPath(toUtf8(target.path));
    const std::wstring folder = toWide(split.folder).value_or(L"");
    const std::wstring wideBase = toWide(split.name).value_or(L"");
    std::wstring temporary;
    Handle h;
    for (int attempt = 0; attempt < 100 && !h.valid(); ++attempt) {
        const auto name = toWide(nextName(split.name));
        if (!name) return failed(out, FileStatus::BadName, "no temporary name could be made");
        temporary = folder + *name;
        // CREATE_NEW never opens what is already there, a link included.
        h.reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.valid()) break;
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            const std::string where = split.folder.empty() ? std::string("the current folder") : split.folder;
            return failedWith(out, err, " (making a new file in " + where + ")");
        }
    }
    if (!h.valid()) return failedWith(out, ERROR_FILE_EXISTS);
    DWORD err = 0;
    if (!writeAll(h.get(), bytes) || !FlushFileBuffers(h.get())) err = GetLastError();
    if (!h.close() && err == 0) err = GetLastError();
    // The old file's hidden, system and archive marks go to the new one.
    constexpr DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    if (err == 0 && target.exists && (target.attributes & KEPT) != 0)
        (void)SetFileAttributesW(temporary.c_str(), target.attributes & KEPT);
    if (err == 0) {
        err = retryWhileHeld([&] {
            return MoveFileExW(temporary.c_str(), target.path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                       ? DWORD{0}
                       : GetLastError();
        });
    }
    if (err != 0) {
        (void)DeleteFileW(temporary.c_str());
        return failedWith(out, err);
    }
    removeStaleTemporaries(folder, split.name, wideBase);
    return out;
}

// A device or a pipe is written as it is: it is never replaced by a file.
WriteOutcome writeInto(const std::wstring& path, std::string_view bytes) {
    WriteOutcome out;
    out.existed = true;
    Handle h(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr));
    if (!h.valid()) return failedWith(out, GetLastError());
    DWORD err = writeAll(h.get(), bytes) ? 0 : GetLastError();
    if (!h.close() && err == 0) err = GetLastError();
    return err == 0 ? out : failedWith(out, err);
}

} // namespace

WriteOutcome writeFileAtomically(const std::string& path, std::string_view bytes, NotAFile notAFile,
                                 const TemporaryNames& nextName) {
    WriteOutcome out;
    if (path.empty()) return failed(out, FileStatus::BadName, "the name is empty");
    const auto wide = toWide(path);
    if (!wide) return failed(out, FileStatus::BadName, "the name is not valid UTF-8");
    // A device name means the device in any folder, whatever is on the disk.
    if (isWindowsDeviceName(splitWindowsPath(path).name)) {
        if (notAFile == NotAFile::WriteInto) return writeInto(*wide, bytes);
        out.existed = true;
        return failed(out, FileStatus::IsDirectory, "it is a device, not a regular file");
    }
    Target target;
    if (!resolve(*wide, target, out)) return out;
    if (target.exists && (target.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        out.existed = true;
        return failed(out, FileStatus::IsDirectory, "it is a folder, not a regular file");
    }
    if (target.exists) {
        bool isFile = true;
        if (!checkWritable(target, isFile, out)) {
            out.existed = true;
            return out;
        }
        if (!isFile) {
            if (notAFile == NotAFile::WriteInto) return writeInto(target.path, bytes);
            out.existed = true;
            return failed(out, FileStatus::IsDirectory, "it is a device or a pipe, not a regular file");
        }
    }
    return replaceFile(target, bytes, nextName);
}

} // namespace korval::host
