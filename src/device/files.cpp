#include "device/files.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "device/failure.h"

namespace korval {

namespace fs = std::filesystem;

namespace {

int codeForErrno(int err, int fallback) {
    const auto e = std::error_code(err, std::generic_category());
    if (e == std::errc::no_such_file_or_directory) return failure::PATH_NOT_FOUND;
    if (e == std::errc::permission_denied || e == std::errc::operation_not_permitted ||
        e == std::errc::read_only_file_system)
        return failure::PERMISSION_DENIED;
    if (e == std::errc::no_space_on_device || e == std::errc::file_too_large) return failure::DISK_FULL;
    if (e == std::errc::is_a_directory) return failure::PATH_FILE_ACCESS;
    if (e == std::errc::too_many_files_open || e == std::errc::too_many_files_open_in_system)
        return failure::TOO_MANY_FILES;
    if (e == std::errc::filename_too_long) return failure::BAD_FILE_NAME;
    return fallback;
}

bool isBlank(int c) { return c == ' ' || c == '\t'; }

} // namespace

FileChannel::~FileChannel() { close(); }

void FileChannel::openForInput(const std::string& name) {
    close();
    std::error_code ec;
    const auto st = fs::status(name, ec);
    if (st.type() == fs::file_type::not_found) fail(failure::FILE_NOT_FOUND);
    if (st.type() == fs::file_type::directory) fail(failure::PATH_FILE_ACCESS);
    errno = 0;
    file_ = std::fopen(name.c_str(), "rb");
    if (file_ == nullptr) fail(codeForErrno(errno, failure::DEVICE_IO_ERROR));
    writing_ = false;
}

void FileChannel::openForOutput(const std::string& name) {
    close();
    std::error_code ec;
    if (fs::is_directory(name, ec)) fail(failure::PATH_FILE_ACCESS);
    // The new contents go to a file beside the target; close() renames it over the
    // target only after every write succeeded.
    temporary_ = name + ".new";
    errno = 0;
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (file_ == nullptr) {
        const int code = codeForErrno(errno, failure::DEVICE_IO_ERROR);
        temporary_.clear();
        fail(code);
    }
    target_ = name;
    writing_ = true;
    writeFailed_ = false;
    wroteLine_ = false;
}

Ext FileChannel::readNumber(Precision target) {
    if (file_ == nullptr || writing_) fail(failure::BAD_FILE_NUMBER);
    int c = std::fgetc(file_);
    // Blanks and line ends before an item are skipped, so a hand-edited file with the
    // numbers on separate lines still reads.
    while (c != EOF && (isBlank(c) || c == '\r' || c == '\n')) c = std::fgetc(file_);
    if (c == EOF) {
        if (std::ferror(file_)) fail(failure::DEVICE_IO_ERROR);
        fail(failure::INPUT_PAST_END);
    }
    std::string item;
    while (c != EOF && c != ',' && c != ' ' && c != '\r' && c != '\n') {
        // A number never needs more; the rest of an absurdly long item is read and dropped.
        if (item.size() < 4096) item.push_back(static_cast<char>(c));
        c = std::fgetc(file_);
    }
    while (c != EOF && isBlank(c)) c = std::fgetc(file_);
    if (c == '\r') {
        c = std::fgetc(file_);
        if (c != '\n' && c != EOF) (void)std::ungetc(c, file_);
    } else if (c != ',' && c != EOF) {
        (void)std::ungetc(c, file_);
    }
    const ParsedNumber n = parseNumber(item, target);
    if (n.overflow) fail(failure::OVERFLOW);
    return n.value;
}

void FileChannel::writeLine(std::string_view line) {
    if (file_ == nullptr || !writing_) fail(failure::BAD_FILE_NUMBER);
    errno = 0;
    const bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
                    std::fwrite("\r\n", 1, 2, file_) == 2 && std::fflush(file_) == 0;
    if (!ok) {
        writeFailed_ = true;
        fail(codeForErrno(errno, failure::DEVICE_IO_ERROR));
    }
    wroteLine_ = true;
}

void FileChannel::close() {
    if (file_ == nullptr) return;
    std::FILE* f = file_;
    file_ = nullptr;
    const bool closed = std::fclose(f) == 0;
    if (!writing_) return;
    writing_ = false;
    std::error_code ec;
    if (closed && wroteLine_ && !writeFailed_) {
        fs::rename(temporary_, target_, ec);
        if (!ec) return;
    }
    fs::remove(temporary_, ec);
}

} // namespace korval
