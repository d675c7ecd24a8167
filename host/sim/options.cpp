/*
 * Turns the argument list of korval-sim into a CommandLine, and holds the help text that main
 * prints. parseCommandLine walks the arguments once from left to right: a flag stands alone, while
 * any other option takes the next argument as its value and goes through apply, which stores it in
 * the options. checkCombination runs only after that walk, on the finished options. Problems
 * travel as message strings, empty meaning good, and the first one ends the parse.
 */
#include "sim/options.h"

#include <optional>
#include <string_view>

#include "common/clock_text.h"
#include "common/local_time.h"

namespace korval::sim {

namespace {

// AT:SECONDS, AT unsigned and SECONDS signed, both decimal: "10:-3600".
std::optional<ClockStep> parseClockStep(std::string_view s) {
    const auto colon = s.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view amount = s.substr(colon + 1);
    const bool back = !amount.empty() && amount.front() == '-';
    // One sign is taken off here and put back in the result: "10:-3600" leaves "3600" with back
    // true, giving a step of -3600 at 10. The empty checks matter because front() on an empty view
    // is undefined.
    if (!amount.empty() && (amount.front() == '-' || amount.front() == '+')) amount.remove_prefix(1);
    const auto at = parseDecimal(s.substr(0, colon));
    const auto seconds = parseDecimal(amount);
    if (!at || !seconds) return std::nullopt;
    return ClockStep{*at, back ? -*seconds : *seconds};
}

} // namespace

const char* usageText() {
    return "usage: korval-sim [--date MM-DD-YYYY] [--time HH:MM:SS[.hh]] [--keys SCRIPT] [--seconds S]\n"
           "                  [--dir DIR] [--png FILE] [--text FILE] [--colors FILE]\n"
           "                  [--frames DIR --every S] [--clock-step AT:SECONDS]...\n"
           "       korval-sim --help | --version\n"
           "\n"
           "Runs the debt clock headless on a virtual clock and dumps the final screen.\n"
           "\n"
           "  --date MM-DD-YYYY    date at the start (default: today)\n"
           "  --time HH:MM:SS[.hh] time of day at the start (default: now)\n"
           "  --keys SCRIPT        keys to type: @S sets the arrival time (seconds after the\n"
           "                       start) of the keys after it; plain characters type\n"
           "                       themselves; named keys: {Enter} {Esc} {Backspace} {Tab}\n"
           "                       {Space} {Up} {Down} {Left} {Right} {Home} {End} {Ins} {Del}\n"
           "                       {PgUp} {PgDn} {F1}..{F10} {Ctrl+C} {Ctrl+Left} {Ctrl+Right}\n"
           "                       {Ctrl+End}\n"
           "  --seconds S          virtual time limit (default 60)\n"
           "  --dir DIR            current directory of the program (the figures file)\n"
           "  --png FILE           the final screen as a 640 x 480 PNG\n"
           "  --text FILE          the final screen as 30 lines of 80 characters (UTF-8)\n"
           "  --colors FILE        each cell's foreground colour as a hex digit, '.' if blank\n"
           "  --frames DIR         also write DIR/NNNNN.png and DIR/NNNNN.txt ...\n"
           "  --every S            ... every S virtual seconds, the first at the start\n"
           "  --clock-step AT:SECONDS\n"
           "                       at AT virtual seconds the wall clock jumps by SECONDS\n"
           "                       (negative: back), as when daylight saving time ends\n"
           "                       (AT:-3600) or the clock is set; virtual time runs on and\n"
           "                       the program notices as on the desktop (repeatable)\n"
           "  --help               show this text\n"
           "  --version            show the version\n"
           "\n"
           "FILE may be '-' for standard output. Relative output paths are taken from the\n"
           "directory korval-sim was started in, not from --dir.\n"
           "Exit status: 0 when the program ended or the time limit was reached, 2 for a bad\n"
           "command line, 1 when a dump could not be written.\n";
}

namespace {

// A name listed here also needs a branch in apply, which otherwise returns success and drops the
// value without a word.
constexpr std::string_view WITH_VALUE[] = {"--date", "--time",   "--keys",   "--seconds", "--dir",       "--png",
                                           "--text", "--colors", "--frames", "--every",   "--clock-step"};

bool takesValue(std::string_view s) {
    // Only the whole name matches, so "--seconds=5" is not taken as --seconds and ends up reported
    // as an unknown option.
    for (auto name : WITH_VALUE)
        if (s == name) return true;
    return false;
}

// Used only to spot a left-out value; parseCommandLine tests the same spellings itself, so a new
// flag goes in both places.
bool isFlag(std::string_view s) { return s == "--help" || s == "-h" || s == "--version"; }

// Sets what one option with its value says; the error message, or empty when it was good.
std::string apply(const std::string& opt, const std::string& value, SimOptions& o) {
    // The date and the time both go into o.start, which already holds the real time, so what
    // neither option sets stays as it was.
    if (opt == "--date") {
        if (!host::parseDate(value, o.start)) return "bad date '" + value + "' (expected a valid MM-DD-YYYY)";
    } else if (opt == "--time") {
        if (!host::parseTime(value, o.start)) return "bad time '" + value + "' (expected HH:MM:SS or HH:MM:SS.hh)";
    } else if (opt == "--keys") {
        auto script = parseScript(value);
        if (!script.ok()) return script.error;
        // A second --keys replaces the first script, whereas each --clock-step adds to a list.
        o.keys = std::move(script.keys);
    } else if (opt == "--seconds") {
        const auto s = parseDecimal(value);
        if (!s) return "bad number of seconds '" + value + "'";
        o.seconds = *s;
    } else if (opt == "--every") {
        const auto s = parseDecimal(value);
        // Zero is refused because checkCombination reads an interval of 0 as "--every not given".
        if (!s || *s <= 0) return "bad frame interval '" + value + "' (expected seconds above 0)";
        o.every = *s;
    } else if (opt == "--clock-step") {
        const auto step = parseClockStep(value);
        if (!step) return "bad clock step '" + value + "' (expected AT:SECONDS, e.g. 10:-3600)";
        // Steps stay in command-line order; they are not sorted by their time here.
        o.clockSteps.push_back(*step);
    } else if (opt == "--dir") {
        o.dir = value;
    } else if (opt == "--png") {
        o.png = value;
    } else if (opt == "--text") {
        o.text = value;
    } else if (opt == "--colors") {
        o.colors = value;
    } else if (opt == "--frames") {
        if (value == "-") return "--frames needs a directory, not '-'";
        o.framesDir = value;
    }
    return {};
}

// What no single option can say wrong, only two together.
std::string checkCombination(const SimOptions& o) {
    // True when exactly one of the two was given: --frames alone makes it false != true, an error,
    // while neither gives true != true and passes. This relies on every being 0 until it is set.
    if (o.framesDir.empty() != (o.every == 0)) return "--frames and --every go together";
    // Text and colours may share standard output, but a PNG is binary and other output mixed in
    // would spoil it.
    if (o.png == "-" && (o.text == "-" || o.colors == "-"))
        return "only one dump can go to standard output when one of them is a PNG";
    return {};
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args, const LocalTime& realNow) {
    CommandLine cl;
    SimOptions& o = cl.options;
    o.start = realNow;
    // Returns a copy of cl that still holds the options read so far, so callers must check ok()
    // before using anything else in it.
    auto fail = [&](std::string message) {
        cl.error = std::move(message);
        return cl;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        if (opt == "--help" || opt == "-h") {
            // Parsing goes on after a flag, so a later mistake still counts: "--help --bogus"
            // gives the error, as main looks at ok() first.
            cl.help = true;
            continue;
        }
        if (opt == "--version") {
            cl.version = true;
            continue;
        }
        if (!takesValue(opt))
            return fail(opt.rfind('-', 0) == 0 ? "unknown option '" + opt + "'" : "unexpected argument '" + opt + "'");
        // An option name where a value should be is a value left out, not a value.
        if (i + 1 >= args.size() || takesValue(args[i + 1]) || isFlag(args[i + 1]))
            return fail("option " + opt + " needs a value");
        // Steps past the value, so the loop's own increment lands on the next option. The check
        // above guarantees that the index is in range.
        const std::string& value = args[++i];
        // An empty script is allowed and just goes to parseScript. An empty --frames directory, by
        // contrast, would look to checkCombination like one not given.
        if (value.empty() && opt != "--keys") return fail("option " + opt + " needs a non-empty value");
        if (std::string error = apply(opt, value, o); !error.empty()) return fail(std::move(error));
    }
    // Has to wait until the loop is done, since --frames and --every may come in either order.
    if (std::string error = checkCombination(o); !error.empty()) return fail(std::move(error));
    return cl;
}

LocalTime realLocalNow() { return host::toHundredths(host::localNow()); }

} // namespace korval::sim
