#pragma once
// The x87 double-extended format in software: sign, 15-bit exponent, 64-bit significand
// with an explicit integer bit. Every operation rounds once to nearest with ties to
// even, so results are bit for bit those of the x87 unit at 64-bit precision, on any
// processor. Invalid operations give the x87 default NaN (negative, quiet), NaN operands
// pass through quieted.
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace korval {

class SoftExt {
public:
    constexpr SoftExt() = default;
    // Exact for every integer of up to 64 bits.
    template <std::integral I>
    SoftExt(I v) noexcept { // NOLINT(google-explicit-constructor): a number type mixes with literals
        if constexpr (std::is_signed_v<I>) {
            const bool negative = v < 0;
            const auto u = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
            *this = fromMagnitude(negative, negative ? 0 - u : u);
        } else {
            *this = fromMagnitude(false, static_cast<std::uint64_t>(v));
        }
    }
    SoftExt(double v) noexcept; // NOLINT(google-explicit-constructor): exact
    SoftExt(float v) noexcept; // NOLINT(google-explicit-constructor): exact

    static constexpr SoftExt fromBits(std::uint16_t signExponent, std::uint64_t significand) noexcept {
        SoftExt x;
        x.se_ = signExponent;
        x.sig_ = significand;
        return x;
    }
    constexpr std::uint16_t signExponent() const { return se_; }
    constexpr std::uint64_t significand() const { return sig_; }

    // significand × 2^exponent, rounded once when it does not fit (subnormal results).
    static SoftExt fromParts(bool negative, std::uint64_t significand, int exponent) noexcept;
    // A finite value as significand × 2^exponent (zero: significand 0).
    void parts(bool& negative, std::uint64_t& significand, int& exponent) const;

    static SoftExt infinity() { return fromBits(0x7fff, 1ULL << 63); }
    static SoftExt quietNaN() { return fromBits(0xffff, 3ULL << 62); }
    static SoftExt max() { return fromBits(0x7ffe, ~0ULL); }

    double toDouble() const; // rounded once from the 64-bit value, as an x87 store does
    float toFloat() const;
    std::int64_t toInt64() const; // toward zero; the value must fit
    std::uint64_t toUint64() const; // toward zero; the value must fit
    explicit operator double() const { return toDouble(); }
    explicit operator float() const { return toFloat(); }
    template <std::integral I>
    explicit operator I() const {
        if constexpr (std::is_signed_v<I>)
            return static_cast<I>(toInt64());
        else
            return static_cast<I>(toUint64());
    }

    bool isNaN() const { return (se_ & 0x7fff) == 0x7fff && (sig_ << 1) != 0; }
    bool isInf() const { return (se_ & 0x7fff) == 0x7fff && (sig_ << 1) == 0; }
    bool isFinite() const { return (se_ & 0x7fff) != 0x7fff; }
    bool signBit() const { return (se_ & 0x8000) != 0; }
    SoftExt abs() const { return fromBits(se_ & 0x7fff, sig_); }

    SoftExt floor() const; // toward minus infinity
    SoftExt trunc() const; // toward zero
    SoftExt nearestEven() const; // nearest whole number, halves to the even one
    SoftExt nearestAway() const; // nearest whole number, halves away from zero

    friend SoftExt operator-(SoftExt a) noexcept { return fromBits(a.se_ ^ 0x8000, a.sig_); }
    friend SoftExt operator+(SoftExt a, SoftExt b) noexcept;
    friend SoftExt operator-(SoftExt a, SoftExt b) noexcept;
    friend SoftExt operator*(SoftExt a, SoftExt b) noexcept;
    friend SoftExt operator/(SoftExt a, SoftExt b) noexcept;
    SoftExt& operator+=(SoftExt b) { return *this = *this + b; }
    SoftExt& operator-=(SoftExt b) { return *this = *this - b; }
    SoftExt& operator*=(SoftExt b) { return *this = *this * b; }
    SoftExt& operator/=(SoftExt b) { return *this = *this / b; }

    // NaN is unordered: every comparison with it is false, != true.
    friend std::partial_ordering operator<=>(SoftExt a, SoftExt b);
    friend bool operator==(SoftExt a, SoftExt b) { return (a <=> b) == 0; }

private:
    static SoftExt fromMagnitude(bool negative, std::uint64_t magnitude) noexcept;
    static SoftExt sum(SoftExt a, SoftExt b, bool negateB) noexcept;
    enum class Mode : std::uint8_t { Floor, Trunc, NearestEven, NearestAway };
    SoftExt toIntegral(Mode mode) const;

    std::uint16_t se_ = 0; // sign bit and biased exponent
    std::uint64_t sig_ = 0; // significand, integer bit included
};

} // namespace korval
