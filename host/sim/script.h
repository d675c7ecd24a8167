#pragma once
// Key scripts: when each scripted key arrives in the keyboard queue.
//
//   @2.5 q         q arrives 2.5 virtual seconds after the start
//   abc{Enter}     a, b, c and Enter, at the time of the last @ (or at the start)
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/host.h"

namespace korval::sim {

struct ScriptKey {
    Ext at = 0; // virtual seconds since the start
    KeyPress key;
    friend bool operator==(const ScriptKey& a, const ScriptKey& b) {
        return a.at == b.at && a.key.ch == b.key.ch && a.key.scan == b.key.scan;
    }
};

struct ScriptParse {
    std::vector<ScriptKey> keys;
    std::string error; // empty when the script was good
    bool ok() const { return error.empty(); }
};

ScriptParse parseScript(std::string_view script);

// A plain non-negative decimal: digits with an optional fraction ("5", "2.5", ".5").
// No sign, exponent, infinity or NaN, so a typo is never read as some other number.
std::optional<Ext> parseDecimal(std::string_view text);

} // namespace korval::sim
