// The simulator's key-script and command-line parsers. A script either parses into keys
// or is refused with a message and no keys; a command line either gives options that
// describe a real start instant or a one-line error.
//
// Input layout: byte 0 picks what is parsed; the rest is the script, or the arguments
// separated by NUL bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "sim/options.h"
#include "sim/script.h"

namespace {

bool validDate(const korval::LocalTime& t) {
    static constexpr int DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DAYS[t.month - 1];
}

void checkScript(std::string_view script) {
    const korval::sim::ScriptParse r = korval::sim::parseScript(script);
    if (!r.ok()) {
        CHECK(r.keys.empty());
        return;
    }
    for (const auto& k : r.keys) {
        CHECK(k.at >= 0);
        // A key is a character or an extended key, never both; only a NUL in the script
        // (which no command line can carry) gives a key that is neither.
        CHECK(k.key.ch == 0 || k.key.scan == 0);
        if (script.find('\0') == std::string_view::npos) CHECK(k.key.ch != 0 || k.key.scan != 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        checkScript(rest);
        if (const auto v = korval::sim::parseDecimal(rest)) CHECK(*v >= 0);
        return 0;
    }

    std::vector<std::string> args;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\0') {
            args.emplace_back(rest.substr(from, i - from));
            from = i + 1;
        }
    }
    const korval::LocalTime realNow{1993, 3, 15, 43200};
    const korval::sim::CommandLine cl = korval::sim::parseCommandLine(args, realNow);
    if (!cl.ok()) return 0;
    const auto& o = cl.options;
    CHECK(validDate(o.start));
    CHECK(o.start.secondsOfDay >= 0 && o.start.secondsOfDay < 86400);
    CHECK(o.seconds >= 0);
    CHECK(o.framesDir.empty() == (o.every == 0));
    CHECK(o.every >= 0);
    return 0;
}
