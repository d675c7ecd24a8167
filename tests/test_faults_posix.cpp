// Faults of the figures file, end to end: the program runs in the simulator over a file
// that is missing, damaged or unreadable, or in a folder it cannot write, and must still
// build its screen, hold the figures the reading rules give (a failed read keeps the
// previous values, zero at the first start), end normally, and never lose the old file
// when a save fails.
//
// Most cases run in process. Those that need what only a separate process can have (a
// file-size limit, another user, a private read-only mount) run the korval-sim binary.
#include <gtest/gtest.h>

#include "figures_faults_posix.h"

namespace {

// ---------------------------------------------------------------- reading

TEST(FiguresFileFaults, MissingFileShowsTheDefaultsAndCreatesNothing) {
    TempDir dir;
    const Outcome r = runInProcess(dir, FIRST_TICK_SECONDS);
    EXPECT_EQ(r.status, 0) << r.error;
    expectMainScreen(r);
    EXPECT_NE(r.text[5].find(DEFAULT_FIRST_TICK), std::string::npos) << r.text[5];
    EXPECT_NE(r.text[11].find("$39,460.36"), std::string::npos) << r.text[11];
    EXPECT_TRUE(entries(dir.path()).empty());
}

struct ReadFault {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::string readsLike; // a clean file that gives the same figures
};
std::ostream& operator<<(std::ostream& os, const ReadFault& c) { return os << c.name; }

const std::string TEN_MEGABYTES(10 * 1024 * 1024, ' ');

const ReadFault READ_FAULTS[] = {
    // The first read fails at the end of the file: nothing is stored.
    {"empty", [](const TempDir& d) { fileOf(d, ""); }, "0,0,0\r\n"},
    // Opening fails, and so does reading the unopened channel.
    {"directoryOfThatName", [](const TempDir& d) { fs::create_directory(d.figures()); }, "0,0,0\r\n"},
    // Only the first READ_LIMIT bytes are read: blanks up to the bound and then the line
    // read as the line; ten megabytes of blanks are nothing but blanks.
    {"blanksUpToTheBoundBeforeTheLine",
     [](const TempDir& d) { fileOf(d, std::string(korval::FileChannel::READ_LIMIT - 7, ' ') + "5,6,7\r\n"); },
     "5,6,7\r\n"},
    {"tenMegabytesOfBlanksBeforeTheLine", [](const TempDir& d) { fileOf(d, TEN_MEGABYTES + "5,6,7\r\n"); },
     "0,0,0\r\n"},
    {"tenMegabytesAfterTheLine", [](const TempDir& d) { fileOf(d, "5,6,7\r\n" + TEN_MEGABYTES + "8,9"); }, "5,6,7\r\n"},
    {"tenMegabytesInOneItem", [](const TempDir& d) { fileOf(d, "5," + std::string(10 * 1024 * 1024, '7') + ",7\r\n"); },
     "5,0,0\r\n"},
    // 100000 digits are far beyond a double: the overflow abandons the rest of the attempt.
    {"lineOfHundredThousandDigits", [](const TempDir& d) { fileOf(d, std::string(100000, '9') + ",6,7\r\n"); },
     "0,0,0\r\n"},
    {"hundredThousandDigitsSecond", [](const TempDir& d) { fileOf(d, "5," + std::string(100000, '9') + ",7\r\n"); },
     "5,0,0\r\n"},
    // A fraction of nines up to the bound rounds up; past it the third figure is beyond
    // what is read, and reading it fails at the end.
    {"longFractionWithinTheBound", [](const TempDir& d) { fileOf(d, "5,6." + std::string(4000, '9') + ",7\r\n"); },
     "5,7,7\r\n"},
    {"hundredThousandDigitFraction", [](const TempDir& d) { fileOf(d, "5,6." + std::string(100000, '9') + ",7\r\n"); },
     "5,7,0\r\n"},
    // Windows Notepad begins the file with a UTF-8 byte order mark.
    {"byteOrderMark",
     [](const TempDir& d) {
         fileOf(d, "\xEF\xBB\xBF"
                   "5,6,7\r\n");
     },
     "5,6,7\r\n"},
    // What never ends, never comes or is huge is not read at all or only up to the bound.
    {"linkToDevZero", [](const TempDir& d) { fs::create_symlink("/dev/zero", d.figures()); }, "0,0,0\r\n"},
    {"fifo", [](const TempDir& d) { makeFifo(d.figures()); }, "0,0,0\r\n"},
    {"twoGigabyteSparseFile",
     [](const TempDir& d) {
         fileOf(d, "5,6,7\r\n");
         fs::resize_file(d.figures(), std::uintmax_t{2} << 30);
     },
     "5,6,7\r\n"},
    {"linkToAFileElsewhere",
     [](const TempDir& d) {
         fs::create_directory(d.path() / "elsewhere");
         d.write("elsewhere/real.dat", "5,6,7\r\n");
         fs::create_symlink("elsewhere/real.dat", d.figures());
     },
     "5,6,7\r\n"},
    // A NUL ends nothing: it is text after the number and ignored.
    {"nulBytes", [](const TempDir& d) { fileOf(d, std::string("5\0,6\0\0,7\0\r\n", 12)); }, "5,6,7\r\n"},
    {"onlyNulBytes", [](const TempDir& d) { fileOf(d, std::string(64, '\0')); }, "0,0,0\r\n"},
    {"overflow1e999", [](const TempDir& d) { fileOf(d, "1e999,6,7\r\n"); }, "0,0,0\r\n"},
    {"overflowSecond", [](const TempDir& d) { fileOf(d, "5,1D999,7\r\n"); }, "5,0,0\r\n"},
    {"taxpayersBeyondSingle", [](const TempDir& d) { fileOf(d, "5,6,1E39\r\n"); }, "5,6,0\r\n"},
    // Not a number: it reads as 0 without a failure.
    {"nan", [](const TempDir& d) { fileOf(d, "NaN,6,7\r\n"); }, "0,6,7\r\n"},
    {"hexPattern", [](const TempDir& d) { fileOf(d, "&HFFFFFFFF,6,7\r\n"); }, "-1,6,7\r\n"},
    {"onlyOneFigure", [](const TempDir& d) { fileOf(d, "5\r\n"); }, "5,0,0\r\n"},
};

class ReadFaults : public ::testing::TestWithParam<ReadFault> {};

TEST_P(ReadFaults, ScreenIsBuiltFromWhatTheRulesRead) {
    const ReadFault& c = GetParam();
    TempDir dir;
    c.make(dir);
    const auto before = entries(dir.path());
    const bool comparable = fs::is_regular_file(dir.figures()) && fs::file_size(dir.figures()) < (64u << 20);
    const std::string bytes = comparable ? readFile(dir.figures()) : "";
    const Outcome r = runInProcess(dir, FIRST_TICK_SECONDS);
    EXPECT_EQ(r.status, 0) << r.error;
    expectMainScreen(r);
    EXPECT_EQ(r.text, screenWithFile(c.readsLike));
    // Reading leaves the file and the directory as they were.
    EXPECT_EQ(entries(dir.path()), before);
    if (comparable) {
        EXPECT_TRUE(readFile(dir.figures()) == bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadFaults, ::testing::ValuesIn(READ_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FiguresFileFaults, NegativeFiguresRunTheClockBackwards) {
    TempDir dir;
    writeFile(dir.figures(), "-483000000000,-4217332692117,-112492216\r\n");
    const Outcome r = runInProcess(dir, FIRST_TICK_SECONDS);
    EXPECT_EQ(r.status, 0) << r.error;
    expectMainScreen(r);
    // Every figure negated negates the debt exactly; with its sign it no longer fits the
    // 17 positions and shows in the "%" form. The burden per taxpayer stays positive.
    EXPECT_NE(r.text[5].find(std::string("$%-") + (DEFAULT_FIRST_TICK + 1)), std::string::npos) << r.text[5];
    EXPECT_NE(r.text[11].find("$39,460.36"), std::string::npos) << r.text[11];
}

TEST(FiguresFileFaults, UnreadableFileKeepsTheZeroFigures) {
    const auto wrapper = unprivilegedWrapper();
    if (!wrapper) GTEST_SKIP() << "running as root and cannot run korval-sim as nobody (setpriv); root reads any file";
    TempDir dir;
    letEveryoneIn(dir.path());
    writeFile(dir.figures(), OLD_LINE);
    fs::permissions(dir.figures(), fs::perms::none);
    const Outcome r = runBinary(*wrapper, dir, FIRST_TICK_SECONDS);
    EXPECT_EQ(r.status, 0) << r.error;
    expectMainScreen(r);
    EXPECT_EQ(r.text, screenWithFile("0,0,0\r\n"));
    fs::permissions(dir.figures(), fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(readFile(dir.figures()), OLD_LINE);
}

// ---------------------------------------------------------------- saving

// The dialog saves: the old file is replaced by the defaults' line and nothing else is
// left in the directory. The failed saves below rest on this.
TEST(FiguresFileFaults, SaveReplacesTheFileWhenItCan) {
    TempDir dir;
    writeFile(dir.figures(), OLD_LINE);
    const Outcome r = runInProcess(dir, SAVE_SECONDS, SAVE_KEYS);
    EXPECT_EQ(r.status, 0) << r.error;
    expectMainScreen(r);
    EXPECT_EQ(readFile(dir.figures()), DEFAULTS_LINE);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{korval::FIGURES_FILE});
}

// After a save that could not be written the run looks exactly as if the user had
// answered N: the old file, byte for byte, is what the rebuilt screen reads.
void expectFailedSave(const Outcome& saved, const TempDir& dir, const std::optional<std::string>& old) {
    EXPECT_EQ(saved.status, 0) << saved.error;
    expectMainScreen(saved);
    if (old) {
        EXPECT_TRUE(readFile(dir.figures()) == *old) << readFile(dir.figures());
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{korval::FIGURES_FILE});
    } else {
        EXPECT_TRUE(entries(dir.path()).empty());
    }

    TempDir declined;
    if (old) writeFile(declined.figures(), *old);
    EXPECT_EQ(saved.text, runInProcess(declined, SAVE_SECONDS, DECLINE_KEYS).text);
}

TEST(FiguresFileFaults, FullDiskKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir dir;
    writeFile(dir.figures(), OLD_LINE);
    // No file may grow beyond 0 bytes: the figures write fails with EFBIG. SIGXFSZ is
    // ignored so the write returns the error instead of killing the process.
    const Outcome r =
        runBinary("/bin/sh -c 'trap \"\" XFSZ; ulimit -f 0; exec \"$0\" \"$@\"'", dir, SAVE_SECONDS, SAVE_KEYS);
    expectFailedSave(r, dir, std::string(OLD_LINE));
}

TEST(FiguresFileFaults, ReadOnlyDirectoryKeepsTheOldFile) {
    const auto wrapper = unprivilegedWrapper();
    if (!wrapper) GTEST_SKIP() << "running as root and cannot run korval-sim as nobody (setpriv); root writes anywhere";
    TempDir dir;
    writeFile(dir.figures(), OLD_LINE);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const Outcome r = runBinary(*wrapper, dir, SAVE_SECONDS, SAVE_KEYS);
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    expectFailedSave(r, dir, std::string(OLD_LINE));
}

TEST(FiguresFileFaults, ReadOnlyDirectoryWithoutAFileCreatesNothing) {
    const auto wrapper = unprivilegedWrapper();
    if (!wrapper) GTEST_SKIP() << "running as root and cannot run korval-sim as nobody (setpriv); root writes anywhere";
    TempDir dir;
    fs::permissions(dir.path(),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    const Outcome r = runBinary(*wrapper, dir, SAVE_SECONDS, SAVE_KEYS);
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    expectFailedSave(r, dir, std::nullopt);
}

// A read-only mount refuses even root. The mount lives in a private mount namespace of
// the child, so it vanishes with it.
std::string readOnlyMountWrapper(const TempDir& dir) {
    return "unshare -m --propagation private -- /bin/sh -c "
           "'mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"' " +
           shellQuote(dir.path().string());
}

TEST(FiguresFileFaults, ReadOnlyFileSystemKeepsTheOldFile) {
    if (!runsAsRoot()) GTEST_SKIP() << "a read-only bind mount needs root";
    TempDir dir;
    writeFile(dir.figures(), OLD_LINE);
    const std::string wrapper = readOnlyMountWrapper(dir);
    if (std::system((wrapper + " /bin/true >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "cannot make a private read-only bind mount here (unshare or mount refused)";
    const Outcome r = runBinary(wrapper, dir, SAVE_SECONDS, SAVE_KEYS);
    expectFailedSave(r, dir, std::string(OLD_LINE));
}

TEST(FiguresFileFaults, DirectoryOfThatNameSurvivesASave) {
    TempDir dir;
    fs::create_directory(dir.figures());
    writeFile(dir.figures() / "inside", "x");
    const Outcome r = runInProcess(dir, SAVE_SECONDS, SAVE_KEYS);
    EXPECT_EQ(r.status, 0) << r.error;
    expectMainScreen(r);
    EXPECT_TRUE(fs::is_directory(dir.figures()));
    EXPECT_EQ(entries(dir.figures()), std::vector<std::string>{"inside"});
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{korval::FIGURES_FILE});
}

} // namespace
