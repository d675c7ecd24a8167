#include "device/numbers.h"

namespace korval {
// FIXME: stub, to be written.
std::string numberText(Number) { return "0"; }
std::string printNumberText(Number n) { return " " + numberText(n) + " "; }
std::string picturedText(std::string_view picture, Number) { return std::string(picture); }
ParsedNumber parseNumber(std::string_view, Precision) { return {}; }
} // namespace korval
