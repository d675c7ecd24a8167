#include "device/numbers.h"

#include <algorithm>
#include <cfloat>
#include <optional>

#include "device/decimal.h"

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

// The exact decimal expansion of a finite, non-negative value.
Decimal exactDecimal(Ext a) {
    bool negative = false;
    std::uint64_t significand = 0;
    int exponent = 0;
    a.parts(negative, significand, exponent);
    Decimal d;
    exactDecimalDigits(significand, exponent, d.digits, d.point);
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

std::string nonFiniteText(Ext v) {
    if (v.isNaN()) return "NaN";
    return v < 0 ? "-Inf" : "Inf";
}

bool isInteger(Precision p) { return p == Precision::Int16 || p == Precision::Int32; }

} // namespace

std::string numberText(Number n) {
    const Ext v = n.value;
    if (!v.isFinite()) return nonFiniteText(v);
    if (isInteger(n.precision) && v.abs() < Ext(9'200'000'000'000'000'000LL)) {
        return std::to_string(v.nearestEven().toInt64());
    }
    const long N = n.precision == Precision::Single ? 7 : 16;
    const Decimal exact = exactDecimal(v.abs());
    Decimal d = roundDigits(exact, N);
    if (d.digits.empty()) return "0";
    // The largest doubles would round up past the double range, and the figures file
    // would then hold a number it cannot read back; such a text keeps its digits cut.
    const Ext limit = n.precision == Precision::Single ? Ext(FLT_MAX) : Ext(DBL_MAX);
    const long long digitsExponent = d.point - static_cast<long long>(d.digits.size());
    if (extFromRounded(EXTENDED_FORMAT, false, decimalToBinary(EXTENDED_FORMAT, d.digits, digitsExponent)) > limit) {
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
    long positions = 0; // digit positions before the point, commas included
    long places = 0; // decimal places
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
            if (c == '.')
                p.point = true;
            else
                ++p.positions, p.grouping = p.grouping || c == ',';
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
std::optional<Decimal> roundedPlacesFast(Ext a, long places) {
    static constexpr int POW10[] = {1, 10, 100, 1000, 10000};
    if (places < 0 || places > 4) return std::nullopt;
    if (a != Ext(a.toDouble())) return std::nullopt;
    const Ext t = a * POW10[places];
    if (!(t < Ext(9'000'000'000'000'000'000LL))) return std::nullopt;
    const auto units = t.nearestAway().toUint64();
    Decimal d;
    if (units == 0) return d;
    d.digits = std::to_string(units);
    d.point = static_cast<long>(d.digits.size()) - places;
    stripTrailingZeros(d);
    return d;
}

std::string pictureField(const Picture& p, Number n) {
    const Ext v = n.value;
    if (!v.isFinite()) return "%" + nonFiniteText(v);
    const bool negative = v < 0;
    std::optional<Decimal> fast = roundedPlacesFast(v.abs(), p.places);
    const Decimal exact = fast ? Decimal{} : exactDecimal(v.abs());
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
    const Decimal s = roundDigits(fast ? exactDecimal(v.abs()) : exact, leading + p.places);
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
        if (v < -32768 || v > 32767)
            out.overflow = true;
        else
            out.value = Ext(v);
        break;
    case Precision::Int32:
        if (v < -2147483648LL || v > 2147483647LL)
            out.overflow = true;
        else
            out.value = Ext(v);
        break;
    case Precision::Single: out.value = Ext(v).toFloat(); break;
    case Precision::Double: out.value = Ext(v).toDouble(); break;
    }
    return out;
}

// "&H" hexadecimal, "&O" or "&" octal: up to 16 bits spell a 16-bit pattern and up
// to 32 bits a 32-bit pattern, both signed; more is out of range.
ParsedNumber parseRadix(std::string_view text, std::size_t i, std::size_t start, bool negative, Precision target) {
    ++i; // the "&"
    int base = 8;
    if (i < text.size() && (text[i] == 'H' || text[i] == 'h'))
        base = 16, ++i;
    else if (i < text.size() && (text[i] == 'O' || text[i] == 'o'))
        ++i;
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

namespace {

// The mantissa digits of a decimal number text with the point's place among them and
// the exponent applied: the value is 0.digits × 10^point.
struct DecimalText {
    std::string digits;
    long long point = 0;
    bool any = false; // at least one mantissa digit
    std::size_t end = 0; // just past the number
};

DecimalText scanDecimal(std::string_view text, std::size_t i) {
    DecimalText t;
    for (; i < text.size() && isDigit(text[i]); ++i) t.digits += text[i], ++t.point, t.any = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i) t.digits += text[i], t.any = true;
    }
    if (t.any && i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        long long exponent = 0;
        for (; i < text.size() && isDigit(text[i]); ++i)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        t.point += expNegative ? -exponent : exponent;
    }
    t.end = i;
    return t;
}

// Rounded on the digits themselves: halves go to the even neighbour, and a digit far
// behind the 5 still rounds up.
ParsedNumber integerFromDecimal(const DecimalText& t, bool negative, Precision target) {
    const std::string& digits = t.digits;
    const long long point = t.point;
    const auto count = static_cast<long long>(digits.size());
    if (point > 10) return {0, t.end, true};
    long long whole = 0;
    for (long long j = 0; j < point; ++j)
        whole = whole * 10 + (j < count ? digits[static_cast<std::size_t>(j)] - '0' : 0);
    if (point >= 0 && point < count) {
        const char first = digits[static_cast<std::size_t>(point)];
        const bool more = point + 1 < count;
        if (first > '5' || (first == '5' && (more || whole % 2 != 0))) ++whole;
    }
    return fromInteger(negative ? -whole : whole, target, t.end);
}

// Rounded once, straight from the decimal digits to the target's precision.
ParsedNumber floatFromDecimal(const DecimalText& t, bool negative, Precision target) {
    const BinaryFormat& format = target == Precision::Single ? SINGLE_FORMAT : DOUBLE_FORMAT;
    const long long exponent =
        std::clamp(t.point - static_cast<long long>(t.digits.size()), -2'000'000'000LL, 2'000'000'000LL);
    const Rounded r = decimalToBinary(format, t.digits, exponent);
    if (r.infinite) return {0, t.end, true};
    return {extFromRounded(format, negative, r), t.end, false};
}

} // namespace

ParsedNumber parseNumber(std::string_view text, Precision target) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t start = i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i < text.size() && text[i] == '&') return parseRadix(text, i, start, negative, target);

    DecimalText t = scanDecimal(text, i);
    if (!t.any) return {0, start, false};
    const std::size_t zeros = t.digits.find_first_not_of('0');
    if (zeros == std::string::npos) {
        ParsedNumber zero{0, t.end, false};
        if (negative && !isInteger(target)) zero.value = -Ext(0);
        return zero;
    }
    t.digits.erase(0, zeros);
    t.point -= static_cast<long long>(zeros);
    t.digits.erase(t.digits.find_last_not_of('0') + 1);
    if (isInteger(target)) return integerFromDecimal(t, negative, target);
    return floatFromDecimal(t, negative, target);
}

} // namespace korval
