#pragma once
// Windows only: the UTF-16 text of Windows' own functions and the UTF-8 the program
// keeps paths and messages in, and a system error code as a person reads it.
#include <string>
#include <string_view>

namespace korval::host {

// Malformed input gives the replacement character where it is malformed.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for an error code (GetLastError's or an HRESULT), without the
// full stop and line end it comes with.
std::string systemErrorText(unsigned long code);

} // namespace korval::host
