// writeFileAtomically on POSIX systems.
#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "common/atomic_file_parts.h"

namespace korval::host {

std::string describeFileType(unsigned mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

namespace {

// Links followed before the name counts as a loop, as the system's own limit.
constexpr int MAX_LINKS = 40;

// While a write runs, a file-size limit (SIGXFSZ) or a FIFO whose reader went away
// (SIGPIPE) must fail the write with EFBIG or EPIPE, not end the program. Both signals
// are sent to the writing thread, so blocking them there and taking any that came
// before unblocking leaves every other thread and the rest of the program as it was.
class QuietWriteSignals {
public:
    QuietWriteSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGXFSZ);
        sigaddset(&set_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~QuietWriteSignals() {
        const timespec now{0, 0};
        while (sigtimedwait(&set_, nullptr, &now) > 0) {}
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    QuietWriteSignals(const QuietWriteSignals&) = delete;
    QuietWriteSignals& operator=(const QuietWriteSignals&) = delete;

private:
    sigset_t set_{}, old_{};
};

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A crash or a power loss in the middle of a save leaves its temporary file behind for
// good; the next save removes it. Only regular files of exactly our names' form are
// touched, never what a link points to.
void removeStaleTemporaries(const std::string& folder, const std::string& base) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        if (!isOurTemporaryName(entry->d_name, base)) continue;
        struct stat st{};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || now - st.st_mtime < STALE_TEMPORARY_SECONDS) continue;
        (void)unlinkat(dirfd(dir), entry->d_name, 0);
    }
    (void)closedir(dir);
}

WriteOutcome failedWith(WriteOutcome out, int err, const std::string& context = "") {
    return failed(std::move(out), statusForErrno(err), errnoText(err) + context);
}

struct Target {
    std::string path; // the name after every link was followed
    bool exists = false;
    struct stat st{};
};

// Follows symbolic links from `path` to the name they finally lead to, which need not
// exist yet: a link to a missing file makes that file, as writing through it would.
bool resolve(const std::string& path, Target& target, WriteOutcome& out) {
    std::string p = path;
    for (int links = 0; links <= MAX_LINKS; ++links) {
        struct stat st{};
        if (lstat(p.c_str(), &st) != 0) {
            const int err = errno;
            if (err != ENOENT) {
                out = failedWith(out, err);
                return false;
            }
            target = {p, false, {}};
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = {p, true, st};
            return true;
        }
        std::string link(4096, '\0');
        const ssize_t n = readlink(p.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
            const int err = n < 0 ? errno : ENAMETOOLONG;
            out = failedWith(out, err);
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        if (link.front() != '/') link.insert(0, folderOf(p) + "/");
        p = std::move(link);
    }
    out = failedWith(out, ELOOP);
    return false;
}

// A file we may not write, or one nobody may (root would be allowed to, but a file
// made read-only is meant to stay as it is), is refused.
bool writable(const Target& target, WriteOutcome& out) {
    if (faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        const int err = errno;
        out = failedWith(out, err);
        return false;
    }
    if ((target.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        out = failed(out, FileStatus::Denied, "the file is read-only");
        return false;
    }
    return true;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// An exclusive create never opens what is already there, a link or a FIFO included,
// so each name tried is either ours alone or skipped.
int createTemporary(const std::string& folder, const std::string& base, mode_t mode, const TemporaryNames& nextName,
                    std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/" + nextName(base);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The rename is only lasting once the folder that holds the new name is on disk too. A
// folder that cannot be flushed (some file systems refuse) changes nothing for readers.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    (void)close(fd);
}

WriteOutcome replaceFile(const Target& target, std::string_view bytes, const TemporaryNames& nextName) {
    WriteOutcome out;
    out.existed = target.exists;
    const std::string folder = folderOf(target.path);
    std::string temporary;
    // A new file gets what the umask leaves of 0666, as any file the user makes; an old
    // one's bits are set on the temporary below, which nobody else can open meanwhile.
    const int fd = createTemporary(folder, nameOf(target.path), target.exists ? 0600 : 0666, nextName, temporary);
    if (fd < 0) {
        const int err = errno;
        return failedWith(
            out, err, " (making a new file in " + (folder == "." ? std::string("the current folder") : folder) + ")");
    }
    if (target.exists) {
        // Where the system lets us; a file of another user that we may write becomes ours.
        (void)fchown(fd, target.st.st_uid, target.st.st_gid);
        (void)fchmod(fd, target.st.st_mode & 07777);
    }
    int err = 0;
    if (!writeAll(fd, bytes) || fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && rename(temporary.c_str(), target.path.c_str()) != 0) err = errno;
    if (err != 0) {
        (void)unlink(temporary.c_str());
        return failedWith(out, err);
    }
    removeStaleTemporaries(folder, nameOf(target.path));
    syncFolder(folder);
    return out;
}

// A device or a FIFO is written as it is: it is never replaced by a file. Opening does
// not wait, so a FIFO nobody reads fails at once instead of hanging.
WriteOutcome writeInto(const Target& target, std::string_view bytes) {
    WriteOutcome out;
    out.existed = true;
    if (S_ISDIR(target.st.st_mode)) return failed(out, FileStatus::IsDirectory, "it is a folder");
    const int fd = open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENXIO && S_ISFIFO(target.st.st_mode))
            return failed(out, FileStatus::IoError, "it is a FIFO that no program is reading");
        return failedWith(out, err);
    }
    // Once a reader is there, a slow one is waited for rather than given half the bytes.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int err = writeAll(fd, bytes) ? 0 : errno;
    if (close(fd) != 0 && err == 0) err = errno;
    return err == 0 ? out : failedWith(out, err);
}

} // namespace

WriteOutcome writeFileAtomically(const std::string& path, std::string_view bytes, NotAFile notAFile,
                                 const TemporaryNames& nextName) {
    const QuietWriteSignals quiet;
    WriteOutcome out;
    Target target;
    if (path.empty()) return failed(out, FileStatus::BadName, "the name is empty");
    if (!resolve(path, target, out)) return out;
    if (target.exists && !S_ISREG(target.st.st_mode)) {
        if (notAFile == NotAFile::WriteInto) return writeInto(target, bytes);
        out.existed = true;
        return failed(out, FileStatus::IsDirectory,
                      "it is " + describeFileType(target.st.st_mode) + ", not a regular file");
    }
    if (target.exists && !writable(target, out)) {
        out.existed = true;
        return out;
    }
    return replaceFile(target, bytes, nextName);
}

} // namespace korval::host
