#include "device/arith.h"

#include <cfloat>
#include <cmath>

#include "device/failure.h"

namespace korval {

namespace {

// The smallest magnitudes that round to infinity when narrowed: the largest finite
// value plus half its unit in the last place. Its significand is all ones, so the
// exact midpoint goes to the even neighbour, which is infinity. Both are exact in
// long double. Comparing first keeps the narrowing conversion inside the target's
// range, where it is defined.
constexpr Ext SINGLE_OVERFLOW = 0x1.ffffffp127L;           // (2^25 - 1) * 2^103
constexpr Ext DOUBLE_OVERFLOW = 0x1.fffffffffffff8p1023L;  // (2^54 - 1) * 2^970

// Nearest whole number, halves to the even neighbour, whatever the current rounding
// mode is.
Ext nearestEven(Ext v) {
    Ext below = std::floor(v);
    Ext rest = v - below; // exact: below and v share their leading bits
    if (rest > 0.5L) return below + 1;
    if (rest < 0.5L) return below;
    return std::fmod(below, 2.0L) == 0 ? below : below + 1;
}

} // namespace

float storeSingle(Ext v) {
    if (std::isnan(v) || std::fabs(v) >= SINGLE_OVERFLOW) fail(failure::OVERFLOW);
    return static_cast<float>(v);
}

double storeDouble(Ext v) {
    if (std::isnan(v) || std::fabs(v) >= DOUBLE_OVERFLOW) fail(failure::OVERFLOW);
    return static_cast<double>(v);
}

std::int16_t storeInt16(Ext v) {
    if (std::isnan(v)) fail(failure::OVERFLOW);
    Ext r = nearestEven(v);
    if (r < -32768.0L || r > 32767.0L) fail(failure::OVERFLOW);
    return static_cast<std::int16_t>(r);
}

std::int32_t storeInt32(Ext v) {
    if (std::isnan(v)) fail(failure::OVERFLOW);
    Ext r = nearestEven(v);
    if (r < -2147483648.0L || r > 2147483647.0L) fail(failure::OVERFLOW);
    return static_cast<std::int32_t>(r);
}

Ext divide(Ext a, Ext b) {
    if (b == 0) fail(a != 0 ? failure::DIVISION_BY_ZERO : failure::OVERFLOW);
    Ext q = a / b;
    // Infinity over infinity and a quotient beyond the extended range are invalid or
    // overflowing operations, not values the program can go on with.
    if (!std::isfinite(q)) fail(failure::OVERFLOW);
    return q;
}

Ext floorOf(Ext v) { return std::floor(v); }

} // namespace korval
