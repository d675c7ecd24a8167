// The article pager: which lines each key sequence leaves on screen, the black page
// under every new page, the prompt, the erased box, and the key that ends it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.h"
#include "common/cp437.h"
#include "common/utf8.h"
#include "data/embedded_data.h"
#include "device/embedded.h"
#include "device/text.h"
#include "fake_host.h"
#include "program.h"
#include "screens/pager.h"
#include "sim/dump.h"
#include "sim/options.h"
#include "sim/run.h"
#include "sim/script.h"

using namespace korval;
namespace fs = std::filesystem;

namespace {

constexpr int PAGE = 26;
constexpr int FIRST_ROW = 2;
constexpr int TEXT_COL = 20;
constexpr std::string_view PROMPT = "Press [F]orward, [B]ack, [Esc]ape                          ";
constexpr std::uint8_t BACKGROUND = 4; // what the screen shows outside the pager
constexpr int LEFT = 0; // an expected first line: the pager has left

struct Config {
    const char* name;
    char prefix;
    int lines;
    int outerRight;
    int width; // text columns inside the inner box
    int pages() const { return (lines + PAGE - 1) / PAGE; }
};
constexpr Config PORK{"Pork", 'P', 140, 520, 45};
constexpr Config SL{"S&L", 'S', 100, 480, 40};

// Lines that show where they come from ("P27"). Every third line fills the box, so a
// page that is not cleared keeps characters of the page before behind a shorter line
// whatever page follows (26 is 2 modulo 3); some lines are empty, as paragraphs are.
std::vector<std::string> syntheticText(const Config& c) {
    std::vector<std::string> text(static_cast<std::size_t>(c.lines) + 1);
    for (int i = 1; i <= c.lines; ++i) {
        std::string& line = text[static_cast<std::size_t>(i)];
        if (i % 10 == 5) continue;
        line = c.prefix + std::to_string(i);
        if (i % 3 == 0) line.resize(static_cast<std::size_t>(c.width), '#');
    }
    return text;
}

std::string cellsAt(const Framebuffer& fb, int row, int col, int count) {
    std::string out;
    for (int c = col; c < col + count; ++c) {
        const sim::Cell cell = sim::readCell(fb, row - 1, c - 1);
        out += cell.kind == sim::Cell::Kind::Blank   ? ' '
               : cell.kind == sim::Cell::Kind::Glyph ? static_cast<char>(cell.code)
                                                     : '?';
    }
    return out;
}

struct PagerWaiting {};

struct Outcome {
    bool left = false;
    Framebuffer fb;
    int cursorRow = 0, cursorCol = 0;
};

// Runs the pager over a screen of colour 4 with Xs on row 30 until it leaves or
// waits for a key that is not there; the waiting screen is the page being shown.
Outcome runPager(const Config& c, const std::vector<std::string>& text, const std::string& script) {
    test::FakeHost host;
    host.onIdle = [](test::FakeHost&) { throw PagerWaiting{}; };
    const sim::ScriptParse keys = sim::parseScript(script);
    EXPECT_TRUE(keys.ok()) << keys.error;
    for (const sim::ScriptKey& k : keys.keys) host.keys.push_back(k.key);

    Program p(host, host.storage, FIGURES_FILE);
    Screen& s = p.dev.screen;
    s.fb.clear(BACKGROUND);
    locate(s, 30, 1);
    printText(s, std::string(80, 'X'), EndLine::No);
    setColor(s, 14);

    Outcome out;
    try {
        runArticlePager(p, text, c.outerRight);
        out.left = true;
    } catch (const PagerWaiting&) {}
    out.fb = s.fb;
    out.cursorRow = s.cursorRow;
    out.cursorCol = s.cursorCol;
    EXPECT_TRUE(host.keys.empty()) << "keys the pager never read";
    return out;
}

bool inBox(int x, int y, int right, int inset) {
    return x >= 140 + inset && x <= right - inset && y >= inset && y <= 440 - inset;
}

// The screen outside the box is untouched and row 30 holds exactly the prompt.
void expectSurroundings(const Config& c, const Outcome& o) {
    int changed = 0;
    for (int y = 0; y < 29 * 16; ++y)
        for (int x = 0; x < Framebuffer::W; ++x)
            changed += !inBox(x, y, c.outerRight, 0) && o.fb.at(x, y) != BACKGROUND;
    EXPECT_EQ(changed, 0) << "pixels changed outside (140,0)-(" << c.outerRight << ",440)";
    EXPECT_EQ(cellsAt(o.fb, 30, 1, 80), std::string(PROMPT) + std::string(80 - PROMPT.size(), 'X'));
}

void expectPage(const Config& c, const std::vector<std::string>& text, const Outcome& o, int first) {
    const int last = std::min(first + PAGE - 1, c.lines);
    for (int row = FIRST_ROW; row < FIRST_ROW + PAGE; ++row) {
        const int line = first + row - FIRST_ROW;
        std::string expected = line <= last ? text[static_cast<std::size_t>(line)] : "";
        expected.resize(static_cast<std::size_t>(c.width), ' ');
        EXPECT_EQ(cellsAt(o.fb, row, TEXT_COL, c.width), expected) << "row " << row;
    }
    // Beyond the text cells the inner box is black and the frame is colour 9.
    const int textRight = (TEXT_COL - 1 + c.width) * 8 - 1;
    int wrongInner = 0, wrongFrame = 0, wrongInk = 0;
    for (int y = 0; y <= 440; ++y)
        for (int x = 140; x <= c.outerRight; ++x) {
            const bool inText = x >= (TEXT_COL - 1) * 8 && x <= textRight && y >= 16 && y < 16 * 27;
            const std::uint8_t v = o.fb.at(x, y);
            if (!inBox(x, y, c.outerRight, 6))
                wrongFrame += v != 9;
            else if (!inText)
                wrongInner += v != 0;
            else
                wrongInk += v != 0 && v != 14;
        }
    EXPECT_EQ(wrongFrame, 0);
    EXPECT_EQ(wrongInner, 0);
    EXPECT_EQ(wrongInk, 0) << "text in a colour other than the one in effect";
    // The prompt ends without a line end: no scroll, the cursor just after it.
    EXPECT_EQ(o.cursorRow, 30);
    EXPECT_EQ(o.cursorCol, static_cast<int>(PROMPT.size()) + 1);
}

void expectLeft(const Config& c, const Outcome& o) {
    int lit = 0;
    for (int y = 0; y <= 440; ++y)
        for (int x = 140; x <= c.outerRight; ++x) lit += o.fb.at(x, y) != 0;
    EXPECT_EQ(lit, 0) << "pixels left in (140,0)-(" << c.outerRight << ",440)";
}

// "<end>" stands for the keys that page forward to the text's last page.
std::string expand(std::string script, const Config& c) {
    const std::string toEnd(static_cast<std::size_t>(c.pages() - 1), 'F');
    for (std::size_t at; (at = script.find("<end>")) != std::string::npos;) script.replace(at, 5, toEnd);
    return script;
}

} // namespace

