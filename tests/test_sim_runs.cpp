// Whole runs of the headless host: in process, where it keeps to its folder and hands
// its frames over, and the korval-sim binary with its dumps, frames and exit status.
#include <gtest/gtest.h>

#include "sim_helpers.h"

// ---------------------------------------------------------------- whole runs

TEST(SimRun, InProcessRunStaysInItsDirectoryAndComesBack) {
    TempDir dir;
    // The working directory belongs to the whole process, so a run that left it changed would
    // shift the relative paths of every later test; the last check compares against this value.
    const fs::path before = fs::current_path();
    SimOptions o;
    o.start = at(1993, 3, 15, 43200);
    o.seconds = 2;
    o.dir = dir.path().string();
    const SimResult r = runSimulation(o);
    EXPECT_EQ(r.status, 0) << r.error;
    EXPECT_LE(r.endSeconds, 2.0);
    EXPECT_EQ(r.text.size(), 30u);
    EXPECT_EQ(r.colors.size(), 30u);
    EXPECT_EQ(fs::current_path(), before);

    // The fresh temporary folder holds no such entry, so only the folder differs from the run that
    // passed.
    o.dir = dir / "nowhere";
    const SimResult missing = runSimulation(o);
    EXPECT_EQ(missing.status, 2);
    EXPECT_FALSE(missing.error.empty());
}

TEST(SimRun, InProcessFramesGoToTheSinkAsTheCommandLineWritesThem) {
    TempDir dir;
    SimOptions o;
    o.start = at(1993, 3, 15, 43200);
    o.keys = parseScript("@1 T").keys;
    o.seconds = 3;
    o.every = 0.5;
    o.dir = dir.str();
    o.framesDir = dir / "files";
    ASSERT_EQ(runSimulation(o).status, 0);
    std::vector<std::vector<std::string>> written;
    // The loop has no upper bound and stops at the first missing number, so frames count only
    // while they run from 00000 without a gap.
    for (int i = 0;; ++i) {
        char name[16];
        (void)std::snprintf(name, sizeof name, "%05d.txt", i);
        if (!fs::exists(dir.path() / "files" / name)) break;
        written.push_back(readLines((dir.path() / "files" / name).string()));
    }
    // Keeps the later comparison from passing on two empty lists, and shows that the run reaches
    // frame 2, which the refusing sink below depends on.
    ASSERT_GT(written.size(), 2u);

    // The sink takes the frames' place: the folder is made but nothing goes into it.
    std::vector<std::vector<std::string>> sunk;
    o.framesDir = dir / "unused";
    // The index is compared with the size before the push, so the calls must come as 0, 1, 2 and
    // so on. Returning true lets the run go on.
    o.frameSink = [&sunk](long long index, const Framebuffer& fb) {
        EXPECT_EQ(index, static_cast<long long>(sunk.size()));
        sunk.push_back(decodeText(fb));
        return true;
    };
    ASSERT_EQ(runSimulation(o).status, 0);
    EXPECT_EQ(sunk, written);
    EXPECT_TRUE(fs::is_empty(dir.path() / "unused"));

    // A sink that refuses ends the run as a frame that cannot be written does.
    o.frameSink = [](long long index, const Framebuffer&) { return index < 2; };
    // Frames 0 and 1 are accepted and frame 2 is refused, so the run ends partway.
    EXPECT_EQ(runSimulation(o).status, 1);
}

namespace {
struct Outcome {
    int status;
    std::string out, err;
};

#ifdef _WIN32
// cmd.exe's quoting: none of the tests' arguments holds a double quote or a percent sign.
std::string shellQuote(const std::string& s) { return "\"" + s + "\""; }
#else
// Inside single quotes the shell takes everything literally except the quote itself, which has to
// close the string, appear escaped and open it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
#endif

Outcome runSim(const std::vector<std::string>& args, const TempDir& dir) {
#ifdef _WIN32
    // The /d lets cd change the drive too, in case the temporary folder is on another one.
    std::string cmd = "cd /d " + shellQuote(dir.path().string()) + " && " + shellQuote(KORVAL_SIM_PATH);
#else
    // Relative names such as out.png resolve in the test's folder. If cd fails, && keeps the
    // program from running and the shell's own failure becomes the status.
    std::string cmd = "cd " + shellQuote(dir.path().string()) + " && " + shellQuote(KORVAL_SIM_PATH);
#endif
    for (const auto& a : args) cmd += " " + shellQuote(a);
    const std::string out = dir / ".stdout", err = dir / ".stderr";
    cmd += " >" + shellQuote(out) + " 2>" + shellQuote(err);
    const int raw = std::system(cmd.c_str());
#ifdef _WIN32
    Outcome o{raw, readFile(out), readFile(err)};
#else
    // system() returns a wait status, not the exit code, so it has to be unpacked first. The -1
    // matches none of the statuses the tests expect.
    Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
#endif
    // Both captures lie in the test's own folder, so they go once read and a later listing doesn't
    // meet them.
    fs::remove(out);
    fs::remove(err);
    return o;
}
} // namespace

