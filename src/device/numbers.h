#pragma once
// Number text: the plain form written to the figures file and printed by printNumber,
// the picture formatting of printPictured, and the conversion of typed or read text
// into numbers.
#include <cstdint>
#include <string>
#include <string_view>

#include "device/ext.h"

namespace korval {

enum class Precision : std::uint8_t { Int16, Int32, Single, Double };

// A value together with the precision it is held in; the precision decides the
// digits shown and the exponent letter ("E" single, "D" double).
struct Number {
    Ext value = 0;
    Precision precision = Precision::Double;

    static Number int16(std::int16_t v) { return {Ext(v), Precision::Int16}; }
    static Number int32(std::int32_t v) { return {Ext(v), Precision::Int32}; }
    static Number single(float v) { return {Ext(v), Precision::Single}; }
    static Number dbl(double v) { return {Ext(v), Precision::Double}; }
};

// Plain text without blanks: 1.124922E+08, 483000000000, .5, 1D+16, -3.
std::string numberText(Number n);

// The text printNumber draws: sign position (blank or "-"), digits, one blank.
std::string printNumberText(Number n);

// The text printPictured draws for one of the program's pictures, literal "$"
// included, with the "%" overflow forms.
std::string picturedText(std::string_view picture, Number n);

// Result of converting the start of a text as a number.
struct ParsedNumber {
    Ext value = 0; // the value, correctly rounded for the requested precision
    std::size_t end = 0; // index just past the number (after skipped leading blanks)
    bool overflow = false; // out of range for the requested precision
};

// Reads an optional sign, digits with optional fraction and E/D exponent, or &H hex /
// &O and & octal, after skipping blanks, tabs and line feeds. An absent number gives 0
// with end at the first character that is not part of it. The value is rounded once
// to the target precision (Int16/Int32 round halves to even).
ParsedNumber parseNumber(std::string_view text, Precision target);

} // namespace korval
