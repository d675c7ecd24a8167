// The homes-equivalent screen: its figures and texts, the starfield and the Earth's
// glide, the house, the closing wait's key and its length, waits across midnight, and
// the screen inside whole runs (the T key and the automatic switch).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "clock/panels.h"
#include "data/embedded_data.h"
#include "device/draw.h"
#include "device/decimal.h"
#include "device/embedded.h"
#include "device/random.h"
#include "device/text.h"
#include "fake_host.h"
#include "graphics/homes.h"
#include "sim/dump.h"
#include "sim/options.h"
#include "sim/run.h"

using namespace korval;
namespace fs = std::filesystem;

namespace {

// The characters of n cells from (row, col), 1-based; '?' for a cell that is no
// single glyph on black, so that decorations left of a text never shift it.
std::string cells(const Framebuffer& fb, int row, int col, int n) {
    // Rows and columns are 1-based here, while readCell counts from 0, hence the two subtractions.
    // One character is appended per cell, so the result has length n and can be compared directly
    // with an expected string.
    std::string out;
    for (int c = col; c < col + n; ++c) {
        const sim::Cell cell = sim::readCell(fb, row - 1, c - 1);
        out += cell.kind == sim::Cell::Kind::Blank ? ' ' : cell.kind == sim::Cell::Kind::Glyph ? char(cell.code) : '?';
    }
    return out;
}

// A text and the 1-based cell where its first character stands. Blanks at either end belong to the
// text and are compared too.
struct Placed {
    int row, col;
    std::string text;
};

// Reads back as many cells as the text is long, so a longer text on the screen passes unless the
// expected one carries the blank that ends it. Mismatches are not fatal, so one run reports each
// wrong text.
void expectTexts(const Framebuffer& fb, const std::vector<Placed>& texts) {
    for (const Placed& t : texts)
        EXPECT_EQ(cells(fb, t.row, t.col, static_cast<int>(t.text.size())), t.text)
            << "row " << t.row << " col " << t.col;
}

// Every text the screen prints, for the figures as the screen shows them.
std::vector<Placed> screenTexts(const std::string& millions, const std::string& miles, const std::string& laps,
                                const std::string& days) {
    // Each figure appears in more than one place: the millions and the miles twice, the laps in
    // the picture and in the sentence on row 24. The blanks around a number are part of what is
    // checked. The miles must come already padded to nine characters, as in "  798,737", or the
    // words after them would shift.
    return {
        {3, 35, "   National Debt in Home Equivalents    "},
        {10, 34, " " + laps + " "},
        {11, 34, "Times"},
        {11, 64, " " + millions + " Million"},
        {12, 67, "Homes"},
        {15, 57, miles + " miles"},
        {21, 36, " " + millions + " Million homes ($100,000.00 each)"},
        {22, 37, "A line of homes extending:"},
        {23, 37, miles + " miles, or"},
        {24, 38, " " + laps + " times around the earth."},
        {26, 37, "At 55 mph, it would take " + days + " days"},
        {27, 37, "to drive by all of these homes."},
    };
}

// Fills the array in record order from element 0. The starfield test later reads expected pixels
// from this same array, so picture and expectation share one source.
void loadEarthPicture(Program& p) {
    EmbeddedReader reader(data::EARTH_RECORDS);
    for (std::size_t i = 0; i < 2602; ++i) p.earthPicture[i] = reader.readInt16();
}

// The program as the toggle hands it over: handler armed, picture loaded, colour 14.
struct HomesRun {
    // Starts at noon by default (43200 s = 12 x 3600), far enough from midnight that no wait
    // crosses it unless a test asks for that.
    explicit HomesRun(double debt, LocalTime at = {1993, 3, 15, 43200}) : host(at), p(host.program()) {
        p->dev.armHandler();
        setScreenMode(p->dev.screen);
        setColor(p->dev.screen, 14);
        loadEarthPicture(*p);
        p->currentDebt = debt;
        p->perCapita = 17848.04f;
        // Starts at 0 so that a later value of 1 shows that the homes screen set it.
        p->autosMode = 0;
    }
    Screen& screen() { return p->dev.screen; }
    // Takes 0-based pixel coordinates, unlike cells(), which takes 1-based text positions.
    int px(int x, int y) { return screen().fb.get(x, y); }

