#include "device/binary_round.h"

namespace korval {

Rounded roundToFormat(const BinaryFormat& format, Wide x, int exponent, bool sticky) noexcept {
    int drop = 128 - format.precision; // at least 64
    int lead = exponent;
    if (exponent < format.minExponent) {
        // Gradual underflow: the value is rounded at the subnormal precision, once.
        const long below = static_cast<long>(format.minExponent) - exponent;
        drop = below > 200 ? 200 : drop + static_cast<int>(below);
        lead = format.minExponent;
    }
    std::uint64_t kept = 0;
    bool half = false, rest = sticky;
    if (drop > 128) {
        rest = true;
    } else if (drop == 128) {
        half = (x.hi >> 63) != 0;
        rest = rest || (x.hi << 1) != 0 || x.lo != 0;
    } else {
        const int s = drop - 64; // 0..63: the kept bits all lie in hi
        kept = s == 0 ? x.hi : x.hi >> s;
        if (s == 0) {
            half = (x.lo >> 63) != 0;
            rest = rest || (x.lo << 1) != 0;
        } else {
            half = ((x.hi >> (s - 1)) & 1U) != 0;
            rest = rest || (x.hi & ((1ULL << (s - 1)) - 1)) != 0 || x.lo != 0;
        }
    }
    bool carried = false;
    if (half && (rest || (kept & 1U) != 0)) {
        ++kept;
        carried = format.precision == 64 ? kept == 0 : kept == 1ULL << format.precision;
    }
    if (carried) { // all ones rounded up: one bit more, one exponent up
        kept = 1ULL << (format.precision - 1);
        ++lead;
    }
    Rounded r{kept, lead, false};
    if (lead > format.maxExponent) r = Rounded{0, format.maxExponent, true};
    return r;
}

} // namespace korval
