#include "device/files.h"

#include "device/failure.h"

namespace korval {

namespace {

bool isBlank(int c) { return c == ' ' || c == '\t'; }

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// The failure code for what a storage reported.
int failureCodeFor(FileStatus status) {
    switch (status) {
    case FileStatus::Ok: return 0;
    case FileStatus::NotFound: return failure::FILE_NOT_FOUND;
    case FileStatus::PathNotFound: return failure::PATH_NOT_FOUND;
    case FileStatus::IsDirectory: return failure::PATH_FILE_ACCESS;
    case FileStatus::Denied: return failure::PERMISSION_DENIED;
    case FileStatus::DiskFull: return failure::DISK_FULL;
    case FileStatus::TooManyFiles: return failure::TOO_MANY_FILES;
    case FileStatus::BadName: return failure::BAD_FILE_NAME;
    case FileStatus::IoError: return failure::DEVICE_IO_ERROR;
    }
    return failure::DEVICE_IO_ERROR;
}

} // namespace

FileChannel::~FileChannel() { close(); }

void FileChannel::openForInput(const std::string& name) {
    close();
    std::string contents;
    const FileStatus status = storage_.read(name, READ_LIMIT, contents);
    if (status != FileStatus::Ok) fail(failureCodeFor(status));
    buffer_ = std::move(contents);
    // Editors on Windows begin a UTF-8 file with a byte order mark; it is no part of
    // the first number.
    pos_ = buffer_.starts_with(UTF8_BOM) ? UTF8_BOM.size() : 0;
    mode_ = Mode::Reading;
}

void FileChannel::openForOutput(const std::string& name) {
    close();
    name_ = name;
    buffer_.clear();
    mode_ = Mode::Writing;
}

int FileChannel::nextChar() {
    if (pos_ >= buffer_.size()) return -1;
    return static_cast<unsigned char>(buffer_[pos_++]);
}

// After an item: one comma, or a carriage return with the line feed after it, is
// consumed; anything else is left for the next item.
void FileChannel::skipLineEnd(int c) {
    while (c != -1 && isBlank(c)) c = nextChar();
    if (c == '\r') {
        if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
    } else if (c != ',' && c != -1) {
        --pos_;
    }
}

Ext FileChannel::readNumber(Precision target) {
    if (mode_ != Mode::Reading) fail(failure::BAD_FILE_NUMBER);
    int c = nextChar();
    // Blanks and line ends before an item are skipped, so a hand-edited file with the
    // numbers on separate lines still reads.
    while (c != -1 && (isBlank(c) || c == '\r' || c == '\n')) c = nextChar();
    if (c == -1) fail(failure::INPUT_PAST_END);
    std::string item;
    while (c != -1 && c != ',' && c != ' ' && c != '\r' && c != '\n') {
        // A number never needs more; the rest of an absurdly long item is read and dropped.
        if (item.size() < 4096) item.push_back(static_cast<char>(c));
        c = nextChar();
    }
    skipLineEnd(c);
    const ParsedNumber n = parseNumber(item, target);
    if (n.overflow) fail(failure::OVERFLOW);
    return n.value;
}

void FileChannel::writeLine(std::string_view line) {
    if (mode_ != Mode::Writing) fail(failure::BAD_FILE_NUMBER);
    buffer_.append(line);
    buffer_.append("\r\n");
}

void FileChannel::close() {
    const Mode was = mode_;
    mode_ = Mode::Closed;
    // Nothing written, nothing saved: the old file stays.
    if (was == Mode::Writing && !buffer_.empty()) (void)storage_.replace(name_, buffer_);
    buffer_.clear();
    pos_ = 0;
}

} // namespace korval
