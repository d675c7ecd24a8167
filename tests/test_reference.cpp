// The fixed reference: for each run of tests/cross/sim-runs.txt, the final screen's text
// and colour dumps, a hash of its picture, the exit status and the figures file left
// behind, as committed in tests/cross/reference/NAME.ref. The other whole-screen tests
// compare two outputs of the same program (window and simulator, page and simulator,
// ARM and x86-64), which a drawing fault in the core moves together; this one compares
// with pictures that were looked at when they were committed. It runs in every build
// (the portable extended type and the ARM builds under qemu too).
//
// scripts/update-reference.sh writes the reference anew. A changed reference is a
// changed picture: say why in the commit that changes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "sim/options.h"
#include "sim/run.h"

using namespace korval;
namespace fs = std::filesystem;

namespace {

// The source folder's name is UTF-8, whatever letters it has and whatever the system's
// code page.
const fs::path SOURCE = fs::path(u8"" KORVAL_SOURCE_DIR);
const fs::path TABLE = SOURCE / "tests/cross/sim-runs.txt";
const fs::path REFERENCE = SOURCE / "tests/cross/reference";

struct Row {
    std::string name, date, time, seconds, figures, keys;
    bool hasFigures = false;
};

// Names the row in test listings instead of its bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The table's rows: name | date | time | seconds | figures | keys, "-" for no figures
// file, a figures line in double quotes to keep its blanks.
std::vector<Row> readTable() {
    std::vector<Row> rows;
    std::ifstream in(TABLE);
    for (std::string line; std::getline(in, line);) {
        const std::string t = trim(line);
        if (t.empty() || t.front() == '#') continue;
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (int i = 0; i < 5; ++i) {
            const auto bar = line.find('|', start);
            if (bar == std::string::npos) break;
            cells.push_back(trim(line.substr(start, bar - start)));
            start = bar + 1;
        }
        cells.push_back(trim(line.substr(start)));
        if (cells.size() != 6) {
            rows.push_back({"malformed row: " + t, "", "", "", "", "", false});
            continue;
        }
        Row r{cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[4] != "-"};
        if (r.figures.size() >= 2 && r.figures.front() == '"' && r.figures.back() == '"')
            r.figures = r.figures.substr(1, r.figures.size() - 2);
        rows.push_back(r);
    }
    return rows;
}

// FNV-1a over the picture's palette indices: the pixels themselves, not a PNG's bytes,
// which another zlib may pack differently.
std::string pictureHash(const Framebuffer& fb) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (int y = 0; y < Framebuffer::H; ++y)
        for (int x = 0; x < Framebuffer::W; ++x) {
            h ^= fb.at(x, y);
            h *= 0x100000001b3ULL;
        }
    char out[17];
    (void)std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// The figures file's bytes with everything but printable ASCII escaped, or "-".
std::string figuresText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "-";
    std::string out = "\"";
    for (char c; in.get(c);) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\' || c == '"')
            out += std::string("\\") + c;
        else if (u >= 0x20 && u < 0x7f)
            out += c;
        else {
            char hex[8];
            (void)std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        }
    }
    return out + "\"";
}

// Everything the reference holds of one run, in the reference file's own form.
std::string describeRun(const Row& row) {
    const test::TempDir dir("korval-reference");
    if (row.hasFigures) dir.write(FIGURES_FILE, row.figures + "\r\n");
    const std::vector<std::string> args = {"--date",    row.date, "--time", row.time, "--seconds",
                                           row.seconds, "--keys", row.keys, "--dir",  dir.str()};
    const sim::CommandLine cl = sim::parseCommandLine(args, sim::realLocalNow());
    if (!cl.ok()) return "bad row: " + cl.error + "\n";
    const sim::SimResult r = sim::runSimulation(cl.options);
    std::ostringstream out;
    out << "status " << r.status << "\n"
        << "picture " << pictureHash(r.fb) << "\n"
        << "figures " << figuresText(dir.figures()) << "\n"
        << "text\n";
    for (const auto& line : r.text) out << line << "\n";
    out << "colors\n";
    for (const auto& line : r.colors) out << line << "\n";
    return out.str();
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return in ? s.str() : std::string();
}

class Reference : public ::testing::TestWithParam<Row> {};

TEST_P(Reference, TheRunGivesTheCommittedScreen) {
    const Row& row = GetParam();
    ASSERT_TRUE(row.name.find(' ') == std::string::npos) << row.name;
    const std::string actual = describeRun(row);
    const fs::path file = REFERENCE / (row.name + ".ref");
    if (std::getenv("KORVAL_UPDATE_REFERENCE") != nullptr) {
        // A row the simulator refuses would be a reference that proves nothing.
        ASSERT_EQ(actual.rfind("status 0\n", 0), 0u) << row.name << ":\n" << actual;
        fs::create_directories(REFERENCE);
        std::ofstream(file, std::ios::binary) << actual;
        return;
    }
    ASSERT_TRUE(fs::exists(file)) << file << " is missing: scripts/update-reference.sh writes it";
    const std::string expected = readWhole(file);
    if (actual != expected) {
        // Kept beside the build for a look: the run's own dump and picture.
        const fs::path kept = fs::current_path() / (row.name + "-ACTUAL.ref");
        std::ofstream(kept, std::ios::binary) << actual;
        std::istringstream want(expected), got(actual);
        std::ostringstream lines;
        int number = 1, shown = 0;
        for (std::string a, b; (std::getline(want, a), !want.fail()) | (std::getline(got, b), !got.fail());
             ++number, a.clear(), b.clear()) {
            if (a != b && shown++ < 12)
                lines << "line " << number << ":\n  reference: " << a << "\n  this run:  " << b << "\n";
        }
        ADD_FAILURE() << row.name << " differs from " << file << " in " << shown << " line(s); this run's is in "
                      << kept << "\n"
                      << lines.str();
    }
}

INSTANTIATE_TEST_SUITE_P(SimRuns, Reference, ::testing::ValuesIn(readTable()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char c : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Every reference file belongs to a row, so a renamed or removed row leaves none behind.
TEST(ReferenceFiles, EachOneBelongsToARow) {
    std::vector<std::string> names;
    for (const Row& r : readTable()) names.push_back(r.name + ".ref");
    ASSERT_FALSE(names.empty()) << "no rows in " << TABLE;
    for (const auto& entry : fs::directory_iterator(REFERENCE)) {
        const std::string n = entry.path().filename().string();
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n << " belongs to no row of " << TABLE;
    }
}

} // namespace
