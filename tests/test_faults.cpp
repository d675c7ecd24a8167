// Faults of the figures file, end to end: the program runs in the simulator over a file
// that is missing, damaged, unreadable or cannot be written, and must still build its
// screen, hold the figures the reading rules give (a failed read step keeps the previous
// values, zero at the first start), end normally, and never lose the old file when a
// save fails.
//
// Most cases run in process. Those that need what only a separate process can have (a
// file-size limit, another user, a private read-only mount) run the korval-sim binary.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

using korval::test::TempDir;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    return {r.status, r.error, r.text};
}

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs korval-sim behind `wrapper` (words put before the binary, already quoted) and
// reads its text dump through a pipe: a pipe is no file, so a file-size limit on the
// child cannot stop the dump.
Outcome runBinary(const std::string& wrapper, const TempDir& dir, const char* seconds, const char* keys = nullptr) {
    std::string cmd = wrapper + " " + shellQuote(KORVAL_SIM_PATH);
    for (const auto& a : simArgs(dir, seconds, keys)) cmd += " " + shellQuote(a);
    cmd += " --text - 2>&1";
    Outcome run;
    std::FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return run;
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) run.text.push_back(line);
    if (run.status != 0) run.error = out;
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

const std::string TEN_MEGABYTES(10 * 1024 * 1024, ' ');

const ReadFault READ_FAULTS[] = {
    // The first read fails at the end of the file: nothing is stored.
    {"empty", [](const TempDir& d) { fileOf(d, ""); }, "0,0,0\r\n"},
    // Opening fails, and so does reading the unopened channel.
    {"directoryOfThatName", [](const TempDir& d) { fs::create_directory(d.figures()); }, "0,0,0\r\n"},
    {"tenMegabytesOfBlanksBeforeTheLine", [](const TempDir& d) { fileOf(d, TEN_MEGABYTES + "5,6,7\r\n"); }, "5,6,7\r\n"},
    {"tenMegabytesAfterTheLine", [](const TempDir& d) { fileOf(d, "5,6,7\r\n" + TEN_MEGABYTES + "8,9"); }, "5,6,7\r\n"},
    {"tenMegabytesInOneItem", [](const TempDir& d) { fileOf(d, "5," + std::string(10 * 1024 * 1024, '7') + ",7\r\n"); },
     "5,0,0\r\n"},
    // 100000 digits are far beyond a double: the overflow abandons the rest of the step.
    {"lineOfHundredThousandDigits", [](const TempDir& d) { fileOf(d, std::string(100000, '9') + ",6,7\r\n"); },
     "0,0,0\r\n"},
    {"hundredThousandDigitsSecond", [](const TempDir& d) { fileOf(d, "5," + std::string(100000, '9') + ",7\r\n"); },
     "5,0,0\r\n"},
    {"hundredThousandDigitFraction", [](const TempDir& d) { fileOf(d, "5,6." + std::string(100000, '9') + ",7\r\n"); },
     "5,7,7\r\n"},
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
    const std::string bytes = fs::is_regular_file(dir.figures()) ? readFile(dir.figures()) : "";
    const Outcome r = runInProcess(dir, FIRST_TICK_SECONDS);
    EXPECT_EQ(r.status, 0) << r.error;
    expectMainScreen(r);
    EXPECT_EQ(r.text, screenWithFile(c.readsLike));
    // Reading leaves the file and the directory as they were.
    EXPECT_EQ(entries(dir.path()), before);
    if (fs::is_regular_file(dir.figures())) {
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

} // namespace
