// What the POSIX and the Windows hosts share of file errors: the meaning of an errno
// and the names of file types.
#include "common/atomic_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace korval::host {

FileStatus statusForErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR: return FileStatus::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return FileStatus::Denied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: return FileStatus::DiskFull;
    case EISDIR: return FileStatus::IsDirectory;
    case EMFILE:
    case ENFILE: return FileStatus::TooManyFiles;
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return FileStatus::BadName;
    default: return FileStatus::IoError;
    }
}

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string describeFileType(unsigned mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
#ifdef S_ISSOCK
    if (S_ISSOCK(mode)) return "a socket";
#endif
    return "no regular file";
}

} // namespace korval::host
