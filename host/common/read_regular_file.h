#pragma once
// DiskStorage's reading, which each system does its own way (disk_storage_posix.cpp,
// disk_storage_windows.cpp): at most `limit` bytes of a regular file, never waiting,
// and nothing at all read from anything else.
#include <cstddef>
#include <string>

#include "device/storage.h"

namespace korval::host {

struct ReadOutcome {
    FileStatus status = FileStatus::Ok;
    std::string problem;
    bool cut = false; // the file holds more than was read
};

ReadOutcome readRegularFile(const std::string& path, std::size_t limit, std::string& contents);

} // namespace korval::host
