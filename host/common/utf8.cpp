/*
 * Converts between UTF-8 bytes and code points, checking input only when decoding. decodeUtf8
 * calls nextUtf8 until the text is used up; each call advances the index by at least one byte, so
 * malformed input cannot stall the loop.
 */
#include "common/utf8.h"

namespace korval::host {

std::optional<char32_t> nextUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0; // the smallest character that needs this many bytes
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, least = 0x10000;
    } else {
        ++i;
        return std::nullopt;
    }
    std::size_t k = 1;
    for (; k < length && i + k < s.size(); ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) break;
        c = (c << 6) | (b & 0x3F);
    }
    // k counts the lead byte plus the continuation bytes accepted. For E2 82 41 it stops at 2,
    // leaving i on 41, which the next call reads as 'A'.
    i += k;
    if (k < length) return std::nullopt;
    // C0 80, for example, decodes to 0, below the two-byte minimum of 0x80.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return c;
}

std::vector<char32_t> decodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (const auto c = nextUtf8(s, i)) out.push_back(*c);
    }
    return out;
}

// The caller must pass a valid code point, as nothing is checked here. U+2592 takes the three-byte
// branch and becomes E2 96 92.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace korval::host
