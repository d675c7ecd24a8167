/*
 * These tests pin down how korval's numbers are written, read, stored and divided, mostly by
 * running tables of exact cases. Shared loops walk the picture and parse tables and label a
 * failing row, since the reported source line is the same for a whole table. Two rounding rules
 * meet here: text output sends exact halves away from zero, while parsing and storing send them to
 * the even neighbour. Failing stores and divisions are turned into codes so that they fit in a
 * table too. The last test checks picture output against a slow reference built from the full
 * decimal expansion.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "device/arith.h"
#include "device/failure.h"
#include "device/decimal.h"
#include "device/numbers.h"

using namespace korval;

namespace {

// Labels a failing row. The cast indexes kind directly, so the labels are right only while the
// Precision enumerators count from 0 in the order int16, int32, single, double; a new enumerator
// needs a new entry here. Seventeen significant digits tell any two different doubles apart, which
// matters for rows that differ only in their last bits.
std::string describe(Number n) {
    const char* kind[] = {"int16", "int32", "single", "double"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %.17g", kind[static_cast<int>(n.precision)], n.value.toDouble());
    return buf;
}

struct TextCase {
    Number number;
    const char* expected;
};

// Singles are written with up to seven significant digits and doubles with up to sixteen, without
// trailing zeros or a zero before the point. So 0.1 + 0.2, stored as 0.30000000000000004, comes
// out as .3. Whole parts longer than the digit limit switch to an exponent: 1234567 stays plain as
// a single, but 10000000 becomes 1E+07. The letter is E for singles and D for doubles, with at
// least two exponent digits. Negative zero loses its sign.
TEST(NumberText, PlainForms) {
    const TextCase cases[] = {
        {Number::int16(0), "0"},
        {Number::int16(-3), "-3"},
        {Number::int16(-32768), "-32768"},
        {Number::int32(2147483647), "2147483647"},
        {Number::single(0.0f), "0"},
        {Number::single(-0.0f), "0"},
        {Number::single(112492216.0f), "1.124922E+08"},
        {Number::single(35.0f), "35"},
        {Number::single(0.5f), ".5"},
        {Number::single(1234567.0f), "1234567"},
        {Number::single(12345678.0f), "1.234568E+07"},
        {Number::single(10000000.0f), "1E+07"},
        {Number::single(16955.12f), "16955.12"},
        {Number::single(0.1f), ".1"},
        {Number::single(2.0f / 3.0f), ".6666667"},
        {Number::single(1e-7f), ".0000001"},
        {Number::single(1e-8f), "1E-08"},
        {Number::single(-1.5e-20f), "-1.5E-20"},
        {Number::dbl(483000000000.0), "483000000000"},
        {Number::dbl(4217332692117.0), "4217332692117"},
        {Number::dbl(4217332692117.25), "4217332692117.25"},
        {Number::dbl(1e16), "1D+16"},
        {Number::dbl(1e15), "1000000000000000"},
        {Number::dbl(0.001), ".001"},
        {Number::dbl(-0.001), "-.001"},
        {Number::dbl(0.1 + 0.2), ".3"},
        {Number::dbl(2.0 / 3.0), ".6666666666666666"},
        {Number::dbl(1e-16), ".0000000000000001"},
        {Number::dbl(1e-17), "1D-17"},
        {Number::dbl(123456789012345678.0), "1.234567890123457D+17"},
        {Number::dbl(-1.5e-20), "-1.5D-20"},
        {Number::dbl(1e300), "1D+300"},
        {Number::dbl(std::numeric_limits<double>::denorm_min()), "4.940656458412465D-324"},
        {Number::dbl(DBL_MAX), "1.797693134862315D+308"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.number), c.expected) << describe(c.number);
}

// Exact ties at the last kept digit go away from zero; printf's own rounding would
// send these to the even neighbour.
TEST(NumberText, ExactTiesRoundAwayFromZero) {
    // The values are chosen so that the dropped part is exactly one half in binary: 1048576.5
    // keeps seven digits, and the 5 left over lifts it to 1048577, where ties-to-even would stay
    // at 1048576. In the DBL_EPSILON rows the last kept place is worth 1e-15; two epsilons are
    // about 4.4e-16, under half of it, and three are about 6.7e-16, over half.
    const TextCase cases[] = {
        {Number::single(1048576.5f), "1048577"},
        {Number::single(-1048576.5f), "-1048577"},
        {Number::dbl(2251799813685248.5), "2251799813685249"},
        {Number::dbl(-2251799813685248.5), "-2251799813685249"},
        // Just above one unit in the 16th digit: the exact digits decide, not a
        // shorter rounded form.
        {Number::dbl(1.0 + 2 * DBL_EPSILON), "1"},
        {Number::dbl(1.0 + 3 * DBL_EPSILON), "1.000000000000001"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.number), c.expected) << describe(c.number);
}

// Infinity keeps its sign, and neither value goes through the digit or exponent rules.
TEST(NumberText, NonFiniteValuesDoNotCrash) {
    EXPECT_EQ(numberText(Number::dbl(std::numeric_limits<double>::quiet_NaN())), "NaN");
    EXPECT_EQ(numberText(Number::single(-std::numeric_limits<float>::infinity())), "-Inf");
}

// The first column belongs to the sign: a blank for zero and positive numbers, a minus for
// negative ones. One blank follows the number, so values printed in a row don't run together.
TEST(PrintNumberText, SignPositionAndTrailingBlank) {
    const TextCase cases[] = {
        {Number::single(112492216.0f), " 1.124922E+08 "},
        {Number::int16(0), " 0 "},
        {Number::single(0.5f), " .5 "},
        {Number::int16(12), " 12 "},
        {Number::int16(-3), "-3 "},
        {Number::dbl(-0.001), "-.001 "},
    };
    for (const auto& c : cases) EXPECT_EQ(printNumberText(c.number), c.expected) << describe(c.number);
}

struct PictureCase {
    const char* picture;
    Number number;
    const char* expected;
};

// Takes a half-open range, so end points one past the last row. EXPECT_EQ lets the loop go on
// after a mismatch, so one run shows every bad row, and the message gives the picture and number
// that the shared source line can't.
void checkPictures(const PictureCase* begin, const PictureCase* end) {
    for (auto c = begin; c != end; ++c)
        EXPECT_EQ(picturedText(c->picture, c->number), c->expected) << c->picture << " of " << describe(c->number);
}

// A number that fits gives text exactly as long as its picture. Unused positions, including commas
// with no digit before them, become blanks after the dollar sign, and a minus uses up one position
// next to the first digit. At least one digit stands before the point, so 0.5 gives 0.50 here
// although numberText drops that zero. The sign survives rounding to zero: -0.04 in $##.# gives
// $-0.0.
TEST(PicturedText, FieldsThatFit) {
    const PictureCase cases[] = {
        {"$##,###.##", Number::dbl(1234.5), "$ 1,234.50"},
        {"$##,###.##", Number::dbl(16955.127), "$16,955.13"},
        {"$##,###.##", Number::dbl(-1234.5), "$-1,234.50"},
        {"$##,###.##", Number::dbl(0.5), "$     0.50"},
        {"$##,###.##", Number::single(0.0f), "$     0.00"},
        {"##,###", Number::dbl(2057.14), " 2,057"},
        {"##,###", Number::dbl(-3636), "-3,636"},
        {"##,###", Number::int16(-3636), "-3,636"},
        {"#,###,###", Number::dbl(814393), "  814,393"},
        {"#,###,###", Number::dbl(1000000), "1,000,000"},
        {"$#,###,###,###,###.##", Number::dbl(4217332692117.25), "$4,217,332,692,117.25"},
        {"$#,###,###,###,###.##", Number::dbl(12.0), "$               12.00"},
        {"$##.#", Number::dbl(1.3226), "$ 1.3"},
        {"$##.#", Number::dbl(0), "$ 0.0"},
        {"$##.#", Number::single(-0.04f), "$-0.0"},
        {"$####", Number::dbl(483), "$ 483"},
        {"$####", Number::dbl(918.95), "$ 919"},
        {"$###", Number::dbl(40.25), "$ 40"},
        {"$###", Number::dbl(55.14), "$ 55"},
        {"$###", Number::dbl(15.32), "$ 15"},
        {"$###", Number::dbl(0.4), "$  0"},
        {"$##", Number::dbl(9.29), "$ 9"},
        {"$##", Number::dbl(-5), "$-5"},
    };
    checkPictures(std::begin(cases), std::end(cases));
}

// Rounding sees the stored binary value exactly: neither the short decimal form it was
// typed as nor printf's ties-to-even.
TEST(PicturedText, RoundingOnTheExactExpansion) {
    // Similar looking inputs part ways here: 0.25 is an exact tie and goes up to 0.3, while 0.35
    // is stored slightly low and goes down to the same 0.3. Converting to a short decimal first
    // would break the second case. Negative ties mirror positive ones, and a carry may lengthen
    // the number as long as it still fits.
    const PictureCase cases[] = {
        {"$##,###.##", Number::single(16955.12f), "$16,955.12"}, // stored 16955.1191...
        {"$##,###.##", Number::single(16955.127f), "$16,955.13"}, // stored 16955.1269...
        {"$##,###.##", Number::dbl(2.675), "$     2.67"}, // stored 2.67499999...
        {"$##,###.##", Number::dbl(1.005), "$     1.00"}, // stored 1.00499999...
        {"$##,###.##", Number::single(0.125f), "$     0.13"}, // exact tie
        {"$##.#", Number::dbl(0.25), "$ 0.3"}, // exact tie
        {"$##.#", Number::dbl(2.25), "$ 2.3"}, // exact tie
        {"$##.#", Number::dbl(0.35), "$ 0.3"}, // stored 0.34999...
        {"$##.#", Number::dbl(0.45), "$ 0.5"}, // stored 0.45000...1
        {"$##.#", Number::dbl(-0.25), "$-0.3"},
        {"$####", Number::dbl(0.5), "$   1"},
        {"$##,###.##", Number::dbl(9999.995), "$10,000.00"}, // stored 9999.99500...08: carry
    };
    checkPictures(std::begin(cases), std::end(cases));
}

// The percent sign comes after the dollar sign and the number follows unpadded, with its commas
// and decimals intact. Whether it fits is decided after rounding: 99999.996 has five whole digits
// but becomes 100,000.00, which needs six. This form holds for up to four characters too many; the
// fifth brings the exponent form of the next test.
TEST(PicturedText, SlightlyTooWideShowsPercentAndTheWholeNumber) {
    const PictureCase cases[] = {
        {"$##,###.##", Number::dbl(123456.78), "$%123,456.78"},
        {"$##,###.##", Number::dbl(99999.996), "$%100,000.00"}, // overflow only after rounding
        {"$##,###.##", Number::dbl(-12345.5), "$%-12,345.50"},
        {"$###", Number::dbl(1000), "$%1000"},
        {"$###", Number::dbl(9999999), "$%9999999"}, // four more than the field
        {"##,###", Number::dbl(-99999), "%-99,999"},
        {"$##", Number::dbl(-10), "$%-10"},
        {"$##", Number::dbl(99.5), "$%100"},
    };
    checkPictures(std::begin(cases), std::end(cases));
}

// One position before the point goes to the sign, blank or minus, and the others are filled with
// digits; a comma counts as a position but isn't written. $##,###.## has six, so five digits
// remain: 4217332692117 is 42173.32692117 times 10^8 and gives 42173.33D+08. When rounding makes a
// sixth digit, as 99999.99999999 does, the mantissa returns to 10000.00 and the exponent rises by
// one.
TEST(PicturedText, FarTooWideShowsPercentAndExponentForm) {
    const PictureCase cases[] = {
        {"$##,###.##", Number::dbl(4217332692117.0), "$% 42173.33D+08"},
        {"$##,###.##", Number::single(4217332692117.0f), "$% 42173.33E+08"},
        {"$##,###.##", Number::dbl(9999999999999.0), "$% 10000.00D+09"}, // rounding carries
        {"$##,###.##", Number::dbl(1e300), "$% 10000.00D+296"},
        {"$###", Number::dbl(12345678), "$% 12D+06"}, // five more than the field
        {"$###", Number::single(12345678.0f), "$% 12E+06"},
        {"##,###", Number::dbl(-1234567890), "%-12346D+05"},
        {"$##.#", Number::dbl(123456789), "$% 1.2D+08"},
        {"$##", Number::dbl(1234567), "$% 1D+06"},
    };
    checkPictures(std::begin(cases), std::end(cases));
}

TEST(PicturedText, NonFiniteValuesDoNotCrash) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(picturedText("$##,###.##", Number::dbl(std::nan(""))), "$%NaN");
    EXPECT_EQ(picturedText("$##,###.##", Number::dbl(inf)), "$%Inf");
    EXPECT_EQ(picturedText("##,###", Number::dbl(-inf)), "%-Inf");
    // This number is built directly from an Ext, so it doesn't come from a double. Comparing three
    // characters checks that the exponent form is reached without fixing its digits.
    EXPECT_EQ(picturedText("$##,###.##", Number{Ext::max(), Precision::Double}).substr(0, 3), "$% ");
}

struct ParseCase {
    const char* text;
    Precision target;
    // Compared exactly, so rows for fractions must hold the value already rounded to the target:
    // 0.1 read as a single equals static_cast<float>(0.1), not the double 0.1.
    Ext value;
    // Offset just past the last character used, counted from the start of the text with leading
    // blanks included.
    std::size_t end;
    bool overflow;
};

// SCOPED_TRACE tags the checks below it in the same pass with the text and target, so it has to
// come before them.
void checkParses(const ParseCase* begin, const ParseCase* end) {
    for (auto c = begin; c != end; ++c) {
        ParsedNumber got = parseNumber(c->text, c->target);
        SCOPED_TRACE(std::string("\"") + c->text + "\" target " + std::to_string(static_cast<int>(c->target)));
        EXPECT_EQ(got.overflow, c->overflow);
        EXPECT_EQ(got.end, c->end);
        // On overflow the value isn't compared, so the 0 in those rows is a filler and promises
        // nothing about what parseNumber returns.
        if (!c->overflow) {
            EXPECT_EQ(got.value, c->value);
        }
    }
}

constexpr auto I16 = Precision::Int16;
constexpr auto I32 = Precision::Int32;
constexpr auto SGL = Precision::Single;
constexpr auto DBL = Precision::Double;

TEST(ParseNumber, DecimalForms) {
    // Both D and E introduce an exponent in either case, whatever the target. An exponent letter,
    // with or without a sign, is consumed even when no digits follow: 1e+ gives 1 and ends at 3.
    // Leading blanks, tabs and newlines are skipped, but a trailing blank is left, and a comma or
    // second point ends the number.
    const ParseCase cases[] = {
        {"4217332692117", DBL, 4217332692117.0, 13, false},
        {"483000000000", DBL, 483000000000.0, 12, false},
        {"1.124922E+08", SGL, 112492200.0, 12, false},
        {"1.5D2", DBL, 150.0, 5, false},
        {"1.5d-2", DBL, static_cast<double>(0.015), 6, false},
        {"2.5e-1", DBL, 0.25, 6, false},
        {"+7", I16, 7.0, 2, false},
        {"-7", I32, -7.0, 2, false},
        {".5", DBL, 0.5, 2, false},
        {"5.", DBL, 5.0, 2, false},
        {"0.1", DBL, static_cast<double>(0.1), 3, false},
        {"0.1", SGL, static_cast<float>(0.1), 3, false},
        {"1e", DBL, 1.0, 2, false},
        {"1e+", DBL, 1.0, 3, false},
        {"  \t\n3 ", I16, 3.0, 5, false},
        {"1,2,3", DBL, 1.0, 1, false},
        {"12.5.3", DBL, 12.5, 4, false},
    };
    checkParses(std::begin(cases), std::end(cases));
}

TEST(ParseNumber, AbsentNumbersGiveZeroAndStopAtTheText) {
    // With no digits the value is 0 without overflow, so end is what tells a missing number from a
    // real zero. Leading blanks count as consumed, but a lone sign, point or & prefix doesn't: "
    // -x" ends at 2, before the minus. In 0x10 the first zero is a number by itself and reading
    // stops at the x.
    const ParseCase cases[] = {
        {"", DBL, 0, 0, false},     {"   ", DBL, 0, 3, false},  {"abc", I16, 0, 0, false}, {"12abc", I16, 12, 2, false},
        {"  -x", DBL, 0, 2, false}, {".", DBL, 0, 0, false},    {"inf", DBL, 0, 0, false}, {"-inf", SGL, 0, 0, false},
        {"NaN", DBL, 0, 0, false},  {"0x10", DBL, 0, 1, false}, {"&", I16, 0, 0, false},   {"&H", I16, 0, 0, false},
        {"&HG", I16, 0, 0, false},  {"&8", I16, 0, 0, false},
    };
    checkParses(std::begin(cases), std::end(cases));
}

// Each target gets the value rounded once from the exact decimal text.
TEST(ParseNumber, RoundedOnceToTheTarget) {
    // Near 112492218 singles lie 8 apart, so it goes to 112492216. Integer targets send halves to
    // even, but any further nonzero digit settles the matter, as in 12.5000000000000000000001
    // giving 13. Range is judged after rounding: -32768.5 becomes -32768 and fits. Values too
    // small for the target turn into 0 or the smallest denormal and don't count as overflow.
    const ParseCase cases[] = {
        {"112492218", SGL, 112492216.0, 9, false},
        // Through a 64-bit significand these would land on an exact tie and go to even.
        {"16777217.0000000000000000001", SGL, 16777218.0, 28, false},
        {"9007199254740993.0000001", DBL, 9007199254740994.0, 24, false},
        {"9007199254740993", DBL, 9007199254740992.0, 16, false},
        {"12.5", I16, 12, 4, false},
        {"13.5", I16, 14, 4, false},
        {"-2.5", I16, -2, 4, false},
        {"0.5", I16, 0, 3, false},
        {"1.5", I16, 2, 3, false},
        {"25e-1", I16, 2, 5, false},
        {"12.5000000000000000000001", I16, 13, 25, false},
        {"12.4999999999999999999999", I16, 12, 25, false},
        {"0.0000001", I16, 0, 9, false},
        {"-32768", I16, -32768, 6, false},
        {"-32768.5", I16, -32768, 8, false},
        {"32767.4999", I16, 32767, 10, false},
        {"2147483647.5", I32, 0, 12, true},
        {"-2147483648.5", I32, -2147483648.0, 13, false},
        {"1e-50", SGL, 0, 5, false},
        {"1e-45", SGL, std::numeric_limits<float>::denorm_min(), 5, false},
        {"1e-400", DBL, 0, 6, false},
    };
    checkParses(std::begin(cases), std::end(cases));
}

TEST(ParseNumber, OutOfRangeForTheTarget) {
    // Text that overflows is still consumed to its end, so a caller can carry on after it. The
    // exponent with 21 nines is larger than a 64-bit integer can hold, so it must not wrap around
    // while being read. The two 39-digit rows differ by one in the last digit, so every digit has
    // to count.
    const ParseCase cases[] = {
        {"40000", I16, 0, 5, true},
        {"32767.5", I16, 0, 7, true},
        {"-32769", I16, 0, 6, true},
        {"1e999", I16, 0, 5, true},
        {"1e999", DBL, 0, 5, true},
        {"1e999999999999999999999", DBL, 0, 23, true},
        {"3.5e38", SGL, 0, 6, true},
        // The largest finite single plus half its last unit is the first value that
        // rounds to infinity.
        {"340282356779733661637539395458142568448", SGL, 0, 39, true},
        {"340282356779733661637539395458142568447", SGL, FLT_MAX, 39, false},
        {"3.4028235677973367e38", SGL, 0, 21, true},
        {"1.7976931348623159e308", DBL, 0, 22, true},
        {"1.7976931348623158e308", DBL, DBL_MAX, 22, false},
    };
    checkParses(std::begin(cases), std::end(cases));
}

TEST(ParseNumber, HexAndOctalPatterns) {
    // A pattern up to FFFF is taken as a signed 16-bit number and a longer one up to FFFFFFFF as
    // signed 32-bit, before the target matters. So &HFFFF is -1 even for a double, while &H10000
    // is 65536 and overflows an int16. &HFFFFFFFF fits an int16 because it is -1 by then. Anything
    // needing more than 32 bits overflows. A & without H is octal, with an optional O, and stops
    // at the first digit above 7.
    const ParseCase cases[] = {
        {"&H0064", I16, 100, 6, false},
        {"&HFFFF", I16, -1, 6, false},
        {"&hffff", DBL, -1, 6, false},
        {"&H8000", I16, -32768, 6, false},
        {"&H7FFF", SGL, 32767, 6, false},
        {"&H10000", I16, 0, 7, true},
        {"&H10000", DBL, 65536, 7, false},
        {"&HFFFFFFFF", I16, -1, 10, false},
        {"&HFFFFFFFF", DBL, -1, 10, false},
        {"&H7FFFFFFF", I32, 2147483647, 10, false},
        {"&H7FFFFFFF", SGL, 2147483648.0, 10, false},
        {"&H100000000", DBL, 0, 11, true},
        {"&H123456789ABCDEF0123", DBL, 0, 21, true},
        {"&O17", I16, 15, 4, false},
        {"&o17", I16, 15, 4, false},
        {"&17", I16, 15, 3, false},
        {"&177777", I16, -1, 7, false},
        {"&200000", I32, 65536, 7, false},
        {"&179", I16, 15, 3, false},
        {" &HFFz", I16, 255, 5, false},
    };
    checkParses(std::begin(cases), std::end(cases));
}

TEST(ParseNumber, HugeInputsStaySane) {
    std::string ones = "1" + std::string(99999, '0');
    ParsedNumber big = parseNumber(ones, DBL);
    EXPECT_TRUE(big.overflow);
    EXPECT_EQ(big.end, ones.size());

    // This is 10 to the power -100000: too small for a double, so it becomes a plain 0, yet the
    // whole text must still be consumed.
    std::string tiny = "0." + std::string(99999, '0') + "1";
    ParsedNumber small = parseNumber(tiny, DBL);
    EXPECT_FALSE(small.overflow);
    EXPECT_EQ(small.value, 0);
    EXPECT_EQ(small.end, tiny.size());

    // A long run of digits whose value is still modest.
    std::string lead = std::string(5000, '0') + "12.5" + std::string(5000, '0') + "1";
    // The final 1, some 5000 places after the point, lifts the value above the tie at 12.5, so the
    // result is 13; dropping the far digits would give 12.
    ParsedNumber modest = parseNumber(lead, I16);
    EXPECT_FALSE(modest.overflow);
    EXPECT_EQ(modest.value, 13);

    EXPECT_TRUE(parseNumber(std::string(100000, '9'), I16).overflow);
    EXPECT_TRUE(parseNumber(std::string(100000, '9'), SGL).overflow);
}

// The figures line the program writes for its defaults reads back as numbers that
// are written the same way again.
TEST(ParseNumber, NumberTextReadsBackToTheSameText) {
    // The texts are compared, not the numbers, because writing may lose digits: 112492216 is
    // written as 1.124922E+08 and read back as 112492200, which gives the same text again.
    const Number numbers[] = {Number::dbl(483000000000.0), Number::dbl(4217332692117.0), Number::single(112492216.0f),
                              Number::single(0.5f),        Number::dbl(0.001),           Number::dbl(1e16),
                              Number::single(1e-8f),       Number::int16(-32768),        Number::dbl(2.0 / 3.0)};
    for (const Number& n : numbers) {
        std::string text = numberText(n);
        ParsedNumber back = parseNumber(text, n.precision);
        EXPECT_FALSE(back.overflow) << text;
        EXPECT_EQ(back.end, text.size()) << text;
        EXPECT_EQ(numberText({back.value, n.precision}), text);
    }
}

// Runs the step and returns the code of the RunTimeFailure it throws, or 0 if it finishes. Other
// exceptions pass through and fail the test, so a wrong exception type isn't mistaken for a code.
int failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const RunTimeFailure& f) {
        return f.code;
    }
    return 0;
}

TEST(Arith, StoresRoundToTheTarget) {
    EXPECT_EQ(storeSingle(112492218.0), 112492216.0f);
    EXPECT_EQ(storeSingle(FLT_MAX), FLT_MAX);
    // One unit in the last of 64 significand bits below (2^25 - 1) * 2^103, the point halfway
    // between FLT_MAX and 2^128. It must still round down to FLT_MAX; the halfway point itself
    // overflows in the failure table further down.
    EXPECT_EQ(storeSingle(Ext::fromParts(false, (((1ULL << 25) - 1) << 39) - 1, 64)), FLT_MAX);
    EXPECT_EQ(storeSingle(extFromDecimal("1e-50")), 0.0f);
    EXPECT_EQ(storeDouble(DBL_MAX), DBL_MAX);
    // The added 2^-63 is the lowest bit an Ext of value 1 can hold, far below half the spacing of
    // doubles there, so the store drops it.
    EXPECT_EQ(storeDouble(Ext(1) + Ext::fromParts(false, 1, -63)), 1.0);
    // Underflow is silent. The comparison treats -0.0 and 0.0 as equal, so the sign of the result
    // isn't tested.
    EXPECT_EQ(storeDouble(-extFromDecimal("1e-4000")), 0.0);
}

// Only an exact half looks at the even neighbour: 2.4999999 gives 2 and 2.5000001 gives 3.
// Rounding comes before the range check, which lets -32768.5 be stored as -32768.
TEST(Arith, IntegerStoresRoundHalvesToEven) {
    const struct {
        Ext value;
        int expected;
    } cases[] = {{12.5, 12},
                 {13.5, 14},
                 {-2.5, -2},
                 {-3.5, -4},
                 {extFromDecimal("2.4999999"), 2},
                 {extFromDecimal("2.5000001"), 3},
                 {-0.5, 0},
                 {extFromDecimal("32767.4"), 32767},
                 {-32768.5, -32768},
                 {-extFromDecimal("0.4"), 0}};
    for (const auto& c : cases) EXPECT_EQ(storeInt16(c.value), c.expected) << static_cast<double>(c.value);
    EXPECT_EQ(storeInt32(extFromDecimal("2147483647.4")), 2147483647);
    // The expected value is written as a subtraction because 2147483648 doesn't fit an int, so
    // negating that literal would have a wider type.
    EXPECT_EQ(storeInt32(-2147483648.5), -2147483647 - 1);
    EXPECT_EQ(storeInt32(4217332692117.0 / 4217332.0), 1000000);
}

// NaN and infinity have no stored form in these targets and report OVERFLOW, as do 0 / 0 and inf /
// inf. DIVISION_BY_ZERO is for a nonzero number over zero of either sign, so divide has to tell
// the two zero-divisor cases apart.
TEST(Arith, FailuresOfStoresAndDivision) {
    const Ext nan = Ext::quietNaN();
    const Ext inf = Ext::infinity();
    // Equals 2^128 - 2^103, the smallest magnitude that no longer rounds to a finite single: as a
    // tie it goes to the even side, 2^128.
    const Ext singleLimit = Ext::fromParts(false, (1 << 25) - 1, 103);
    const struct {
        const char* what;
        std::function<void()> step;
        int code;
    } cases[] = {
        {"single over range", [] { storeSingle(extFromDecimal("3.5e38")); }, failure::OVERFLOW},
        {"single at the rounding limit", [=] { storeSingle(-singleLimit); }, failure::OVERFLOW},
        {"single NaN", [=] { storeSingle(nan); }, failure::OVERFLOW},
        {"single infinity", [=] { storeSingle(inf); }, failure::OVERFLOW},
        {"double over range", [] { storeDouble(extFromDecimal("1e309")); }, failure::OVERFLOW},
        {"double NaN", [=] { storeDouble(nan); }, failure::OVERFLOW},
        {"int16 above", [] { storeInt16(32767.5); }, failure::OVERFLOW},
        {"int16 below", [] { storeInt16(-32769.0); }, failure::OVERFLOW},
        {"int16 NaN", [=] { storeInt16(nan); }, failure::OVERFLOW},
        {"int16 infinity", [=] { storeInt16(-inf); }, failure::OVERFLOW},
        {"int32 above", [] { storeInt32(2147483647.5); }, failure::OVERFLOW},
        {"int32 NaN", [=] { storeInt32(nan); }, failure::OVERFLOW},
        {"x / 0", [] { divide(1, 0); }, failure::DIVISION_BY_ZERO},
        {"-x / -0", [] { divide(-5, -0.0); }, failure::DIVISION_BY_ZERO},
        {"0 / 0", [] { divide(0, 0); }, failure::OVERFLOW},
        {"quotient overflow", [] { divide(Ext::max(), 0.5); }, failure::OVERFLOW},
        {"inf / inf", [=] { divide(inf, inf); }, failure::OVERFLOW},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf(c.step), c.code) << c.what;
}

TEST(Arith, DivisionAndFloor) {
    EXPECT_EQ(divide(6, 3), 2);
    EXPECT_EQ(divide(0, 7), 0);
    EXPECT_EQ(divide(1, 3), Ext(1) / Ext(3)); // the quotient keeps the 64-bit significand
    EXPECT_EQ(floorOf(extFromDecimal("2.7")), 2);
    // Floor goes towards minus infinity, so -2.3 gives -3 where cutting off the fraction would
    // give -2.
    EXPECT_EQ(floorOf(-extFromDecimal("2.3")), -3);
    EXPECT_EQ(floorOf(-2.0), -2);
    // The nearest single to 5.999999 is still below 6, so a floor that rounded first would wrongly
    // give 6.
    EXPECT_EQ(floorOf(static_cast<float>(5.999999f)), 5);
}

} // namespace

// The live figures take a shortcut past the exact decimal expansion; it must agree with
// rounding the exact expansion, halves away from zero, for every magnitude and sign.
TEST(PicturedText, ShortcutAgreesWithTheExactExpansion) {
    // Returns the digits of the absolute value rounded to the given places, without point or
    // leading zeros. A double or float widens to long double unchanged, so the expansion is that
    // of the stored value.
    const auto reference = [](long double v, int places) {
        // Exact: a double has at most 1074 fraction digits; 1100 is enough to see the tie.
        std::vector<char> buf(1500);
        std::snprintf(buf.data(), buf.size(), "%.1100Lf", std::fabs(v));
        std::string s(buf.data());
        const std::size_t dot = s.find('.');
        std::string keep = s.substr(0, dot) + s.substr(dot + 1, static_cast<std::size_t>(places));
        // The first dropped digit is enough to decide: 5 or more means at least half, and halves
        // go up. For 12.345 at two places, keep is 1234 and the digit looked at comes right after
        // it.
        const bool up = s[dot + 1 + static_cast<std::size_t>(places)] >= '5';
        if (up) {
            int i = static_cast<int>(keep.size()) - 1;
            while (i >= 0 && keep[static_cast<std::size_t>(i)] == '9') keep[static_cast<std::size_t>(i--)] = '0';
            // All digits were nines and are now zeros, so the carry needs a new leading digit: 999
            // turns into 000 and then 1000.
            if (i < 0)
                keep.insert(keep.begin(), '1');
            else
                ++keep[static_cast<std::size_t>(i)];
        }
        while (keep.size() > 1 && keep[0] == '0') keep.erase(0, 1);
        return keep;
    };
    // Reduces a picture to the form the reference returns, dropping dollar sign, blanks, commas,
    // point and minus. Sign and layout are therefore not compared here; the tables above cover
    // them.
    const auto digitsOf = [](std::string text) {
        std::string d;
        for (char c : text)
            if (c >= '0' && c <= '9') d += c;
        while (d.size() > 1 && d[0] == '0') d.erase(0, 1);
        return d;
    };
    // The fixed seed makes a failing run repeatable with the same standard library; the
    // distributions may give other values with a different one.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-4, 15);
    for (int i = 0; i < 20000; ++i) {
        double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        // A value such as 12.340 becomes about 12.345, a decimal half at two places that binary
        // stores slightly above or below, where a shortcut is most likely to round the wrong way.
        if (i % 3 == 0) v = std::round(v * 1000) / 1000 + 0.005; // near the half
        if (i % 2 == 0) v = -v;
        const auto single = static_cast<float>(v);
        for (const auto& [picture, places] : {std::pair{"$#,###,###,###,###.##", 2}, std::pair{"$##.#", 1}}) {
            const std::string d = picturedText(picture, korval::Number::dbl(v));
            // Results with a percent sign are left out, since the exponent form doesn't show the
            // digits of the full expansion. Large values thus drop out of both pictures, and $##.#
            // keeps just the small ones.
            if (d.find('%') == std::string::npos) {
                ASSERT_EQ(digitsOf(d), reference(v, places)) << picture << " " << v;
            }
            const std::string f = picturedText(picture, korval::Number::single(single));
            if (f.find('%') == std::string::npos) {
                // The reference gets the converted single, not v, because the conversion has
                // already changed the value and may have moved it across a half.
                ASSERT_EQ(digitsOf(f), reference(single, places)) << picture << " " << single;
            }
        }
    }
}
