/*
 * Converts between binary and decimal exactly, using integers of as many limbs as the value needs.
 * Towards decimal, the significand is scaled by powers of 2 or 5 in base 10^9, where digits can be
 * read off directly. Towards binary, the digits become a base 2^32 integer, divided by a power of
 * ten if the exponent is negative, and the leading bits plus a sticky flag go to roundToFormat.
 * That is the only rounding, so the helpers before it must not lose a set bit without reporting
 * it.
 */
#include "device/decimal.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace korval {

namespace {

// A non-negative integer in base 10^9, least significant limb first.
using DecimalLimbs = std::vector<std::uint32_t>;
constexpr std::uint32_t BILLION = 1'000'000'000;

// The carry stays below factor, so a limb's product plus carry fits in 64 bits.
void multiply(DecimalLimbs& n, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : n) {
        const std::uint64_t t = static_cast<std::uint64_t>(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(t % BILLION);
        carry = t / BILLION;
    }
    // A factor above 10^9, such as 5^13, can leave a carry that needs two limbs.
    while (carry != 0) {
        n.push_back(static_cast<std::uint32_t>(carry % BILLION));
        carry /= BILLION;
    }
}

// Multiplies by base^count, in steps of the largest power that keeps a limb's product
// within 64 bits.
void multiplyPower(DecimalLimbs& n, std::uint32_t base, std::uint32_t stepPower, int stepCount, int count) {
    // For 5^30 this multiplies twice by 5^13 and leaves 5^4 = 625 for the rest.
    for (; count >= stepCount; count -= stepCount) multiply(n, stepPower);
    std::uint32_t rest = 1;
    for (; count > 0; --count) rest *= base;
    if (rest != 1) multiply(n, rest);
}

// Needs at least one limb. Lower limbs are padded to nine digits: limbs 5 and 1, lowest first,
// give 1000000005.
std::string text(const DecimalLimbs& n) {
    std::string s = std::to_string(n.back());
    for (auto it = n.rbegin() + 1; it != n.rend(); ++it) {
        const std::string limb = std::to_string(*it);
        s.append(9 - limb.size(), '0');
        s += limb;
    }
    return s;
}

// A non-negative integer in base 2^32, least significant limb first, no leading zero limb.
using BinaryLimbs = std::vector<std::uint32_t>;

// An empty n stands for zero, and the addend enters as the first carry, so the first non-zero
// chunk creates the first limb.
void multiplyAdd(BinaryLimbs& n, std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : n) {
        const std::uint64_t t = static_cast<std::uint64_t>(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0) n.push_back(static_cast<std::uint32_t>(carry));
}

void multiplyPowerOfTen(BinaryLimbs& n, long long count) {
    for (; count >= 9; count -= 9) multiplyAdd(n, BILLION, 0);
    std::uint32_t rest = 1;
    for (; count > 0; --count) rest *= 10;
    if (rest != 1) multiplyAdd(n, rest, 0);
}

// Counts on a non-zero top limb: limbs 0 and 1 give 64 - 31 = 33 bits.
long bitLength(const BinaryLimbs& n) {
    if (n.empty()) return 0;
    return static_cast<long>(n.size()) * 32 - std::countl_zero(n.back());
}

void shiftLeft(BinaryLimbs& n, long bits) {
    if (n.empty() || bits <= 0) return;
    const auto limbs = static_cast<std::size_t>(bits / 32);
    const int rest = static_cast<int>(bits % 32);
    // A rest of 0 must skip this loop, since shifting a 32-bit limb by 32 is undefined.
    if (rest != 0) {
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : n) {
            const std::uint32_t next = limb >> (32 - rest);
            limb = (limb << rest) | carry;
            carry = next;
        }
        if (carry != 0) n.push_back(carry);
    }
    n.insert(n.begin(), limbs, 0);
}

