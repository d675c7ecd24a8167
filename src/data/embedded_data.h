#pragma once
// The embedded data records, in the order the program reads them: the Earth picture's
// numbers (eight &H words a record, two in the last), then the article lines, one a
// record (the S&L text first, then the Pork text).
#include <array>
#include <cstddef>
#include <string_view>

namespace korval::data {

// The Earth picture is an image block of this many 16-bit words.
inline constexpr std::size_t EARTH_WORDS = 2602;
extern const std::array<std::string_view, 326> EARTH_RECORDS;
extern const std::array<std::string_view, 240> ARTICLE_RECORDS;

} // namespace korval::data
