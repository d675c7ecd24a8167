#pragma once
// What the tests of the figures file's faults share: the program's runs over a folder,
// in process or as the korval-sim binary, the figures they start from, and what they
// must show.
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

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Outcome {
    int status = -1;
    std::string error;
    std::vector<std::string> text;
    std::string log; // what a korval-sim binary wrote to standard error
};

inline std::vector<std::string> simArgs(const TempDir& dir, const char* seconds, const char* keys) {
    std::vector<std::string> args = START;
    args.insert(args.end(), {"--seconds", seconds, "--dir", dir.path().string()});
    if (keys != nullptr) args.insert(args.end(), {"--keys", keys});
    return args;
}

inline Outcome runInProcess(const TempDir& dir, const char* seconds, const char* keys = nullptr) {
    const auto cl = korval::sim::parseCommandLine(simArgs(dir, seconds, keys), korval::sim::realLocalNow());
    if (!cl.ok()) throw std::runtime_error(cl.error);
    const auto r = korval::sim::runSimulation(cl.options);
    return {r.status, r.error, r.text, ""};
}

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs korval-sim behind `wrapper` (words put before the binary, already quoted) and
// reads its text dump through a pipe: a pipe is no file, so a file-size limit on the
// child cannot stop the dump. Its standard error goes through a pipe too, to a file of
// the test's written by `cat` outside any limit, and its status to another.
inline Outcome runBinary(const std::string& wrapper, const TempDir& dir, const char* seconds,
                         const char* keys = nullptr) {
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

inline bool runsAsRoot() { return geteuid() == 0; }

// As root every permission bit is granted, so the cases that need a file or directory
// the program may not use run korval-sim as the unprivileged user nobody instead.
inline std::optional<std::string> unprivilegedWrapper() {
    if (!runsAsRoot()) return std::string();
    const std::string wrapper = "setpriv --reuid=65534 --regid=65534 --clear-groups --";
    const std::string probe = wrapper + " " + shellQuote(KORVAL_SIM_PATH) + " --help >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) return std::nullopt;
    return wrapper;
}

inline void letEveryoneIn(const fs::path& dir) {
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
}

// The main screen was built: its title on row 1 and its key line on row 30.
inline void expectMainScreen(const Outcome& r) {
    ASSERT_EQ(r.text.size(), 30u) << r.error;
    EXPECT_NE(r.text[0].find("U.S. NATIONAL DEBT - 1993"), std::string::npos) << r.text[0];
    EXPECT_EQ(r.text[29].rfind("Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit", 0), 0u) << r.text[29];
}

// The screen a clean file with `line` gives at the first tick.
inline std::vector<std::string> screenWithFile(const std::string& line) {
    TempDir dir;
    writeFile(dir.figures(), line);
    return runInProcess(dir, FIRST_TICK_SECONDS).text;
}

// The figures file holding exactly these bytes.
inline void fileOf(const TempDir& dir, const std::string& bytes) { writeFile(dir.figures(), bytes); }

inline void makeFifo(const fs::path& path) {
    if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path.string() + " failed");
}

} // namespace
