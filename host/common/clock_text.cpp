/*
 * Turns typed dates and times into fields of a LocalTime, refusing whatever does not fit. Both
 * parsers cut the text at its separators, pass each piece through one strict digit reader, check
 * the ranges and only then write to the caller's object, so a refusal changes nothing there.
 */
#include "common/clock_text.h"

namespace korval::host {

namespace {

// A field of digits only, with a length in [minLength, maxLength].
std::optional<int> digits(std::string_view s, std::size_t minLength, std::size_t maxLength) {
    // At most four digits are ever asked for, so the sum below cannot overflow; an empty field
    // fails the minimum of one.
    if (s.size() < minLength || s.size() > maxLength) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table, so callers must have checked that it is 1 to 12.
    return month == 2 && isLeapYear(year) ? 29 : DAYS[month - 1];
}

} // namespace

bool parseDate(std::string_view s, LocalTime& t) {
    const auto a = s.find('-');
    const auto b = a == std::string_view::npos ? a : s.find('-', a + 1);
    if (b == std::string_view::npos) return false;
    const auto month = digits(s.substr(0, a), 1, 2);
    const auto day = digits(s.substr(a + 1, b - a - 1), 1, 2);
    // A third dash would land in this field and be refused as no digit.
    const auto year = digits(s.substr(b + 1), 4, 4);
    if (!month || !day || !year || *year < 1 || *month < 1 || *month > 12) return false;
    if (*day < 1 || *day > daysInMonth(*year, *month)) return false;
    t.year = *year;
    t.month = *month;
    t.day = *day;
    return true;
}

bool parseTime(std::string_view s, LocalTime& t) {
    const auto a = s.find(':');
    const auto b = a == std::string_view::npos ? a : s.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    const auto dot = s.find('.', b);
    const auto hours = digits(s.substr(0, a), 1, 2);
    const auto minutes = digits(s.substr(a + 1, b - a - 1), 2, 2);
    // Without a dot the count is npos, which takes the rest of the text.
    const auto seconds = digits(s.substr(b + 1, dot == std::string_view::npos ? dot : dot - b - 1), 2, 2);
    int hundredths = 0;
    if (dot != std::string_view::npos) {
        const std::string_view f = s.substr(dot + 1);
        const auto v = digits(f, 1, 2);
        if (!v) return false;
        // One digit means tenths: ".5" gives 50 hundredths, ".05" gives 5.
        hundredths = f.size() == 1 ? *v * 10 : *v;
    }
    if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) return false;
    t.secondsOfDay = Ext((*hours * 60 + *minutes) * 60 + *seconds) + Ext(hundredths) / 100;
    return true;
}

std::optional<LocalTime> parseDateAndTime(std::string_view text) {
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    // Filled in two steps, but a good date with a bad time never reaches the caller.
    LocalTime t;
    if (!parseDate(text.substr(0, space), t) || !parseTime(text.substr(space + 1), t)) return std::nullopt;
    return t;
}

} // namespace korval::host
