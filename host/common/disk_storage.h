#pragma once
// Files on disk for the hosts that have a file system: the figures file is read whole
// and replaced by writing a new file beside it that is renamed over the old one only
// once it is completely written.
#include "device/storage.h"

namespace korval::host {

class DiskStorage final : public Storage {
public:
    FileStatus read(const std::string& path, std::size_t limit, std::string& contents) override;
    FileStatus replace(const std::string& path, std::string_view contents) override;
};

} // namespace korval::host
