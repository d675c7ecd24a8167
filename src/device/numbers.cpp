#include "device/numbers.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace korval {

namespace {

// A non-negative decimal number 0.d1d2...dn × 10^point with no leading or trailing
// zero digit; no digits at all is zero. Rounding works on these digits, so it sees
// the exact expansion of the binary value and never rounds twice.
struct Decimal {
    std::string digits;
    long point = 0;
};

void stripTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.point = 0;
}

// The exact decimal expansion of a finite, non-negative value. Every binary fraction
// has a finite decimal expansion; printf prints it exactly when asked for at least as
// many digits as it has, so no rounding happens in the conversion.
Decimal exactDecimal(long double a) {
    Decimal d;
    if (a == 0) return d;
    int e2 = 0;
    std::frexp(a, &e2);
    // a = M × 2^(e2 − 64) with M below 2^64: an integer of at most e2·log10(2) + 1
    // digits, or M × 5^q / 10^q with at most 20 + q·log10(5) significant digits.
    long prec = e2 >= 64 ? 30 + e2 * 31L / 100 : 50 + (64L - e2) * 7 / 10;
    std::vector<char> buf(static_cast<std::size_t>(prec) + 40);
    int len = std::snprintf(buf.data(), buf.size(), "%.*Le", static_cast<int>(prec), a);
    if (len <= 0 || static_cast<std::size_t>(len) >= buf.size()) return d;
    int i = 0;
    for (; i < len && buf[i] != 'e'; ++i)
        if (buf[i] >= '0' && buf[i] <= '9') d.digits.push_back(buf[i]);
    long exponent = i < len ? std::strtol(buf.data() + i + 1, nullptr, 10) : 0;
    d.point = exponent + 1;
    stripTrailingZeros(d);
    return d;
}

// Keeps the first `keep` significant digits, rounding halves away from zero: the
// first dropped digit alone decides, because the digits are exact.
Decimal roundDigits(const Decimal& d, long keep) {
    if (d.digits.empty() || keep >= static_cast<long>(d.digits.size())) return d;
    if (keep < 0) return {};
    Decimal r{d.digits.substr(0, static_cast<std::size_t>(keep)), d.point};
    if (d.digits[static_cast<std::size_t>(keep)] >= '5') {
        long j = keep - 1;
        while (j >= 0 && r.digits[static_cast<std::size_t>(j)] == '9') r.digits[static_cast<std::size_t>(j--)] = '0';
        if (j < 0) {
            r.digits.insert(r.digits.begin(), '1');
            ++r.point;
        } else {
            ++r.digits[static_cast<std::size_t>(j)];
        }
    }
    stripTrailingZeros(r);
    return r;
}

// The digit at a decimal place: place 1 is the first digit before the point, place 0
// the first after it, and so on downwards.
char digitAt(const Decimal& d, long place) {
    long index = d.point - place;
    if (index < 0 || index >= static_cast<long>(d.digits.size())) return '0';
    return d.digits[static_cast<std::size_t>(index)];
}

std::string exponentText(long exponent) {
    std::string s = exponent < 0 ? "-" : "+";
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (digits.size() < 2) digits.insert(0, "0");
    return s + digits;
}

char exponentLetter(Precision p) { return p == Precision::Double ? 'D' : 'E'; }

std::string nonFiniteText(long double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-Inf" : "Inf";
}

bool isInteger(Precision p) { return p == Precision::Int16 || p == Precision::Int32; }

} // namespace

std::string numberText(Number n) {
    long double v = n.value;
    if (!std::isfinite(v)) return nonFiniteText(v);
    if (isInteger(n.precision) && std::fabs(v) < 9.2e18L) {
        return std::to_string(static_cast<long long>(std::nearbyint(v)));
    }
    const long N = n.precision == Precision::Single ? 7 : 16;
    const Decimal exact = exactDecimal(std::fabs(v));
    Decimal d = roundDigits(exact, N);
    if (d.digits.empty()) return "0";
    // The largest doubles would round up past the double range, and the figures file
    // would then hold a number it cannot read back; such a text keeps its digits cut.
    const long double limit = n.precision == Precision::Single ? FLT_MAX : DBL_MAX;
    if (std::strtold(("." + d.digits + "e" + std::to_string(d.point)).c_str(), nullptr) > limit) {
        d = Decimal{exact.digits.substr(0, static_cast<std::size_t>(N)), exact.point};
        stripTrailingZeros(d);
    }

    std::string out = v < 0 ? "-" : "";
    const long count = static_cast<long>(d.digits.size());
    const long e = d.point - count; // value = digits × 10^e
    if (-N <= e && e <= N && d.point <= N) {
        if (d.point > 0) {
            out += d.digits.substr(0, static_cast<std::size_t>(std::min(d.point, count)));
            if (d.point > count) out.append(static_cast<std::size_t>(d.point - count), '0');
        }
        if (d.point < count) {
            out += '.';
            if (d.point < 0) out.append(static_cast<std::size_t>(-d.point), '0');
            out += d.digits.substr(static_cast<std::size_t>(std::max(d.point, 0L)));
        }
    } else {
        out += d.digits[0];
        if (count > 1) out += '.' + d.digits.substr(1);
        out += exponentLetter(n.precision);
        out += exponentText(d.point - 1);
    }
    return out;
}

