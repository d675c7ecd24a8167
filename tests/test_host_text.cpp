// Code page 437 and UTF-8 as the hosts share them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "common/screen_text.h"
#include "common/utf8.h"

using namespace korval::host;

TEST(CodePage, TableIsOneToOne) {
    const std::vector<std::pair<int, char32_t>> spots = {
        {0, U' '},        {1, U'\u263A'},   {32, U' '},       {65, U'A'},       {127, U'\u2302'}, {128, U'\u00C7'},
        {155, U'\u00A2'}, {176, U'\u2591'}, {177, U'\u2592'}, {196, U'\u2500'}, {219, U'\u2588'}, {224, U'\u03B1'},
        {225, U'\u00DF'}, {250, U'\u00B7'}, {254, U'\u25A0'}, {255, U' '},
    };
    for (const auto& [code, u] : spots) EXPECT_EQ(cp437ToUnicode(static_cast<unsigned char>(code)), u) << code;
    for (int code = 1; code < 255; ++code) {
        if (code == 32) continue;
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<unsigned char>(code))), code) << code;
    }
}

// Every code the program can show survives the trip to UTF-8 text and back, which is
// what a text dump and a key script typed from it rely on.
TEST(CodePage, EveryCodeRoundTripsThroughUtf8) {
    for (int code = 1; code < 256; ++code) {
        if (code == 32 || code == 255) continue; // blanks: read back as the space
        std::string text;
        appendUtf8(text, cp437ToUnicode(static_cast<unsigned char>(code)));
        const std::vector<char32_t> back = decodeUtf8(text);
        ASSERT_EQ(back.size(), 1u) << code;
        EXPECT_EQ(unicodeToCp437(back[0]), code) << code;
    }
    EXPECT_EQ(unicodeToCp437(U'\u00A0'), 255);
    EXPECT_EQ(unicodeToCp437(U'\u03B2'), 0xE1); // a look-alike
    EXPECT_FALSE(unicodeToCp437(U'\u20AC'));
    EXPECT_EQ(unicodeToCp437(U'\u2665'), 3); // a script may type the heart's code...
    EXPECT_FALSE(typedCp437(U'\u2665')); // ...a keyboard may not: it would be Ctrl+C
}

TEST(Utf8, EncodesEachLengthAndDecodesItBack) {
    for (const char32_t c : {U'A', U'\u00E9', U'\u2592', U'\U0001F600', U'\U0010FFFF'}) {
        std::string text;
        appendUtf8(text, c);
        EXPECT_EQ(text.size(), c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u);
        EXPECT_EQ(decodeUtf8(text), std::vector<char32_t>{c});
    }
}

// Malformed input gives no character, and decoding goes on at the right byte: a wrong
// resume point would swallow the good character after it or read garbage as one.
TEST(Utf8, MalformedSequencesGiveNothingAndResumeAtTheRightByte) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::size_t> stops; // i after each nextUtf8 call
        std::vector<char32_t> decoded;
    };
    const std::vector<Case> cases = {
        {"stray continuation",
         "\x80"
         "a",
         {1, 2},
         {U'a'}},
        {"invalid lead",
         "\xFF"
         "a",
         {1, 2},
         {U'a'}},
        {"overlong two bytes",
         "\xC0\xAF"
         "a",
         {2, 3},
         {U'a'}},
        {"overlong three bytes",
         "\xE0\x80\xAF"
         "a",
         {3, 4},
         {U'a'}},
        {"surrogate",
         "\xED\xA0\x80"
         "a",
         {3, 4},
         {U'a'}},
        {"beyond U+10FFFF",
         "\xF4\x90\x80\x80"
         "a",
         {4, 5},
         {U'a'}},
        {"cut short by ASCII",
         "\xE2\x82"
         "a",
         {2, 3},
         {U'a'}},
        {"cut short by a lead", "\xE2\xC3\xA9", {1, 3}, {U'\u00E9'}},
        {"cut short by the end", "a\xF0\x9F\x98", {1, 4}, {U'a'}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> stops;
        std::size_t i = 0;
        while (i < c.bytes.size()) {
            (void)nextUtf8(c.bytes, i);
            stops.push_back(i);
        }
        EXPECT_EQ(stops, c.stops) << c.what;
        EXPECT_EQ(decodeUtf8(c.bytes), c.decoded) << c.what;
    }
}

// The page's quick reading of a cell gives what the text dump's full one gives, for
// blank cells, every glyph in every colour, two-coloured glyphs and noise.
TEST(ScreenText, CellCharacterAgreesWithTheTextDumpsReading) {
    using namespace korval;
    Framebuffer fb;
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int col = 0; col < TEXT_COLS; ++col) {
            const int kind = (row * TEXT_COLS + col) % 4;
            const Glyph& g = FONT_8X16[static_cast<std::size_t>((row * TEXT_COLS + col) % 256)];
            for (int y = 0; y < CELL_HEIGHT; ++y) {
                for (int x = 0; x < CELL_WIDTH; ++x) {
                    const bool on =
                        kind == 3 ? (next() >> 16) % 3 == 0 : (g[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
                    const auto colour = static_cast<std::uint8_t>(kind == 2 && x < 4 ? 9 : 1 + (col % 15));
                    fb.set(col * CELL_WIDTH + x, row * CELL_HEIGHT + y, kind == 0 || !on ? 0 : colour);
                }
            }
        }
    }
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int col = 0; col < TEXT_COLS; ++col) {
            const host::Cell cell = host::readCell(fb, row, col);
            const char32_t expected = cell.kind == host::Cell::Kind::Blank   ? U' '
                                      : cell.kind == host::Cell::Kind::Glyph ? host::cp437ToUnicode(cell.code)
                                                                             : host::UNREADABLE_CHAR;
            ASSERT_EQ(host::cellCharacter(fb, row, col), expected) << row << "," << col;
        }
    }
}