TEST(Pager, KeysPageForwardBackAgainOrLeave) {
    struct Case {
        const char* what;
        const char* keys;
        int porkFirst; // first line on screen afterwards, or LEFT
        int slFirst;
    };
    const Case cases[] = {
        {"the first page before any key", "", 1, 1},
        {"F turns the page", "F", 27, 27},
        {"forward to the last, short page", "<end>", 131, 79},
        {"B on the first page shows it again", "B", 1, 1},
        {"b on the second page shows the first", "Fb", 1, 1},
        {"B on the third page shows the second", "FFB", 27, 27},
        {"B after the last line shows the page before the last", "<end>B", 105, 53},
        {"b after the last line too", "<end>b", 105, 53},
        {"from there forward reaches the last page again", "<end>BF", 131, 79},
        {"and back again from there", "<end>BB", 79, 27},
        {"S in the middle turns the page", "S", 27, 27},
        {"s in the middle turns the page", "Fs", 53, 53},
        {"S after the last line starts again at line 1", "<end>S", 1, 1},
        {"s after the last line too", "<end>s", 1, 1},
        {"the restarted text pages on", "<end>sF", 27, 27},
        {"lower-case r turns the page", "r", 27, 27},
        {"Enter turns the page", "{Enter}", 27, 27},
        {"a function key turns the page", "F{F1}", 53, 53},
        {"a cursor key turns the page", "{Down}", 27, 27},
        {"R leaves in the middle", "R", LEFT, LEFT},
        {"R leaves on a later page", "FFR", LEFT, LEFT},
        {"Esc leaves in the middle", "F{Esc}", LEFT, LEFT},
        {"Esc leaves on the first page", "{Esc}", LEFT, LEFT},
        {"after the last line F leaves", "<end>F", LEFT, LEFT},
        {"after the last line f leaves", "<end>f", LEFT, LEFT},
        {"after the last line r leaves", "<end>r", LEFT, LEFT},
        {"after the last line R leaves", "<end>R", LEFT, LEFT},
        {"after the last line Esc leaves", "<end>{Esc}", LEFT, LEFT},
        {"after the last line Enter leaves", "<end>{Enter}", LEFT, LEFT},
        {"after the last line a function key leaves", "<end>{F1}", LEFT, LEFT},
        {"after going back, the end again leaves on F", "<end>BFF", LEFT, LEFT},
    };
    for (const Config& c : {PORK, SL}) {
        const std::vector<std::string> text = syntheticText(c);
        for (const Case& k : cases) {
            const std::string keys = expand(k.keys, c);
            SCOPED_TRACE(std::string(c.name) + ": " + k.what + " [" + keys + "]");
            const int first = c.prefix == PORK.prefix ? k.porkFirst : k.slFirst;
            const Outcome o = runPager(c, text, keys);
            ASSERT_EQ(o.left, first == LEFT);
            if (first == LEFT)
                expectLeft(c, o);
            else
                expectPage(c, text, o, first);
            expectSurroundings(c, o);
        }
    }
}

