#pragma once
// Files held in memory, for tests that run the program without a disk: a read of a
// name never written is "not found", and a replacement always succeeds.
#include <map>
#include <string>

#include "device/storage.h"

namespace korval::test {

class MemoryStorage final : public Storage {
public:
    FileStatus read(const std::string& path, std::size_t limit, std::string& contents) override {
        const auto it = files.find(path);
        if (it == files.end()) return FileStatus::NotFound;
        contents = it->second.substr(0, limit);
        return FileStatus::Ok;
    }
    FileStatus replace(const std::string& path, std::string_view contents) override {
        files[path] = std::string(contents);
        return FileStatus::Ok;
    }

    std::map<std::string, std::string> files;
};

} // namespace korval::test
