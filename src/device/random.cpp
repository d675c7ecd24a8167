#include "device/random.h"

#include <cstring>

namespace korval {

namespace {
constexpr std::uint32_t MASK = 0xFFFFFF;
// A full-period generator modulo 2^24: the multiplier is 1 mod 4 and the increment odd.
constexpr std::uint32_t MULTIPLIER = 0xFD43FD;
constexpr std::uint32_t INCREMENT = 0xC39EC3;
} // namespace

float Random::unit() {
    state_ = static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * MULTIPLIER + INCREMENT) & MASK);
    return static_cast<float>(state_) / 16777216.0f;
}

void Random::seed(double seed) {
    // memcpy rather than std::bit_cast: the C++ library Emscripten 3.1 ships lacks it.
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof seed);
    std::memcpy(&bits, &seed, sizeof bits);
    const auto high = static_cast<std::uint32_t>((bits >> 48) & 0xFFFF);
    const auto next = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
    state_ = (((high ^ next) & 0xFFFF) << 8) | (state_ & 0xFF);
}

} // namespace korval
