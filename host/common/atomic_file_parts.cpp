#include "common/atomic_file_parts.h"

#include <mutex>
#include <random>

namespace korval::host {

namespace {

constexpr char NAME_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t NAME_RANDOM_LENGTH = 12;
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";

// Never destroyed: a thread ending the process may take it while the process's exit
// runs the destructors of static objects.
std::mutex& saveMutex() {
    static auto* m = new std::mutex; // NOLINT(cppcoreguidelines-owning-memory): lives as long as the process
    return *m;
}

} // namespace

std::string randomTemporaryName(const std::string& base) {
    std::random_device random; // the system's random source: nobody can guess the name
    std::string name = base + ".";
    for (std::size_t i = 0; i < NAME_RANDOM_LENGTH; ++i) name += NAME_LETTERS[random() % (sizeof NAME_LETTERS - 1)];
    return name + std::string(TEMPORARY_SUFFIX);
}

bool isOurTemporaryName(std::string_view name, const std::string& base) {
    // The exact length is checked first, which keeps the fixed offsets below inside the name: for
    // base "a.dat" it is 5 + 1 + 12 + 4 = 22.
    if (name.size() != base.size() + 1 + NAME_RANDOM_LENGTH + TEMPORARY_SUFFIX.size()) return false;
    if (name.substr(0, base.size()) != base || name[base.size()] != '.') return false;
    if (name.substr(name.size() - TEMPORARY_SUFFIX.size()) != TEMPORARY_SUFFIX) return false;
    // The explicit length leaves out the closing NUL, which would otherwise pass as an allowed
    // letter.
    const std::string_view letters(NAME_LETTERS, sizeof NAME_LETTERS - 1);
    const std::string_view random = name.substr(base.size() + 1, NAME_RANDOM_LENGTH);
    return random.find_first_not_of(letters) == std::string_view::npos;
}

SaveInProgress::SaveInProgress() { saveMutex().lock(); }

SaveInProgress::~SaveInProgress() { saveMutex().unlock(); }

void holdAllSaves() { saveMutex().lock(); }

WriteOutcome writeFileAtomically(const std::string& path, std::string_view bytes, NotAFile notAFile) {
    const SaveInProgress saving;
    return writeFileAtomically(path, bytes, notAFile, randomTemporaryName);
}

} // namespace korval::host