std::string printNumberText(Number n) {
    std::string text = numberText(n);
    if (!text.empty() && text[0] == '-') return text + " ";
    return " " + text + " ";
}

namespace {

// A picture taken apart: the literal text around one numeric field.
struct Picture {
    std::string before, after;
    long positions = 0;   // digit positions before the point, commas included
    long places = 0;      // decimal places
    bool point = false;
    bool grouping = false;
    bool field = false;
};

Picture parsePicture(std::string_view text) {
    Picture p;
    std::size_t i = 0;
    auto fieldChar = [&](char c) { return c == '#' || c == ',' || c == '.'; };
    // A field starts at a "#", or at a "." directly followed by "#".
    auto startsField = [&](std::size_t at) {
        return text[at] == '#' || (text[at] == '.' && at + 1 < text.size() && text[at + 1] == '#');
    };
    while (i < text.size() && !startsField(i)) p.before += text[i++];
    if (i == text.size()) return p;
    p.field = true;
    for (; i < text.size() && fieldChar(text[i]); ++i) {
        char c = text[i];
        if (!p.point) {
            if (c == '.') p.point = true;
            else ++p.positions, p.grouping = p.grouping || c == ',';
        } else if (c == '#') {
            ++p.places;
        } else {
            break; // a second point or a comma after the point is literal text
        }
    }
    p.after = std::string(text.substr(i));
    return p;
}

std::string groupedDigits(const Decimal& r, long k, bool grouping) {
    std::string s;
    for (long place = k; place >= 1; --place) {
        s += digitAt(r, place);
        if (grouping && place > 1 && (place - 1) % 3 == 0) s += ',';
    }
    return s;
}

std::string fractionDigits(const Decimal& r, long places) {
    std::string s;
    for (long place = 0; place > -places; --place) s += digitAt(r, place);
    return s;
}

// The live figures are printed every tick, so the common case avoids the exact
// expansion: a value of at most 53 significant bits times 10^places (places <= 4, at
// most 10 more bits) is exact in the 64-bit significand, and so are its whole part and
// fraction, so the half is seen exactly and rounded away from zero.
std::optional<Decimal> roundedPlacesFast(long double a, long places) {
    static constexpr long double POW10[] = {1, 10, 100, 1000, 10000};
    if (places < 0 || places > 4) return std::nullopt;
    if (a != static_cast<long double>(static_cast<double>(a))) return std::nullopt;
    const long double t = a * POW10[places];
    if (!(t < 9.0e18L)) return std::nullopt;
    long double whole = std::floor(t);
    if (t - whole >= 0.5L) whole += 1;
    const auto units = static_cast<unsigned long long>(whole);
    Decimal d;
    if (units == 0) return d;
    d.digits = std::to_string(units);
    d.point = static_cast<long>(d.digits.size()) - places;
    stripTrailingZeros(d);
    return d;
}

std::string pictureField(const Picture& p, Number n) {
    long double v = n.value;
    if (!std::isfinite(v)) return "%" + nonFiniteText(v);
    const bool negative = v < 0;
    std::optional<Decimal> fast = roundedPlacesFast(std::fabs(v), p.places);
    const Decimal exact = fast ? Decimal{} : exactDecimal(std::fabs(v));
    const Decimal r = fast ? *fast : roundDigits(exact, exact.point + p.places);
    const long k = r.digits.empty() ? 0 : std::max(r.point, 0L);
    const long needed = k + (p.grouping && k > 0 ? (k - 1) / 3 : 0) + (negative ? 1 : 0);

    std::string tail;
    if (p.point) tail = "." + fractionDigits(r, p.places);

    if (needed <= p.positions + 4) {
        std::string lead = (negative ? "-" : "") + groupedDigits(r, k, p.grouping);
        if (k == 0 && needed < p.positions) lead += '0';
        if (needed > p.positions) return "%" + lead + tail;
        return std::string(static_cast<std::size_t>(p.positions) - lead.size(), ' ') + lead + tail;
    }

    // Far too wide: the positions before the point less one hold the leading digits
    // of the value rounded to as many significant digits as the field shows.
    long leading = std::max(p.positions - 1, 0L);
    if (leading + p.places == 0) leading = 1;
    const Decimal s = roundDigits(fast ? exactDecimal(std::fabs(v)) : exact, leading + p.places);
    std::string digits = s.digits;
    digits.resize(static_cast<std::size_t>(leading + p.places), '0');
    std::string out = negative ? "%-" : "% ";
    out += digits.substr(0, static_cast<std::size_t>(leading));
    if (p.places > 0) out += "." + digits.substr(static_cast<std::size_t>(leading));
    out += exponentLetter(n.precision);
    out += exponentText(s.point - leading);
    return out;
}

} // namespace

