#pragma once
// The embedded data records, in the order the program reads them: the Earth picture's
// numbers (eight &H words a record, two in the last), then the article lines, one a
// record (the S&L text first, then the Pork text).
#include <array>
#include <string_view>

namespace korval::data {

extern const std::array<std::string_view, 326> EARTH_RECORDS;
extern const std::array<std::string_view, 240> ARTICLE_RECORDS;

} // namespace korval::data
