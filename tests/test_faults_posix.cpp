// Faults of the figures file, end to end: the program runs in the simulator over a file
// that is missing, damaged, unreadable or cannot be written, and must still build its
// screen, hold the figures the reading rules give (a failed read keeps the previous
// values, zero at the first start), end normally, and never lose the old file when a
// save fails.
//
// Most cases run in process. Those that need what only a separate process can have (a
// file-size limit, another user, a private read-only mount) run the korval-sim binary.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/atomic_file.h"
#include "common/disk_storage.h"
#include "device/files.h"
#include "temp_dir.h"
#include "program.h"
#include "sim/options.h"
#include "sim/run.h"

namespace fs = std::filesystem;

namespace {

// 15 March 1993 at noon: with the built-in figures the first tick, 0.08 s after the
// start, shows this debt.
const std::vector<std::string> START = {"--date", "03-15-1993", "--time", "12:00:00"};
constexpr const char* FIRST_TICK_SECONDS = "0.08";
constexpr const char* DEFAULT_FIRST_TICK = "$4,438,983,378,733.25";
constexpr const char* DEFAULTS_LINE = "483000000000,4217332692117,1.124922E+08\r\n";
constexpr const char* OLD_LINE = "1,2,3\r\n";

// Saves the built-in figures (an empty entry takes each default) or declines to.
constexpr const char* SAVE_KEYS = "@0.5 U {Enter}{Enter}{Enter} Y{Enter}";
constexpr const char* DECLINE_KEYS = "@0.5 U {Enter}{Enter}{Enter} N{Enter}";
constexpr const char* SAVE_SECONDS = "2";

using korval::test::readFile;
using korval::test::TempDir;

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Outcome {
    int status = -1;
    std::string error;
    std::vector<std::string> text;
    std::string log;   // what a korval-sim binary wrote to standard error
};

std::vector<std::string> simArgs(const TempDir& dir, const char* seconds, const char* keys) {
    std::vector<std::string> args = START;
    args.insert(args.end(), {"--seconds", seconds, "--dir", dir.path().string()});
    if (keys != nullptr) args.insert(args.end(), {"--keys", keys});
    return args;
}

Outcome runInProcess(const TempDir& dir, const char* seconds, const char* keys = nullptr) {
    const auto cl = korval::sim::parseCommandLine(simArgs(dir, seconds, keys), korval::sim::realLocalNow());
    if (!cl.ok()) throw std::runtime_error(cl.error);
    const auto r = korval::sim::runSimulation(cl.options);
    return {r.status, r.error, r.text, ""};
}

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs korval-sim behind `wrapper` (words put before the binary, already quoted) and
// reads its text dump through a pipe: a pipe is no file, so a file-size limit on the
// child cannot stop the dump. Its standard error goes through a pipe too, to a file of
// the test's written by `cat` outside any limit, and its status to another.
Outcome runBinary(const std::string& wrapper, const TempDir& dir, const char* seconds, const char* keys = nullptr) {
    const TempDir logDir("korval-log");
    const std::string logFile = logDir / "stderr", statusFile = logDir / "status";
    std::string cmd = "{ { " + wrapper + " " + shellQuote(KORVAL_SIM_PATH);
    for (const auto& a : simArgs(dir, seconds, keys)) cmd += " " + shellQuote(a);
    cmd += " --text - 2>&1 1>&3 3>&-; echo $? >" + shellQuote(statusFile) + "; } | cat >" + shellQuote(logFile) +
           "; } 3>&1";
    Outcome run;
    std::FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return run;
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    (void)pclose(pipe);
    const std::string status = readFile(statusFile);
    run.status = status.empty() ? -1 : std::stoi(status);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) run.text.push_back(line);
    run.log = readFile(logFile);
    run.error = run.log;
    return run;
}

bool runsAsRoot() { return geteuid() == 0; }

// As root every permission bit is granted, so the cases that need a file or directory
// the program may not use run korval-sim as the unprivileged user nobody instead.
std::optional<std::string> unprivilegedWrapper() {
    if (!runsAsRoot()) return std::string();
    const std::string wrapper = "setpriv --reuid=65534 --regid=65534 --clear-groups --";
    const std::string probe = wrapper + " " + shellQuote(KORVAL_SIM_PATH) + " --help >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) return std::nullopt;
    return wrapper;
}