// Goes upwards so that each limb takes its neighbour's low bit before that neighbour is shifted.
void shiftRightOne(BinaryLimbs& n) {
    for (std::size_t i = 0; i < n.size(); ++i) {
        n[i] >>= 1;
        if (i + 1 < n.size()) n[i] |= n[i + 1] << 31;
    }
    if (!n.empty() && n.back() == 0) n.pop_back();
}

// Comparing sizes first is right only because neither number has a leading zero limb.
int compare(const BinaryLimbs& a, const BinaryLimbs& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

void subtract(BinaryLimbs& a, const BinaryLimbs& b) { // a >= b
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::int64_t t = static_cast<std::int64_t>(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
        borrow = t < 0 ? 1 : 0;
        if (t < 0) t += std::int64_t{1} << 32;
        a[i] = static_cast<std::uint32_t>(t);
    }
    while (!a.empty() && a.back() == 0) a.pop_back();
}

// The top 128 bits of n (non-zero), its top bit first, and whether any bit below them is set.
Wide top128(const BinaryLimbs& n, bool& sticky) {
    const long length = bitLength(n);
    Wide w;
    sticky = false;
    // Collects bits from the top down; past 128, one set bit settles the sticky flag and ends the
    // scan.
    for (long bit = length - 1, taken = 0; bit >= 0; --bit, ++taken) {
        const bool set = ((n[static_cast<std::size_t>(bit / 32)] >> (bit % 32)) & 1U) != 0;
        if (taken < 128) {
            w = korval::shiftLeft(w, 1);
            w.lo |= set ? 1U : 0U;
        } else if (set) {
            sticky = true;
            break;
        }
    }
    // Shorter numbers are moved up to put their top bit first: 5 has 3 bits and shifts by 125.
    return korval::shiftLeft(w, 128 - static_cast<int>(std::min(length, 128L)));
}

// floor(n / d) for a quotient below 2^67, leaving the remainder in n.
Wide divide(BinaryLimbs& n, BinaryLimbs d) {
    Wide q;
    // Long division by bits: d starts at 2^66 times its value and is halved after each of the 67
    // steps. A quotient of 2^67 or more would not fit. d is a copy, so the caller's divisor is
    // kept.
    shiftLeft(d, 66);
    for (int bit = 66; bit >= 0; --bit) {
        q = korval::shiftLeft(q, 1);
        if (compare(n, d) >= 0) {
            subtract(n, d);
            q.lo |= 1;
        }
        shiftRightOne(d);
    }
    return q;
}

} // namespace

