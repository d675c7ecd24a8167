/*
 * Does 80-bit extended arithmetic with integer operations. An operand is first taken apart by
 * unpack into a kind, a sign and a significand whose top bit is set; NaNs, infinities and zeros
 * are settled next, so the main path of each operation sees finite non-zero values. That path
 * builds a 128-bit intermediate, normalises it and hands it to round, which rounds it once and
 * packs the bits. Conversions to float and double round through the same roundToFormat with
 * another format, while whole-number rounding and comparison work on the unpacked fields directly.
 * Values are passed by copy and no state is shared between calls.
 */
#include "device/soft_ext.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "device/binary_round.h"

namespace korval {

namespace {

constexpr int BIAS = 16383;
constexpr std::uint16_t EXP_MASK = 0x7fff;
constexpr std::uint16_t SIGN = 0x8000;
constexpr std::uint64_t INT_BIT = 1ULL << 63;
constexpr std::uint64_t QUIET_BIT = 1ULL << 62;

// Invalid marks encodings whose explicit integer bit contradicts their exponent. It is kept apart
// from NaN because such an operand yields the default NaN instead of having its own payload passed
// on.
enum class Kind : std::uint8_t { Zero, Finite, Inf, NaN, Invalid };

// A value taken apart: a finite non-zero one as m × 2^(e − 63), m with its top bit set.
struct Unpacked {
    Kind kind = Kind::Zero;
    bool negative = false;
    // Set for Finite values; the other kinds leave m and e at 0, so kind must be tested before
    // either is used.
    std::uint64_t m = 0;
    int e = 0;
};

Unpacked unpack(std::uint16_t se, std::uint64_t sig) {
    Unpacked u;
    u.negative = (se & SIGN) != 0;
    const int exp = se & EXP_MASK;
    if (exp == EXP_MASK) {
        if ((sig & INT_BIT) == 0)
            u.kind = Kind::Invalid; // pseudo-infinity or pseudo-NaN
        else
            u.kind = (sig << 1) == 0 ? Kind::Inf : Kind::NaN;
        return u;
    }
    if (exp == 0) {
        // The sign is already recorded here, so negative zero keeps it.
        if (sig == 0) return u;
        // Subnormals are normalised so that later code can rely on the top bit of m. The smallest
        // one, sig = 1, gets shift 63, m = 2^63 and e = 1 - 16383 - 63 = -16445, which is its true
        // power of two.
        const int shift = std::countl_zero(sig);
        u.kind = Kind::Finite;
        u.m = sig << shift;
        u.e = 1 - BIAS - shift; // pseudo-denormals (integer bit set) read as exponent 1
        return u;
    }
    if ((sig & INT_BIT) == 0) {
        u.kind = Kind::Invalid; // unnormal: the x87 refuses it
        return u;
    }
    u.kind = Kind::Finite;
    u.m = sig;
    u.e = exp - BIAS;
    return u;
}

SoftExt pack(bool negative, const Rounded& r) {
    const std::uint16_t sign = negative ? SIGN : 0;
    // Infinity needs its integer bit set, or unpack would read it back as Invalid.
    if (r.infinite) return SoftExt::fromBits(sign | EXP_MASK, INT_BIT);
    if (r.significand == 0) return SoftExt::fromBits(sign, 0);
    // A clear integer bit after rounding means a subnormal, which is stored with exponent field 0
    // whatever r.exponent says.
    if ((r.significand & INT_BIT) == 0) return SoftExt::fromBits(sign, r.significand);
    return SoftExt::fromBits(static_cast<std::uint16_t>(sign | (r.exponent + BIAS)), r.significand);
}

// Here x holds the significand with its top bit set and worth 2^exponent; sticky reports that
// something non-zero was left below x, which decides between an exact tie and a value just above
// one.
SoftExt round(bool negative, Wide x, int exponent, bool sticky) {
    return pack(negative, roundToFormat(EXTENDED_FORMAT, x, exponent, sticky));
}

SoftExt defaultNaN() { return SoftExt::quietNaN(); }

SoftExt quieted(SoftExt a) { return SoftExt::fromBits(a.signExponent(), a.significand() | QUIET_BIT); }

// The x87 rule for two NaN operands: a quiet one before a signalling one, else the one
// with the larger significand, quieted.
SoftExt propagateNaN(SoftExt a, SoftExt b, const Unpacked& ua, const Unpacked& ub) {
    // At least one operand must be a NaN: when a is not, b is returned without a check.
    if (ua.kind != Kind::NaN) return quieted(b);
    if (ub.kind != Kind::NaN) return quieted(a);
    const bool quietA = (a.significand() & QUIET_BIT) != 0, quietB = (b.significand() & QUIET_BIT) != 0;
    if (quietA != quietB) return quietA ? a : b;
    const std::uint64_t ma = a.significand() | QUIET_BIT, mb = b.significand() | QUIET_BIT;
    if (ma != mb) return quieted(ma > mb ? a : b);
    // With equal significands the positive operand wins, so the result does not depend on operand
    // order.
    return quieted((a.signExponent() & SIGN) == 0 ? a : b);
}

bool eitherSpecial(const Unpacked& a, const Unpacked& b, Kind k) { return a.kind == k || b.kind == k; }

} // namespace

SoftExt SoftExt::fromMagnitude(bool negative, std::uint64_t magnitude) noexcept {
    if (magnitude == 0) return fromBits(negative ? SIGN : 0, 0);
    const int shift = std::countl_zero(magnitude);
    // Normalising is exact, so no rounding is needed. For 5 the shift is 61, the significand 5 ×
    // 2^61 and the unbiased exponent 63 - 61 = 2.
    return fromBits(static_cast<std::uint16_t>((negative ? SIGN : 0) | (63 - shift + BIAS)), magnitude << shift);
}

SoftExt SoftExt::fromParts(bool negative, std::uint64_t significand, int exponent) noexcept {
    if (significand == 0) return fromBits(negative ? SIGN : 0, 0);
    const int shift = std::countl_zero(significand);
    // The exponent given belongs to the lowest bit of significand, the one round expects to the
    // top bit, hence the 63 - shift. For 3 × 2^0 the shift is 62 and the exponent 1, that is 1.5 ×
    // 2.
    return round(negative, Wide{significand << shift, 0}, exponent + 63 - shift, false);
}

// Infinities and NaNs also come out with significand 0, so a caller has to rule them out first to
// tell them from zero.
void SoftExt::parts(bool& negative, std::uint64_t& significand, int& exponent) const {
    const Unpacked u = unpack(se_, sig_);
    negative = u.negative;
    significand = u.m;
    exponent = u.e - 63;
}

namespace {

// The value of a narrower IEEE format's bits, exactly: the fraction moves to the top of
// the 64-bit significand, and a NaN keeps its payload, quieted.
SoftExt widen(std::uint64_t bits, int fractionBits, int expBits) {
    const int bias = (1 << (expBits - 1)) - 1;
    const bool negative = (bits >> (fractionBits + expBits)) != 0;
    const int exp = static_cast<int>((bits >> fractionBits) & ((1ULL << expBits) - 1));
    const std::uint64_t frac = bits & ((1ULL << fractionBits) - 1);
    const std::uint16_t sign = negative ? SIGN : 0;
    const int shift = 63 - fractionBits;
    if (exp == (1 << expBits) - 1) {
        return frac == 0 ? SoftExt::fromBits(sign | EXP_MASK, INT_BIT)
                         : SoftExt::fromBits(sign | EXP_MASK, INT_BIT | QUIET_BIT | (frac << shift));
    }
    // Zero or a subnormal: there is no implicit leading bit, and the lowest fraction bit weighs
    // 2^(1 - bias - fractionBits), 2^-1074 for a double. The extended range is wide enough to hold
    // it as a normal number, so nothing is lost.
    if (exp == 0) return SoftExt::fromParts(negative, frac, 1 - bias - fractionBits);
    // The implicit leading one becomes the explicit integer bit, and the exponent is moved from
    // one bias to the other: 1.0 as a double has field 1023 and gets 16383.
    return SoftExt::fromBits(static_cast<std::uint16_t>(sign | (exp - bias + BIAS)), INT_BIT | (frac << shift));
}

} // namespace

SoftExt::SoftExt(double v) noexcept {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    *this = widen(bits, 52, 11);
}

SoftExt::SoftExt(float v) noexcept {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    *this = widen(bits, 23, 8);
}

namespace {

// The bits of a narrower IEEE format: NaNs keep the top of their payload, quieted.
std::uint64_t narrow(const BinaryFormat& f, int fractionBits, int expBits, SoftExt a) {
    const Unpacked u = unpack(a.signExponent(), a.significand());
    const std::uint64_t sign = u.negative ? 1ULL << (fractionBits + expBits) : 0;
    const std::uint64_t expAll = ((1ULL << expBits) - 1) << fractionBits;
    const std::uint64_t quiet = 1ULL << (fractionBits - 1);
    switch (u.kind) {
    case Kind::Zero: return sign;
    case Kind::Inf: return sign | expAll;
    // The left shift drops the integer bit, the right shift keeps the top fractionBits bits of the
    // payload. Setting quiet also keeps the fraction non-zero, since a zero fraction would read as
    // infinity.
    case Kind::NaN: return sign | expAll | quiet | ((a.significand() << 1) >> (64 - fractionBits));
    // The sign bit is set whatever the operand's sign, matching the default NaN.
    case Kind::Invalid: return expAll | quiet | (1ULL << (fractionBits + expBits));
    case Kind::Finite: break;
    }
    const Rounded r = roundToFormat(f, Wide{u.m, 0}, u.e, false);
    if (r.infinite) return sign | expAll;
    // quiet * 2 - 1 masks the fraction field, removing the leading one that the narrower format
    // leaves implicit.
    const std::uint64_t fraction = r.significand & (quiet * 2 - 1);
    // Tested after rounding, so a subnormal that rounds up to the smallest normal number is seen
    // as normal. Exponent field 0 is kept for zero and subnormals, and minExponent maps to field
    // 1.
    const bool normal = (r.significand >> fractionBits) != 0;
    const std::uint64_t biased = normal ? static_cast<std::uint64_t>(r.exponent - f.minExponent + 1) : 0;
    return sign | (biased << fractionBits) | fraction;
}

} // namespace

double SoftExt::toDouble() const {
    const std::uint64_t bits = narrow(DOUBLE_FORMAT, 52, 11, *this);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float SoftExt::toFloat() const {
    const auto bits = static_cast<std::uint32_t>(narrow(SINGLE_FORMAT, 23, 8, *this));
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::uint64_t SoftExt::toUint64() const {
    const Unpacked u = unpack(se_, sig_);
    // A negative e means a magnitude below one. This test and the next also keep the shift count
    // within 0 to 63. The sign is ignored here; toInt64 applies it.
    if (u.kind != Kind::Finite || u.e < 0) return 0;
    if (u.e >= 64) return 0;
    return u.m >> (63 - u.e);
}

std::int64_t SoftExt::toInt64() const {
    const std::uint64_t magnitude = toUint64();
    // Negating in unsigned arithmetic avoids signed overflow for -2^63, whose magnitude has no
    // positive int64 counterpart.
    return static_cast<std::int64_t>(signBit() ? 0 - magnitude : magnitude);
}

SoftExt SoftExt::toIntegral(Mode mode) const {
    const Unpacked u = unpack(se_, sig_);
    if (u.kind == Kind::NaN) return quieted(*this);
    if (u.kind == Kind::Invalid) return defaultNaN();
    // From 2^63 upwards the lowest significand bit weighs at least one, so there is no fraction to
    // remove. Zeros and infinities also return unchanged, and fracBits below stays between 1 and
    // 63.
    if (u.kind != Kind::Finite || u.e >= 63) return *this;
    const std::uint16_t sign = u.negative ? SIGN : 0;
    if (u.e < 0) { // below one in magnitude: zero or one, keeping the sign
        bool one = false;
        switch (mode) {
        case Mode::Floor: one = u.negative; break;
        case Mode::Trunc: one = false; break;
        // e == -1 covers magnitudes from 0.5 up to but not including 1. Exactly 0.5 has m ==
        // INT_BIT and goes to the even neighbour, zero.
        case Mode::NearestEven: one = u.e == -1 && u.m != INT_BIT; break;
        case Mode::NearestAway: one = u.e == -1; break;
        }
        return one ? fromBits(sign | BIAS, INT_BIT) : fromBits(sign, 0);
    }
    // unit is the weight of one within m. For 2.5, e is 1, unit 2^62 and frac 2^61, equal to half;
    // the unit bit of whole is clear, so NearestEven stays at 2. For 3.5 that bit is set, whole +
    // unit wraps to 0, and the carry below gives INT_BIT with e = 2, which is 4.
    const int fracBits = 63 - u.e;
    const std::uint64_t unit = 1ULL << fracBits;
    const std::uint64_t frac = u.m & (unit - 1);
    const std::uint64_t half = unit >> 1;
    std::uint64_t whole = u.m - frac;
    bool up = false;
    switch (mode) {
    case Mode::Floor: up = u.negative && frac != 0; break;
    case Mode::Trunc: up = false; break;
    case Mode::NearestEven: up = frac > half || (frac == half && (whole & unit) != 0); break;
    case Mode::NearestAway: up = frac >= half; break;
    }
    int e = u.e;
    if (up) {
        whole += unit;
        if (whole == 0) { // carried out of the top bit
            whole = INT_BIT;
            ++e;
        }
    }
    return fromBits(static_cast<std::uint16_t>(sign | (e + BIAS)), whole);
}

SoftExt SoftExt::floor() const { return toIntegral(Mode::Floor); }
SoftExt SoftExt::trunc() const { return toIntegral(Mode::Trunc); }
SoftExt SoftExt::nearestEven() const { return toIntegral(Mode::NearestEven); }
SoftExt SoftExt::nearestAway() const { return toIntegral(Mode::NearestAway); }

SoftExt operator+(SoftExt a, SoftExt b) noexcept { return SoftExt::sum(a, b, false); }
SoftExt operator-(SoftExt a, SoftExt b) noexcept { return SoftExt::sum(a, b, true); }

// A NaN operand comes back as it is (quieted), never with a subtraction's sign flip.
SoftExt SoftExt::sum(SoftExt a, SoftExt b, bool negateB) noexcept {
    Unpacked ua = unpack(a.se_, a.sig_), ub = unpack(b.se_, b.sig_);
    if (eitherSpecial(ua, ub, Kind::Invalid)) return defaultNaN();
    if (eitherSpecial(ua, ub, Kind::NaN)) return propagateNaN(a, b, ua, ub);
    // Done after the NaN test so that a NaN keeps its sign. Both forms of the operand are flipped,
    // because b itself may be returned below while ub feeds the arithmetic.
    if (negateB) {
        ub.negative = !ub.negative;
        b = -b;
    }
    if (ua.kind == Kind::Inf || ub.kind == Kind::Inf) {
        if (ua.kind == Kind::Inf && ub.kind == Kind::Inf && ua.negative != ub.negative) return defaultNaN();
        return ua.kind == Kind::Inf ? a : b;
    }
    if (ub.kind == Kind::Zero) {
        // A zero sum is negative only if both signs are, after any negation: -0 - (+0) gives -0,
        // and +0 - (+0) gives +0.
        if (ua.kind == Kind::Zero) return SoftExt::fromBits(ua.negative && ub.negative ? SIGN : 0, 0);
        return a;
    }
    if (ua.kind == Kind::Zero) return b;
    // Puts the larger magnitude in ua, so the difference below cannot go negative and the result
    // takes ua's sign. a and b are not swapped and are not used from here on.
    if (ua.e < ub.e || (ua.e == ub.e && ua.m < ub.m)) std::swap(ua, ub);
    // The larger magnitude sits one bit below the top, so a carry still fits.
    const Wide x{ua.m >> 1, ua.m << 63};
    // The gap can run to tens of thousands; 200 already exceeds the 128 bits of a Wide, so capping
    // it does not change the result.
    const long gap = static_cast<long>(ua.e) - ub.e;
    const Wide y = shiftRightJam(Wide{ub.m >> 1, ub.m << 63}, gap > 200 ? 200 : static_cast<int>(gap));
    if (ua.negative == ub.negative) {
        const Wide s = add(x, y);
        // The top bit of x weighs 2^(ua.e + 1). 1 + 1 sets it and gives exponent 1; 1 + 0.5 leaves
        // it clear, so the sum is shifted up by one and keeps exponent 0.
        if ((s.hi >> 63) != 0) return round(ua.negative, s, ua.e + 1, false);
        return round(ua.negative, shiftLeft(s, 1), ua.e, false);
    }
    const Wide d = subtract(x, y);
    // Exact cancellation gives +0, whichever operand was negative.
    if (isZero(d)) return SoftExt::fromBits(0, 0);
    const int lz = leadingZeros(d);
    // Each leading zero removed lowers the exponent by one: 1 - 0.5 leaves lz = 2, so the exponent
    // is 0 + 1 - 2 = -1.
    return round(ua.negative, shiftLeft(d, lz), ua.e + 1 - lz, false);
}

SoftExt operator*(SoftExt a, SoftExt b) noexcept {
    const Unpacked ua = unpack(a.se_, a.sig_), ub = unpack(b.se_, b.sig_);
    const bool negative = ua.negative != ub.negative;
    if (eitherSpecial(ua, ub, Kind::Invalid)) return defaultNaN();
    if (eitherSpecial(ua, ub, Kind::NaN)) return propagateNaN(a, b, ua, ub);
    if (ua.kind == Kind::Inf || ub.kind == Kind::Inf) {
        if (ua.kind == Kind::Zero || ub.kind == Kind::Zero) return defaultNaN();
        return SoftExt::fromBits(negative ? SIGN | EXP_MASK : EXP_MASK, INT_BIT);
    }
    if (ua.kind == Kind::Zero || ub.kind == Kind::Zero) return SoftExt::fromBits(negative ? SIGN : 0, 0);
    // Both factors lie in [2^63, 2^64), so the exact product lies in [2^126, 2^128) and needs a
    // shift of at most one. 1.5 × 1.5 = 2.25 sets the top bit and takes exponent 1.
    const Wide p = multiply(ua.m, ub.m);
    if ((p.hi >> 63) != 0) return round(negative, p, ua.e + ub.e + 1, false);
    return round(negative, shiftLeft(p, 1), ua.e + ub.e, false);
}

namespace {

// floor(hi × 2^64 / v) and its remainder, for hi < v and v with its top bit set: long
// division in two 32-bit digits, each estimated from the divisor's top half and
// corrected (at most twice), after Hacker's Delight's divlu.
std::uint64_t divideWide(std::uint64_t hi, std::uint64_t v, std::uint64_t& remainder) {
    constexpr std::uint64_t B = 1ULL << 32;
    const std::uint64_t vHigh = v >> 32, vLow = v & (B - 1);
    auto digit = [&](std::uint64_t top, std::uint64_t next) {
        std::uint64_t q = top / vHigh, rest = top - q * vHigh;
        // q >= B is tested first so that q * vLow cannot overflow; leaving once rest reaches B
        // does the same for B * rest, and by then the estimate needs no further correction.
        while (q >= B || q * vLow > B * rest + next) {
            --q;
            rest += vHigh;
            if (rest >= B) break;
        }
        return q;
    };
    const std::uint64_t q1 = digit(hi, 0);
    // hi * B may wrap modulo 2^64, but the true difference is below v, so the wrapped subtraction
    // still yields it.
    const std::uint64_t partial = hi * B - q1 * v; // the true partial remainder, below v
    const std::uint64_t q0 = digit(partial, 0);
    remainder = partial * B - q0 * v;
    return q1 * B + q0;
}

} // namespace

SoftExt operator/(SoftExt a, SoftExt b) noexcept {
    const Unpacked ua = unpack(a.se_, a.sig_), ub = unpack(b.se_, b.sig_);
    const bool negative = ua.negative != ub.negative;
    if (eitherSpecial(ua, ub, Kind::Invalid)) return defaultNaN();
    if (eitherSpecial(ua, ub, Kind::NaN)) return propagateNaN(a, b, ua, ub);
    const std::uint16_t sign = negative ? SIGN : 0;
    if (ua.kind == Kind::Inf) return ub.kind == Kind::Inf ? defaultNaN() : SoftExt::fromBits(sign | EXP_MASK, INT_BIT);
    if (ub.kind == Kind::Inf) return SoftExt::fromBits(sign, 0);
    if (ub.kind == Kind::Zero)
        return ua.kind == Kind::Zero ? defaultNaN() : SoftExt::fromBits(sign | EXP_MASK, INT_BIT);
    if (ua.kind == Kind::Zero) return SoftExt::fromBits(sign, 0);
    // 66 quotient bits: ma / mb lies in (1/2, 2), so q = ma / mb × 2^65 lies in
    // (2^64, 2^66); its top bit, then 64 bits by long division, then the last bit, and
    // the remainder tells whether anything is left below.
    std::uint64_t r = ua.m;
    // Taking off the leading quotient bit leaves r below ub.m, which divideWide requires for its
    // quotient to fit 64 bits.
    const std::uint64_t first = r >= ub.m ? 1U : 0U;
    if (first != 0) r -= ub.m;
    std::uint64_t rest = 0;
    const std::uint64_t middle = divideWide(r, ub.m, rest);
    // Doubling rest can push a bit out of 64. In that case the doubled value certainly exceeds
    // ub.m, and the wrapped subtraction for remainder is still right.
    const bool carry = (rest >> 63) != 0;
    const std::uint64_t last = carry || (rest << 1) >= ub.m ? 1U : 0U;
    const std::uint64_t remainder = (rest << 1) - (last != 0 ? ub.m : 0);
    const Wide q{(first << 1) | (middle >> 63), (middle << 1) | last};
    const int lz = leadingZeros(q);
    // lz is 62 when first is 1 and 63 otherwise: 1 / 1 gets exponent 0, 1 / 1.5 gets -1. Passing
    // remainder != 0 as sticky keeps a truncated quotient from being taken for an exact tie.
    return round(negative, shiftLeft(q, lz), ua.e - ub.e + 62 - lz, remainder != 0);
}

std::partial_ordering operator<=>(SoftExt a, SoftExt b) {
    const Unpacked ua = unpack(a.se_, a.sig_), ub = unpack(b.se_, b.sig_);
    if (ua.kind == Kind::NaN || ub.kind == Kind::NaN || ua.kind == Kind::Invalid || ub.kind == Kind::Invalid)
        return std::partial_ordering::unordered;
    if (ua.kind == Kind::Zero && ub.kind == Kind::Zero) return std::partial_ordering::equivalent;
    // Zero counts as non-negative whatever its sign bit, so -0 compares greater than -1 and less
    // than 1.
    const bool na = ua.kind != Kind::Zero && ua.negative, nb = ub.kind != Kind::Zero && ub.negative;
    if (na != nb) return na ? std::partial_ordering::less : std::partial_ordering::greater;
    // Same sign: compare magnitudes (zero below everything), reversed for negatives.
    auto magnitude = [](const Unpacked& u) {
        return u.kind == Kind::Zero  ? std::pair<long, std::uint64_t>{-100000, 0}
               : u.kind == Kind::Inf ? std::pair<long, std::uint64_t>{100000, 0}
                                     : std::pair<long, std::uint64_t>{u.e, u.m};
    };
    // Comparing exponent first, then significand, is valid because unpack normalises m; ±100000
    // lies outside the range of finite exponents.
    const auto ma = magnitude(ua), mb = magnitude(ub);
    if (ma == mb) return std::partial_ordering::equivalent;
    // For -3 and -2 both exponents are 1 and ma is larger, so ma < mb is false, na is true, and
    // the result is less.
    return (ma < mb) != na ? std::partial_ordering::less : std::partial_ordering::greater;
}

} // namespace korval
