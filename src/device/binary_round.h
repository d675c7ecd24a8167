#pragma once
// Rounding an exact binary value once to a binary floating-point format, round to
// nearest with ties to even, with gradual underflow at the format's own subnormal
// precision. The portable extended type and the decimal conversions share it, so a
// decimal text is rounded straight to single or double precision and never twice.
#include <bit>
#include <cstdint>

namespace korval {

// 128 bits, without relying on a compiler's 128-bit integer (32-bit ARM has none).
struct Wide {
    std::uint64_t hi = 0, lo = 0;
};

inline bool isZero(Wide w) { return (w.hi | w.lo) == 0; }
inline int leadingZeros(Wide w) { return w.hi != 0 ? std::countl_zero(w.hi) : 64 + std::countl_zero(w.lo); }

inline Wide shiftLeft(Wide w, int n) {
    if (n <= 0) return w;
    if (n >= 128) return {};
    if (n >= 64) return {w.lo << (n - 64), 0};
    return {(w.hi << n) | (w.lo >> (64 - n)), w.lo << n};
}

// Shifts right; any bit shifted out is ORed into the lowest bit, which keeps the
// result's rounding right as long as the lowest bits lie below the rounding position.
inline Wide shiftRightJam(Wide w, int n) {
    if (n <= 0) return w;
    if (n >= 128) return {0, isZero(w) ? 0U : 1U};
    Wide r;
    std::uint64_t lost = 0;
    if (n >= 64) {
        r = {0, n == 64 ? w.hi : w.hi >> (n - 64)};
        lost = w.lo | (n == 64 ? 0 : w.hi << (128 - n));
    } else {
        r = {w.hi >> n, (w.lo >> n) | (w.hi << (64 - n))};
        lost = w.lo << (64 - n);
    }
    if (lost != 0) r.lo |= 1;
    return r;
}

inline Wide add(Wide a, Wide b) {
    Wide r{a.hi + b.hi, a.lo + b.lo};
    if (r.lo < a.lo) ++r.hi;
    return r;
}

inline Wide subtract(Wide a, Wide b) { // a >= b
    Wide r{a.hi - b.hi, a.lo - b.lo};
    if (a.lo < b.lo) --r.hi;
    return r;
}

// The full product of two 64-bit numbers, from four 32-bit products.
inline Wide multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLo = a & 0xffffffffU, aHi = a >> 32, bLo = b & 0xffffffffU, bHi = b >> 32;
    const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const std::uint64_t middle = (ll >> 32) + (lh & 0xffffffffU) + (hl & 0xffffffffU);
    return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xffffffffU)};
}

// A binary format by its significand bits (integer bit included) and the exponent range
// of its normal numbers' leading bit.
struct BinaryFormat {
    int precision;
    int minExponent;
    int maxExponent;
};

inline constexpr BinaryFormat EXTENDED_FORMAT{64, -16382, 16383};
inline constexpr BinaryFormat DOUBLE_FORMAT{53, -1022, 1023};
inline constexpr BinaryFormat SINGLE_FORMAT{24, -126, 127};

// A rounded value: significand × 2^(exponent − precision + 1) with significand below
// 2^precision; below 2^(precision − 1) it is subnormal (exponent is then minExponent).
struct Rounded {
    std::uint64_t significand = 0;
    int exponent = 0;
    bool infinite = false;
};

// Rounds x × 2^(exponent − 127), x with its top bit set, plus a sliver below x's last bit
// when `sticky`, to the format.
Rounded roundToFormat(const BinaryFormat& format, Wide x, int exponent, bool sticky) noexcept;

} // namespace korval
