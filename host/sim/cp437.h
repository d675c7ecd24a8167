#pragma once
// Code page 437 as Unicode, for the text dumps and for reading key scripts written
// in UTF-8.
#include <cstdint>
#include <optional>
#include <string>

namespace korval::sim {

// The Unicode character shown for a code. The blank codes 0, 32 and 255 are a space.
char32_t cp437ToUnicode(unsigned char code);

// The code page 437 code showing a Unicode character, if there is one. Spaces give 32.
std::optional<unsigned char> unicodeToCp437(char32_t c);

void appendUtf8(std::string& out, char32_t c);

} // namespace korval::sim
