// Reading the start of a regular file on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/atomic_file.h"
#include "common/read_regular_file.h"

namespace korval::host {

namespace {

ReadOutcome failedRead(int err) { return {statusForErrno(err), errnoText(err), false}; }

ReadOutcome notAFile(const struct stat& st) {
    return {FileStatus::IsDirectory, "it is " + describeFileType(st.st_mode) + ", not a regular file", false};
}

} // namespace

// Looking before opening means a device or a FIFO is never opened at all; the open
// cannot wait either, and what was opened is looked at again in case the name was
// swapped in between.
ReadOutcome readRegularFile(const std::string& path, std::size_t limit, std::string& contents) {
    struct stat st{};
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

} // namespace korval::host
