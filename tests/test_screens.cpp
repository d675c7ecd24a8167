// The about and background screens, the facts screen, the distribution notice and the
// update dialog, run whole through the simulator and checked row by row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "fake_host.h"
#include "screens/update.h"
#include "sim/options.h"
#include "sim/run.h"

using namespace korval;
namespace fs = std::filesystem;

namespace {

using korval::test::TempDir;

// Binary mode keeps "\r\n" exactly as given on every platform. The stream is a temporary, so it
// closes at the end of the statement and the bytes are in the file before the next line runs.
// Whatever the file held before is replaced.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Returns the raw bytes, line ends included. A file that cannot be opened also yields an empty
// string, so a test that expects no file has to ask fs::exists instead.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// deficit 0 keeps the debt at startDebt whatever the date and time, so the figures
// derived from it are known exactly.
constexpr const char* STILL_DEBT_FILE = "0,4217332692117,112492216\r\n";
// The file holds the deficit first, then the start debt, then the taxpayers, while the dialog asks
// for the debt before the deficit. The taxpayers figure has seven significant digits in the file,
// so 112492216 appears as 1.124922E+08.
constexpr const char* DEFAULTS_LINE = "483000000000,4217332692117,1.124922E+08\r\n";

const std::string TITLE = "U.S. NATIONAL DEBT - 1993";
const std::string KEY_LINE = "Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit";

// Builds a full dump row to compare against. The column counts from 1 and must not be lower, since
// col - 1 becomes an unsigned length. row("abc", 4) gives 3 blanks, the text and 74 blanks, 80 in
// all; text that runs past column 80 is cut.
std::string row(const std::string& text, int col = 1) {
    std::string r = std::string(static_cast<std::size_t>(col - 1), ' ') + text;
    r.resize(80, ' ');
    return r;
}

// Keys go in at 2 s, once the main screen is up; the run stops at 5 s unless Q ends it.
sim::SimResult run(const TempDir& dir, const std::string& keys, const std::string& seconds = "5") {
    // The fixed date and time replace the real clock, so the debt on the screen is the same in
    // every run. "@2 " sets the time for the first keys, and a later "@3" or "@4" inside the keys
    // moves on from there.
    auto cl = sim::parseCommandLine({"--date", "03-15-1993", "--time", "12:00:00", "--seconds", seconds, "--dir",
                                     dir.path().string(), "--keys", "@2 " + keys},
                                    sim::realLocalNow());
    // The EXPECT forms are needed here: a fatal ASSERT returns without a value and does not
    // compile in a function that returns a result.
    EXPECT_TRUE(cl.ok()) << cl.error;
    sim::SimResult r = sim::runSimulation(cl.options);
    EXPECT_EQ(r.status, 0) << r.error;
    // The tests index rows up to text[29] without checking the size again, so they rely on these
    // 30 rows.
    EXPECT_EQ(r.text.size(), 30u);
    return r;
}

// Looks at one row at a time, so a phrase that wraps onto the next row is not found. Needles must
// fit within a single row.
bool anyRowHas(const sim::SimResult& r, const std::string& needle) {
    for (const std::string& line : r.text)
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

// The live loop came back through the reload point and the program is still running.
void expectMainScreenRebuilt(const sim::SimResult& r) {
    // False means that the time limit stopped the run. This is what shows that a Q typed at a
    // waiting screen was not taken as the quit key.
    EXPECT_FALSE(r.endedByProgram);
    EXPECT_NE(r.text[0].find(TITLE), std::string::npos) << r.text[0];
    // The lower screens wipe row 30, so finding the key line there again shows a rebuild and not
    // just a screen left standing.
    EXPECT_EQ(r.text[29], row(KEY_LINE));
}

// ---------------------------------------------------------------- facts screen

TEST(FactsScreen, DefaultFiguresFillRowsOneToTwentyFour) {
    TempDir dir;
    const sim::SimResult r = run(dir, "F");
    // With no figures file the default deficit of 483e9 applies. The rows agree with it: 483 / 12
    // = 40.25, 483 / 52 = 9.29 and 483 / 365 = 1.32 billion, then 1.32 billion / 24 = 55.1 million
    // an hour, 919 thousand a minute and 15.3 thousand a second.
    const std::vector<std::string> expected = {
        "Some Interesting Facts about the National Debt.",
        "",
        "The National Debt is increasing at the rate of:",
        "$ 483  Billion per Year",
        "$ 40   Billion per Month",
        "$ 9    Billion per Week",
        "$ 1.3  Billion per Day",
        "$ 55   Million per Hour",
        "$ 919  Thousand per Minute",
        "$ 15   Thousand per Second",
        "",
        "When the Government announces that it is reducing the Deficit it does not",
        "mean that the Debt is being reduced. The only way the Debt can be reduced",
        "is for the Government to start running surpluses. In other words spending",
        "less money than it is taking in.",
        "This demands exceptional fiscal discipline. Something that our Government",
        "does not seem to have. However, if we decide to leave to future generations",
        "a debt free government here's what it would take.",
        "",
        "Paying off the Debt in 15 years (principal and interest) at 7% interest.",
        "Assumes the Government runs a balanced budget (i.e no deficits) for 15 Years.",
        // The debt on 15 March 1993 at noon is about 4.439e12: 478.9 and 7.18.
        "It would cost Taxpayers $ 479 Billion Dollars per Year.",
        "For a total payoff of $ 7 Trillion Dollars.",
    };
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.text[i], row(expected[i])) << "row " << i + 1;
    // Just the 13 columns of the prompt are compared, because the cell after them holds the cursor
    // mark, which takes more than one byte in the dump.
    EXPECT_EQ(r.text[23].substr(0, 13), "Press Enter? ");
    for (int i = 24; i < 30; ++i) EXPECT_EQ(r.text[i], row("")) << "row " << i + 1;
    // Yellow, the colour the main screen leaves in effect.
    EXPECT_EQ(r.colors[0].substr(0, 4), "eeee");
    // Row 22 starts with "It wo". The blank in the third column reads as '.', since a cell without
    // a glyph has no colour in the dump.
    EXPECT_EQ(r.colors[21].substr(0, 5), "ee.ee");
}

TEST(FactsScreen, ZeroDeficitShowsZerosAndThePayoffOfTheStartDebt) {
    TempDir dir;
    writeFile(dir.figures(), STILL_DEBT_FILE);
    const sim::SimResult r = run(dir, "F");
    const std::vector<std::string> rates = {
        "$   0  Billion per Year", "$  0   Billion per Month",   "$ 0    Billion per Week",    "$ 0.0  Billion per Day",
        "$  0   Million per Hour", "$   0  Thousand per Minute", "$  0   Thousand per Second",
    };
    // The numbers are right-aligned in fields of fixed width, so a zero takes the place of the
    // last digit: "$ 483" becomes "$   0" and "$ 40" becomes "$  0". The unit names stay in the
    // same columns.
    for (std::size_t i = 0; i < rates.size(); ++i) EXPECT_EQ(r.text[3 + i], row(rates[i])) << "row " << i + 4;
    // 4217332692117 gives 454.97 per year and 6.82 in total.
    EXPECT_EQ(r.text[21], row("It would cost Taxpayers $ 455 Billion Dollars per Year."));
    // Fifteen payments of 454.97 billion make 6.82 trillion, shown as 7. The default figures round
    // to 7 as well, so it is the yearly row above that tells the two debts apart.
    EXPECT_EQ(r.text[22], row("For a total payoff of $ 7 Trillion Dollars."));
}

TEST(FactsScreen, ClosingEntryOutOfSixteenBitRangeIsAskedAgain) {
    TempDir dir;
    // 40000 is above 32767, the largest signed 16-bit value. The space after F merely separates
    // the keys in the script and is not typed.
    const sim::SimResult r = run(dir, "F 40000{Enter}");
    EXPECT_EQ(r.text[23], row("Press Enter? 40000"));
    EXPECT_EQ(r.text[24], row(""));
    EXPECT_EQ(r.text[25], row("Overflow"));
    EXPECT_EQ(r.text[26], row("Redo from start"));
    EXPECT_EQ(r.text[27].substr(0, 13), "Press Enter? ");
}

// Ctrl+C at the prompt ends the program: "*Break*" right after what was typed, the
// report's last line on the row below, and the end once a key is pressed.
TEST(FactsScreen, CtrlCAtThePromptBreaksRightAfterTheEntry) {
    // The second case moves the cursor back to the start of "12" before the break. The mark must
    // still follow the last character typed and not overwrite the entry at the cursor.
    const struct {
        const char* keys;
        const char* shown;
    } cases[] = {
        {"F @3 12{Ctrl+C} @4 x", "Press Enter? 12*Break*"},
        {"F @3 12{Left}{Left}{Ctrl+C} @4 x", "Press Enter? 12*Break*"},
        {"F @3 {Ctrl+C} @4 x", "Press Enter? *Break*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        TempDir dir;
        const sim::SimResult r = run(dir, c.keys);
        // The x arrives at 4 s, before the 5 s limit, so this is true only if that key really
        // ended the program.
        EXPECT_TRUE(r.endedByProgram);
        EXPECT_EQ(r.text[23], row(c.shown));
        EXPECT_EQ(r.text[24], row("Hit any key to return to system"));
        EXPECT_EQ(r.text[25], row(""));
    }
}

TEST(FactsScreen, AnAcceptedEntryLeadsBackToTheMainScreen) {
    // An empty entry and a number in range are accepted at once. In the third script 40000 is
    // refused first, and the bare Enter at 3 s answers the repeated prompt.
    for (const char* keys : {"F {Enter}", "F 12{Enter}", "F 40000{Enter} @3 {Enter}"}) {
        TempDir dir;
        const sim::SimResult r = run(dir, keys);
        SCOPED_TRACE(keys);
        expectMainScreenRebuilt(r);
        EXPECT_FALSE(anyRowHas(r, "Interesting Facts"));
    }
}

// ---------------------------------------------------------------- about and background

TEST(AboutScreen, NineLinesInTheLowerAreaUnderTheMainScreen) {
    TempDir dir;
    const sim::SimResult r = run(dir, "B");
    // The automobile value follows from the default deficit: 483e9 / 31536000 is 15315.83 dollars
    // a second, 0.11 of that is 1684.74, and nine times that is 15162.67. The taxpayers figure
    // 112492216 rounds to 112.5 million.
    const std::vector<std::string> expected = {
        "KORVAL(V4.0), by Halvor Brekke, released March 1993",
        "This program increments the National Debt, as of FY92, based on",
        "the FY93 estimated Deficit and historical rates of growth in the Debt. ",
        // Nine ticks of 483e9 / 31536000 * 0.11.
        "Automobile value = $15,162.67 each. # of Taxpayers = 112.5 Million.",
        "US Population in 1990 was 249 Million.",
        "Graph for FYs 94,96,98 show conservative and worst case estimates.",
        "[T]oggle will switch between Autos and Homes graphics.",
        "Press B for additional background data.",
        "Press any key to continue.",
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(r.text[20 + i], row(expected[i], 4)) << "row " << i + 21;
    // The text starts in column 4, so three blank cells come before the six letters of "KORVAL".
    EXPECT_EQ(r.colors[20].substr(0, 9), "...eeeeee");
    // The upper panels stay while the screen waits.
    EXPECT_NE(r.text[0].find(TITLE), std::string::npos);
    EXPECT_NE(r.text[2].find("Debt Increase in Real Time"), std::string::npos);
    // The lower area takes the key line with it until the rebuild.
    EXPECT_EQ(r.text[29], row(""));
}

TEST(AboutScreen, AnyKeyButBClosesItWithoutActingOnTheKey) {
    // Q, F, P and U are commands on the main screen, so they would show if the closing key were
    // passed on. The others are a plain letter with no command on the key line and an extended
    // key, which has a scan code and no character.
    for (const char* key : {"Q", "q", "F", "P", "U", "x", "{Up}"}) {
        TempDir dir;
        const sim::SimResult r = run(dir, std::string("B ") + key);
        SCOPED_TRACE(key);
        expectMainScreenRebuilt(r);
        EXPECT_FALSE(anyRowHas(r, "KORVAL(V4.0)"));
        EXPECT_FALSE(anyRowHas(r, "Interesting Facts"));
        EXPECT_FALSE(anyRowHas(r, "Enter National Debt"));
    }
}

TEST(BackgroundScreen, FullPageWithTheHomesOfAKnownDebt) {
    // The first B opens the about screen and the second, in either case, goes on to the background
    // page.
    for (const char* keys : {"B B", "B b"}) {
        TempDir dir;
        // The deficit of 0 in this file matters here: with a growing debt the homes, miles and
        // days below would depend on the moment the page is drawn.
        writeFile(dir.figures(), STILL_DEBT_FILE);
        const sim::SimResult r = run(dir, keys);
        SCOPED_TRACE(keys);
        // Rows 3 and 5 fill all 80 columns and the following lines come right after them.
        const std::vector<std::string> expected = {
            "                             BACKGROUND DATA",
            "",
            "Data on the National Debt and the Deficit was obtained from Office of Management",
            "and Budget and Dept. of the Treasury reports. From 1980 to 1992 the Debt has",
            "increased at a fairly constant 13.25% per year. The conservative projection bars",
            "on the chart were constructed using this historical rate of growth.",
            "",
            "In analyzing the data from 1977-1992 the annual increase in Debt averages 31.5%",
            "higher than reported actual deficits. This percentage becomes greater when the",
            "forecast deficit is used. No doubt due to the propensity for the Government",
            "to underestimate Deficit forecasts.",
            "To construct a 'worst case' forecast (some would say the 'most likely case')",
            "I used a 16% annual growth in the Debt. This closely approximates the Whitcombe",
            "Commission projections.",
            "",
            "To better understand the magnitude of the National Debt, if we express it in",
            // 4217332692117 dollars: 42 million homes, 798,737.25 miles, 32.17 laps, 605.1 days.
            "homes valued at $100,000.00 each, it would be equivalent to 42 Million homes.",
            "",
            "Imagine these homes on 100x100 ft. lots placed end to end. This line of",
            "homes would extend for   798,737 miles, or 32  times around the earth.",
            "If you drove a car by these homes at 55 mph, it would take 605 days",
            "of non-stop driving to pass all the homes.",
            "",
            "Press Enter to Continue",
        };
        // The numbers follow from the debt: divided by 100,000 it is 42,173,327 homes; at 100 ft
        // each they reach 4,217,332,692 ft, or 798,737 miles at 5280 ft to the mile; at 55 mph
        // that takes 14,522 hours, which is 605 days.
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.text[i], row(expected[i])) << "row " << i + 1;
        // The prompt stands on its own row below the text, and the cursor mark follows it, so the
        // comparison stops after two columns.
        EXPECT_EQ(r.text[24].substr(0, 2), "? ");
        for (int i = 25; i < 30; ++i) EXPECT_EQ(r.text[i], row("")) << "row " << i + 1;
    }
}

TEST(BackgroundScreen, EnterGoesStraightToTheRebuiltMainScreen) {
    TempDir dir;
    const sim::SimResult r = run(dir, "B B {Enter}");
    expectMainScreenRebuilt(r);
    EXPECT_FALSE(anyRowHas(r, "BACKGROUND DATA"));
    // The about screen came before this page, so its absence shows that Enter does not lead back
    // through it.
    EXPECT_FALSE(anyRowHas(r, "KORVAL(V4.0)"));
}

// ---------------------------------------------------------------- distribution notice

TEST(DistributionNotice, RowsTwentyToTwentyNine) {
    TempDir dir;
    // R opens this notice although the key line does not list it, just as it does not list B.
    const sim::SimResult r = run(dir, "R");
    EXPECT_EQ(r.text[19], row("FEEL FREE TO COPY AND DISTRIBUTE AS MANY COPIES AS YOU LIKE", 4));
    EXPECT_EQ(r.text[20], row(""));
    EXPECT_EQ(r.text[21], row("Comments on the program are welcome.", 4));
    EXPECT_EQ(r.text[22], row("If you would like to order extra copies send name and address", 4));
    EXPECT_EQ(r.text[23], row("with $3.00 to cover postage and handling to:", 4));
    EXPECT_EQ(r.text[24], row(""));
    EXPECT_EQ(r.text[25], row("Korval Software, 418 Alder Creek Road", 10));
    EXPECT_EQ(r.text[26], row("Millbrook, OR 97499", 10));
    EXPECT_EQ(r.text[27], row(""));
    EXPECT_EQ(r.text[28], row("Press any key to continue.", 4));
    EXPECT_EQ(r.text[29], row(""));
    // The address is indented to column 10, further than the other lines, so nine blank cells come
    // first.
    EXPECT_EQ(r.colors[25].substr(0, 12), ".........eee");
    EXPECT_NE(r.text[0].find(TITLE), std::string::npos);
    EXPECT_NE(r.text[2].find("Debt Increase in Real Time"), std::string::npos);
}

TEST(DistributionNotice, AnyKeyClosesItWithoutActingOnTheKey) {
    for (const char* key : {"Q", "U", "{F1}"}) {
        TempDir dir;
        const sim::SimResult r = run(dir, std::string("R ") + key);
        SCOPED_TRACE(key);
        expectMainScreenRebuilt(r);
        EXPECT_FALSE(anyRowHas(r, "FEEL FREE"));
        EXPECT_FALSE(anyRowHas(r, "Millbrook"));
        // This would appear if the closing U had been passed on to the main screen. A Q passed on
        // is caught by the check that the program is still running.
        EXPECT_FALSE(anyRowHas(r, "Enter National Debt"));
    }
}

// ---------------------------------------------------------------- update dialog

// The input cell carries the cursor mark, one multi-byte character in the dump; the
// rest of the row must match byte for byte.
std::string aroundMark(const std::string& dumped, std::size_t at) {
    // Removes the mark and returns the other 79 cells. The other cells must be one byte each, so
    // an 82-byte row means a 3-byte mark. The offset counts from 0 and is also the column, because
    // single-byte cells come before it.
    const std::size_t len = dumped.size() - 79; // the mark's bytes: the row holds 80 cells
    return dumped.substr(0, at) + dumped.substr(at + len);
}
// Drops the same cell from the expected row, so both sides are 79 bytes long and what stands in
// the marked cell is left out of the comparison.
std::string aroundCell(const std::string& expected, std::size_t at) {
    return expected.substr(0, at) + expected.substr(at + 1);
}

TEST(UpdateDialog, EachFieldAndTheSaveQuestionInTheSameTwoRows) {
    struct Case {
        const char* keys;
        std::string prompt; // row 22 from column 4
        std::string guide; // row 23 from column 1
        // markRow counts from 1 as in the row names, while markAt is an offset from 0. After 32
        // blanks and "? " the first input cell is at 34; the save question has 3 blanks and 47
        // characters before it, which gives 50.
        std::size_t markRow, markAt;
    };
    // The underscores are as many as the digits of the default: 13 for the debt, 12 for the
    // deficit and 9 for the taxpayers.
    const std::string blanks(32, ' ');
    const Case cases[] = {
        {"U", "Enter National Debt [Default = 4217332692117]", blanks + "? " + std::string(13, '_'), 23, 34},
        {"U {Enter}", "Enter   Deficit     [Default = 483000000000]", blanks + "? " + std::string(12, '_'), 23, 34},
        {"U {Enter}{Enter}", "Enter   Taxpayers   [Default = 112492218]", blanks + "? " + std::string(9, '_'), 23, 34},
        {"U {Enter}{Enter}{Enter}", "Save new data to KORVALDT.DAT file ? [Y or N]? ", "", 22, 50},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const sim::SimResult r = run(dir, c.keys);
        SCOPED_TRACE(c.keys);
        const std::string expected22 = row(c.prompt, 4), expected23 = row(c.guide);
        // The mark stands in the row that takes the input. The other row is plain text and is
        // compared whole.
        if (c.markRow == 22) {
            EXPECT_EQ(aroundMark(r.text[21], c.markAt), aroundCell(expected22, c.markAt));
            EXPECT_EQ(r.text[22], expected23);
        } else {
            EXPECT_EQ(r.text[21], expected22);
            EXPECT_EQ(aroundMark(r.text[22], c.markAt), aroundCell(expected23, c.markAt));
        }
        // The earlier prompts are gone and nothing else is in the lower text area.
        for (int i = 19; i < 30; ++i) {
            if (i != 21 && i != 22) {
                EXPECT_EQ(r.text[i], row("")) << "row " << i + 1;
            }
        }
    }
}

TEST(UpdateDialog, YesAnswersWriteTheFiguresLineAndOthersWriteNothing) {
    struct Case {
        const char* answer;
        bool saves;
    };
    // A single Y in either case saves, with blanks around it ignored. "yes" and an empty answer
    // count as no. The blanks are written as {Space} because a plain space in a script types
    // nothing.
    for (const Case c : {Case{"Y", true}, Case{"y", true}, Case{"{Space}Y{Space}", true}, Case{"N", false},
                         Case{"n", false}, Case{"yes", false}, Case{"", false}}) {
        TempDir dir;
        const sim::SimResult r = run(dir, std::string("U {Enter}{Enter}{Enter} ") + c.answer + "{Enter}");
        SCOPED_TRACE(c.answer);
        expectMainScreenRebuilt(r);
        if (c.saves) {
            EXPECT_EQ(readFile(dir.figures()), DEFAULTS_LINE);
        } else {
            EXPECT_FALSE(fs::exists(dir.figures()));
        }
    }
}

TEST(UpdateDialog, SavedEntriesReplaceWhateverTheFileHeld) {
    struct Case {
        const char* entries;
        const char* line;
    };
    // Zero in any spelling, "-0" included, means the default just as a bare Enter does, while
    // negative numbers are kept. The file held 1,2,3 before, so the first case shows that Enter
    // takes the built-in default and not the value loaded from the file.
    const Case cases[] = {
        {"{Enter}{Enter}{Enter}", DEFAULTS_LINE},
        {"0{Enter}0.0{Enter}-0{Enter}", DEFAULTS_LINE},
        {"4217332692117.25{Enter}-5{Enter}1{Enter}", "-5,4217332692117.25,1\r\n"},
        {"1e13{Enter}2.5E11{Enter}250000000{Enter}", "250000000000,10000000000000,2.5E+08\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.figures(), "1,2,3\r\n");
        const sim::SimResult r = run(dir, std::string("U ") + c.entries + " Y{Enter}");
        SCOPED_TRACE(c.entries);
        expectMainScreenRebuilt(r);
        EXPECT_EQ(readFile(dir.figures()), c.line);
    }
}

TEST(UpdateDialog, RefusedEntryIsAskedAgainBelowIt) {
    TempDir dir;
    const sim::SimResult asked = run(dir, "U abc{Enter}");
    EXPECT_EQ(asked.text[21], row("Enter National Debt [Default = 4217332692117]", 4));
    // The three refused characters have replaced three of the 13 underscores, so 10 remain. The
    // question starts again at column 1 of row 26, without the indent.
    EXPECT_EQ(asked.text[22], row("? abc" + std::string(10, '_'), 33));
    EXPECT_EQ(asked.text[23], row(""));
    EXPECT_EQ(asked.text[24], row("Redo from start"));
    EXPECT_EQ(asked.text[25].substr(0, 2), "? ");

    // The second answer counts, and the dialog goes on with the deficit.
    TempDir again;
    // After the refusal 5 becomes the debt, the two bare Enters take the default deficit and
    // taxpayers, and Y saves. A separate directory keeps this run apart from the first.
    const sim::SimResult r = run(again, "U abc{Enter} 5{Enter} {Enter}{Enter} Y{Enter}");
    expectMainScreenRebuilt(r);
    EXPECT_EQ(readFile(again.figures()), "483000000000,5,1.124922E+08\r\n");
}

// A failed save is silent: the screen ends exactly as after answering N in the same
// directory, and whatever stood there is still there.
const std::string FAILING_SAVE_KEYS = "U 1{Enter}2{Enter}3{Enter} ";

// Counts the top level of the directory, so a stray file left behind by a failed save would raise
// the number.
long entriesIn(const TempDir& d) { return std::distance(fs::directory_iterator(d.path()), fs::directory_iterator{}); }

TEST(UpdateDialog, SaveOntoADirectoryOfTheFilesNameLeavesItAlone) {
    TempDir dir;
    fs::create_directory(dir.figures());
    // A directory with something in it can be neither removed like a file nor replaced by a
    // rename, so the save has no way to put its file there.
    writeFile(dir.figures() / "inside", "x");
    // This run has to come first: N writes nothing, so both runs start from the same directory and
    // their screens can be compared row by row.
    const sim::SimResult unsaved = run(dir, FAILING_SAVE_KEYS + "N{Enter}");
    const sim::SimResult r = run(dir, FAILING_SAVE_KEYS + "Y{Enter}");
    expectMainScreenRebuilt(r);
    EXPECT_EQ(r.text, unsaved.text);
    EXPECT_TRUE(fs::is_directory(dir.figures()));
    EXPECT_EQ(readFile(dir.figures() / "inside"), "x");
    EXPECT_EQ(entriesIn(dir), 1);
}

TEST(UpdateDialog, SaveIntoAReadOnlyDirectoryKeepsTheOldFile) {
    TempDir dir;
    writeFile(dir.figures(), "1,2,3\r\n");
    // Reading and searching stay allowed, so the program can still load the figures and entriesIn
    // can list the directory.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    {
        // Permission bits do not hold back a privileged user such as root. The probe finds that
        // out by trying, and the test is skipped because the save would then succeed.
        std::ofstream probe(dir.path() / "probe");
        if (probe) {
            // The probe is closed before it is removed, since some systems refuse to delete an
            // open file.
            probe.close();
            fs::remove(dir.path() / "probe");
            GTEST_SKIP() << "this user can write into a read-only directory";
        }
    }
    const sim::SimResult unsaved = run(dir, FAILING_SAVE_KEYS + "N{Enter}");
    const sim::SimResult r = run(dir, FAILING_SAVE_KEYS + "Y{Enter}");
    expectMainScreenRebuilt(r);
    EXPECT_EQ(r.text, unsaved.text);
    // A save would have written "2,1,3", which differs from the old line. POSIX lets a writable
    // file be overwritten in place even in such a directory, so this holds only while saving needs
    // to create or replace a directory entry.
    EXPECT_EQ(readFile(dir.figures()), "1,2,3\r\n");
    EXPECT_EQ(entriesIn(dir), 1);
}

// The figures as the dialog leaves them in memory, before the reload replaces them.
TEST(UpdateDialog, EntriesAreStoredAtTheFiguresPrecision) {
    struct Case {
        const char* keys;
        double startDebt;
        double deficit;
        float taxpayers;
    };
    // Floats between 2^26 and 2^27 are 8 apart, so 112492218 becomes 112492216. 16777217 is 2^24 +
    // 1, halfway between two floats, and goes to the even one, 16777216. The debt is a double and
    // keeps its .25 exactly.
    const Case cases[] = {
        {"\r\r\r", DEFAULT_START_DEBT, DEFAULT_DEFICIT, DEFAULT_TAXPAYERS},
        {"0\r0.0\r-0\r", DEFAULT_START_DEBT, DEFAULT_DEFICIT, DEFAULT_TAXPAYERS},
        {"\r\r112492218\r", DEFAULT_START_DEBT, DEFAULT_DEFICIT, 112492216.0f},
        {"-1\r-2.5\r1\r", -1.0, -2.5, 1.0f},
        {"4217332692117.25\r1e-3\r16777217\r", 4217332692117.25, 0.001, 16777216.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        test::FakeHost host;
        Program p(host, host.storage, FIGURES_FILE);
        p.dev.armHandler();
        setScreenMode(p.dev.screen);
        // These values match none of the expected ones, so a field that the dialog failed to set
        // would show up.
        p.startDebt = 7;
        p.deficit = 8;
        p.taxpayers = 9;
        host.type(c.keys);
        // The fourth answer is for the save question. It is no, so just the values in memory are
        // under test.
        host.type("n\r");
        runUpdateDialog(p);
        EXPECT_EQ(p.startDebt, c.startDebt);
        EXPECT_EQ(p.deficit, c.deficit);
        EXPECT_EQ(p.taxpayers, c.taxpayers);
        EXPECT_EQ(p.saveAnswer, "n");
        EXPECT_TRUE(p.pendingKey.empty());
    }
}

} // namespace
