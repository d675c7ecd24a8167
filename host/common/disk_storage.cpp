#include "common/disk_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/atomic_file.h"

namespace korval::host {

namespace {

struct ReadOutcome {
    FileStatus status = FileStatus::Ok;
    std::string problem;
    bool cut = false;   // the file holds more than was read
};

ReadOutcome failedRead(int err) { return {statusForErrno(err), errnoText(err), false}; }

ReadOutcome notAFile(const struct stat& st) {
    return {FileStatus::IsDirectory, "it is " + describeFileType(st.st_mode) + ", not a regular file", false};
}

// Looking before opening means a device or a FIFO is never opened at all; the open
// cannot wait either, and what was opened is looked at again in case the name was
// swapped in between.
ReadOutcome readRegularFile(const std::string& path, std::size_t limit, std::string& contents) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        return err == ENOENT ? ReadOutcome{FileStatus::NotFound, errnoText(err), false} : failedRead(err);
    }
    if (!S_ISREG(st.st_mode)) return notAFile(st);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failedRead(errno);
    ReadOutcome out;
    if (fstat(fd, &st) != 0) {
        out = failedRead(errno);
    } else if (!S_ISREG(st.st_mode)) {
        out = notAFile(st);
    } else {
        char buf[4096];
        while (contents.size() < limit) {
            const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - contents.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                out = failedRead(errno);
                break;
            }
            if (n == 0) break;
            contents.append(buf, static_cast<std::size_t>(n));
        }
        out.cut = out.status == FileStatus::Ok && static_cast<std::size_t>(st.st_size) > contents.size();
    }
    (void)close(fd);
    return out;
}

} // namespace

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    std::string contents;
    if (readRegularFile(path, limit, contents).status != FileStatus::Ok) return std::nullopt;
    return contents;
}

void DiskStorage::report(const std::string& line) const {
    (void)std::fprintf(stderr, "%s: %s\n", program_.c_str(), line.c_str());
}

FileStatus DiskStorage::read(const std::string& path, std::size_t limit, std::string& contents) {
    contents.clear();
    const ReadOutcome r = readRegularFile(path, limit, contents);
    // A missing file is no failure: the built-in figures take its place.
    if (r.status != FileStatus::Ok && r.status != FileStatus::NotFound) {
        contents.clear();
        report("cannot read " + path + ": " + r.problem + "; the figures stay as they were");
    } else if (r.cut) {
        report(path + " is longer than " + std::to_string(limit) + " bytes; only its first " +
               std::to_string(contents.size()) + " are read");
    }
    return r.status;
}

FileStatus DiskStorage::replace(const std::string& path, std::string_view contents) {
    const WriteOutcome w = writeFileAtomically(path, contents);
    if (!w.ok())
        report("cannot save " + path + ": " + w.problem + (w.existed ? "; the old file is kept" : "; no file was made"));
    return w.status;
}

} // namespace korval::host
