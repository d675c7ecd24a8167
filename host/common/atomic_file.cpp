// What the POSIX and the Windows writeFileAtomically share: the temporary names, the
// meaning of an errno and the names of file types.
#include "common/atomic_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "common/atomic_file_parts.h"

namespace korval::host {

namespace {

constexpr char NAME_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t NAME_RANDOM_LENGTH = 12;
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";

} // namespace

std::string randomTemporaryName(const std::string& base) {
    std::random_device random;   // the system's random source: nobody can guess the name
    std::string name = base + ".";
    for (std::size_t i = 0; i < NAME_RANDOM_LENGTH; ++i) name += NAME_LETTERS[random() % (sizeof NAME_LETTERS - 1)];
    return name + std::string(TEMPORARY_SUFFIX);
}

bool isOurTemporaryName(std::string_view name, const std::string& base) {
    if (name.size() != base.size() + 1 + NAME_RANDOM_LENGTH + TEMPORARY_SUFFIX.size()) return false;
    if (name.substr(0, base.size()) != base || name[base.size()] != '.') return false;
    if (name.substr(name.size() - TEMPORARY_SUFFIX.size()) != TEMPORARY_SUFFIX) return false;
    const std::string_view letters(NAME_LETTERS, sizeof NAME_LETTERS - 1);
    const std::string_view random = name.substr(base.size() + 1, NAME_RANDOM_LENGTH);
    return random.find_first_not_of(letters) == std::string_view::npos;
}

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

WriteOutcome writeFileAtomically(const std::string& path, std::string_view bytes, NotAFile notAFile) {
    return writeFileAtomically(path, bytes, notAFile, randomTemporaryName);
}

} // namespace korval::host
