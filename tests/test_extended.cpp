// The software extended type against the x87 unit, bit for bit, on hand-picked values:
// ties at the 64th bit, the narrowing thresholds, the extremes, subnormals, signed
// zeros, the program's own constants and the clock's worked example. Where long double
// is not the x87 format the comparisons with the hardware are skipped and only the
// fixed expectations run.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/arith.h"
#include "device/decimal.h"
#include "device/soft_ext.h"
#include "device/timer.h"
#include "x87_bits.h"

using namespace korval;

namespace {

SoftExt soft(long double v) { return test::softOf(v); }
// Building from raw bits allows NaNs with a chosen payload, which arithmetic cannot easily supply.
long double hard(std::uint16_t se, std::uint64_t sig) { return test::x87FromBits(se, sig); }

// Sign and exponent in four hex digits, then the 64-bit significand, so 1.0 reads
// 3fff:8000000000000000. Comparing text tells +0 from -0 and one NaN from another, which == cannot
// do.
std::string bits(SoftExt x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04x:%016llx", x.signExponent(), static_cast<unsigned long long>(x.significand()));
    return buf;
}

std::string bits(long double v) { return bits(soft(v)); }

// Whichever type Ext is in this build, as the software type (finite and infinite values).
SoftExt asSoft(Ext x) {
    // Infinity is dealt with before the split into parts, as it has no finite significand and
    // exponent.
    if (x.isInf()) return x.signBit() ? -SoftExt::infinity() : SoftExt::infinity();
    bool negative = false;
    std::uint64_t sig = 0;
    int exponent = 0;
    x.parts(negative, sig, exponent);
    // The magnitude is built first and the sign applied by negation, taken from signBit so that a
    // negative zero keeps it.
    const SoftExt s = SoftExt::fromParts(false, sig, exponent);
    return x.signBit() ? -s : s;
}

// The same idea for float and double: the bytes are copied into a zeroed 64-bit integer and
// printed in hex. T must be no wider than eight bytes, or the copy would run past u.
template <class T>
std::string rawBits(T v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof v);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(u));
    return buf;
}

// This has to be a macro. GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would carry on.
#define REQUIRE_X87()                                                                                                  \
    if (!LONG_DOUBLE_IS_X87_EXTENDED) GTEST_SKIP() << "long double is not the x87 format here"

// Everything the hardware is compared on. Built at run time so nothing is folded away.
std::vector<long double> operands() {
    // From 2^63 up to 2^64 neighbouring values are exactly 1 apart, so this is where the fraction
    // bits run out and the rounding functions have nothing left to do.
    const long double two63 = std::ldexp(1.0L, 63);
    std::vector<long double> v = {
        0.0L,
        -0.0L,
        1.0L,
        -1.0L,
        0.5L,
        1.5L,
        2.5L,
        -2.5L,
        3.0L,
        0.75L,
        two63 - 1,
        two63,
        two63 + 1,
        std::ldexp(1.0L, 64) - 1, // the last significand bit
        1.0L + std::ldexp(1.0L, -63),
        1.0L - std::ldexp(1.0L, -64), // one unit either side of 1
        1.0L + std::ldexp(1.0L, -53),
        1.0L + std::ldexp(1.0L, -53) + std::ldexp(1.0L, -63), // double ties
        1.0L + std::ldexp(1.0L, -24),
        1.0L + std::ldexp(1.0L, -24) + std::ldexp(1.0L, -63), // single ties
        LDBL_MAX,
        -LDBL_MAX,
        LDBL_MIN,
        std::numeric_limits<long double>::denorm_min(),
        LDBL_MIN - std::numeric_limits<long double>::denorm_min(),
        std::ldexp(3.0L, -16446),
        DBL_MAX,
        DBL_MIN,
        std::numeric_limits<double>::denorm_min(),
        FLT_MAX,
        FLT_MIN,
        std::numeric_limits<float>::denorm_min(),
        std::ldexp(static_cast<long double>((1 << 25) - 1), 103), // single overflow threshold
        std::nextafter(std::ldexp(static_cast<long double>((1 << 25) - 1), 103), 0.0L),
        std::ldexp(static_cast<long double>((1LL << 54) - 1), 970), // double overflow threshold
        std::nextafter(std::ldexp(static_cast<long double>((1LL << 54) - 1), 970), 0.0L),
        std::ldexp(1.0L, -1075),
        std::ldexp(3.0L, -1076),
        std::ldexp(1.0L, -150),
        std::ldexp(3.0L, -151), // subnormal ties
        483000000000.0L,
        4217332692117.0L,
        112492216.0L,
        248709872.0L,
        0.1f,
        0.01f,
        0.11f,
        30.41666f,
        86400.0L,
        31536000.0L,
        15000.0L,
        43200.0L,
        49530.5L,
        86399.95f,
        1193180.0L,
        65536.0L,
        std::numeric_limits<long double>::infinity(),
        -std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN(),
        -std::numeric_limits<long double>::quiet_NaN(),
        std::numeric_limits<long double>::signaling_NaN(),
    };
    // NaNs with payloads: a quiet one wins over a signalling one whatever the payloads,
    // between two of a kind the larger payload wins.
    v.push_back(hard(0xffff, 0xc000000000000001ULL));
    // Bit 62 of the significand tells the two kinds of NaN apart: it is set in the quiet one above
    // and clear in this signalling one.
    v.push_back(hard(0x7fff, 0xb97ab7d79d606e01ULL));
    // These quotients do not end in binary, so they fill the significand down to its last, rounded
    // bit.
    v.push_back(1.0L / 3.0L);
    v.push_back(65536.0L / 1193180.0L);
    return v;
}

