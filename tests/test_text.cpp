/*
 * Prints to a Screen through the text functions, then reads the frame buffer back and compares
 * pixels, characters and cursor position with what is expected. The helpers turn 8 by 16 pixel
 * cells back into characters by searching FONT_8X16, so they depend on the distinct glyphs the
 * Font tests check. TextTest sets the screen mode before each body; a test then places the cursor,
 * prints and inspects. ScrollTest adds a painted picture and a copy of it to compare with
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "device/draw.h"
#include "device/failure.h"
#include "data/font.h"
#include "device/text.h"

using namespace korval;

namespace {

// The code whose glyph the cell shows in a single colour on colour 0; ' ' for an
// empty cell, '?' when the pixels are no glyph at all.
char cellChar(const Screen& s, int row, int col) {
    // Rows and columns count from 1: cell (2, 3) starts at pixel x 16, y 16.
    const int x0 = (col - 1) * 8, y0 = (row - 1) * 16;
    Glyph bits{};
    int ink = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const int c = s.fb.at(x0 + x, y0 + y);
            if (c == 0) continue;
            if (ink != 0 && c != ink) return '?';
            ink = c;
            // The leftmost pixel is the high bit, as in the font's rows: x 0 gives 0x80, x 7 gives
            // 0x01.
            bits[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
        }
    if (ink == 0) return ' ';
    // The lowest matching code wins. Codes below 33 are not tried, so a glyph found only there
    // reads as '?'.
    for (int code = 33; code < 256; ++code)
        if (FONT_8X16[static_cast<std::size_t>(code)] == bits) return static_cast<char>(code);
    return '?';
}

std::string rowText(const Screen& s, int row, int col, int count) {
    std::string out;
    for (int c = col; c < col + count; ++c) out += cellChar(s, row, c);
    return out;
}

// Distinct letters and digits, so a character out of place shows.
std::string sample(int n) {
    // With 62 characters the text repeats from index 62: sample(80) ends in 'R' and sample(81) in
    // 'S'.
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    for (int i = 0; i < n; ++i) out += chars[static_cast<std::size_t>(i) % chars.size()];
    return out;
}

bool cellBlank(const Screen& s, int row, int col) {
    for (int y = (row - 1) * 16; y < row * 16; ++y)
        for (int x = (col - 1) * 8; x < col * 8; ++x)
            if (s.fb.at(x, y) != 0) return false;
    return true;
}

int litPixels(const Glyph& g) {
    int n = 0;
    for (auto b : g) n += std::popcount(b);
    return n;
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override { setScreenMode(s); }
    Screen s;
};

} // namespace

// The headless text dump tells characters apart by their pixels alone.
TEST(Font, PrintedCharactersHaveDistinctNonEmptyGlyphs) {
    // cellChar reports a cell without ink as ' ', which fits only if code 32 has no lit pixels.
    EXPECT_EQ(litPixels(FONT_8X16[' ']), 0);
    std::vector<int> printed;
    for (int c = 33; c <= 126; ++c) printed.push_back(c);
    printed.push_back(250);
    std::set<Glyph> seen;
    for (int c : printed) {
        const Glyph& g = FONT_8X16[static_cast<std::size_t>(c)];
        EXPECT_GT(litPixels(g), 0) << "code " << c;
        EXPECT_TRUE(seen.insert(g).second) << "code " << c << " repeats another glyph";
    }
}

TEST(Font, CharacterTwoHundredFiftyIsASmallCentredDot) {
    const Glyph& g = FONT_8X16[250];
    EXPECT_LE(litPixels(g), 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            if (g[static_cast<std::size_t>(y)] & (0x80 >> x)) {
                EXPECT_TRUE(x >= 2 && x <= 5 && y >= 5 && y <= 10) << "pixel " << x << "," << y;
            }
    EXPECT_NE(FONT_8X16[250], FONT_8X16[249]);
}

TEST_F(TextTest, DrawnGlyphIsNotMirroredOrFlipped) {
    // "/" leans right: its top pixels lie right of its bottom ones.
    drawCharAt(s, 1, 1, '/', 15);
    // Rows are scanned downwards: top keeps the x of the first lit pixel, while bottom is
    // overwritten up to the last one. Both stay -1 if nothing was drawn.
    int top = -1, bottom = -1;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            if (s.fb.at(x, y) != 0) {
                if (top < 0) top = x;
                bottom = x;
            }
    ASSERT_GE(top, 0);
    EXPECT_GT(top, bottom);
}

TEST_F(TextTest, CharacterReplacesTheWholeCell) {
    // Colour 9 under and around the cell tells an unlit glyph pixel, which must become 0, from one
    // that was never written.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) s.fb.set(x, y, 9);
    const auto generation = s.fb.generation();
    s.cursorRow = 2;
    s.cursorCol = 3;

    drawCharAt(s, 2, 3, 'A', 14);

    const Glyph& g = FONT_8X16['A'];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const int want = (g[static_cast<std::size_t>(y)] & (0x80 >> x)) ? 14 : 0;
            ASSERT_EQ(s.fb.at(16 + x, 16 + y), want) << x << "," << y;
        }
    // Only the cell changed, the cursor did not move, and the host sees a new picture.
    EXPECT_EQ(s.fb.at(15, 20), 9);
    // Cell (2, 3) covers x 16 to 23 and y 16 to 31, so the four probes sit one pixel outside its
    // left, right, top and bottom edges.
    EXPECT_EQ(s.fb.at(24, 20), 9);
    EXPECT_EQ(s.fb.at(20, 15), 9);
    EXPECT_EQ(s.fb.at(20, 32), 9);
    EXPECT_EQ(s.cursorRow, 2);
    EXPECT_EQ(s.cursorCol, 3);
    EXPECT_NE(s.fb.generation(), generation);

    // A blank over the letter erases it completely.
    drawCharAt(s, 2, 3, ' ', 14);
    EXPECT_TRUE(cellBlank(s, 2, 3));
}

TEST_F(TextTest, PrintedTextTakesTheCurrentColour) {
    setColor(s, 12);
    printText(s, "Hi", EndLine::No);
    EXPECT_EQ(rowText(s, 1, 1, 3), "Hi ");
    const Glyph& g = FONT_8X16['H'];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            if (g[static_cast<std::size_t>(y)] & (0x80 >> x)) {
                ASSERT_EQ(s.fb.at(x, y), 12);
            }
    EXPECT_EQ(s.cursorCol, 3);
}

TEST_F(TextTest, NumberOneLeavesItsSignColumnAndTrailingBlank) {
    // Starting from colour 5, the blank checks on cells 1 and 3 pass only if those pixels were
    // really set to 0.
    s.fb.clear(5);
    clearScreen(s);
    printNumber(s, Number::int16(1), EndLine::No);
    EXPECT_TRUE(cellBlank(s, 1, 1));
    EXPECT_EQ(cellChar(s, 1, 2), '1'); // pixels x 8..15, y 0..15
    EXPECT_TRUE(cellBlank(s, 1, 3));
    EXPECT_EQ(s.cursorRow, 1);
    EXPECT_EQ(s.cursorCol, 4);
}

// A cursorCol of 81 means that column 80 is filled and the move to the next row is still pending.
struct LineCase {
    const char* name;
    int row, col, length;
    EndLine end;
    int firstRow, firstCol; // where the first character lands
    int cursorRow, cursorCol;
};

TEST_F(TextTest, TextItemsWrapAndEndLines) {
    // 81 characters fill row 3, put the last on row 4, and the line end then gives row 5. Ten at
    // column 75 would need columns 75 to 84, so they move whole to row 4 and leave the cursor at
    // 11. A text of 100 is longer than any row, so it splits into 80 and 20.
    const LineCase cases[] = {
        {"80 from column 1 end once", 3, 1, 80, EndLine::Yes, 3, 1, 4, 1},
        {"81 wraps the last", 3, 1, 81, EndLine::Yes, 3, 1, 5, 1},
        {"80 stays pending", 3, 1, 80, EndLine::No, 3, 1, 3, 81},
        {"10 at column 75 move whole", 3, 75, 10, EndLine::No, 4, 1, 4, 11},
        {"6 at column 75 fit exactly", 3, 75, 6, EndLine::No, 3, 75, 3, 81},
        {"longer than a row from column 1", 3, 1, 100, EndLine::No, 3, 1, 4, 21},
        {"empty text only ends the line", 3, 40, 0, EndLine::Yes, 3, 40, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearScreen(s);
        locate(s, c.row, c.col);
        const std::string text = sample(c.length);
        printText(s, text, c.end);
        EXPECT_EQ(s.cursorRow, c.cursorRow);
        EXPECT_EQ(s.cursorCol, c.cursorCol);
        // Read the characters back along the path they should have taken.
        std::string got;
        int r = c.firstRow, col = c.firstCol;
        for (int i = 0; i < c.length; ++i) {
            if (col > 80) {
                ++r;
                col = 1;
            }
            got += cellChar(s, r, col++);
        }
        EXPECT_EQ(got, text);
        // Only the text that moved whole gets here: columns 75 to 80 of row 3, six cells, must
        // have stayed blank.
        if (c.firstRow != c.row) {
            EXPECT_EQ(rowText(s, c.row, c.col, 81 - c.col), std::string(81 - c.col, ' '));
        }
    }
}

// After 80 characters the cursor waits at column 81 of row 3. The empty text's line end uses up
// that pending move, so 'Z' lands on row 4; moving twice would put it on row 5.
TEST_F(TextTest, PendingColumnEndsTheLineOnlyBeforeTheNextOutput) {
    locate(s, 3, 1);
    printText(s, sample(80), EndLine::No);
    printText(s, "", EndLine::Yes);
    printText(s, "Z", EndLine::No);
    EXPECT_EQ(cellChar(s, 4, 1), 'Z');
    EXPECT_EQ(rowText(s, 5, 1, 80), std::string(80, ' '));

    locate(s, 7, 1);
    printText(s, sample(80), EndLine::No);
    // putChar has to carry out the pending move itself, or 'Q' would miss row 8 or replace the 'R'
    // in column 80.
    putChar(s, 'Q');
    EXPECT_EQ(cellChar(s, 7, 80), sample(80).back());
    EXPECT_EQ(cellChar(s, 8, 1), 'Q');
    EXPECT_EQ(s.cursorCol, 2);
}

TEST_F(TextTest, LabelThenPicturedFigureEndsOnTheNextRow) {
    locate(s, 25, 38);
    printText(s, "Debt Burden per Capita = ", EndLine::No);
    // The label's 25 characters put the figure at column 63, and .127 rounds up to .13.
    printPictured(s, "$##,###.##", Number::dbl(16955.127), EndLine::Yes);
    EXPECT_EQ(rowText(s, 25, 38, 35), "Debt Burden per Capita = $16,955.13");
    EXPECT_EQ(s.cursorRow, 26);
    EXPECT_EQ(s.cursorCol, 1);
}

TEST_F(TextTest, PicturedFigureRunsOnWhereANumberMovesWhole) {
    // A pictured figure starts at the cursor even when it cannot fit.
    locate(s, 10, 75);
    // The ten characters "$ 1,234.50" split six and four at the right edge, which leaves the
    // cursor at column 5.
    printPictured(s, "$##,###.##", Number::dbl(1234.5), EndLine::No);
    EXPECT_EQ(rowText(s, 10, 75, 6), "$ 1,23");
    EXPECT_EQ(rowText(s, 11, 1, 5), "4.50 ");
    EXPECT_EQ(s.cursorRow, 11);
    EXPECT_EQ(s.cursorCol, 5);

    // A number's whole text, blanks included, goes to the next row.
    locate(s, 14, 70);
    // The text is 14 characters with its two blanks, but only 11 columns remain from column 70.
    printNumber(s, Number::single(112492216.0f), EndLine::No);
    EXPECT_EQ(rowText(s, 14, 70, 11), std::string(11, ' '));
    EXPECT_EQ(rowText(s, 15, 1, 15), " 1.124922E+08  ");
    EXPECT_EQ(s.cursorCol, 15);
}

class ScrollTest : public TextTest {
protected:
    // The mode is set before painting, so the copy holds exactly the picture the test starts from.
    void SetUp() override {
        TextTest::SetUp();
        // Every pixel different from its neighbours above and below, graphics and text alike.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) s.fb.set(x, y, static_cast<std::uint8_t>((x * 7 + y * 3) % 16));
        std::copy(s.fb.data(), s.fb.data() + 640 * 480, before.begin());
    }
    int old(int x, int y) const { return before[static_cast<std::size_t>(y) * 640 + x]; }
    std::vector<std::uint8_t> before = std::vector<std::uint8_t>(640 * 480);
};

TEST_F(ScrollTest, EndingLineOnTheBottomRowsScrollsTheWindowOnly) {
    for (int row : {29, 30}) {
        SCOPED_TRACE(row);
        // The first pass changes the picture, so the second needs it painted and copied again.
        SetUp();
        locate(s, row, 17);
        const auto generation = s.fb.generation();
        endLine(s);
        EXPECT_EQ(s.cursorRow, 29);
        EXPECT_EQ(s.cursorCol, 1);
        EXPECT_NE(s.fb.generation(), generation);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // Pixel rows 0 to 447 take what lay 16 lower, 448 to 463 (text row 29) become
                // colour 0, and 464 to 479 (text row 30) stay.
                const int want = y < 448 ? old(x, y + 16) : y < 464 ? 0 : old(x, y);
                ASSERT_EQ(s.fb.at(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(ScrollTest, EndingLineAboveRow29MovesOnlyTheCursor) {
    locate(s, 28, 5);
    endLine(s);
    EXPECT_EQ(s.cursorRow, 29);
    EXPECT_EQ(s.cursorCol, 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), s.fb.data()));
}

TEST_F(TextTest, WrapOnRow29ScrollsAndKeepsWriting) {
    locate(s, 30, 1);
    // EndLine::No matters here: ending a line on row 30 would scroll the rows above it and move
    // the cursor to row 29.
    printText(s, "bottom", EndLine::No);
    locate(s, 29, 1);
    const std::string text = sample(81);
    printText(s, text, EndLine::No);
    EXPECT_EQ(rowText(s, 28, 1, 80), text.substr(0, 80));
    EXPECT_EQ(rowText(s, 29, 1, 2), text.substr(80) + " ");
    EXPECT_EQ(rowText(s, 30, 1, 7), "bottom ");
    EXPECT_EQ(s.cursorRow, 29);
    EXPECT_EQ(s.cursorCol, 2);
}

TEST_F(TextTest, LocateOutsideTheGridFailsAndKeepsTheCursor) {
    struct Place {
        int row, col;
    };
    // The first four places lie one step past each limit of the 30 by 80 grid. Column 81 is
    // refused here although printing may leave the cursor there.
    for (const Place p : {Place{0, 1}, Place{31, 1}, Place{1, 0}, Place{1, 81}, Place{-1, 5}, Place{30, 200}}) {
        SCOPED_TRACE(testing::Message() << p.row << "," << p.col);
        locate(s, 7, 9);
        try {
            locate(s, p.row, p.col);
            // Reached only when locate returns normally. The failure is not fatal, so the cursor
            // checks below still run.
            ADD_FAILURE() << "no failure";
        } catch (const RunTimeFailure& f) {
            EXPECT_EQ(f.code, failure::ILLEGAL_FUNCTION_CALL);
        }
        EXPECT_EQ(s.cursorRow, 7);
        EXPECT_EQ(s.cursorCol, 9);
    }
    locate(s, 30, 80);
    EXPECT_EQ(s.cursorRow, 30);
    EXPECT_EQ(s.cursorCol, 80);
    locate(s, 1, 1);
    EXPECT_EQ(s.cursorRow, 1);
}
