#pragma once
// Files kept in the browser's storage (localStorage), one entry per file named
// "korval." followed by the file's name, holding its bytes one per character. A page
// whose storage is refused or full gets the file statuses a disk would give, so the
// program reacts as it does on the desktop.
#include "device/storage.h"

namespace korval::web {

class WebStorage final : public Storage {
public:
    FileStatus read(const std::string& path, std::size_t limit, std::string& contents) override;
    FileStatus replace(const std::string& path, std::string_view contents) override;
};

} // namespace korval::web