TEST(SoftExt, ArithmeticMatchesTheHardwareBitForBit) {
    REQUIRE_X87();
    const auto v = operands();
    // The full square of operands covers both orders of each pair and each value with itself, and
    // so inf - inf, 0 / 0 and NaN on either side.
    for (long double a : v)
        for (long double b : v) {
            SCOPED_TRACE(bits(a) + " and " + bits(b));
            const SoftExt sa = soft(a), sb = soft(b);
            // ASSERT rather than EXPECT: there are thousands of pairs, and one broken rule would
            // otherwise bury its first failure under the rest.
            ASSERT_EQ(bits(sa + sb), bits(a + b));
            ASSERT_EQ(bits(sa - sb), bits(a - b));
            ASSERT_EQ(bits(sa * sb), bits(a * b));
            ASSERT_EQ(bits(sa / sb), bits(a / b));
            // With a NaN on either side these are all false except !=, so none of them can be
            // derived by negating an ordering.
            ASSERT_EQ(sa < sb, a < b);
            ASSERT_EQ(sa <= sb, a <= b);
            ASSERT_EQ(sa == sb, a == b);
            ASSERT_EQ(sa != sb, a != b);
            ASSERT_EQ(sa > sb, a > b);
        }
}

TEST(SoftExt, ConversionsAndRoundingMatchTheHardware) {
    REQUIRE_X87();
    for (long double a : operands()) {
        SCOPED_TRACE(bits(a));
        const SoftExt s = soft(a);
        // Narrowing is compared as raw bits, because a NaN result would fail == even when it is
        // right.
        EXPECT_EQ(rawBits(s.toDouble()), rawBits(static_cast<double>(a)));
        EXPECT_EQ(rawBits(s.toFloat()), rawBits(static_cast<float>(a)));
        // The value is narrowed by the hardware first, so this checks only the widening, including
        // that of double and float subnormals.
        EXPECT_EQ(bits(SoftExt(static_cast<double>(a))), bits(static_cast<long double>(static_cast<double>(a))));
        EXPECT_EQ(bits(SoftExt(static_cast<float>(a))), bits(static_cast<long double>(static_cast<float>(a))));
        EXPECT_EQ(bits(s.floor()), bits(std::floor(a)));
        EXPECT_EQ(bits(s.trunc()), bits(std::trunc(a)));
        // nearbyint follows the current rounding mode, which by default sends ties to even, while
        // round sends them away from zero: 2.5 gives 2 here and 3 on the next line.
        EXPECT_EQ(bits(s.nearestEven()), bits(std::nearbyint(a)));
        EXPECT_EQ(bits(s.nearestAway()), bits(std::round(a)));
        // Converting a value outside the 64-bit range, an infinity or a NaN to an integer is
        // undefined in C++, so those are kept away from the cast.
        if (std::isfinite(a) && std::fabs(a) < std::ldexp(1.0L, 63)) {
            EXPECT_EQ(s.toInt64(), static_cast<std::int64_t>(a));
        }
    }
    // 2^53 + 1 would lose its last bit on a detour through double. The smallest value is written
    // as a subtraction because its magnitude does not fit a signed literal.
    for (const long long i : {0LL, 1LL, -1LL, 32767LL, -32768LL, 2147483647LL, -2147483648LL, (1LL << 53) + 1,
                              9223372036854775807LL, -9223372036854775807LL - 1})
        EXPECT_EQ(bits(SoftExt(i)), bits(static_cast<long double>(i))) << i;
    // The largest unsigned value uses all 64 significand bits, and taken as signed it would turn
    // into -1.
    EXPECT_EQ(bits(SoftExt(18446744073709551615ULL)), bits(static_cast<long double>(18446744073709551615ULL)));
}

