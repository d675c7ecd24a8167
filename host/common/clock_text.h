#pragma once
// Dates and times of day as people type them for korval-sim's --date and --time and for
// the window's test clock: MM-DD-YYYY, the pattern the program itself shows dates in,
// and HH:MM:SS with an optional decimal fraction of two digits at most. A date that no
// calendar has (the 31st of February, a 29th of February outside a leap year) is
// refused, never rolled over into the next month.
#include <optional>
#include <string_view>

#include "device/host.h"

namespace korval::host {

// Sets t's year, month and day; false, leaving t alone, for anything else.
bool parseDate(std::string_view text, LocalTime& t);

// Sets t's time of day; false, leaving t alone, for anything else.
bool parseTime(std::string_view text, LocalTime& t);

// "MM-DD-YYYY HH:MM:SS[.hh]": a date and a time of day, one space between.
std::optional<LocalTime> parseDateAndTime(std::string_view text);

} // namespace korval::host
