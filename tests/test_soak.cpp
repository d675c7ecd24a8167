// Soak: the program on the simulator for a long stretch that crosses midnight into the
// new year, with a seeded random key every few seconds drawn from the command keys, the
// screens' keys and the line input's editing keys (Q and Ctrl+C left out: they end the
// program by design). The picture is sampled every second of virtual time. At every
// sample the figures file is either absent or one line of three figures as the program
// writes them, which its reader reads; whenever two samples in a row show the live main
// screen, the debt on row 6 has moved (a screen just rebuilt, whose debt is not printed
// yet, is told from a stopped clock); and once a minute the whole screen decodes as 30
// rows of 80 cells. The run must last to its end: nothing may throw or end it early.
// The resident memory at the first and the last sample is printed.
//
// The short form here covers one simulated day. bench/soak.sh runs the long form
// through the same test: KORVAL_SOAK_SECONDS sets the span, KORVAL_SOAK_SEED the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "common/disk_storage.h"
#include "device/arith.h"
#include "device/decimal.h"
#include "device/files.h"
#include "program.h"
#include "sim/dump.h"
#include "sim/sim_host.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using korval::KeyPress;
using korval::sim::ScriptKey;

namespace {

korval::Ext envSeconds(const char* name, korval::Ext fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    return korval::extFromDecimal(v);
}

unsigned envSeed(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    return static_cast<unsigned>(std::strtoul(v, nullptr, 10));
}

KeyPress ch(char c) { return KeyPress{static_cast<unsigned char>(c), 0}; }
KeyPress ext(unsigned char scan) { return KeyPress{0, scan}; }

// What a user does every few seconds, from the keys that work anywhere in the program:
// a command key, an entry typed with some editing and ended by Enter, an answer to the
// save question, a key that closes or pages a screen, or a stray key. Typing whole
// entries now and then lets the update dialog finish, so saves happen too.
class KeyStream {
public:
    explicit KeyStream(unsigned seed) : rng_(seed) {}

    void next(korval::Ext at, std::vector<ScriptKey>& out) {
        std::discrete_distribution<int> action({30, 25, 10, 15, 20});
        switch (action(rng_)) {
        case 0: out.push_back({at, pick(COMMANDS)}); break;
        case 1: entry(at, out); break;
        case 2:
            for (char c : pick(std::vector<std::string>{"Y", "y", "N", "n", "yes", ""})) out.push_back({at, ch(c)});
            out.push_back({at, ch(13)});
            break;
        case 3: out.push_back({at, pick(SCREEN_KEYS)}); break;
        default: out.push_back({at, pick(STRAY_KEYS)}); break;
        }
    }

private:
    template <class T>
    T pick(const std::vector<T>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng_)];
    }
    int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(rng_); }

    void entry(korval::Ext at, std::vector<ScriptKey>& out) {
        std::vector<KeyPress> keys;
        const int kind = upTo(9);
        if (kind < 6) { // a number, now and then negative, with a fraction or an exponent
            if (upTo(9) == 0) keys.push_back(ch('-'));
            for (int i = 0, n = 1 + upTo(13); i < n; ++i) keys.push_back(ch(static_cast<char>('0' + upTo(9))));
            if (upTo(3) == 0) {
                keys.push_back(ch('.'));
                for (int i = 0, n = upTo(2); i < n; ++i) keys.push_back(ch(static_cast<char>('0' + upTo(9))));
            }
            if (upTo(9) == 0) keys.push_back(ch('E')), keys.push_back(ch(static_cast<char>('0' + upTo(9))));
        } else if (kind < 8) { // anything
            for (int i = 0, n = 1 + upTo(7); i < n; ++i) keys.push_back(pick(upTo(1) ? STRAY_KEYS : NUMBER_CHARS));
        } // else an empty entry: the default
        if (upTo(3) == 0 && !keys.empty())
            keys.insert(keys.begin() + upTo(static_cast<int>(keys.size()) - 1), pick(EDITING_KEYS));
        for (const KeyPress& k : keys) out.push_back({at, k});
        out.push_back({at, ch(13)});
    }

    static inline const std::vector<KeyPress> COMMANDS = [] {
        std::vector<KeyPress> v;
        for (char c : std::string("HhMmPpSsBbFfTtUuRr")) v.push_back(ch(c));
        return v;
    }();
    static inline const std::vector<KeyPress> SCREEN_KEYS = {ch(27),  ch(13),  ch(' '), ch('R'), ch('F'),
                                                             ch('B'), ch('S'), ch('b'), ch('f')};
    static inline const std::vector<KeyPress> NUMBER_CHARS = [] {
        std::vector<KeyPress> v;
        for (char c : std::string("0123456789.-+EeDd,&H\" ")) v.push_back(ch(c));
        return v;
    }();
    static inline const std::vector<KeyPress> EDITING_KEYS = {ext(korval::scan::Left),
                                                              ext(korval::scan::Right),
                                                              ext(korval::scan::Home),
                                                              ext(korval::scan::End),
                                                              ext(korval::scan::Ins),
                                                              ext(korval::scan::Del),
                                                              ext(korval::scan::CtrlLeft),
                                                              ext(korval::scan::CtrlRight),
                                                              ext(korval::scan::CtrlEnd),
                                                              ext(korval::scan::Up),
                                                              ext(korval::scan::Down),
                                                              ch(8),
                                                              ch(9),
                                                              ch(27)};
    // Letters but q and Q, function keys, cursor keys and the rest that no screen asks for.
    static inline const std::vector<KeyPress> STRAY_KEYS = [] {
        std::vector<KeyPress> v;
        for (char c = 'a'; c <= 'z'; ++c)
            if (c != 'q') v.push_back(ch(c)), v.push_back(ch(static_cast<char>(c - 'a' + 'A')));
        for (unsigned char f = korval::scan::F1; f <= korval::scan::F10; ++f) v.push_back(ext(f));
        v.insert(v.end(), EDITING_KEYS.begin(), EDITING_KEYS.end());
        v.push_back(ext(korval::scan::PageUp));
        v.push_back(ext(korval::scan::PageDown));
        return v;
    }();

    std::mt19937 rng_;
};

