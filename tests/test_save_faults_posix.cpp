// What a save meets, end to end: a full disk, links, FIFOs and devices planted at the
// figures file's name or its temporaries', two savers and a reader at once, leftovers of
// a crash; and the simulator's dumps written into devices and FIFOs. A save ends with
// one whole file, new or old, and says why when it is the old one.
#include <gtest/gtest.h>

#include "figures_faults_posix.h"

namespace {

// ---------------------------------------------------------------- what a save meets

fs::perms modeOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

// The names a save may leave behind: none, anywhere under the test's directory.
std::vector<std::string> leftTemporaries(const fs::path& dir) {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".tmp") left.push_back(e.path().string());
    return left;
}

enum class Needs { Nothing, Root };

struct SaveFault {
    const char* name;
    Needs needs;
    std::function<void(const TempDir&)> make;
    const char* wrapper; // words before korval-sim; every run is bounded, so a hang fails
    bool saved; // whether the defaults' line reaches the file (through a link too)
    const char* logs; // part of the one line on standard error when the save fails
    std::function<void(const TempDir&)> check; // what else must hold afterwards
};

constexpr const char* BOUNDED = "timeout 20";

void victimIn(const TempDir& d) {
    fs::create_directory(d.path() / "other");
    d.write("other/victim", "secret\r\n");
    fs::permissions(d.path() / "other/victim", fs::perms::owner_read | fs::perms::owner_write);
}

void victimUntouched(const TempDir& d) {
    EXPECT_EQ(readFile(d.path() / "other/victim"), "secret\r\n");
    EXPECT_EQ(modeOf(d.path() / "other/victim"), fs::perms::owner_read | fs::perms::owner_write);
}

