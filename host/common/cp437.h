#pragma once
// Code page 437, the program's character set, as Unicode: one table serves the text
// dumps (code to character), key scripts written in UTF-8 and typed text (character to
// code).
#include <optional>

namespace korval::host {

// The Unicode character shown for a code. The blank codes 0, 32 and 255 read as a space.
char32_t cp437ToUnicode(unsigned char code);

// The code showing a Unicode character, if there is one: the code page's own character,
// or a look-alike a keyboard is more likely to produce (Greek beta for sharp s). Spaces
// give 32, a no-break space 255. Codes below 32 and 127 come out too (a heart is 3).
std::optional<unsigned char> unicodeToCp437(char32_t c);

// The same for a character typed on a keyboard, which never gives a control code:
// the glyphs of codes below 32 and 127 (a heart is 3, a note 13) would otherwise arrive
// as Ctrl+C or Enter.
std::optional<unsigned char> typedCp437(char32_t c);

} // namespace korval::host
