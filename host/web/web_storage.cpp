#include "web/web_storage.h"

#include <algorithm>

#include "web/page.h"

namespace korval::web {

namespace {

std::string keyOf(const std::string& path) { return "korval." + path; }

} // namespace

FileStatus WebStorage::read(const std::string& path, std::size_t limit, std::string& contents) {
    const std::string key = keyOf(path);
    const int size = korval_page_storage_size(key.c_str());
    // A page whose storage is switched off has no figures file, as a fresh disk has none.
    if (size < 0) return FileStatus::NotFound;
    const std::size_t n = std::min(static_cast<std::size_t>(size), limit);
    contents.assign(n, '\0');
    korval_page_storage_copy(key.c_str(), contents.data(), static_cast<int>(n));
    return FileStatus::Ok;
}

FileStatus WebStorage::replace(const std::string& path, std::string_view contents) {
    const std::string key = keyOf(path);
    switch (korval_page_storage_write(key.c_str(), contents.data(), static_cast<int>(contents.size()))) {
    case 0: return FileStatus::Ok;
    case 1: return FileStatus::DiskFull;
    default: return FileStatus::Denied;
    }
}

} // namespace korval::web
