#include "common/disk_storage.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace korval::host {

namespace fs = std::filesystem;

namespace {

FileStatus statusForErrno(int err) {
    const auto e = std::error_code(err, std::generic_category());
    if (e == std::errc::no_such_file_or_directory) return FileStatus::PathNotFound;
    if (e == std::errc::permission_denied || e == std::errc::operation_not_permitted ||
        e == std::errc::read_only_file_system)
        return FileStatus::Denied;
    if (e == std::errc::no_space_on_device || e == std::errc::file_too_large) return FileStatus::DiskFull;
    if (e == std::errc::is_a_directory) return FileStatus::IsDirectory;
    if (e == std::errc::too_many_files_open || e == std::errc::too_many_files_open_in_system)
        return FileStatus::TooManyFiles;
    if (e == std::errc::filename_too_long) return FileStatus::BadName;
    return FileStatus::IoError;
}

} // namespace

FileStatus DiskStorage::read(const std::string& path, std::size_t limit, std::string& contents) {
    contents.clear();
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found) return FileStatus::NotFound;
    if (st.type() == fs::file_type::directory) return FileStatus::IsDirectory;
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return statusForErrno(errno);
    char buf[65536];
    bool failed = false;
    while (contents.size() < limit) {
        const std::size_t want = std::min(sizeof buf, limit - contents.size());
        const std::size_t got = std::fread(buf, 1, want, f);
        contents.append(buf, got);
        if (got < want) {
            failed = std::ferror(f) != 0;
            break;
        }
    }
    (void)std::fclose(f);
    return failed ? FileStatus::IoError : FileStatus::Ok;
}

FileStatus DiskStorage::replace(const std::string& path, std::string_view contents) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return FileStatus::IsDirectory;
    const std::string temporary = path + ".new";
    errno = 0;
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) return statusForErrno(errno);
    errno = 0;
    bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size() && std::fflush(f) == 0;
    FileStatus status = ok ? FileStatus::Ok : statusForErrno(errno);
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        status = statusForErrno(errno);
    }
    if (ok) {
        fs::rename(temporary, path, ec);
        if (!ec) return FileStatus::Ok;
        status = statusForErrno(ec.value());
    }
    fs::remove(temporary, ec);
    return status;
}

} // namespace korval::host
