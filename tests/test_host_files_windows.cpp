// The figures file on Windows: saved through a temporary of our own and a move over the
// old file, read and written as bytes, and never put in place of a folder, a device or a
// read-only file. Runs in the Windows build, under Wine on the build machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/atomic_file.h"
#include "common/disk_storage.h"
#include "common/windows_files.h"
#include "program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using korval::FileStatus;
using korval::host::NotAFile;
using korval::host::writeFileAtomically;
using korval::test::readFile;
using korval::test::TempDir;

namespace {

const std::string OLD_LINE = "1,2,3\r\n";
const std::string NEW_LINE = "483000000000,4217332692117,112492216\r\n";

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string figures(const TempDir& dir) { return dir.figures().string(); }

} // namespace

// Every byte goes to the disk as it is and comes back as it is: CR LF stays CR LF, a
// lone LF or CR stays alone, and nothing ends the file early.
TEST(WindowsFiles, TheBytesAreWrittenAndReadBackExactly) {
    const std::vector<std::string> contents = {OLD_LINE, "1,2,3\n", "1,2,3\r\r\n", std::string("a\0b\x1a\r\n", 7),
                                               "\xEF\xBB\xBF"
                                               "4,5,6\r\n"};
    for (const auto& bytes : contents) {
        TempDir dir;
        const auto w = writeFileAtomically(figures(dir), bytes);
        ASSERT_TRUE(w.ok()) << w.problem;
        EXPECT_EQ(readFile(dir.figures()), bytes);
        korval::host::DiskStorage storage("test");
        std::string back;
        EXPECT_EQ(storage.read(figures(dir), 4096, back), FileStatus::Ok);
        EXPECT_EQ(back, bytes);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{korval::FIGURES_FILE});
    }
}

TEST(WindowsFiles, ASaveReplacesTheOldFileAndNamesAreUtf8) {
    TempDir dir;
    const std::string name = "Zahlen-\xC3\x84\xC3\xB6\xC3\xBC-\xE6\x97\xA5\xE6\x9C\xAC.dat";
    // u8path is deprecated since C++20 and GCC 14's library says so, but it still says
    // best what is meant here: the name from its UTF-8 bytes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const fs::path path = dir.path() / fs::u8path(name);
#pragma GCC diagnostic pop
    std::ofstream(path, std::ios::binary) << OLD_LINE;
    const auto w = writeFileAtomically(dir.str() + "\\" + name, NEW_LINE);
    ASSERT_TRUE(w.ok()) << w.problem;
    EXPECT_TRUE(w.existed);
    EXPECT_EQ(readFile(path), NEW_LINE);
    korval::host::DiskStorage storage("test");
    std::string back;
    EXPECT_EQ(storage.read(dir.str() + "/" + name, 4096, back), FileStatus::Ok);
    EXPECT_EQ(back, NEW_LINE);
}

