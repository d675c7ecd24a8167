#pragma once
// UTF-8, the encoding of typed text, key scripts and the text dumps.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korval::host {

// Decodes the sequence starting at s[i] (i < s.size()) and moves i past it. Malformed
// input gives nothing: a byte that cannot start a sequence is passed over alone, a
// sequence cut short resumes at the byte that broke it, and a complete sequence that is
// overlong, a surrogate or beyond U+10FFFF is passed over whole.
std::optional<char32_t> nextUtf8(std::string_view s, std::size_t& i);

// Every character of s, leaving out what is malformed.
std::vector<char32_t> decodeUtf8(std::string_view s);

void appendUtf8(std::string& out, char32_t c);

} // namespace korval::host
