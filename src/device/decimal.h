#pragma once
// Exact conversions between binary and decimal: the full decimal expansion of a binary
// value (every binary fraction has a finite one), and a decimal number rounded once,
// correctly, to a binary format. Nothing here uses the C library's conversions, whose
// results depend on the platform's long double.
#include <cstdint>
#include <string>
#include <string_view>

#include "device/binary_round.h"
#include "device/ext.h"

namespace korval {

// significand × 2^exponent as 0.digits × 10^point, the digits without leading or
// trailing zeros (none at all for zero).
void exactDecimalDigits(std::uint64_t significand, int exponent, std::string& digits, long& point);

// digits × 10^exponent10 (digits: decimal digits, the first non-zero) rounded once to
// the format.
Rounded decimalToBinary(const BinaryFormat& format, std::string_view digits, long long exponent10);

// A rounded value of the format as an Ext (exact: the format is never wider than Ext).
Ext extFromRounded(const BinaryFormat& format, bool negative, const Rounded& r);

// A plain decimal text ("12.5", "-3", "1e-6") rounded once to Ext. Anything that is not
// such a number gives 0.
Ext extFromDecimal(std::string_view text);

} // namespace korval