TEST(SimBinary, ShortRunWritesItsDumpsAndNoFiguresFile) {
    TempDir dir;
    const Outcome o = runSim({"--date", "03-15-1993", "--time", "12:00:00", "--seconds", "2", "--dir",
                              dir.path().string(), "--png", "out.png", "--text", "out.txt", "--colors", "out.col"},
                             dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");

    const std::string png = readFile(dir / "out.png");
    // The signature takes 8 bytes, the first chunk's length and type 8 more, then width and height
    // 4 each; be32(20) reads up to byte 23.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Without the casts a signed char would spread its sign over the higher bytes: 640 is 00 00 02
    // 80, and 80 would be read as -128.
    auto be32 = [&](std::size_t i) {
        return (static_cast<unsigned char>(png[i]) << 24) | (static_cast<unsigned char>(png[i + 1]) << 16) |
               (static_cast<unsigned char>(png[i + 2]) << 8) | static_cast<unsigned char>(png[i + 3]);
    };
    EXPECT_EQ(be32(16), 640);
    EXPECT_EQ(be32(20), 480);

    const std::string text = readFile(dir / "out.txt");
    const auto lines = readLines(dir / "out.txt");
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(text.back(), '\n');
    // Counts characters, not bytes, since one outside ASCII takes several bytes in UTF-8.
    for (const auto& line : lines) EXPECT_EQ(codePoints(line), 80u);
    const auto colorLines = readLines(dir / "out.col");
    ASSERT_EQ(colorLines.size(), 30u);
    for (const auto& line : colorLines) EXPECT_EQ(line.find_first_not_of(".0123456789abcdef"), std::string::npos);

    EXPECT_FALSE(fs::exists(dir / "KORVALDT.DAT"));
    // No temporary file is left beside the dumps.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string extension = entry.path().extension().string();
        EXPECT_TRUE(extension != ".part" && extension != ".tmp") << entry.path();
    }
}

TEST(SimBinary, DumpsToStandardOutputAndFrames) {
    TempDir dir;
    const std::vector<std::string> base = {"--date", "03-15-1993", "--time", "12:00:00", "--seconds", "2"};
    // Each call starts from a fresh copy of base, so one run's dump options don't carry over to
    // the next.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = base;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const Outcome text = runSim(with({"--text", "-"}), dir);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 30);

    const Outcome png = runSim(with({"--png", "-"}), dir);
    ASSERT_EQ(png.status, 0) << png.err;
    // The signature holds both \r\n and a lone \n, so a stream that translated line ends would
    // fail here.
    EXPECT_EQ(png.out.substr(0, 8), "\x89PNG\r\n\x1a\n");

    const Outcome frames = runSim(with({"--frames", "frames", "--every", "1"}), dir);
    ASSERT_EQ(frames.status, 0) << frames.err;
    for (const char* name : {"00000.png", "00000.txt", "00001.png", "00001.txt"})
        EXPECT_TRUE(fs::exists(dir.path() / "frames" / name)) << name;
    EXPECT_EQ(readLines(dir / "frames/00000.txt").size(), 30u);
    // Two seconds at one frame a second must give frames 0 and 1; frame 2, right at the end, is
    // left open, but frame 3 would be past it.
    EXPECT_FALSE(fs::exists(dir.path() / "frames" / "00003.png"));
}

TEST(SimBinary, BadCommandLinesExitTwoWithAMessage) {
    TempDir dir;
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--date", "02-30-1993"},
        {"--time", "25:00:00"},
        {"--keys", "{Nope}"},
        {"--keys", "@ q"},
        {"--seconds"},
        {"--frames", "f"},
        {"--dir", dir / "does-not-exist"},
    };
    for (const auto& args : bad) {
        const Outcome o = runSim(args, dir);
        EXPECT_EQ(o.status, 2) << args[0];
        EXPECT_FALSE(o.err.empty()) << args[0];
        // Exactly one newline means a one-line message, with no usage text after it.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    const Outcome help = runSim({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--frames DIR --every S"), std::string::npos);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_NE(help.out.find("--clock-step AT:SECONDS"), std::string::npos);
    const Outcome version = runSim({"--version"}, dir);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("korval-sim ") + korval::host::PROGRAM_VERSION + "\n");
}
