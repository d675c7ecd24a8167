#pragma once
// The x87 extended format as it lies in memory (eight bytes of significand, then sign
// and exponent), for comparing the software type with the hardware bit for bit. Only
// meaningful where long double is that format.
#include <cstdint>
#include <cstring>

#include "device/soft_ext.h"

namespace korval::test {

inline long double x87FromBits(std::uint16_t signExponent, std::uint64_t significand) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &signExponent, 2);
    long double v = 0;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

inline long double x87Of(SoftExt s) { return x87FromBits(s.signExponent(), s.significand()); }

inline SoftExt softOf(long double v) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &v, sizeof v);
    std::uint64_t significand = 0;
    std::uint16_t signExponent = 0;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&signExponent, bytes + 8, 2);
    return SoftExt::fromBits(signExponent, significand);
}

inline bool sameBits(SoftExt s, long double h) {
    const SoftExt fromHardware = softOf(h);
    return fromHardware.signExponent() == s.signExponent() && fromHardware.significand() == s.significand();
}

} // namespace korval::test
