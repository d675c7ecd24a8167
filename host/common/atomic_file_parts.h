#pragma once
// What each system's writeFileAtomically (atomic_file_posix.cpp, atomic_file_windows.cpp)
// shares. The temporary files a save makes beside its target are named the target's
// name, a dot, twelve random letters and ".tmp", and the clean-up after a crash knows
// its own leftovers by that.
#include <string>
#include <string_view>
#include <utility>

#include "common/atomic_file.h"

namespace korval::host {

// A fresh name for a temporary beside the file named `base`, drawn from the system's
// random source so that nobody can guess it.
std::string randomTemporaryName(const std::string& base);

// Whether `name` is one randomTemporaryName(base) could have made.
bool isOurTemporaryName(std::string_view name, const std::string& base);

// A save in progress renames or removes its temporary within moments, so one that has
// not changed for this long is left over from a crash and the next save removes it.
constexpr long long STALE_TEMPORARY_SECONDS = 60;

inline WriteOutcome failed(WriteOutcome out, FileStatus status, std::string problem) {
    out.status = status;
    out.problem = std::move(problem);
    return out;
}

} // namespace korval::host