    // Must stay declared before p: members are initialised in declaration order and p is made from
    // host.program(). Destruction runs the other way, so the program goes before its host.
    test::FakeHost host;
    std::unique_ptr<Program> p;
};

// ---- Figures and texts ----------------------------------------------------------------

struct FiguresCase {
    // One debt and what follows from it. At $100,000 a home, 5,280,000,000,000 gives 52.8 million
    // homes, shown as "52" because the fraction is dropped. The miles are debt / 5,280,000, here
    // 1,000,000, which amounts to 100 feet of line per home. At 55 mph around the clock that takes
    // 1,000,000 / 1320 = 757.6 days, shown as "757".
    double debt;
    double homeMiles;
    std::int16_t earthLaps;
    std::string millions, miles, days;
};

// GoogleTest uses this to name the parameter in its messages; without it the struct would be
// printed as raw bytes.
std::ostream& operator<<(std::ostream& os, const FiguresCase& c) { return os << "debt " << c.debt; }

class HomesFigures : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(HomesFigures, AreComputedAndPrintedInTheirPlaces) {
    const FiguresCase& c = GetParam();
    HomesRun run(c.debt);
    // A marker: the screen keeps its own key in homesKey, and pendingKey must come out as it went
    // in.
    run.p->pendingKey = "Z";
    showHomesEquivalents(*run.p);
    const Program& p = *run.p;
    // The expected miles are written to two decimals, hence the tolerance: 4,217,332,692,117 /
    // 5,280,000 is 798,737.2523, listed as 798737.25.
    EXPECT_NEAR(p.homeMiles, c.homeMiles, 0.005);
    EXPECT_EQ(p.earthLaps, c.earthLaps);
    expectTexts(p.dev.screen.fb, screenTexts(c.millions, c.miles, std::to_string(c.earthLaps), c.days));
    EXPECT_EQ(p.autosMode, 1);
    EXPECT_EQ(p.dev.screen.currentColor, 14);
    EXPECT_EQ(p.pendingKey, "Z");
    EXPECT_TRUE(p.homesKey.empty());
}

INSTANTIATE_TEST_SUITE_P(Debts, HomesFigures,
                         ::testing::Values(FiguresCase{4217332692117.0, 798737.25, 32, "42", "  798,737", "605"},
                                           // Exactly a million miles fills all nine positions of the picture.
                                           FiguresCase{5280000000000.0, 1000000.0, 40, "52", "1,000,000", "757"}));

TEST(HomesFigures, LapsTooManyFor16BitsKeepTheirOldCountAndTheScreenGoesOn) {
    // About 1.9 million million miles makes tens of millions of laps, far above the 32,767 that a
    // 16-bit count can hold.
    HomesRun run(1e19);
    // A recognisable old value; seeing 7 afterwards shows that the failed conversion stored
    // nothing.
    run.p->earthLaps = 7;
    showHomesEquivalents(*run.p);
    const Program& p = *run.p;
    EXPECT_NEAR(p.homeMiles, 1e19 / 5280000.0, 1.0);
    EXPECT_EQ(p.earthLaps, 7);
    const Framebuffer& fb = p.dev.screen.fb;
    // Reads one cell more than the number and its blanks need, so leftover digits to the right
    // would show.
    EXPECT_EQ(cells(fb, 10, 34, 4), " 7  ");
    EXPECT_EQ(cells(fb, 24, 38, 26), " 7 times around the earth.");
    // Miles beyond the picture are marked as overflowing rather than cut.
    EXPECT_EQ(cells(fb, 15, 57, 1), "%");
    // The last text of the screen, printed after the figures that did not fit, so its presence
    // shows that the overflow did not stop the drawing.
    EXPECT_EQ(cells(fb, 27, 37, 31), "to drive by all of these homes.");
    EXPECT_EQ(p.autosMode, 1);
}

// ---- The closing wait ---------------------------------------------------------------------

TEST(HomesClosingWait, TakesOnlyTheKeyThatEndsItAndOtherwiseLasts15Seconds) {
    // Two runs that differ only in their keys. Both play the same animation, so subtracting their
    // idle times leaves the length of the closing wait alone.
    HomesRun waited(DEFAULT_START_DEBT);
    showHomesEquivalents(*waited.p);

    HomesRun keyed(DEFAULT_START_DEBT);
    keyed.p->pendingKey = "Z";
    // Two keys rather than one, so that a wait which drained the whole queue would be noticed.
    keyed.host.type("xy");
    showHomesEquivalents(*keyed.p);

    // The queued key ends the wait at its first poll; the one behind it stays queued.
    ASSERT_EQ(keyed.host.keys.size(), 1u);
    EXPECT_EQ(keyed.host.keys.front().ch, 'y');
    EXPECT_TRUE(keyed.p->homesKey.empty());
    EXPECT_EQ(keyed.p->pendingKey, "Z");
    // The animation alone is 4.7 s of pauses, each ending on a timer step.
    EXPECT_GT(keyed.host.idledSeconds, extFromDecimal("4.6"));
    EXPECT_LT(keyed.host.idledSeconds, 6.0);
    EXPECT_NEAR(static_cast<double>(waited.host.idledSeconds - keyed.host.idledSeconds), 15.0, 0.1);
}

struct WaitCase {
    // Times are seconds since midnight. The deadline is start plus the wait and may pass 86400,
    // while now begins again at 0. A now below start therefore means that midnight has passed:
    // with start 86390 and deadline 86405, a reading of 4.9 counts as 86404.9 and is too early,
    // and 5.0 is exactly on time.
    float start, deadline, now;
    bool over;
};

std::ostream& operator<<(std::ostream& os, const WaitCase& c) {
    return os << "start " << c.start << " deadline " << c.deadline << " now " << c.now;
}

class TimerWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(TimerWaits, EndAtTheDeadlineEvenPastMidnight) {
    const WaitCase& c = GetParam();
    EXPECT_EQ(timerWaitOver(c.start, c.deadline, c.now), c.over);
}

// The reading 0.11 is deliberately a little more than 0.1. Near 86400 a float moves in steps of
// 1/128, so 86400.1f is really 86400.1015625, and a reading of 0.1 would still fall short of it.
INSTANTIATE_TEST_SUITE_P(Readings, TimerWaits,
                         ::testing::Values(WaitCase{100.0f, 100.2f, 100.1f, false}, //
                                           WaitCase{100.0f, 100.2f, 100.2f, true}, //
                                           WaitCase{100.0f, 100.2f, 101.0f, true}, //
                                           WaitCase{86399.9f, 86400.1f, 86399.95f, false},
                                           WaitCase{86399.9f, 86400.1f, 0.0f, false},
                                           WaitCase{86399.9f, 86400.1f, 0.11f, true},
                                           WaitCase{86390.0f, 86405.0f, 4.9f, false},
                                           WaitCase{86390.0f, 86405.0f, 5.0f, true}));

TEST(HomesClosingWait, PausesAndTheWaitCrossMidnight) {
    // Started 5 s before midnight the glide's pauses cross it; 12 s before, the closing wait.
    for (Ext before : {5.0, 12.0}) {
        SCOPED_TRACE(static_cast<double>(before));
        // The last day of the year is used so that crossing midnight also changes the year, which
        // is checked below.
        HomesRun run(DEFAULT_START_DEBT, {1992, 12, 31, Ext(86400) - before});
        // Well above the roughly 20 seconds a correct run idles.
        run.host.idleLimitSeconds = 120;
        showHomesEquivalents(*run.p);
        // The 4.7 s of pauses plus the 15 s wait make 19.7 s, so the lower bound fails if midnight
        // cuts a wait short, and the upper one if it stretches a wait.
        EXPECT_GT(run.host.idledSeconds, extFromDecimal("19.6"));
        EXPECT_LT(run.host.idledSeconds, 21.0);
        EXPECT_EQ(run.host.now_.year, 1993);
    }
}

// ---- Starfield and Earth --------------------------------------------------------------

TEST(HomesStarfield, StarsOfEachKindAndTheEarthWithoutATrail) {
    HomesRun run(DEFAULT_START_DEBT);
    // Both generators get the same seed, so the model can predict the stars only while the code
    // under test draws nothing else before or between them.
    run.p->dev.seedRandom(31415.0);
    Random model;
    model.seed(31415.0);

    // The same draws, in the same order, give the stars expected.
    std::set<std::pair<int, int>> stars;
    int twoPixel = 0, threePixel = 0;
    for (int i = 0; i < 160; ++i) {
        // Each star takes three draws in a fixed order: column, row, kind. For draws from 0 up to
        // but not including 1, they give columns 254 to 614, rows 59 to 294 and kinds 1 to 7. The
        // arithmetic is done in Ext, since a rounding difference before floor() could move a star
        // by a pixel.
        const int x = 254 + static_cast<int>((Ext(361) * model.unit()).floor());
        const int y = 59 + static_cast<int>((Ext(236) * model.unit()).floor());
        const int kind = 1 + static_cast<int>((Ext(7) * model.unit()).floor());
        // A set, because stars may overlap and a pixel lit twice is still just lit. Kind 3 adds
        // the pixel diagonally below right, kind 5 adds that one and the right neighbour, and the
        // other kinds stay single.
        stars.insert({x, y});
        if (kind == 3 || kind == 5) stars.insert({x + 1, y + 1});
        if (kind == 5) stars.insert({x + 1, y});
        twoPixel += kind == 3;
        threePixel += kind == 5;
    }
    // Guards the test itself: with a seed that gave no star of one of these kinds, the comparison
    // below would pass without having tested it.
    ASSERT_GT(twoPixel, 0);
    ASSERT_GT(threePixel, 0);

    drawStarfieldAndEarth(*run.p);

    // Outside the Earth's last place only stars; under it the picture XOR the stars.
    int mismatches = 0;
    // The scan reaches one pixel past the last possible star, so stray pixels at the edge are
    // seen. Anything the gliding Earth left behind at an earlier place counts as a mismatch too.
    for (int y = 59; y <= 295; ++y)
        for (int x = 254; x <= 616; ++x) {
            const int star = stars.count({x, y}) ? 15 : 0;
            const bool underEarth = x >= 340 && x <= 439 && y >= 140 && y <= 239;
            // Colour 15 has all four bits set, so a star inverts the picture's colour: land of
            // colour 2 becomes 13, and black becomes 15.
            const int want = underEarth ? blockPixel(run.p->earthPicture, x - 340, y - 140) ^ star : star;
            // The count goes up for every wrong pixel, but only the first five are described, to
            // keep a broken picture from flooding the output.
            if (run.px(x, y) != want && ++mismatches <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << ") " << run.px(x, y) << " not " << want;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(run.px(250, 55), 3); // the panel frame stays
}

// ---- The house ------------------------------------------------------------------------

// The lawn is everything the outline encloses that the house does not cover.
bool coveredByHouse(int x, int y) {
    // Only the parts that reach down into the lawn's rows matter. The roof is left out because the
    // lawn check starts at row 131, below it.
    const bool wall = x >= 510 && x <= 600 && y >= 120 && y <= 145;
    const bool chimney = x >= 505 && x <= 510 && y >= 80 && y <= 145;
    const bool step = x >= 538 && x <= 551 && y >= 145 && y <= 147;
    return wall || chimney || step;
}

void expectLawnInsideItsOutline(HomesRun& run) {
    // Where the house hides a side of the outline, the lawn on that side starts at the house.
    for (int y = 131; y <= 154; ++y) {
        // The first loop looks for the outline (colour 10), the second moves to the innermost
        // pixel of a run of it, so that left + 1 is the first pixel inside. If none is found, left
        // stops at 505, the chimney's edge. The right side mirrors this and stops at 600, the
        // wall's edge.
        int left = 480;
        while (left < 505 && run.px(left, y) != 10) ++left;
        while (left < 505 && run.px(left + 1, y) == 10) ++left;
        int right = 620;
        while (right > 600 && run.px(right, y) != 10) --right;
        while (right > 600 && run.px(right - 1, y) == 10) --right;
        if (y >= 140) {
            // From row 140 down both sides of the outline must be visible; higher up the house may
            // hide one. A failed assertion leaves only this helper, not the calling test, so
            // callers should put it last, as they do.
            ASSERT_TRUE(left < 505 && right > 600) << "no outline on row " << y;
        }
        for (int x = left + 1; x < right; ++x)
            if (!coveredByHouse(x, y)) {
                ASSERT_EQ(run.px(x, y), 2) << "(" << x << ", " << y << ")";
            }
    }
    // A gap in the outline would let the fill run out over the screen, so the whole picture is
    // searched for colour 2 outside the lawn's box. The Earth's square is exempt because its land
    // has the same colour.
    for (int y = 0; y < Framebuffer::H; ++y)
        for (int x = 0; x < Framebuffer::W; ++x) {
            const bool underEarth = x >= 340 && x <= 439 && y >= 140 && y <= 239; // green land
            if ((x < 480 || x > 620 || y < 130 || y > 155) && !underEarth) {
                ASSERT_NE(run.px(x, y), 2) << "lawn leaked to (" << x << ", " << y << ")";
            }
        }
}

TEST(HomesHouse, BoxesAndFillsInTheirPlacesAndColours) {
    HomesRun run(DEFAULT_START_DEBT);
    drawCarPanel(*run.p);
    // Blackens the inside of the panel first, so the samples just beside the house can expect 0.
    fillBox(run.screen(), {254, 59}, {616, 295}, 0);
    drawHouse(*run.p);

    struct Sample {
        int x, y, color;
        const char* what;
    };
    // Several points sit where two parts overlap and so fix the order of drawing: (600, 120)
    // belongs to both wall and roof and must be 7, and (510, 145) to both wall and chimney and
    // must be 4. Others lie one pixel outside a part to catch a box that is too wide.
    const Sample samples[] = {
        {480, 155, 10, "lawn outline, left corner"},
        {620, 155, 10, "lawn outline, right corner"},
        {550, 155, 10, "lawn outline, front"},
        {490, 152, 2, "lawn"},
        {512, 122, 15, "front wall"},
        {600, 145, 15, "front wall, corner"},
        {555, 140, 15, "front wall"},
        {511, 90, 7, "roof, corner"},
        {600, 119, 7, "roof"},
        {600, 120, 7, "roof over the wall's top row"},
        {505, 80, 4, "chimney"},
        {510, 145, 4, "chimney over the wall's edge"},
        {535, 97, 1, "left gable tip"},
        {529, 103, 1, "left gable corner"},
        {535, 100, 15, "left gable"},
        {530, 103, 15, "left dormer frame"},
        {535, 110, 1, "left dormer pane"},
        {578, 97, 1, "right gable tip"},
        {584, 103, 1, "right gable corner"},
        {578, 100, 15, "right gable"},
        {583, 115, 15, "right dormer frame"},
        {578, 110, 1, "right dormer pane"},
        {514, 125, 7, "shutter"},
        {523, 130, 1, "pane"},
        {532, 135, 7, "shutter"},
        {557, 130, 7, "shutter"},
        {566, 130, 1, "pane"},
        {575, 130, 7, "shutter"},
        {581, 130, 7, "shutter"},
        {587, 130, 1, "pane"},
        {596, 135, 7, "shutter"},
        {540, 128, 7, "door"},
        {549, 144, 7, "door"},
        {544, 132, 1, "door window"},
        {538, 145, 4, "step"},
        {551, 147, 4, "step"},
        {536, 101, 15, "left gable inside"},
        {504, 80, 0, "left of the chimney"},
        {601, 100, 0, "right of the roof"},
        {540, 100, 7, "roof beside the gable"},
    };
    for (const Sample& s : samples) EXPECT_EQ(run.px(s.x, s.y), s.color) << s.what << " (" << s.x << ", " << s.y << ")";
    expectLawnInsideItsOutline(run);
}

TEST(HomesScreen, ArcsArrowheadsAndTheLawnOverArcA) {
    // Runs the whole screen, since the arcs meet the lawn only there. The points come in pairs
    // around a centre: 312 and 472 put it at column 392 with a radius of 80, and arc A's 302 and
    // 542 put it at column 422 with a radius of 120.
    HomesRun run(DEFAULT_START_DEBT);
    showHomesEquivalents(*run.p);
    // Solid arrowheads.
    for (auto [x, y] : {std::pair{452, 121}, {456, 121}, {442, 232}, {438, 232}})
        EXPECT_EQ(run.px(x, y), 9) << x << "," << y;
    // The ends of the arcs' horizontal axes lie exactly on them.
    for (auto [x, y] : {std::pair{302, 154},
                        {302, 199},
                        {312, 174},
                        {472, 174},
                        {312, 178},
                        {472, 178},
                        {312, 182},
                        {472, 182},
                        {312, 186},
                        {472, 186}})
        EXPECT_EQ(run.px(x, y), 9) << x << "," << y;
    // Arc A's right end lies in the lawn, which the fill covers.
    EXPECT_EQ(run.px(542, 154), 2);
    expectLawnInsideItsOutline(run);
}

// ---- Whole runs ---------------------------------------------------------------------------

class HomesRuns : public ::testing::Test {
protected:
    // Runs after failed tests as well. The error_code overload keeps a directory that cannot be
    // removed from throwing here.
    void TearDown() override {
        std::error_code ec;
        for (const fs::path& d : dirs_) fs::remove_all(d, ec);
    }

    fs::path freshDir() {
        // Static, so it is seeded once per process and successive calls continue the sequence; the
        // random seed keeps test processes running side by side out of each other's directories.
        static std::mt19937_64 rng{std::random_device{}()};
        fs::path d = fs::temp_directory_path() / ("korval-homes-" + std::to_string(rng()));
        fs::create_directories(d);
        dirs_.push_back(d);
        return d;
    }

    sim::SimResult run(std::vector<std::string> args, sim::SimHost::FrameSink frames = {}) {
        // Every run gets an empty directory of its own, so files left by one cannot influence the
        // next, even within a single test.
        args.insert(args.end(), {"--dir", freshDir().string()});
        auto cl = sim::parseCommandLine(args, sim::realLocalNow());
        // These checks use EXPECT because ASSERT needs a function returning void.
        EXPECT_TRUE(cl.ok()) << cl.error;
        if (frames) {
            cl.options.every = *sim::parseDecimal("0.1"); // as --every 0.1 reads
            cl.options.frameSink = std::move(frames);
        }
        sim::SimResult r = sim::runSimulation(cl.options);
        EXPECT_EQ(r.status, 0) << r.error;
        return r;
    }

    // Gives the state at the end of a run of the stated length. Tests that look at several moments
    // start a new run from the beginning for each.
    sim::SimResult at(const std::string& date, const std::string& time, const std::string& keys,
                      const std::string& seconds) {
        std::vector<std::string> args{"--date", date, "--time", time, "--seconds", seconds};
        if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
        return run(args);
    }

    // The text rows of every frame of a run, one every 0.1 s. Only the text is read, so
    // the frames stay in memory: no pictures are written.
    std::vector<std::vector<std::string>> frames(const std::string& keys, const std::string& seconds) {
        std::vector<std::vector<std::string>> out;
        run({"--date", "03-15-1993", "--time", "12:00:00", "--seconds", seconds, "--keys", keys},
            [&out](long long index, const Framebuffer& fb) {
                // Frame numbers must run from 0 without gaps, because the tests turn an index into
                // time: frame 60 is 6.0 s.
                EXPECT_EQ(index, static_cast<long long>(out.size()));
                out.push_back(sim::decodeText(fb));
                return true;
            });
        return out;
    }

    std::vector<fs::path> dirs_;
};

// The rows count from 0, so rows[2] is text row 3, where either screen has its title. The size
// check makes an empty or short list read as "not shown".
bool showsHomes(const std::vector<std::string>& rows) {
    return rows.size() > 2 && rows[2].find("National Debt in Home Equivalents") != std::string::npos;
}
bool showsCars(const std::vector<std::string>& rows) {
    return rows.size() > 2 && rows[2].find("Debt Increase in Automobile Equivalents") != std::string::npos;
}
bool showsLastText(const std::vector<std::string>& rows) {
    return rows.size() > 26 && rows[26].find("to drive by all of these homes.") != std::string::npos;
}

TEST_F(HomesRuns, TheToggleShowsEveryTextInYellow) {
    // T comes at 1 s and the animation takes about 5 s, so at 8 s the texts are complete and the
    // closing wait is still running.
    const sim::SimResult r = at("03-15-1993", "12:00:00", "@1 T", "8");
    expectTexts(r.fb, screenTexts("44", "  840,716", "33", "636"));
    for (const Placed& t : screenTexts("44", "  840,716", "33", "636"))
        for (std::size_t i = 0; i < t.text.size(); ++i)
            if (t.text[i] != ' ') {
                // Colours are given as one hex digit per cell, so 'e' is 14, the colour set before
                // the screen opened. Blanks are skipped, as they show no text colour.
                EXPECT_EQ(r.colors[t.row - 1][t.col - 1 + i], 'e') << "row " << t.row << " col " << t.col + i;
            }
}

TEST_F(HomesRuns, WithoutAKeyTheMainScreenReturns15SecondsAfterTheLastText) {
    // 1 s before the key, about 5 s of animation and 15 s of waiting end near 21 s, so 24 s leaves
    // room to see the return.
    const auto f = frames("@1 T", "24");
    std::size_t lastText = 0;
    while (lastText < f.size() && !showsLastText(f[lastText])) ++lastText;
    ASSERT_LT(lastText, f.size());
    EXPECT_GT(lastText, 50u); // the animation comes first: 1 s + 5 s
    std::size_t back = lastText;
    while (back < f.size() && showsHomes(f[back])) ++back;
    ASSERT_LT(back, f.size());
    EXPECT_TRUE(showsCars(f[back]));
    // Ten frames make a second, so the tolerance is three frames.
    EXPECT_NEAR(static_cast<double>(back - lastText) / 10.0, 15.0, 0.3);
}

TEST_F(HomesRuns, AKeyDuringTheAnimationEndsTheScreenAtOnce) {
    // The key is already waiting when the last text is printed, so the screen is gone
    // by the next frame: it lasts only the animation's 5 s.
    const auto f = frames("@1 T @2 x", "10");
    std::size_t start = 0;
    while (start < f.size() && !showsHomes(f[start])) ++start;
    ASSERT_LT(start, f.size());
    std::size_t back = start;
    while (back < f.size() && showsHomes(f[back])) ++back;
    ASSERT_LT(back, f.size());
    EXPECT_TRUE(showsCars(f[back]));
    EXPECT_NEAR(static_cast<double>(back - start) / 10.0, 5.1, 0.4);
}

TEST_F(HomesRuns, TheEndingKeyIsDiscardedAndTheNextOneIsDispatched) {
    struct Case {
        const char* keys;
        bool help;
    };
    // The same two keys in both orders, both pressed during the animation. The first only ends the
    // screen and the second reaches the main screen, so the help menu opens when H is second and
    // must not when H is first.
    for (const Case c : {Case{"@1 T @2 x @2.1 H", true}, Case{"@1 T @2 H @2.1 x", false}}) {
        SCOPED_TRACE(c.keys);
        const sim::SimResult r = at("03-15-1993", "12:00:00", c.keys, "10");
        EXPECT_FALSE(showsHomes(r.text));
        EXPECT_EQ(cells(r.fb, 8, 32, 9) == "HELP MENU", c.help);
    }
}

TEST_F(HomesRuns, SwitchesByItselfAfterTheSecondScreenfulAndTheThirdStartsAfterIt) {
    // The moments bracket the automatic switch: still cars at 38 s, homes by 45 s, homes with all
    // texts at 59 s, and cars again at 62 s.
    EXPECT_TRUE(showsCars(at("03-15-1993", "12:00:00", "", "38").text));
    const sim::SimResult during = at("03-15-1993", "12:00:00", "", "45");
    EXPECT_TRUE(showsHomes(during.text));
    const sim::SimResult still = at("03-15-1993", "12:00:00", "", "59");
    EXPECT_TRUE(showsHomes(still.text));
    EXPECT_TRUE(showsLastText(still.text));

    // Two seconds after the return only the first row of the fresh screenful has cars.
    const sim::SimResult after = at("03-15-1993", "12:00:00", "", "62");
    ASSERT_TRUE(showsCars(after.text));
    // Counts pixels in the first row's band that differ from the panel's background, colour 8.
    // Together with the scan below, this shows that the panel was cleared and filling began again
    // from the top: a leftover star or an old car further down would fail.
    int carPixels = 0;
    for (int y = 68; y <= 90; ++y)
        for (int x = 263; x <= 605; ++x) carPixels += after.fb.get(x, y) != 8;
    EXPECT_GT(carPixels, 0);
    for (int y = 100; y <= 295; ++y)
        for (int x = 254; x <= 616; ++x) {
            ASSERT_EQ(after.fb.get(x, y), 8) << "(" << x << ", " << y << ")";
        }
}

TEST_F(HomesRuns, AScreenAcrossMidnightEndsAndTheClockGoesOn) {
    // From 23:59:55 the animation's pauses cross midnight, from 23:59:48 the closing wait.
    for (const char* start : {"23:59:55", "23:59:48"}) {
        SCOPED_TRACE(start);
        // The screen opens at 0.2 s and lasts about 20 s, so by 24 s the cars must be back; a wait
        // confused by midnight would still show the homes.
        const sim::SimResult back = at("12-31-1992", start, "@0.2 T", "24");
        EXPECT_TRUE(showsCars(back.text));
        const sim::SimResult later = at("12-31-1992", start, "@0.2 T", "26");
        EXPECT_TRUE(showsCars(later.text));
        // The two runs differ only in length, so a changed debt text means that the clock kept
        // running during the two extra seconds. The dollar sign checked next confirms that the
        // cells really hold the amount.
        EXPECT_NE(cells(back.fb, 6, 7, 21), cells(later.fb, 6, 7, 21)); // the debt still ticks
        EXPECT_EQ(cells(later.fb, 6, 7, 1), "$");
    }
}

} // namespace
