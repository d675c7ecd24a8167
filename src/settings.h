#pragma once
// The texts the program shows that are ours to choose.
#include <string_view>

namespace korval::settings {

// Row 1 of the main screen, from column 53: about nine characters.
inline constexpr std::string_view AUTHOR_CREDIT = "by Halvor";
// Follows "KORVAL(V4.0), " at column 4 of the about screen: 63 characters at most.
inline constexpr std::string_view ABOUT_CREDIT = "by Halvor Brekke, released March 1993";
// Ends line 13 of the background page: one word of at most 10 letters keeps it in 80 columns.
inline constexpr std::string_view COMMISSION_NAME = "Whitcombe";
// The order address of the distribution notice, from column 10: 71 characters at most.
inline constexpr std::string_view NOTICE_ADDRESS_LINE_1 = "Korval Software, 418 Alder Creek Road";
inline constexpr std::string_view NOTICE_ADDRESS_LINE_2 = "Millbrook, OR 97499";

} // namespace korval::settings