// What is at the name and no file of ours to replace is left exactly as it is, and no
// temporary is left beside it.
TEST(WindowsFiles, ReadOnlyFilesFoldersAndDevicesAreNeverReplaced) {
    struct Case {
        const char* name;
        void (*plant)(const TempDir&);
        FileStatus status;
        void (*check)(const TempDir&);
    };
    const std::vector<Case> cases = {
        {"readOnlyFile",
         [](const TempDir& d) {
             d.write(korval::FIGURES_FILE, OLD_LINE);
             ASSERT_TRUE(SetFileAttributesW(d.figures().wstring().c_str(), FILE_ATTRIBUTE_READONLY));
         },
         FileStatus::Denied,
         [](const TempDir& d) {
             EXPECT_EQ(readFile(d.figures()), OLD_LINE);
             (void)SetFileAttributesW(d.figures().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
         }},
        {"folder", [](const TempDir& d) { fs::create_directory(d.figures()); }, FileStatus::IsDirectory,
         [](const TempDir& d) { EXPECT_TRUE(fs::is_directory(d.figures()) && fs::is_empty(d.figures())); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.plant(dir);
        const auto w = writeFileAtomically(figures(dir), NEW_LINE);
        EXPECT_EQ(w.status, c.status) << w.problem;
        EXPECT_TRUE(w.existed);
        EXPECT_FALSE(w.problem.empty());
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{korval::FIGURES_FILE});
        c.check(dir);
    }
}

TEST(WindowsFiles, DeviceNamesAreRefusedInAnyFolderAndNothingIsMade) {
    TempDir dir;
    for (const char* device : {"NUL", "nul", "CON", "con.dat", "AUX", "PRN", "COM1", "LPT1", "NUL.txt"}) {
        SCOPED_TRACE(device);
        const auto w = writeFileAtomically(dir / device, NEW_LINE);
        EXPECT_EQ(w.status, FileStatus::IsDirectory) << w.problem;
        korval::host::DiskStorage storage("test");
        std::string back;
        EXPECT_EQ(storage.read(dir / device, 4096, back), FileStatus::IsDirectory);
        EXPECT_EQ(back, "");
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // The simulator's dumps may go into a device: it is written, never replaced.
    EXPECT_TRUE(writeFileAtomically("NUL", NEW_LINE, NotAFile::WriteInto).ok());
    EXPECT_TRUE(writeFileAtomically(dir / "nul", NEW_LINE, NotAFile::WriteInto).ok());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Another program holding the old file open without letting it be replaced fails the
// move at the very end: the old file keeps its bytes and the temporary goes.
TEST(WindowsFiles, AFailedMoveKeepsTheOldFileWholeAndRemovesTheTemporary) {
    TempDir dir;
    dir.write(korval::FIGURES_FILE, OLD_LINE);
    korval::host::Handle holder;
    const korval::host::TemporaryNames lockThenName = [&](const std::string& base) {
        holder.reset(CreateFileW(dir.figures().wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(holder.valid());
        return base + ".LockedLocked.tmp";
    };
    const auto w = writeFileAtomically(figures(dir), NEW_LINE, NotAFile::Refuse, lockThenName);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(w.status, FileStatus::Denied) << w.problem;
    EXPECT_TRUE(w.existed);
    holder.close();
    EXPECT_EQ(readFile(dir.figures()), OLD_LINE);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{korval::FIGURES_FILE});

    // A temporary name that is taken is passed over, its file untouched.
    dir.write("taken", "mine\r\n");
    std::vector<std::string> names = {"taken", "fresh"};
    std::size_t next = 0;
    const auto taken = writeFileAtomically(figures(dir), NEW_LINE, NotAFile::Refuse,
                                           [&](const std::string&) { return names[next++ % names.size()]; });
    ASSERT_TRUE(taken.ok()) << taken.problem;
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(readFile(dir / "taken"), "mine\r\n");
    EXPECT_EQ(readFile(dir.figures()), NEW_LINE);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{korval::FIGURES_FILE, "taken"}));
}

// Another program that holds the file for a moment (a virus scanner, a backup) is
// waited for, whether it holds it without any sharing when the save begins or, letting
// it be read and written but not replaced, only when the new file is moved over it;
// one that goes on holding it refuses the save, the old file whole, no temporary left.
TEST(WindowsFiles, AFileHeldOpenForAMomentIsWaitedForAndOneHeldOnRefusesTheSave) {
    struct Case {
        const char* what;
        bool atTheMove; // taken when the temporary is named, else before the save
        bool released; // let go while the save waits, else only after it
    };
    const std::vector<Case> cases = {
        {"held without sharing for a moment", false, true},
        {"held without sharing throughout", false, false},
        {"held against replacing for a moment at the move", true, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write(korval::FIGURES_FILE, OLD_LINE);
        korval::host::Handle holder;
        std::thread releaser;
        const auto hold = [&](DWORD share) {
            holder.reset(
                CreateFileW(dir.figures().wstring().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
            EXPECT_TRUE(holder.valid()) << c.what;
            if (c.released)
                releaser = std::thread([&] {
                    Sleep(150);
                    holder.close();
                });
        };
        if (!c.atTheMove) hold(0);
        const korval::host::TemporaryNames names = [&](const std::string& base) {
            if (c.atTheMove) hold(FILE_SHARE_READ | FILE_SHARE_WRITE);
            return base + ".HeldHeldHeld.tmp";
        };
        const auto w = writeFileAtomically(figures(dir), NEW_LINE, NotAFile::Refuse, names);
        if (releaser.joinable()) releaser.join();
        holder.close();
        EXPECT_EQ(w.ok(), c.released) << c.what << ": " << w.problem;
        if (!c.released) {
            EXPECT_EQ(w.status, FileStatus::Denied) << c.what << ": " << w.problem;
        }
        EXPECT_EQ(readFile(dir.figures()), c.released ? NEW_LINE : OLD_LINE) << c.what;
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{korval::FIGURES_FILE}) << c.what;
    }
}

// A save removes what a crashed save of ours left, our names a minute old; a save
// under way (a fresh name), names of another form and folders stay.
TEST(WindowsFiles, ASaveRemovesOnlyOurOwnStaleTemporaries) {
    TempDir dir;
    dir.write(korval::FIGURES_FILE, OLD_LINE);
    const std::string base = std::string(korval::FIGURES_FILE) + ".";
    struct Planted {
        std::string name;
        int ageSeconds;
        bool removed;
    };
    const std::vector<Planted> planted = {
        {base + "Ab3dEf9hIj0K.tmp", 3600, true},  {base + "zzzzzzzzzzzz.tmp", 61, true},
        {base + "Ab3dEf9hIj0L.tmp", 5, false},    {base + "Ab3dEf9hIj0.tmp", 3600, false},
        {base + "Ab3dEf9-Ij0K.tmp", 3600, false}, {"OTHER.DAT.Ab3dEf9hIj0K.tmp", 3600, false},
    };
    const auto now = fs::file_time_type::clock::now();
    for (const auto& p : planted) {
        dir.write(p.name, "half a li");
        fs::last_write_time(dir.path() / p.name, now - std::chrono::seconds(p.ageSeconds));
    }
    const std::string folder = base + "FoldFoldFold.tmp";
    fs::create_directory(dir.path() / folder);
    {
        // A folder's time is set through a handle of its own: the C++ library cannot.
        const korval::host::Handle h(CreateFileW((dir.path() / folder).wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(h.valid());
        const FILETIME old{0x12345678, 0x01c00000}; // in 1981
        ASSERT_TRUE(SetFileTime(h.get(), nullptr, nullptr, &old));
    }

    const auto w = writeFileAtomically(figures(dir), NEW_LINE);
    ASSERT_TRUE(w.ok()) << w.problem;
    EXPECT_EQ(readFile(dir.figures()), NEW_LINE);
    for (const auto& p : planted) EXPECT_EQ(fs::exists(dir.path() / p.name), !p.removed) << p.name;
    EXPECT_TRUE(fs::is_directory(dir.path() / folder));
}
