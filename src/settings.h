#pragma once
// The texts the program shows that are ours to choose.
#include <string_view>

namespace korval::settings {

inline constexpr std::string_view AUTHOR_CREDIT = "by Halvor";
inline constexpr std::string_view ABOUT_CREDIT = "by J. Marsh, release of March 1993";
inline constexpr std::string_view COMMISSION_NAME = "Kerrey";
inline constexpr std::string_view NOTICE_ADDRESS_LINE_1 = "Korval Software, 418 Alder Creek Road";
inline constexpr std::string_view NOTICE_ADDRESS_LINE_2 = "Millbrook, OR 97499";

} // namespace korval::settings
