// What the POSIX and the Windows hosts share of file errors: the meaning of an errno.
#include "common/atomic_file.h"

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

} // namespace korval::host
