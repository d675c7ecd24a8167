#pragma once
// Files on disk for the hosts that have a file system. Reading never waits and never
// spins: the file is opened without blocking and read only when it is a regular file (a
// link to one is fine), at most the bytes asked for, so a FIFO, /dev/zero or a huge
// sparse file costs no more than a small file. Replacing goes through
// writeFileAtomically, so a failed save leaves the old file as it was. Each failure
// writes one line to standard error: the file, what went wrong, what happens instead.
#include <cstddef>
#include <functional>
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

    // Also tells a failed save here (a window's title), in the same words: started from
    // a menu, nobody reads standard error.
    void tellFailedSaves(std::function<void(const std::string&)> tell) { tellFailedSave_ = std::move(tell); }

private:
    void report(const std::string& line) const;
    std::string program_;
    std::function<void(const std::string&)> tellFailedSave_;
};

// The first `limit` bytes of a small file of settings by the same rules (a regular file
// only, never waiting); nothing when it cannot be read.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit);

} // namespace korval::host