TEST(Pager, TextWithoutLinesWaitsOnceAndLeaves) {
    // A text that failed to load is shown as an empty box, not read past its end.
    for (const Config& c : {PORK, SL}) {
        SCOPED_TRACE(c.name);
        const Outcome waiting = runPager(c, std::vector<std::string>(1), "B");
        EXPECT_FALSE(waiting.left);
        const Outcome left = runPager(c, std::vector<std::string>(1), "BF");
        EXPECT_TRUE(left.left);
        expectLeft(c, left);
        EXPECT_TRUE(runPager(c, {}, "x").left);
    }
}

// ---------------------------------------------------------------- through the simulator

namespace {

using korval::test::TempDir;

sim::SimResult simulate(const std::string& keys, const std::string& seconds) {
    TempDir dir;
    auto cl = sim::parseCommandLine(
        {"--date", "03-15-1993", "--time", "12:00:00", "--seconds", seconds, "--keys", keys, "--dir", dir.str()},
        sim::realLocalNow());
    EXPECT_TRUE(cl.ok()) << cl.error;
    return sim::runSimulation(cl.options);
}

// The embedded texts as start-up reads them: the S&L text first, then the Pork text.
std::vector<std::string> embeddedText(const Config& c) {
    EmbeddedReader r{std::span<const std::string_view>(data::ARTICLE_RECORDS)};
    std::vector<std::string> all;
    for (std::size_t i = 0; i < data::ARTICLE_RECORDS.size(); ++i) all.push_back(r.readText());
    const std::size_t from = c.prefix == SL.prefix ? 0 : 100;
    std::vector<std::string> text{""};
    text.insert(text.end(), all.begin() + static_cast<std::ptrdiff_t>(from),
                all.begin() + static_cast<std::ptrdiff_t>(from + static_cast<std::size_t>(c.lines)));
    return text;
}

// `count` cells of a UTF-8 dump row from column col (1-based).
std::string dumpCells(const std::string& row, int col, int count) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < row.size();) {
        std::size_t n = 1;
        while (i + n < row.size() && (static_cast<unsigned char>(row[i + n]) & 0xC0) == 0x80) ++n;
        cells.push_back(row.substr(i, n));
        i += n;
    }
    std::string out;
    for (int c = col; c < col + count; ++c) out += cells.at(static_cast<std::size_t>(c - 1));
    return out;
}

