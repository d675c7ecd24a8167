#pragma once
// A linear congruential generator on a 24-bit state; results are multiples of 2^-24.
#include <cstdint>

namespace korval {

class Random {
public:
    float unit();
    // Replaces the upper 16 bits of the state by the XOR of the two high-order 16-bit
    // words of the seed's double representation, keeping the low 8 bits.
    void seed(double seed);

private:
    std::uint32_t state_ = 0x50000;
};

} // namespace korval
