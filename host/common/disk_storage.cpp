/*
 * Reads and saves whole files for the program, turning the outcome of each operation into a status
 * for the caller and, where the user should know, a line on stderr. A failed save is also passed
 * to a callback if one is set.
 */
#include "common/disk_storage.h"

#include <cstdio>

#include "common/atomic_file.h"
#include "common/read_regular_file.h"

namespace korval::host {

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    std::string contents;
    // Every failure, a missing file included, looks the same to the caller: the reason is dropped.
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
        // Bytes read before the failure must not pass for the file's contents.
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
    if (!w.ok()) {
        // Whether a file was there before decides what the user is told about the state of the
        // disk.
        const std::string line =
            "cannot save " + path + ": " + w.problem + (w.existed ? "; the old file is kept" : "; no file was made");
        report(line);
        if (tellFailedSave_) tellFailedSave_(line);
    }
    return w.status;
}

} // namespace korval::host