std::string asDump(const std::string& line, int width) {
    std::string out;
    for (unsigned char ch : line) host::appendUtf8(out, host::cp437ToUnicode(ch));
    return out + std::string(static_cast<std::size_t>(width) - line.size(), ' ');
}

} // namespace

TEST(PagerScenario, CommandsShowTheEmbeddedTextsInYellow) {
    struct Case {
        const Config& config;
        const char* keys;
        int first;
    };
    const Case cases[] = {
        {PORK, "@2 P", 1}, {PORK, "@2 P @3 FFFFF", 131}, {PORK, "@2 p @3 FFFFFB", 105},
        {SL, "@2 S", 1},   {SL, "@2 s @3 FFF", 79},      {SL, "@2 S @3 FFFB", 53},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        const Config& c = k.config;
        const std::vector<std::string> text = embeddedText(c);
        const sim::SimResult r = simulate(k.keys, "4");
        ASSERT_EQ(r.status, 0) << r.error;
        for (int row = FIRST_ROW; row < FIRST_ROW + PAGE; ++row) {
            const int line = k.first + row - FIRST_ROW;
            const std::string expected = line <= c.lines ? text[static_cast<std::size_t>(line)] : "";
            EXPECT_EQ(dumpCells(r.text[static_cast<std::size_t>(row - 1)], TEXT_COL, c.width),
                      asDump(expected, c.width))
                << "row " << row;
            const std::string colors = r.colors[static_cast<std::size_t>(row - 1)].substr(TEXT_COL - 1, c.width);
            EXPECT_EQ(colors.find_first_not_of(".e"), std::string::npos) << "row " << row << ": " << colors;
        }
        EXPECT_EQ(r.text[29].substr(0, PROMPT.size()), PROMPT);
    }
}

TEST(PagerScenario, TheKeyThatEndsThePagerIsNotACommand) {
    // Esc is no command, so its run is the plain rebuilt main screen; R (the notice),
    // F (the facts) and Q (the end) would each show on the screen if dispatched.
    struct Case {
        const char* baseline;
        const char* keys;
    };
    const Case cases[] = {
        {"@2 S @3 {Esc}", "@2 S @3 R"},
        {"@2 P @3 F{Esc}", "@2 P @3 FR"},
        {"@2 S @3 FFF @4 {Esc}", "@2 S @3 FFF @4 F"},
        {"@2 S @3 FFF @4 {Esc}", "@2 S @3 FFF @4 R"},
        {"@2 P @3 FFFFF @4 {Esc}", "@2 P @3 FFFFF @4 Q"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        const sim::SimResult base = simulate(k.baseline, "7");
        const sim::SimResult r = simulate(k.keys, "7");
        ASSERT_EQ(r.status, 0) << r.error;
        EXPECT_FALSE(r.endedByProgram);
        EXPECT_EQ(r.keysTaken, base.keysTaken);
        // The main screen was rebuilt: its key line replaced the prompt.
        EXPECT_EQ(r.text[29].substr(0, 58), "Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit");
        EXPECT_EQ(r.text, base.text);
        EXPECT_EQ(r.colors, base.colors);
    }
}
