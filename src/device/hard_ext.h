/*
 * Wraps one long double so that arithmetic runs directly on the processor while callers see a
 * small value type. Integers, doubles and floats convert in implicitly; results leave by explicit
 * conversions, which round or truncate, or as a sign, 64-bit significand and power of two.
 * Operators and rounding functions build new values through one private helper and share no state.
 */
#pragma once
// The processor's own long double behind the interface of SoftExt. It is only chosen
// where long double is the x87 double-extended format, so both give the same bits; the
// wrapper keeps the C maths library and plain long double out of the program's code.
#include <cmath>
#include <compare>
#include <concepts>
#include <cstdint>
#include <limits>

namespace korval {

class HardExt {
public:
    constexpr HardExt() = default;
    // Implicit, so callers can write v < 0 or a * POW10[places]; integers of up to 64 bits fit the
    // significand exactly.
    template <std::integral I>
    constexpr HardExt(I v) noexcept : v_(static_cast<long double>(v)) {} // NOLINT(google-explicit-constructor)
    constexpr HardExt(double v) noexcept : v_(v) {} // NOLINT(google-explicit-constructor)
    constexpr HardExt(float v) noexcept : v_(v) {} // NOLINT(google-explicit-constructor)

    static HardExt fromParts(bool negative, std::uint64_t significand, int exponent) {
        const long double m = std::ldexp(static_cast<long double>(significand), exponent);
        return raw(negative ? -m : m);
    }
    // Finite values only: the magnitude equals significand × 2^exponent. frexp gives a fraction in
    // [0.5, 1), so scaling by 2^64 sets the top bit and loses nothing. For 1.0 the fraction is 0.5
    // and e is 1, giving significand 2^63 and exponent -63. Zero returns early with both at 0 but
    // keeps its sign.
    void parts(bool& negative, std::uint64_t& significand, int& exponent) const {
        negative = std::signbit(v_);
        significand = 0;
        exponent = 0;
        if (v_ == 0) return;
        int e = 0;
        const long double f = std::frexp(std::fabs(v_), &e);
        significand = static_cast<std::uint64_t>(std::ldexp(f, 64));
        exponent = e - 64;
    }

    static HardExt infinity() { return raw(std::numeric_limits<long double>::infinity()); }
    static HardExt quietNaN() { return raw(-std::numeric_limits<long double>::quiet_NaN()); }
    static HardExt max() { return raw(std::numeric_limits<long double>::max()); }

    double toDouble() const { return static_cast<double>(v_); }
    float toFloat() const { return static_cast<float>(v_); }
    // Truncates toward zero, and the result is undefined for NaN or a value out of range, so
    // numberText tests the magnitude and calls nearestEven first.
    std::int64_t toInt64() const { return static_cast<std::int64_t>(v_); }
    std::uint64_t toUint64() const { return static_cast<std::uint64_t>(v_); }
    explicit operator double() const { return toDouble(); }
    explicit operator float() const { return toFloat(); }
    template <std::integral I>
    explicit operator I() const {
        return static_cast<I>(v_);
    }

    bool isNaN() const { return std::isnan(v_); }
    bool isInf() const { return std::isinf(v_); }
    bool isFinite() const { return std::isfinite(v_); }
    bool signBit() const { return std::signbit(v_); }
    HardExt abs() const { return raw(std::fabs(v_)); }

    HardExt floor() const { return raw(std::floor(v_)); }
    HardExt trunc() const { return raw(std::trunc(v_)); }
    // 2.5 gives 2 here but 3 from nearestAway.
    HardExt nearestEven() const { return raw(std::nearbyint(v_)); } // the default rounding mode
    HardExt nearestAway() const { return raw(std::round(v_)); }

    friend HardExt operator-(HardExt a) noexcept { return raw(-a.v_); }
    friend HardExt operator+(HardExt a, HardExt b) noexcept { return raw(a.v_ + b.v_); }
    friend HardExt operator-(HardExt a, HardExt b) noexcept { return raw(a.v_ - b.v_); }
    friend HardExt operator*(HardExt a, HardExt b) noexcept { return raw(a.v_ * b.v_); }
    friend HardExt operator/(HardExt a, HardExt b) noexcept { return raw(a.v_ / b.v_); }
    HardExt& operator+=(HardExt b) { return *this = *this + b; }
    HardExt& operator-=(HardExt b) { return *this = *this - b; }
    HardExt& operator*=(HardExt b) { return *this = *this * b; }
    HardExt& operator/=(HardExt b) { return *this = *this / b; }
    // Partial because NaN is unordered: every <, > and == with it is false. -0 equals 0, so only
    // signBit tells them apart.
    friend std::partial_ordering operator<=>(HardExt a, HardExt b) { return a.v_ <=> b.v_; }
    friend bool operator==(HardExt a, HardExt b) { return a.v_ == b.v_; }

private:
    static HardExt raw(long double v) noexcept {
        HardExt x;
        x.v_ = v;
        return x;
    }
    long double v_ = 0;
};

} // namespace korval