// Seconds from the start (23:00:00) to the first midnight.
const korval::Ext FIRST_MIDNIGHT = 3600;

// Keys that close whatever screen or entry is open and then rebuild the main screen:
// Esc leaves a pager or erases an entry, Enter takes an empty entry's default, N
// declines the save, any of them closes the help menu or the homes screen and does
// nothing on the main screen; R and a key then pass the notice, so the live loop starts
// afresh with an empty car panel and no homes screen can be due for a screenful.
void goHome(korval::Ext at, std::vector<ScriptKey>& out) {
    for (const KeyPress k : {ch(27), ch(13), ch(13), ch(13), ch(13), ch('N'), ch(13), ch(27), ch('R'), ch('x')})
        out.push_back({at, k});
}

std::vector<ScriptKey> randomKeys(unsigned seed, korval::Ext seconds) {
    KeyStream stream(seed);
    std::mt19937 gaps(seed ^ 0x5eedu);
    std::uniform_real_distribution<double> gap(1.0, 6.0);
    std::vector<ScriptKey> keys;
    korval::Ext midnight = FIRST_MIDNIGHT;
    for (korval::Ext at = gap(gaps); at < seconds; at += gap(gaps)) {
        // Shortly before each midnight the keys go home and then rest until half a
        // minute after it, so the live loop itself meets the timer's fall back to 0.
        if (at >= midnight - 8) {
            goHome(midnight - 8, keys);
            at = midnight + 30;
            midnight += 86400;
        }
        stream.next(at, keys);
    }
    return keys;
}

std::size_t codePoints(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The printable ASCII text of `count` cells from row, col (both from 1); '?' for a cell
// that is something else. Reading only the cells a check needs keeps a sample cheap.
std::string cells(const korval::Framebuffer& fb, int row, int col, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const auto cell = korval::sim::readCell(fb, row - 1, col - 1 + i);
        if (cell.kind == korval::sim::Cell::Kind::Blank)
            text += ' ';
        else if (cell.kind == korval::sim::Cell::Kind::Glyph && cell.code >= 32 && cell.code < 127)
            text += static_cast<char>(cell.code);
        else
            text += '?';
    }
    return text;
}

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The main screen with its live loop running: title, car heading and key line in place,
// and neither the help menu, the update dialog, a line input's answer nor the notice
// over it (each of those stops the loop while it waits).
bool liveMainScreen(const korval::Framebuffer& fb) {
    if (cells(fb, 30, 1, 20) != "Press [H]elp,[F]acts" || cells(fb, 1, 26, 25) != "U.S. NATIONAL DEBT - 1993" ||
        cells(fb, 3, 35, 39) != "Debt Increase in Automobile Equivalents" || cells(fb, 8, 32, 9) == "HELP MENU")
        return false;
    for (int row = 20; row < 30; ++row) {
        const std::string start = cells(fb, row, 1, 20);
        for (const char* waiting : {"Enter", "Save new data", "Redo from start", "Overflow", "Press any key"})
            if (has(start, waiting)) return false;
    }
    return true;
}

