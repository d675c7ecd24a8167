// The software extended type against the x87 unit, bit for bit. Each input seeds a
// stream of operands (its own bytes first, as bit patterns, then generated ones: random
// patterns over the whole exponent range, patterns near the rounding positions of the
// 64-, 53- and 24-bit results, near the overflow and subnormal edges, and the special
// values), and every operation kind runs on each of them. Where long double is not the
// x87 format there is nothing to compare with and the target does nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <cstdio>

#include "check.h"
#include "device/ext.h"
#include "device/soft_ext.h"
#include "x87_bits.h"

namespace {

using korval::SoftExt;

constexpr int OPERANDS_PER_INPUT = 4096;

long double hard(SoftExt s) { return korval::test::x87Of(s); }
bool same(SoftExt s, long double h) { return korval::test::sameBits(s, h); }

template <class T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Rng {
    std::uint64_t state;
    std::uint64_t next() { // splitmix64
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// Only encodings the x87 produces itself: the integer bit is set exactly when the
// exponent is not zero.
SoftExt canonical(std::uint16_t se, std::uint64_t sig) {
    if ((se & 0x7fff) == 0)
        sig &= ~(1ULL << 63);
    else
        sig |= 1ULL << 63;
    return SoftExt::fromBits(se, sig);
}

std::uint64_t nearRounding(Rng& r) {
    // Ones or zeros up to a rounding position, a tie, or one unit either side of it.
    static constexpr int POSITIONS[] = {0, 1, 2, 10, 11, 12, 39, 40, 41, 63};
    const int at = POSITIONS[r.below(10)];
    std::uint64_t sig = r.next();
    const std::uint64_t mask = at == 0 ? 0 : (1ULL << at) - 1;
    switch (r.below(5)) {
    case 0: sig &= ~mask; break;
    case 1: sig |= mask; break;
    case 2: sig = (sig & ~mask) | (at == 0 ? 0 : 1ULL << (at - 1)); break;
    case 3: sig = (sig & ~mask) | (at == 0 ? 0 : (1ULL << (at - 1)) + 1); break;
    default: sig = (sig & ~mask) | (at == 0 ? 0 : (1ULL << (at - 1)) - 1); break;
    }
    return sig;
}

std::uint16_t interestingExponent(Rng& r) {
    static constexpr int CENTRES[] = {0,           16383,       16383 + 1024, 16383 - 1022, 16383 - 1074,
                                      16383 + 128, 16383 - 126, 16383 - 149,  32766,        1,
                                      16383 + 63};
    int e = CENTRES[r.below(11)] + r.below(141) - 70;
    e = e < 0 ? 0 : e > 32767 ? 32767 : e;
    return static_cast<std::uint16_t>(e | (r.below(2) << 15));
}

SoftExt operand(Rng& r, SoftExt previous) {
    static const SoftExt SPECIAL[] = {SoftExt(0),
                                      -SoftExt(0),
                                      SoftExt(1),
                                      SoftExt(-1),
                                      SoftExt::infinity(),
                                      -SoftExt::infinity(),
                                      SoftExt::quietNaN(),
                                      SoftExt::max(),
                                      SoftExt::fromBits(0, 1),
                                      SoftExt::fromBits(1, 1ULL << 63),
                                      SoftExt(483000000000.0),
                                      SoftExt(0.1f),
                                      SoftExt(86400)};
    switch (r.below(8)) {
    case 0: return canonical(static_cast<std::uint16_t>(r.next()), r.next());
    case 1: return canonical(interestingExponent(r), r.next());
    case 2:
    case 3: return canonical(interestingExponent(r), nearRounding(r));
    case 4: return SPECIAL[r.below(13)];
    case 5: { // near the previous operand, for cancellation and ties between them
        const int e = (previous.signExponent() & 0x7fff) + r.below(131) - 65;
        const auto se = static_cast<std::uint16_t>((e < 0 ? 0 : e > 32767 ? 32767 : e) | (r.next() & 0x8000));
        return canonical(se, previous.significand() ^ (r.next() >> r.below(64)));
    }
    case 6: return SoftExt(static_cast<std::int64_t>(r.next()) >> r.below(64));
    default:
        return canonical(static_cast<std::uint16_t>(0x3fff + r.below(130) - 65 + (r.below(2) << 15)), nearRounding(r));
    }
}

// A broken check names its operands, so the report says what to add to the unit table.
void report(const char* what, SoftExt a, SoftExt b) {
    std::fprintf(stderr, "%s of %04x:%016llx and %04x:%016llx\n", what, a.signExponent(),
                 static_cast<unsigned long long>(a.significand()), b.signExponent(),
                 static_cast<unsigned long long>(b.significand()));
}

void checkPair(SoftExt a, SoftExt b) {
    const long double ha = hard(a), hb = hard(b);
    if (!same(a + b, ha + hb)) report("sum", a, b);
    if (!same(a - b, ha - hb)) report("difference", a, b);
    if (!same(a * b, ha * hb)) report("product", a, b);
    if (!same(a / b, ha / hb)) report("quotient", a, b);
    CHECK(same(a + b, ha + hb));
    CHECK(same(a - b, ha - hb));
    CHECK(same(a * b, ha * hb));
    CHECK(same(a / b, ha / hb));
    CHECK((a < b) == (ha < hb) && (a == b) == (ha == hb) && (a >= b) == (ha >= hb));
}

void checkOne(SoftExt a) {
    const long double h = hard(a);
    CHECK(sameBits(a.toDouble(), static_cast<double>(h)));
    CHECK(sameBits(a.toFloat(), static_cast<float>(h)));
    CHECK(same(a.floor(), std::floor(h)));
    CHECK(same(a.trunc(), std::trunc(h)));
    CHECK(same(a.nearestEven(), std::nearbyint(h)));
    CHECK(same(a.nearestAway(), std::round(h)));
    if (std::isfinite(h) && std::fabs(h) < 9.2e18L) CHECK(a.toInt64() == static_cast<std::int64_t>(h));
    const double d = static_cast<double>(h);
    const float f = static_cast<float>(h);
    CHECK(same(SoftExt(d), static_cast<long double>(d)));
    CHECK(same(SoftExt(f), static_cast<long double>(f)));
    const auto i = static_cast<std::int64_t>(a.significand() ^ a.signExponent());
    CHECK(same(SoftExt(i), static_cast<long double>(i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!korval::LONG_DOUBLE_IS_X87_EXTENDED) return 0;
    Rng rng{0x6b6f7276616cULL};
    for (std::size_t i = 0; i < size; ++i) rng.state = (rng.state ^ data[i]) * 0x100000001b3ULL;
    SoftExt previous(1);
    // The input's own bytes first: ten bytes make one operand.
    for (std::size_t i = 0; i + 10 <= size; i += 10) {
        std::uint64_t sig = 0;
        std::uint16_t se = 0;
        std::memcpy(&sig, data + i, 8);
        std::memcpy(&se, data + i + 8, 2);
        const SoftExt a = canonical(se, sig);
        checkOne(a);
        checkPair(a, previous);
        checkPair(previous, a);
        previous = a;
    }
    for (int n = 0; n < OPERANDS_PER_INPUT; ++n) {
        const SoftExt a = operand(rng, previous);
        checkOne(a);
        checkPair(a, previous);
        previous = a;
    }
    return 0;
}