// The exact expansion is what the C library prints with enough digits.
TEST(SoftExt, DecimalExpansionIsExact) {
    REQUIRE_X87();
    for (long double a : operands()) {
        // Zero, infinities and NaNs have no leading digit to line the expansion up with.
        if (!std::isfinite(a) || a == 0) continue;
        bool negative = false;
        std::uint64_t sig = 0;
        int exponent = 0;
        soft(a).parts(negative, sig, exponent);
        std::string digits;
        long point = 0;
        exactDecimalDigits(sig, exponent, digits, point);
        // The longest expansions belong to values near the bottom of the range, at roughly 11,500
        // digits.
        std::vector<char> buf(20000);
        // %e prints one digit before the point, so a precision of one less than the count asks for
        // exactly as many digits as were produced.
        std::snprintf(buf.data(), buf.size(), "%.*Le", static_cast<int>(digits.size()) - 1, std::fabs(a));
        std::string expected;
        const char* p = buf.data();
        // Keeps the digits of the mantissa and drops the decimal point. It stops at the e, where
        // the exponent is read below.
        for (; *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9') expected += *p;
        EXPECT_EQ(digits, expected) << bits(a);
        // point counts the digits before the decimal point, one more than the printed exponent:
        // 2.5 prints as 2.5e+00, giving digits 25 and point 1.
        EXPECT_EQ(point, std::strtol(p + 1, nullptr, 10) + 1) << bits(a);
    }
}

// Decimal text is rounded once; ties and near-ties at the 64th bit, the narrowing
// thresholds written out, values below the smallest subnormal.
TEST(SoftExt, DecimalTextRoundsLikeTheCLibrary) {
    REQUIRE_X87();
    // Just above 2^63 the spacing is 1, so 9223372036854775808.5 is a tie that stays at the even
    // ...808, while ...809.5 goes up to ...810. The smallest subnormal is about 3.645e-4951;
    // 1.8e-4951 and 1.82e-4951 are both just under half of it and become zero.
    const char* texts[] = {
        "0",
        "1",
        "0.1",
        "0.01",
        "0.11",
        "30.41666",
        "3723.45",
        "86399.95",
        "86399.99",
        "1e-6",
        "4.6",
        "483000000000",
        "4217332692117",
        "112492218",
        "1.124922E+08",
        "221650684931.5068",
        "9223372036854775808.5",
        "9223372036854775809.5", // halfway at the 64th bit
        "18446744073709551615.5",
        "18446744073709551616.5",
        "1.18973149535723176502e4932",
        "1.18973149535723176508575932662800702e4932",
        "1e4933",
        "3.64519953188247460253e-4951",
        "1.8e-4951",
        "1.82e-4951",
        "1e-4960",
        "3.4028235677973366e38",
        "1.797693134862315807937e308",
        "2.2250738585072014e-308",
        "0.0000000000000000000000000000000000000000000000000000000000000000000000000000001234567890123",
        "123456789012345678901234567890123456789012345678901234567890",
    };
    for (const char* t : texts) {
        EXPECT_EQ(bits(asSoft(extFromDecimal(t))), bits(std::strtold(t, nullptr))) << t;
        // The negated text must round to the mirrored value, and -0 must keep its sign.
        EXPECT_EQ(bits(asSoft(extFromDecimal(std::string("-") + t))),
                  bits(std::strtold((std::string("-") + t).c_str(), nullptr)))
            << t;
    }
}

// The clock's worked example, and the stores of its figures, with whichever Ext the
// build uses: the same bits on every platform.
TEST(Ext, TheClockModelsWorkedExampleGivesTheSameBitsEverywhere) {
    const double deficit = 483000000000.0, startDebt = 4217332692117.0;
    const float taxpayers = 112492216.0f;
    // 15 + 5 * 30.41666 is about 167.08, stored as 167.
    const std::int16_t dayCount = storeInt16(Ext(15) + Ext(5) * Ext(30.41666f));
    EXPECT_EQ(dayCount, 167);
    // Half a day plus 167 days is 14,472,000 seconds; that share of a 31,536,000-second year times
    // the deficit is about 221,650,684,931.5. The day product, 14,428,800, is too large for 16
    // bits and so goes through a 32-bit store.
    const double growth =
        storeDouble((Ext(43200.0f) + Ext(storeInt32(Ext(dayCount) * 86400))) * Ext(deficit) / Ext(31536000));
    EXPECT_EQ(rawBits(growth), rawBits(0x1.9cdb48601c0ep+37));
    // Each figure is narrowed to double when stored and the next one starts from the narrowed
    // value. Those stores are part of the result: carrying the extended value through could change
    // the last bits.
    const double currentDebt = storeDouble(Ext(startDebt) + Ext(growth));
    EXPECT_EQ(rawBits(currentDebt), rawBits(0x1.026201c026207p+42));
    // The deficit for one second, about 15,315.83, times 0.11 is about 1,684.74.
    const double tick = storeDouble(Ext(deficit) / Ext(31536000) * Ext(0.11f));
    EXPECT_EQ(rawBits(tick), rawBits(0x1.a52f707592057p+10));
    EXPECT_EQ(storeSingle(Ext(currentDebt) / Ext(taxpayers)), 39460.36f);
    EXPECT_EQ(storeSingle(Ext(currentDebt) / Ext(248709872.0f)), 17848.04f);
    EXPECT_EQ(rawBits(storeDouble(Ext(currentDebt) + Ext(tick))), rawBits(0x1.026201c1cb4fep+42));
}

// Results the x87 unit gives, written down, so platforms without it check the same
// bits through whichever Ext they build with.
TEST(Ext, GivesTheX87BitsOnEveryPlatform) {
    // Rounded to 64 bits this is slightly above a third. Times 3 it rounds back to exactly 1, but
    // 1 - 2/3 - 1/3 leaves -2^-65, the bfbe entry in the table.
    const Ext third = Ext(1) / Ext(3);
    // The entries also reach both ends of the range. Twice the largest value becomes infinity, and
    // 3 * 2^-16446 is one and a half of the smallest subnormal, a tie that goes to the even 2.
    const struct {
        const char* what;
        Ext value;
        const char* expected;
    } cases[] = {
        {"timer step", TIMER_STEP, "3ffa:e0f98dd188045892"},
        {"0.1", extFromDecimal("0.1"), "3ffb:cccccccccccccccd"},
        {"3723.45", extFromDecimal("3723.45"), "400a:e8b7333333333333"},
        {"86399.95", extFromDecimal("86399.95"), "400f:a8bff9999999999a"},
        {"1e-6", extFromDecimal("1e-6"), "3feb:8637bd05af6c69b6"},
        {"1 / 3", third, "3ffd:aaaaaaaaaaaaaaab"},
        {"1 / 3 * 3", third * 3, "3fff:8000000000000000"},
        {"1 - 2 / 3 - 1 / 3", Ext(1) - Ext(2) / Ext(3) - third, "bfbe:8000000000000000"},
        {"0.1f * 3", Ext(0.1f) * 3, "3ffd:999999c000000000"},
        {"debt per taxpayer", Ext(4217332692117.0) / Ext(112492216.0f), "400e:9271fee506b94c61"},
        {"debt per capita", Ext(4217332692117.0) / Ext(248709872.0f), "400d:8479ac6798e55542"},
        {"day seconds", (Ext(43200.0f) + Ext(167 * 86400)) * Ext(483000000000.0) / Ext(31536000),
         "4024:ce6da4300e070382"},
        {"tick", Ext(483000000000.0) / Ext(31536000) * Ext(0.11f), "4009:d297b83ac902ba41"},
        {"the largest times two", Ext::max() * 2, "7fff:8000000000000000"},
        {"a subnormal tie", Ext::fromParts(false, 3, -16446), "0000:0000000000000002"},
        {"a subnormal sum", Ext::fromParts(false, 1, -16445) + Ext::fromParts(false, 1, -16445),
         "0000:0000000000000002"},
        {"cancellation", Ext(0.1) * 3 - extFromDecimal("0.3"), "3fc7:9980000000000000"},
        {"floor of -2.5", Ext(-2.5).floor(), "c000:c000000000000000"},
        {"1e4933", extFromDecimal("1e4933"), "7fff:8000000000000000"},
        {"1e-4952", extFromDecimal("1e-4952"), "0000:0000000000000000"},
    };
    // bits returns a std::string, so the expected literal is compared by content and not by
    // address.
    for (const auto& c : cases) EXPECT_EQ(bits(asSoft(c.value)), c.expected) << c.what;
    // Results are held as double, which represents each float exactly, so the float rows show
    // double patterns too. 3 * 2^-150 is one and a half of float's smallest subnormal and goes to
    // two of them, 2^-148, whose double pattern begins 36b. Adding 2^-63 to the double tie is
    // enough to tip it up to the next double.
    const struct {
        const char* what;
        double value;
        const char* expected;
    } narrowed[] = {
        {"double tie", (Ext(1) + Ext::fromParts(false, 1, -53)).toDouble(), "3ff0000000000000"},
        {"above the double tie", (Ext(1) + Ext::fromParts(false, 1, -53) + Ext::fromParts(false, 1, -63)).toDouble(),
         "3ff0000000000001"},
        {"double subnormal tie", Ext::fromParts(false, 3, -1075).toDouble(), "0000000000000002"},
        {"float tie", (Ext(1) + Ext::fromParts(false, 1, -24)).toFloat(), "3ff0000000000000"},
        {"float subnormal tie", Ext::fromParts(false, 3, -150).toFloat(), "36b0000000000000"},
        {"timer reading", (Ext(49530) + Ext(50) / 100).toFloat(), "40e82f5000000000"},
    };
    for (const auto& c : narrowed) EXPECT_EQ(rawBits(c.value), c.expected) << c.what;
}

TEST(SoftExt, SpecialValuesFollowTheX87Rules) {
    // The negative zero comes from negating a SoftExt, since the integer -0 is plain 0 and would
    // lose the sign.
    const SoftExt zero(0), negZero = -SoftExt(0), one(1), inf = SoftExt::infinity();
    // Zeros of opposite sign add to +0 under round-to-nearest; only two negative zeros keep the
    // minus.
    EXPECT_EQ(bits(zero + negZero), "0000:0000000000000000");
    EXPECT_EQ(bits(negZero + negZero), "8000:0000000000000000");
    EXPECT_EQ(bits(one - one), "0000:0000000000000000");
    EXPECT_EQ(bits(inf - inf), "ffff:c000000000000000"); // the default NaN
    EXPECT_EQ(bits(zero / zero), "ffff:c000000000000000");
    EXPECT_EQ(bits(zero * inf), "ffff:c000000000000000");
    // Dividing by a negative zero gives negative infinity, so the sign of a zero divisor counts.
    EXPECT_EQ(bits(one / negZero), "ffff:8000000000000000");
    EXPECT_FALSE(SoftExt::quietNaN() == SoftExt::quietNaN());
    // Both orderings are false for a NaN, so >= cannot be written as the opposite of <.
    EXPECT_FALSE(SoftExt::quietNaN() < one || SoftExt::quietNaN() >= one);
    EXPECT_TRUE(zero == negZero);
    // floor takes -0.5 down to -1, while rounding to even gives zero and keeps the minus sign.
    EXPECT_EQ(bits((-SoftExt(0.5)).floor()), "bfff:8000000000000000");
    EXPECT_EQ(bits((-SoftExt(0.5)).nearestEven()), "8000:0000000000000000");
    EXPECT_EQ(bits(SoftExt(2.5).nearestEven()), bits(SoftExt(2)));
    EXPECT_EQ(bits(SoftExt(2.5).nearestAway()), bits(SoftExt(3)));
    // The smallest subnormal halves to zero (a tie, to even) and three quarters of two
    // of them rounds up to one.
    const SoftExt tiny = SoftExt::fromBits(0, 1);
    EXPECT_EQ(bits(tiny / SoftExt(2)), "0000:0000000000000000");
    EXPECT_EQ(bits(tiny * SoftExt(0.75)), "0000:0000000000000001");
}

} // namespace
