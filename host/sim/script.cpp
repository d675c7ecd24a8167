#include "sim/script.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "device/decimal.h"
#include "sim/cp437.h"

namespace korval::sim {

namespace {

struct NamedKey {
    std::string_view name;
    KeyPress key;
};

constexpr KeyPress character(unsigned char ch) { return KeyPress{ch, 0}; }
constexpr KeyPress extended(unsigned char code) { return KeyPress{0, code}; }

constexpr std::array<NamedKey, 29> NAMED_KEYS = {{
    {"Enter", character(13)},
    {"Esc", character(27)},
    {"Backspace", character(8)},
    {"Tab", character(9)},
    {"Space", character(32)},
    {"Ctrl+C", character(3)},
    {"Up", extended(scan::Up)},
    {"Down", extended(scan::Down)},
    {"Left", extended(scan::Left)},
    {"Right", extended(scan::Right)},
    {"Home", extended(scan::Home)},
    {"End", extended(scan::End)},
    {"Ins", extended(scan::Ins)},
    {"Del", extended(scan::Del)},
    {"Ctrl+Left", extended(scan::CtrlLeft)},
    {"Ctrl+Right", extended(scan::CtrlRight)},
    {"Ctrl+End", extended(scan::CtrlEnd)},
    {"F1", extended(scan::F1)},
    {"F2", extended(scan::F1 + 1)},
    {"F3", extended(scan::F1 + 2)},
    {"F4", extended(scan::F1 + 3)},
    {"F5", extended(scan::F1 + 4)},
    {"F6", extended(scan::F1 + 5)},
    {"F7", extended(scan::F1 + 6)},
    {"F8", extended(scan::F1 + 7)},
    {"F9", extended(scan::F1 + 8)},
    {"F10", extended(scan::F10)},
    {"PgUp", extended(scan::PageUp)},
    {"PgDn", extended(scan::PageDown)},
}};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Decodes one UTF-8 sequence starting at text[i]; advances i past it.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t c = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
    } else {
        return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    i += length;
    return c;
}

std::string quoted(std::string_view token) { return "'" + std::string(token) + "'"; }

} // namespace

std::optional<Ext> parseDecimal(std::string_view text) {
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    auto allDigits = [](std::string_view s) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (!allDigits(whole) || !allDigits(fraction) || (whole.empty() && fraction.empty())) return std::nullopt;
    return extFromDecimal(text);
}

ScriptParse parseScript(std::string_view script) {
    ScriptParse result;
    Ext at = 0;
    auto fail = [&](std::string message) {
        result.keys.clear();
        result.error = std::move(message);
        return result;
    };
    std::size_t i = 0;
    while (i < script.size()) {
        if (isBlank(script[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < script.size() && !isBlank(script[end])) ++end;
        const std::string_view token = script.substr(i, end - i);
        i = end;

        if (token.front() == '@') {
            const auto seconds = parseDecimal(token.substr(1));
            if (!seconds) return fail("bad time " + quoted(token) + " in key script (expected @SECONDS, e.g. @2.5)");
            at = *seconds;
            continue;
        }
        std::size_t j = 0;
        while (j < token.size()) {
            const char c = token[j];
            if (c == '{') {
                const auto close = token.find('}', j);
                if (close == std::string_view::npos) return fail("unclosed '{' in key script token " + quoted(token));
                const std::string_view name = token.substr(j + 1, close - j - 1);
                const NamedKey* found = nullptr;
                for (const auto& k : NAMED_KEYS)
                    if (k.name == name) found = &k;
                if (!found) return fail("unknown key {" + std::string(name) + "} in key script");
                result.keys.push_back({at, found->key});
                j = close + 1;
            } else if (c == '}') {
                return fail("'}' without '{' in key script token " + quoted(token));
            } else if (static_cast<unsigned char>(c) < 0x80) {
                result.keys.push_back({at, character(static_cast<unsigned char>(c))});
                ++j;
            } else {
                const auto u = decodeUtf8(token, j);
                if (!u) return fail("invalid UTF-8 in key script token " + quoted(token));
                const auto code = unicodeToCp437(*u);
                if (!code) {
                    char buf[32];
                    (void)std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(*u));
                    return fail(std::string("character ") + buf + " in key script has no code page 437 key");
                }
                result.keys.push_back({at, character(*code)});
            }
        }
    }
    return result;
}

} // namespace korval::sim
