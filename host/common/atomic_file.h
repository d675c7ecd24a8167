#pragma once
// Writing a whole file so that no reader ever finds half of it and no failure loses the
// old one: the bytes go into a temporary file of our own, made with an exclusive create
// under an unpredictable name in the target's directory (a link or a FIFO planted at a
// name is never followed), flushed to disk, and renamed over the target; the directory
// is flushed after. On any failure the temporary is removed and the target is as it was.
//
// What the target is decides the rest. A symbolic link is followed to the file it names,
// which is replaced in its own directory. An existing file keeps its permission bits and,
// where the system lets us, its owner and group; one we may not write, or one with no
// write bit at all (even for root), is refused. A new file gets 0666 less the umask.
// Every host that writes files uses this one piece: the figures file, F12 screenshots,
// the simulator's dumps and korval's XDG autostart entry.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "device/storage.h"

namespace korval::host {

struct WriteOutcome {
    FileStatus status = FileStatus::Ok;
    std::string problem; // what went wrong, for a message; empty on success
    bool existed = false; // whether there was a file at the target before (it is kept)
    bool ok() const { return status == FileStatus::Ok; }
};

// What to do when the target exists and is no regular file (a device, a FIFO, a folder).
enum class NotAFile : std::uint8_t {
    Refuse, // fail, leaving it alone (the figures file, screenshots)
    WriteInto, // write straight into it when it opens for writing without waiting (dumps)
};

WriteOutcome writeFileAtomically(const std::string& path, std::string_view bytes, NotAFile notAFile = NotAFile::Refuse);

// The same with the temporary names drawn from `nextName` (given the target's file name)
// instead of at random, so a test can plant something at the very names that are tried.
using TemporaryNames = std::function<std::string(const std::string& base)>;
WriteOutcome writeFileAtomically(const std::string& path, std::string_view bytes, NotAFile notAFile,
                                 const TemporaryNames& nextName);

// Held across every save through the first writeFileAtomically above, which a forced
// end of the process must not cut short: holdAllSaves() waits for it.
class SaveInProgress {
public:
    SaveInProgress();
    ~SaveInProgress();
    SaveInProgress(const SaveInProgress&) = delete;
    SaveInProgress& operator=(const SaveInProgress&) = delete;
};

// Waits until no save is in progress, and lets none begin after: for a process about to
// end where it stands.
void holdAllSaves();

// What a system error number means for the program, and in words.
FileStatus statusForErrno(int err);
std::string errnoText(int err);
// "a FIFO", "a character device", ... for a POSIX file's st_mode.
std::string describeFileType(unsigned mode);

} // namespace korval::host