// The result reads as 0.digits × 10^point. For 3 × 2^-2, 3 × 25 gives the digits 75 and point 2 -
// 2 = 0, so 0.75. Zero gives no digits and point 0.
void exactDecimalDigits(std::uint64_t significand, int exponent, std::string& digits, long& point) {
    digits.clear();
    point = 0;
    if (significand == 0) return;
    // Dropping trailing zero bits keeps the powers small: 8 × 2^-3 becomes 1 × 2^0 and needs no
    // power of 5.
    const auto zeros = static_cast<unsigned>(std::countr_zero(significand));
    significand >>= zeros;
    exponent += static_cast<int>(zeros);
    DecimalLimbs n;
    for (std::uint64_t s = significand; s != 0; s /= BILLION) n.push_back(static_cast<std::uint32_t>(s % BILLION));
    // m × 2^e is an integer when e >= 0, and m × 5^−e / 10^−e otherwise.
    if (exponent >= 0)
        multiplyPower(n, 2, 1U << 29, 29, exponent);
    else
        multiplyPower(n, 5, 1'220'703'125U, 13, -exponent);
    digits = text(n);
    // Has to be counted before trailing zeros are erased: 10 gives point 2 and then the digits 1.
    point = static_cast<long>(digits.size()) + (exponent < 0 ? exponent : 0);
    digits.erase(digits.find_last_not_of('0') + 1);
}

Rounded decimalToBinary(const BinaryFormat& format, std::string_view digits, long long exponent10) {
    // The upper limit below relies on a non-zero first digit, as leading zeros would inflate the
    // magnitude. Both limits also bound the size of the big integers.
    const long long magnitude = static_cast<long long>(digits.size()) + exponent10; // value < 10^magnitude
    if (magnitude > 4934) return Rounded{0, format.maxExponent, true}; // beyond every format
    if (magnitude < -4960) return Rounded{0, format.minExponent, false}; // below half of every subnormal
    BinaryLimbs n;
    for (std::size_t i = 0; i < digits.size(); i += 9) {
        const std::size_t count = std::min<std::size_t>(9, digits.size() - i);
        std::uint32_t chunk = 0, scale = 1;
        for (std::size_t j = 0; j < count; ++j)
            chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i + j] - '0'), scale *= 10;
        // Takes nine digits at a time; a last chunk of four scales by 10000 only, so no digit
        // position is lost.
        multiplyAdd(n, scale, chunk);
    }
    while (!n.empty() && n.back() == 0) n.pop_back();
    if (n.empty()) return Rounded{0, format.minExponent, false};
    if (exponent10 >= 0) {
        multiplyPowerOfTen(n, exponent10);
        bool sticky = false;
        const Wide x = top128(n, sticky);
        // The leading bit of an integer with b bits has exponent b - 1.
        return roundToFormat(format, x, static_cast<int>(bitLength(n) - 1), sticky);
    }
    BinaryLimbs d{1};
    multiplyPowerOfTen(d, -exponent10);
    // Scaled so that the quotient has 66 or 67 bits: two more than any format keeps.
    const long t = bitLength(n) - bitLength(d) - 66;
    // For 0.1, n is 1 and d is 10, so t = 1 - 4 - 66 = -69 and n becomes 2^69. Shifting whichever
    // side needs it keeps both integers whole.
    if (t < 0)
        shiftLeft(n, -t);
    else
        shiftLeft(d, t);
    const Wide q = divide(n, d);
    const int lz = leadingZeros(q);
    // In the 0.1 case q has 66 bits and lz is 62, so the exponent is -69 - 62 + 127 = -4. A
    // remainder left in n means that the quotient is inexact and makes it sticky.
    return roundToFormat(format, korval::shiftLeft(q, lz), static_cast<int>(t) - lz + 127, !n.empty());
}

Ext extFromRounded(const BinaryFormat& format, bool negative, const Rounded& r) {
    if (r.infinite) return negative ? -Ext::infinity() : Ext::infinity();
    if (r.significand == 0) return negative ? -Ext(0) : Ext(0);
    // Moves the exponent from the leading bit to the last one: 1.0 in double has significand 2^52
    // and exponent 0, giving 2^52 × 2^-52.
    return Ext::fromParts(negative, r.significand, r.exponent - format.precision + 1);
}

// Reads the longest numeric prefix and ignores what follows; without digits the result is zero,
// with the sign kept. For 12.50e1 the digits are 1250 and the exponent is -2 + 1 = -1, so 125.
Ext extFromDecimal(std::string_view s) {
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::string digits;
    long long exponent10 = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (; i < s.size() && isDigit(s[i]); ++i) digits += s[i];
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && isDigit(s[i]); ++i) digits += s[i], --exponent10;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool down = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        long long e = 0;
        // The cap stops a long exponent from overflowing.
        for (; i < s.size() && isDigit(s[i]); ++i) e = std::min(e * 10 + (s[i] - '0'), 1'000'000'000LL);
        exponent10 += down ? -e : e;
    }
    // Leading zeros are dropped for the magnitude test in decimalToBinary: 0.001 passes on the
    // digit 1 with exponent -3.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return negative ? -Ext(0) : Ext(0);
    return extFromRounded(EXTENDED_FORMAT, negative,
                          decimalToBinary(EXTENDED_FORMAT, std::string_view(digits).substr(first), exponent10));
}

} // namespace korval