std::string picturedText(std::string_view picture, Number n) {
    Picture p = parsePicture(picture);
    if (!p.field) return p.before + printNumberText(n);
    return p.before + pictureField(p, n) + p.after;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Stores an integer for the target, refusing it when it does not fit.
ParsedNumber fromInteger(long long v, Precision target, std::size_t end) {
    ParsedNumber out{0, end, false};
    switch (target) {
    case Precision::Int16:
        if (v < -32768 || v > 32767) out.overflow = true;
        else out.value = static_cast<long double>(v);
        break;
    case Precision::Int32:
        if (v < -2147483648LL || v > 2147483647LL) out.overflow = true;
        else out.value = static_cast<long double>(v);
        break;
    case Precision::Single: out.value = static_cast<float>(v); break;
    case Precision::Double: out.value = static_cast<double>(v); break;
    }
    return out;
}

// "&H" hexadecimal, "&O" or "&" octal: up to 16 bits spell a 16-bit pattern and up
// to 32 bits a 32-bit pattern, both signed; more is out of range.
ParsedNumber parseRadix(std::string_view text, std::size_t i, std::size_t start, bool negative,
                        Precision target) {
    ++i; // the "&"
    int base = 8;
    if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) base = 16, ++i;
    else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) ++i;
    unsigned long long v = 0;
    bool tooBig = false, any = false;
    for (; i < text.size(); ++i) {
        int d = hexValue(text[i]);
        if (d < 0 || d >= base) break;
        any = true;
        if (!tooBig) v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFULL) tooBig = true;
    }
    if (!any) return {0, start, false};
    if (tooBig) return {0, i, true};
    long long pattern = v <= 0xFFFF ? static_cast<std::int16_t>(static_cast<std::uint16_t>(v))
                                    : static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return fromInteger(negative ? -pattern : pattern, target, i);
}

} // namespace

ParsedNumber parseNumber(std::string_view text, Precision target) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t start = i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i < text.size() && text[i] == '&') return parseRadix(text, i, start, negative, target);

    // All mantissa digits, the point's place among them, and the exponent; the value is
    // 0.digits × 10^point once the leading zeros are gone.
    std::string digits;
    long long point = 0;
    bool any = false;
    for (; i < text.size() && isDigit(text[i]); ++i) digits += text[i], ++point, any = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i) digits += text[i], any = true;
    }
    if (!any) return {0, start, false};
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        long long exponent = 0;
        for (; i < text.size() && isDigit(text[i]); ++i)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        point += expNegative ? -exponent : exponent;
    }
    const std::size_t end = i;

    std::size_t zeros = digits.find_first_not_of('0');
    if (zeros == std::string::npos) {
        ParsedNumber zero{0, end, false};
        if (negative && !isInteger(target)) zero.value = -0.0L;
        return zero;
    }
    digits.erase(0, zeros);
    point -= static_cast<long long>(zeros);
    digits.erase(digits.find_last_not_of('0') + 1);
    const long long count = static_cast<long long>(digits.size());

    if (isInteger(target)) {
        // Rounded on the digits themselves: halves go to the even neighbour, and a
        // digit far behind the 5 still rounds up.
        if (point > 10) return {0, end, true};
        long long whole = 0;
        for (long long j = 0; j < point; ++j) whole = whole * 10 + (j < count ? digits[static_cast<std::size_t>(j)] - '0' : 0);
        if (point >= 0 && point < count) {
            char first = digits[static_cast<std::size_t>(point)];
            bool more = point + 1 < count;
            if (first > '5' || (first == '5' && (more || whole % 2 != 0))) ++whole;
        }
        return fromInteger(negative ? -whole : whole, target, end);
    }

    // The C library rounds a decimal text correctly; given an integer mantissa and
    // an exponent it needs no radix character and ignores the locale.
    long long exponent = point - count;
    exponent = std::max(-2'000'000'000LL, std::min(exponent, 2'000'000'000LL));
    std::string normal = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
    ParsedNumber out{0, end, false};
    if (target == Precision::Single) {
        float f = std::strtof(normal.c_str(), nullptr);
        if (std::isinf(f)) out.overflow = true;
        else out.value = f;
    } else {
        double d = std::strtod(normal.c_str(), nullptr);
        if (std::isinf(d)) out.overflow = true;
        else out.value = d;
    }
    return out;
}

} // namespace korval