void letEveryoneIn(const fs::path& dir) {
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

// The main screen was built: its title on row 1 and its key line on row 30.
void expectMainScreen(const Outcome& r) {
    ASSERT_EQ(r.text.size(), 30u) << r.error;
    EXPECT_NE(r.text[0].find("U.S. NATIONAL DEBT - 1993"), std::string::npos) << r.text[0];
    EXPECT_EQ(r.text[29].rfind("Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit", 0), 0u) << r.text[29];
}

// The screen a clean file with `line` gives at the first tick.
std::vector<std::string> screenWithFile(const std::string& line) {
    TempDir dir;
    writeFile(dir.figures(), line);
    return runInProcess(dir, FIRST_TICK_SECONDS).text;
}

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
    std::string readsLike;   // a clean file that gives the same figures
};
std::ostream& operator<<(std::ostream& os, const ReadFault& c) { return os << c.name; }

void fileOf(const TempDir& dir, const std::string& bytes) { writeFile(dir.figures(), bytes); }

void makeFifo(const fs::path& path) {
    if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path.string() + " failed");
}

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
    {"tenMegabytesOfBlanksBeforeTheLine", [](const TempDir& d) { fileOf(d, TEN_MEGABYTES + "5,6,7\r\n"); }, "0,0,0\r\n"},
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
    {"byteOrderMark", [](const TempDir& d) { fileOf(d, "\xEF\xBB\xBF" "5,6,7\r\n"); }, "5,6,7\r\n"},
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
    const Outcome r = runBinary("/bin/sh -c 'trap \"\" XFSZ; ulimit -f 0; exec \"$0\" \"$@\"'", dir, SAVE_SECONDS, SAVE_KEYS);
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
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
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
    const char* wrapper;   // words before korval-sim; every run is bounded, so a hang fails
    bool saved;            // whether the defaults' line reaches the file (through a link too)
    const char* logs;      // part of the one line on standard error when the save fails
    std::function<void(const TempDir&)> check;   // what else must hold afterwards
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
     "timeout 20 setpriv --reuid=65534 --regid=65534 --clear-groups --", false, "Permission denied; the old file is kept",
     nullptr},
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
         struct stat st {};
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
    {"fileSizeLimit", Needs::Nothing, [](const TempDir& d) { fileOf(d, OLD_LINE); },
     "timeout 20 prlimit --fsize=10 --", false, "File too large; the old file is kept", nullptr},
    {"fifoAtTheFile", Needs::Nothing, [](const TempDir& d) { makeFifo(d.figures()); }, BOUNDED, false,
     "it is a FIFO, not a regular file; the old file is kept",
     [](const TempDir& d) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(d.figures()))); }},
    {"linkToDevZero", Needs::Nothing, [](const TempDir& d) { fs::create_symlink("/dev/zero", d.figures()); },
     BOUNDED, false, "it is a character device, not a regular file",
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
    const auto w = korval::host::writeFileAtomically(dir.figures(), DEFAULTS_LINE, korval::host::NotAFile::Refuse, forced);
    EXPECT_TRUE(w.ok()) << w.problem;
    EXPECT_EQ(tried, names);
    EXPECT_EQ(readFile(dir.figures()), DEFAULTS_LINE);
    victimUntouched(dir);
    EXPECT_TRUE(fs::is_symlink(dir / "planted-link"));
    EXPECT_TRUE(fs::is_fifo(dir / "planted-fifo"));
    EXPECT_EQ(readFile(dir / "planted-file"), "mine\r\n");
    EXPECT_FALSE(fs::exists(dir / "fresh"));

    // When every name is taken the save fails and the file stays as it was.
    const auto taken = korval::host::writeFileAtomically(dir.figures(), OLD_LINE, korval::host::NotAFile::Refuse,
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
        {base + "Ab3dEf9hIj0K.tmp", 3600, true},    // left by a crash an hour ago
        {base + "zzzzzzzzzzzz.tmp", 61, true},
        {base + "Ab3dEf9hIj0L.tmp", 5, false},      // another save under way
        {base + "Ab3dEf9hIj0.tmp", 3600, false},    // not a name of ours: one letter short
        {base + "Ab3dEf9hIj0K!.tmp", 3600, false},
        {base + "Ab3dEf9-Ij0K.tmp", 3600, false},
        {"OTHER.DAT.Ab3dEf9hIj0K.tmp", 3600, false},
        {base + "Ab3dEf9hIj0K.bak", 3600, false},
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
    const char* logs;   // part of the line on standard error, for a failed dump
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
