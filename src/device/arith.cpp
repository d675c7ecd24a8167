#include "device/arith.h"

#include "device/failure.h"

namespace korval {

namespace {

// The smallest magnitudes that round to infinity when narrowed: the largest finite
// value plus half its unit in the last place. Its significand is all ones, so the
// exact midpoint goes to the even neighbour, which is infinity. Both are exact in
// Ext. Comparing first keeps the narrowing conversion inside the target's range. Built
// once: every store of a tick compares with them, and the software type rounds to
// build one.
const Ext& singleOverflow() {
    static const Ext limit = Ext::fromParts(false, (1ULL << 25) - 1, 103);
    return limit;
}
const Ext& doubleOverflow() {
    static const Ext limit = Ext::fromParts(false, (1ULL << 54) - 1, 970);
    return limit;
}

} // namespace

float storeSingle(Ext v) {
    if (v.isNaN() || v.abs() >= singleOverflow()) fail(failure::OVERFLOW);
    return v.toFloat();
}

double storeDouble(Ext v) {
    if (v.isNaN() || v.abs() >= doubleOverflow()) fail(failure::OVERFLOW);
    return v.toDouble();
}

std::int16_t storeInt16(Ext v) {
    if (v.isNaN()) fail(failure::OVERFLOW);
    const Ext r = v.nearestEven();
    if (r < -32768 || r > 32767) fail(failure::OVERFLOW);
    return static_cast<std::int16_t>(r);
}

std::int32_t storeInt32(Ext v) {
    if (v.isNaN()) fail(failure::OVERFLOW);
    const Ext r = v.nearestEven();
    if (r < -2147483648LL || r > 2147483647) fail(failure::OVERFLOW);
    return static_cast<std::int32_t>(r);
}

Ext divide(Ext a, Ext b) {
    if (b == 0) fail(a != 0 ? failure::DIVISION_BY_ZERO : failure::OVERFLOW);
    Ext q = a / b;
    // Infinity over infinity and a quotient beyond the extended range are invalid or
    // overflowing operations, not values the program can go on with.
    if (!q.isFinite()) fail(failure::OVERFLOW);
    return q;
}

Ext floorOf(Ext v) { return v.floor(); }

} // namespace korval
