/*
 * Turns a key script into a list of timed key presses. parseScript cuts the text at blanks; a
 * token that starts with '@' sets the current arrival time, and typeToken adds the keys of any
 * other token at that time. The list keeps the order of the script even where times go backwards.
 * The first error empties the list, so a script is taken whole or not at all.
 */
#include "sim/script.h"

#include <cstdio>
#include <cstdlib>

#include "common/cp437.h"
#include "common/keys.h"
#include "common/utf8.h"
#include "device/decimal.h"

namespace korval::sim {

namespace {

constexpr KeyPress character(unsigned char ch) { return KeyPress{ch, 0}; }

// Compares plain characters, so the bytes of a UTF-8 character, negative where char is signed, are
// never blanks.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string quoted(std::string_view token) { return "'" + std::string(token) + "'"; }

} // namespace

std::optional<Ext> parseDecimal(std::string_view text) {
    const auto dot = text.find('.');
    // Without a dot the count is npos, and the whole text is taken.
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    auto allDigits = [](std::string_view s) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    // "5." and ".5" pass, while "." and an empty text fail. A second dot lands in the fraction and
    // fails as a non-digit.
    if (!allDigits(whole) || !allDigits(fraction) || (whole.empty() && fraction.empty())) return std::nullopt;
    return extFromDecimal(text);
}

namespace {

// The keys one plain token types, arriving at `at`; the error message, or empty.
std::string typeToken(std::string_view token, Ext at, std::vector<ScriptKey>& keys) {
    std::size_t j = 0;
    while (j < token.size()) {
        const char c = token[j];
        if (c == '{') {
            const auto close = token.find('}', j);
            if (close == std::string_view::npos) return "unclosed '{' in key script token " + quoted(token);
            // In "abc{Enter}" the brace is at 3 and its partner at 9, so the name is the 5
            // characters from 4 and reading goes on at 10.
            const std::string_view name = token.substr(j + 1, close - j - 1);
            const auto key = host::namedKey(name);
            if (!key) return "unknown key {" + std::string(name) + "} in key script";
            keys.push_back({at, *key});
            j = close + 1;
        } else if (c == '}') {
            return "'}' without '{' in key script token " + quoted(token);
        } else if (c == '@') {
            // Most likely a time run into the keys before it ("H@4"), which would
            // otherwise type '@', '4', ... without a word.
            return "'@' inside key script token " + quoted(token) +
                   ": an arrival time is a token of its own, after a blank (e.g. 'H @4')";
        } else if (static_cast<unsigned char>(c) < 0x80) {
            // Printable ASCII has the same codes in code page 437, so no lookup is needed.
            keys.push_back({at, character(static_cast<unsigned char>(c))});
            ++j;
        } else {
            // j is not advanced in this branch: nextUtf8 has to move it past the character, or the
            // loop would not end.
            const auto u = host::nextUtf8(token, j);
            if (!u) return "invalid UTF-8 in key script token " + quoted(token);
            // U+00E9, for example, is code 130.
            const auto code = host::unicodeToCp437(*u);
            if (!code) {
                char buf[32];
                (void)std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(*u));
                return std::string("character ") + buf + " in key script has no code page 437 key";
            }
            keys.push_back({at, character(*code)});
        }
    }
    return {};
}

} // namespace

ScriptParse parseScript(std::string_view script) {
    ScriptParse result;
    Ext at = 0;
    // Clears the keys read before the error, so a caller never gets half a script.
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

        // A token has at least one character, since the blanks were skipped, so front() is valid.
        if (token.front() == '@') {
            const auto seconds = parseDecimal(token.substr(1));
            if (!seconds) return fail("bad time " + quoted(token) + " in key script (expected @SECONDS, e.g. @2.5)");
            // Holds until the next '@' and may be lower than before: "@5 a @2 b" gives a at 5 and
            // b at 2, and the host holds b back until a is taken.
            at = *seconds;
        } else if (std::string error = typeToken(token, at, result.keys); !error.empty()) {
            return fail(std::move(error));
        }
    }
    return result;
}

} // namespace korval::sim
