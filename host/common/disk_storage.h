#pragma once
// Files on disk for the hosts that have a file system. Reading never waits and never
// spins: the file is opened without blocking and read only when it is a regular file (a
// link to one is fine), at most the bytes asked for, so a FIFO, /dev/zero or a huge
// sparse file costs no more than a small file. Replacing goes through
// writeFileAtomically, so a failed save leaves the old file as it was. Each failure
// writes one line to standard error: the file, what went wrong, what happens instead.
#include <cstddef>
#include <optional>
#include <string>

#include "device/storage.h"

namespace korval::host {

class DiskStorage final : public Storage {
public:
    // `program` begins each line on standard error.
    explicit DiskStorage(std::string program = "korval") : program_(std::move(program)) {}

    FileStatus read(const std::string& path, std::size_t limit, std::string& contents) override;
    FileStatus replace(const std::string& path, std::string_view contents) override;

private:
    void report(const std::string& line) const;
    std::string program_;
};

// The first `limit` bytes of a small file of settings by the same rules (a regular file
// only, never waiting); nothing when it cannot be read.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit);

} // namespace korval::host