// Whether the debt shows on row 6. The live loop prints it at its first tick, so a main
// screen sampled just after it was rebuilt has the frame with the cell still blank.
bool debtShown(const korval::Framebuffer& fb) {
    const std::string debt = cells(fb, 6, 7, 21);
    return debt.find_first_of("0123456789") != std::string::npos;
}

// The program's resident memory in kB, from the kernel's account of this process.
long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The pixels of row 6 left of the car panel: the live debt and its frame.
std::string debtPixels(const korval::Framebuffer& fb) {
    std::string pixels;
    for (int y = 80; y < 96; ++y)
        pixels.append(reinterpret_cast<const char*>(fb.data() + y * korval::Framebuffer::W), 248);
    return pixels;
}

struct Figures {
    double deficit = korval::DEFAULT_DEFICIT;
    double startDebt = korval::DEFAULT_START_DEBT;
    float taxpayers = korval::DEFAULT_TAXPAYERS;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether a field is the text numberText writes for the number it reads as. A power of
// ten may read back as the double just below it, whose 16 digits are all nines
// (1D+183 reads as 9.999999999999999D+182): it is still the text that was written.
bool writtenByTheProgram(const std::string& field, korval::Precision precision) {
    const auto n = korval::parseNumber(field, precision);
    if (n.end != field.size() || n.overflow || field.empty()) return false;
    if (korval::numberText({n.value, precision}) == field) return true;
    std::string mantissa = field.substr(field[0] == '-' ? 1 : 0);
    mantissa = mantissa.substr(0, mantissa.find_first_of("DE"));
    std::erase(mantissa, '.');
    std::erase(mantissa, '0');
    return mantissa == "1";
}

// The figures file is absent (the defaults are in force) or one line of three figures
// as the program writes them, which the program's reader reads. Returns what is wrong.
std::optional<std::string> checkFiguresFile(const fs::path& dir, Figures& inForce) {
    const fs::path file = dir / korval::FIGURES_FILE;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != korval::FIGURES_FILE)
            return "a temporary file was left behind: " + e.path().string();
    if (!fs::exists(file)) {
        inForce = Figures{};
        return std::nullopt;
    }
    if (!fs::is_regular_file(file)) return "the figures file is not a file";
    const std::string bytes = readFile(file);
    const std::size_t a = bytes.find(','), b = a == std::string::npos ? a : bytes.find(',', a + 1);
    if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n" || b == std::string::npos ||
        bytes.find(',', b + 1) != std::string::npos)
        return "the figures file '" + bytes + "' is not one line of three figures";
    const std::string body = bytes.substr(0, bytes.size() - 2);
    if (!writtenByTheProgram(body.substr(0, a), korval::Precision::Double) ||
        !writtenByTheProgram(body.substr(a + 1, b - a - 1), korval::Precision::Double) ||
        !writtenByTheProgram(body.substr(b + 1), korval::Precision::Single))
        return "the figures file '" + bytes + "' holds a figure the program would not write";

    Figures f;
    try {
        korval::host::DiskStorage storage;
        korval::FileChannel channel(storage);
        channel.openForInput(file.string());
        f.deficit = korval::storeDouble(channel.readNumber(korval::Precision::Double));
        f.startDebt = korval::storeDouble(channel.readNumber(korval::Precision::Double));
        f.taxpayers = korval::storeSingle(channel.readNumber(korval::Precision::Single));
    } catch (const korval::RunTimeFailure& e) {
        return "the figures file '" + bytes + "' does not read (failure " + std::to_string(e.code) + ")";
    }
    inForce = f;
    return std::nullopt;
}

// Whether the figures let the debt on row 6 move visibly within a second: it grows by
// deficit / 31536000 every second, shown to the cent, and the display keeps only 16
// digits once the debt is large.
bool debtMovesVisibly(const Figures& f) {
    const double perSecond = std::fabs(f.deficit) / 31536000.0;
    return perSecond >= 0.05 && std::fabs(f.startDebt) < 1e15 && std::fabs(f.deficit) < 1e15;
}

struct SoakReport {
    long long samples = 0, liveSamples = 0, tickChecks = 0, saves = 0, rebuilds = 0;
    long startKilobytes = 0, endKilobytes = 0;
    std::vector<std::string> failures;
};