const SaveFault SAVE_FAULTS[] = {
    // The temporary name used to be fixed: whatever is planted there stays as it is.
    {"plantedLinkAtTheOldTemporaryName", Needs::Nothing,
     [](const TempDir& d) {
         victimIn(d);
         fileOf(d, OLD_LINE);
         fs::create_symlink("other/victim", d / "KORVALDT.DAT.new");
     },
     BOUNDED, true, nullptr,
     [](const TempDir& d) {
         victimUntouched(d);
         EXPECT_EQ(fs::read_symlink(d / "KORVALDT.DAT.new"), "other/victim");
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d.figures())));
     }},
    {"fifoAtTheOldTemporaryName", Needs::Nothing,
     [](const TempDir& d) {
         fileOf(d, OLD_LINE);
         makeFifo(d / "KORVALDT.DAT.new");
     },
     BOUNDED, true, nullptr, [](const TempDir& d) { EXPECT_TRUE(fs::is_fifo(d / "KORVALDT.DAT.new")); }},
    // Made read-only, the file is refused even to root.
    {"readOnlyFile", Needs::Nothing,
     [](const TempDir& d) {
         fileOf(d, OLD_LINE);
         fs::permissions(d.figures(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     BOUNDED, false, "the old file is kept",
     [](const TempDir& d) {
         EXPECT_EQ(modeOf(d.figures()), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     }},
    // Another user's file in a folder everyone may write: the rename would work, the
    // file may not be written, so it is not replaced.
    {"fileTheUserMayNotWrite", Needs::Root,
     [](const TempDir& d) {
         fs::permissions(d.path(), fs::perms::all);
         fileOf(d, OLD_LINE);
         fs::permissions(d.figures(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
     },
     "timeout 20 setpriv --reuid=65534 --regid=65534 --clear-groups --", false,
     "Permission denied; the old file is kept", nullptr},
    {"privateFileStaysPrivate", Needs::Nothing,
     [](const TempDir& d) {
         fileOf(d, OLD_LINE);
         fs::permissions(d.figures(), fs::perms::owner_read | fs::perms::owner_write);
     },
     BOUNDED, true, nullptr,
     [](const TempDir& d) { EXPECT_EQ(modeOf(d.figures()), fs::perms::owner_read | fs::perms::owner_write); }},
    {"ownerAndGroupAreKept", Needs::Root,
     [](const TempDir& d) {
         fileOf(d, OLD_LINE);
         if (chown(d.figures().c_str(), 65534, 65534) != 0) throw std::runtime_error("chown failed");
         fs::permissions(d.figures(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
     },
     BOUNDED, true, nullptr,
     [](const TempDir& d) {
         struct stat st{};
         ASSERT_EQ(stat(d.figures().c_str(), &st), 0);
         EXPECT_EQ(st.st_uid, 65534u);
         EXPECT_EQ(st.st_gid, 65534u);
         EXPECT_EQ(st.st_mode & 07777, 0640u);
     }},
    {"newFileTakesTheUmask", Needs::Nothing, [](const TempDir&) {},
     "timeout 20 /bin/sh -c 'umask 027; exec \"$0\" \"$@\"'", true, nullptr,
     [](const TempDir& d) {
         EXPECT_EQ(modeOf(d.figures()), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
     }},
    // Reading follows the link, and so does saving: the target is replaced in its own
    // folder, keeping its bits, and the link stays a link.
    {"linkedFiguresFile", Needs::Nothing,
     [](const TempDir& d) {
         fs::create_directory(d.path() / "elsewhere");
         d.write("elsewhere/real.dat", OLD_LINE);
         fs::permissions(d.path() / "elsewhere/real.dat", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink("elsewhere/real.dat", d.figures());
     },
     BOUNDED, true, nullptr,
     [](const TempDir& d) {
         EXPECT_EQ(fs::read_symlink(d.figures()), "elsewhere/real.dat");
         EXPECT_EQ(readFile(d.path() / "elsewhere/real.dat"), DEFAULTS_LINE);
         EXPECT_EQ(entries(d.path() / "elsewhere"), std::vector<std::string>{"real.dat"});
         EXPECT_EQ(modeOf(d.path() / "elsewhere/real.dat"), fs::perms::owner_read | fs::perms::owner_write);
     }},
    // No trap here: the program itself must survive SIGXFSZ.
    {"fileSizeLimit", Needs::Nothing, [](const TempDir& d) { fileOf(d, OLD_LINE); }, "timeout 20 prlimit --fsize=10 --",
     false, "File too large; the old file is kept", nullptr},
    {"fifoAtTheFile", Needs::Nothing, [](const TempDir& d) { makeFifo(d.figures()); }, BOUNDED, false,
     "it is a FIFO, not a regular file; the old file is kept",
     [](const TempDir& d) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(d.figures()))); }},
    {"linkToDevZero", Needs::Nothing, [](const TempDir& d) { fs::create_symlink("/dev/zero", d.figures()); }, BOUNDED,
     false, "it is a character device, not a regular file",
     [](const TempDir& d) {
         EXPECT_EQ(fs::read_symlink(d.figures()), "/dev/zero");
         EXPECT_TRUE(fs::is_character_file("/dev/zero"));
     }},
};

std::ostream& operator<<(std::ostream& os, const SaveFault& c) { return os << c.name; }

class SaveFaults : public ::testing::TestWithParam<SaveFault> {};

TEST_P(SaveFaults, SaveEndsWithOneWholeFileOrTheOldOneAndSaysWhy) {
    const SaveFault& c = GetParam();
    if (c.needs == Needs::Root && (!runsAsRoot() || !unprivilegedWrapper()))
        GTEST_SKIP() << "needs root (and setpriv) to make a file of another user";
    TempDir dir;
    c.make(dir);
    const bool regular = fs::is_regular_file(dir.figures());
    const std::string old = regular ? readFile(dir.figures()) : "";
    const Outcome r = runBinary(c.wrapper, dir, SAVE_SECONDS, SAVE_KEYS);
    // Ended normally, by the time limit: not killed by a signal nor stopped by timeout.
    EXPECT_EQ(r.status, 0) << r.log;
    expectMainScreen(r);
    if (c.saved) {
        EXPECT_EQ(readFile(dir.figures()), DEFAULTS_LINE);
        EXPECT_EQ(r.log.find("cannot save"), std::string::npos) << r.log;
    } else {
        if (regular) {
            EXPECT_TRUE(readFile(dir.figures()) == old);
        }
        EXPECT_NE(r.log.find("cannot save " + dir.figures().string() + ": "), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(c.logs), std::string::npos) << r.log;
    }
    EXPECT_EQ(leftTemporaries(dir.path()), std::vector<std::string>{});
    if (c.check) c.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFaults, ::testing::ValuesIn(SAVE_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

// Two savers in one folder, each with its own line, and a reader beside them: the file
// is always one whole line of one of them, never empty, never a mix.
TEST(FiguresFileFaults, TwoSaversAndAReaderOnlyEverSeeOneWholeLine) {
    TempDir dir;
    const std::string path = dir.figures().string();
    const std::string lines[2] = {OLD_LINE, DEFAULTS_LINE};
    writeFile(path, lines[0]);
    std::atomic<bool> done{false};
    std::atomic<int> failedSaves{0}, reads{0};
    std::mutex seenLock;
    std::vector<std::string> seen;
    std::thread reader([&] {
        while (!done) {
            const std::string now = readFile(path);
            ++reads;
            if (now != lines[0] && now != lines[1]) {
                const std::lock_guard<std::mutex> lock(seenLock);
                seen.push_back(now);
            }
        }
    });
    auto saver = [&](int who) {
        korval::host::DiskStorage storage;
        for (int i = 0; i < 400; ++i)
            if (storage.replace(path, lines[who]) != korval::FileStatus::Ok) ++failedSaves;
    };
    std::thread first(saver, 0), second(saver, 1);
    first.join();
    second.join();
    done = true;
    reader.join();
    EXPECT_EQ(failedSaves, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(seen, std::vector<std::string>{});
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{korval::FIGURES_FILE});
}

// Whatever is already at a temporary name, a link, a FIFO or a file, is passed over
// untouched: the create is exclusive. Here the names are forced to the planted ones.
TEST(FiguresFileFaults, ATakenTemporaryNameIsNeverFollowedNorOpened) {
    TempDir dir;
    victimIn(dir);
    writeFile(dir.figures(), OLD_LINE);
    fs::create_symlink("other/victim", dir / "planted-link");
    makeFifo(dir / "planted-fifo");
    dir.write("planted-file", "mine\r\n");
    const std::vector<std::string> names = {"planted-link", "planted-fifo", "planted-file", "fresh"};
    std::vector<std::string> tried;
    const korval::host::TemporaryNames forced = [&](const std::string& base) {
        EXPECT_EQ(base, korval::FIGURES_FILE);
        tried.push_back(names[tried.size() % names.size()]);
        return tried.back();
    };
    const auto w =
        korval::host::writeFileAtomically(dir.figures(), DEFAULTS_LINE, korval::host::NotAFile::Refuse, forced);
    EXPECT_TRUE(w.ok()) << w.problem;
    EXPECT_EQ(tried, names);
    EXPECT_EQ(readFile(dir.figures()), DEFAULTS_LINE);
    victimUntouched(dir);
    EXPECT_TRUE(fs::is_symlink(dir / "planted-link"));
    EXPECT_TRUE(fs::is_fifo(dir / "planted-fifo"));
    EXPECT_EQ(readFile(dir / "planted-file"), "mine\r\n");
    EXPECT_FALSE(fs::exists(dir / "fresh"));

    // When every name is taken the save fails and the file stays as it was.
    const auto taken =
        korval::host::writeFileAtomically(dir.figures(), OLD_LINE, korval::host::NotAFile::Refuse,
                                          [](const std::string&) { return std::string("planted-link"); });
    EXPECT_FALSE(taken.ok());
    EXPECT_EQ(readFile(dir.figures()), DEFAULTS_LINE);
    victimUntouched(dir);
}

// A save removes what a crashed or cut-off save of ours left: our temporary names a
// minute old. A save in progress elsewhere (a fresh name), names of another form, links
// and what is not a regular file stay as they are.
TEST(FiguresFileFaults, ASaveRemovesOnlyOurOwnStaleTemporaries) {
    TempDir dir;
    victimIn(dir);
    writeFile(dir.figures(), OLD_LINE);
    const std::string base = std::string(korval::FIGURES_FILE) + ".";
    const auto age = [&](const std::string& name, int seconds) {
        const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    struct Planted {
        std::string name;
        int ageSeconds;
        bool removed;
    };
    const std::vector<Planted> files = {
        {base + "Ab3dEf9hIj0K.tmp", 3600, true}, // left by a crash an hour ago
        {base + "zzzzzzzzzzzz.tmp", 61, true},       {base + "Ab3dEf9hIj0L.tmp", 5, false}, // another save under way
        {base + "Ab3dEf9hIj0.tmp", 3600, false}, // not a name of ours: one letter short
        {base + "Ab3dEf9hIj0K!.tmp", 3600, false},   {base + "Ab3dEf9-Ij0K.tmp", 3600, false},
        {"OTHER.DAT.Ab3dEf9hIj0K.tmp", 3600, false}, {base + "Ab3dEf9hIj0K.bak", 3600, false},
    };
    for (const auto& f : files) {
        dir.write(f.name, "half a li");
        age(f.name, f.ageSeconds);
    }
    const std::string link = base + "LinkLinkLink.tmp", fifo = base + "FifoFifoFifo.tmp";
    fs::create_symlink("other/victim", dir / link);
    age(link, 3600);
    makeFifo(dir / fifo);
    age(fifo, 3600);

    const auto w = korval::host::writeFileAtomically(dir.figures(), DEFAULTS_LINE);
    ASSERT_TRUE(w.ok()) << w.problem;
    EXPECT_EQ(readFile(dir.figures()), DEFAULTS_LINE);
    for (const auto& f : files) EXPECT_EQ(fs::exists(dir / f.name), !f.removed) << f.name;
    EXPECT_TRUE(fs::is_symlink(dir / link));
    EXPECT_TRUE(fs::is_fifo(dir / fifo));
    victimUntouched(dir);
}

// ---------------------------------------------------------------- the simulator's dumps

struct DumpRun {
    int status = -1;
    std::string log;
};

DumpRun runDump(const TempDir& dir, const std::string& option, const fs::path& target) {
    const TempDir logDir("korval-log");
    const std::string logFile = logDir / "stderr";
    std::string cmd = "timeout 20 " + shellQuote(KORVAL_SIM_PATH);
    for (const auto& a : simArgs(dir, "1", nullptr)) cmd += " " + shellQuote(a);
    cmd += " " + option + " " + shellQuote(target.string()) + " 2>" + shellQuote(logFile);
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(logFile)};
}

struct DumpTarget {
    const char* name;
    // Makes the target; returns why the case cannot run here, or nothing.
    std::function<std::optional<std::string>(const fs::path&)> make;
    int status;
    const char* logs; // part of the line on standard error, for a failed dump
    std::function<void(const fs::path&)> check;
};

const DumpTarget DUMP_TARGETS[] = {
    // A device of the test's own, the same as /dev/null: written into, never replaced.
    {"characterDevice",
     [](const fs::path& t) -> std::optional<std::string> {
         if (!runsAsRoot()) return "making a device needs root";
         if (mknod(t.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return "mknod refused here";
         return std::nullopt;
     },
     0, nullptr, [](const fs::path& t) { EXPECT_TRUE(fs::is_character_file(t)); }},
    {"fifoNobodyReads",
     [](const fs::path& t) -> std::optional<std::string> {
         makeFifo(t);
         return std::nullopt;
     },
     1, "it is a FIFO that no program is reading", [](const fs::path& t) { EXPECT_TRUE(fs::is_fifo(t)); }},
    {"folder",
     [](const fs::path& t) -> std::optional<std::string> {
         fs::create_directory(t);
         return std::nullopt;
     },
     1, "it is a folder", [](const fs::path& t) { EXPECT_TRUE(fs::is_directory(t)); }},
    {"plantedLinkAtTheOldTemporaryName",
     [](const fs::path& t) -> std::optional<std::string> {
         std::ofstream(t.parent_path() / "victim") << "secret\r\n";
         fs::create_symlink("victim", t.string() + ".part");
         return std::nullopt;
     },
     0, nullptr,
     [](const fs::path& t) {
         EXPECT_EQ(readFile(t.parent_path() / "victim"), "secret\r\n");
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t)));
     }},
};

std::ostream& operator<<(std::ostream& os, const DumpTarget& c) { return os << c.name; }

class DumpFaults : public ::testing::TestWithParam<std::tuple<const char*, DumpTarget>> {};

TEST_P(DumpFaults, DumpWritesIntoADeviceOrFailsButNeverReplacesIt) {
    const auto& [option, c] = GetParam();
    TempDir dir, out("korval-out");
    const fs::path target = out.path() / "dump";
    if (auto skip = c.make(target)) GTEST_SKIP() << *skip;
    const DumpRun r = runDump(dir, option, target);
    EXPECT_EQ(r.status, c.status) << r.log;
    if (c.logs != nullptr) {
        EXPECT_NE(r.log.find("cannot write " + target.string() + ": " + c.logs), std::string::npos) << r.log;
    } else {
        EXPECT_EQ(r.log, "");
    }
    EXPECT_EQ(leftTemporaries(out.path()), std::vector<std::string>{});
    c.check(target);
}

INSTANTIATE_TEST_SUITE_P(Cases, DumpFaults,
                         ::testing::Combine(::testing::Values("--text", "--png", "--colors"),
                                            ::testing::ValuesIn(DUMP_TARGETS)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) + 2) + "_" + std::get<1>(info.param).name;
                         });

// A FIFO with a reader gets the whole dump, and stays a FIFO.
TEST(DumpFaults, FifoWithAReaderGetsTheWholeText) {
    TempDir dir, out("korval-out");
    const fs::path target = out.path() / "dump";
    makeFifo(target);
    // Opened first without waiting, so the dump finds a reader; 30 lines fit in the pipe.
    const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const DumpRun r = runDump(dir, "--text", target);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30);
    EXPECT_NE(text.find("U.S. NATIONAL DEBT - 1993"), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(target));
}

} // namespace
