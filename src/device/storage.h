#pragma once
// Where files live. The core never touches a file system itself: a host hands it a
// Storage (disk files on the desktop, the browser's storage on a web page), and the
// file channels read and replace whole small files through it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korval {

enum class FileStatus : std::uint8_t {
    Ok,
    NotFound, // nothing of that name
    PathNotFound, // a folder on the way is missing
    IsDirectory, // the name is a folder, or otherwise no file the program can use
    Denied, // not allowed, or read-only
    DiskFull, // no room, or a file-size limit
    TooManyFiles, // no file handle left
    BadName, // a name the system cannot use
    IoError, // anything else
};

class Storage {
public:
    virtual ~Storage() = default;
    // The file's first `limit` bytes (all of it when shorter) into `contents`.
    virtual FileStatus read(const std::string& path, std::size_t limit, std::string& contents) = 0;
    // The file's contents become `contents` as one change: after any failure the old
    // file (or its absence) is left as it was.
    virtual FileStatus replace(const std::string& path, std::string_view contents) = 0;
};

} // namespace korval