SoakReport soak(const fs::path& dir, unsigned seed, korval::Ext seconds) {
    SoakReport report;
    korval::LocalTime start{1992, 12, 31, 23 * 3600};
    const auto keys = randomKeys(seed, seconds);
    korval::sim::SimHost host(start, keys, seconds);

    std::string previousDebt, previousFile;
    long long previousLive = -2;
    bool previousShown = false;
    std::size_t previousKeys = 0;
    Figures inForce;
    host.setFrames(1.0, [&](long long index, const korval::Framebuffer& fb) {
        ++report.samples;
        auto failed = [&](const std::string& what) {
            char at[64];
            std::snprintf(at, sizeof at, "at %llds (seed %u, %zu keys taken): ", index, seed, host.keysTaken());
            report.failures.push_back(at + what);
            return report.failures.size() < 5;
        };
        // The whole screen once a minute: every cell reads back, on 30 rows of 80.
        if (index % 60 == 0) {
            const auto text = korval::sim::decodeText(fb);
            if (text.size() != 30) return failed("the screen decodes as " + std::to_string(text.size()) + " rows");
            for (const auto& row : text)
                if (codePoints(row) != 80)
                    return failed("a row of " + std::to_string(codePoints(row)) + " cells: " + row);
        }

        if (auto error = checkFiguresFile(dir, inForce)) return failed(*error);
        const fs::path file = dir / korval::FIGURES_FILE;
        const std::string content = fs::exists(file) ? readFile(file) : "";
        if (content != previousFile) ++report.saves;
        previousFile = content;

        if (index == 1) report.startKilobytes = residentKilobytes();
        report.endKilobytes = residentKilobytes();

        if (liveMainScreen(fb)) {
            ++report.liveSamples;
            const std::string debt = debtPixels(fb);
            const bool shown = debtShown(fb);
            report.rebuilds += shown ? 0 : 1;
            if (previousLive == index - 1 && debtMovesVisibly(inForce)) {
                ++report.tickChecks;
                // Two pictures with the debt showing must differ. A blank cell is a screen
                // just rebuilt, which two rebuilds in a row can show twice; but only a key
                // rebuilds within a second, so a cell blank for a second with no key
                // taken is a live loop that never printed.
                if (shown && previousShown && debt == previousDebt)
                    return failed("the live debt stood still: " + cells(fb, 6, 1, 40));
                if (!shown && !previousShown && host.keysTaken() == previousKeys)
                    return failed("the live debt stayed blank for a second with no key taken");
            }
            previousLive = index;
            previousDebt = debt;
            previousShown = shown;
        }
        previousKeys = host.keysTaken();
        return true;
    });

    korval::host::DiskStorage storage;
    auto program = std::make_unique<korval::Program>(host, storage, (dir / korval::FIGURES_FILE).string());
    try {
        const int status = korval::startUp(*program);
        if (status != 0 && report.failures.empty())
            report.failures.push_back("the run ended with status " + std::to_string(status));
    } catch (const korval::RunTimeFailure& e) {
        report.failures.push_back("a run-time failure escaped: " + std::to_string(e.code));
    }
    if (report.failures.empty() && host.elapsed() < seconds)
        report.failures.push_back("the program ended after " + std::to_string(static_cast<double>(host.elapsed())) +
                                  " s");
    return report;
}

TEST(Soak, RandomKeysAcrossNewYearKeepTheClockTickingAndTheFileWhole) {
    const korval::Ext seconds = envSeconds("KORVAL_SOAK_SECONDS", 86400);
    const unsigned seed = envSeed("KORVAL_SOAK_SEED", 1993);
    const korval::test::TempDir dir("korval-soak");
    const SoakReport r = soak(dir.path(), seed, seconds);
    std::printf("soak: %.0f s from 12-31-1992 23:00:00, seed %u: %lld samples, %lld on the live screen "
                "(%lld just rebuilt), %lld tick checks, %lld changes of the figures file; resident memory "
                "%ld kB at the first sample, %ld kB at the last\n",
                seconds.toDouble(), seed, r.samples, r.liveSamples, r.rebuilds, r.tickChecks, r.saves, r.startKilobytes,
                r.endKilobytes);
    for (const auto& f : r.failures) ADD_FAILURE() << f;
    // The keys must leave the live screen often enough for the checks to mean something.
    EXPECT_GT(r.tickChecks, 0);
}

} // namespace
