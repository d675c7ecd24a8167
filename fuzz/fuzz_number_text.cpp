// Number text and pictures over arbitrary doubles and singles (NaN, infinities,
// denormals, the largest finite values): numberText, printNumberText and each of the
// program's pictures. The input is read as a sequence of 8-byte doubles; each is also
// taken as the two singles its halves spell and as the double's rounding to single.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "device/numbers.h"

namespace {

using korval::Number;
using korval::Precision;

Number current; // the number being checked, for the report of a broken invariant

const char* precisionName(Precision p) {
    switch (p) {
    case Precision::Int16: return "int16";
    case Precision::Int32: return "int32";
    case Precision::Single: return "single";
    case Precision::Double: return "double";
    }
    return "?";
}

// A broken invariant names itself before it aborts, so the fuzzer's report says which.
#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "invariant broken at line %d: %s (value about %.17g, %s)\n", __LINE__, #condition,    \
                         current.value.toDouble(), precisionName(current.precision));                                  \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

struct PictureShape {
    std::string_view picture;
    std::size_t width; // the field: positions before the point, the point, the places
};

constexpr PictureShape PICTURES[] = {
    {"$##,###.##", 9}, {"$#,###,###,###,###.##", 20},
    {"##,###", 6},     {"#,###,###", 9},
    {"$####", 4},      {"$###", 3},
    {"$##", 2},        {"$##.#", 4},
};

bool onlyChars(const std::string& s, std::string_view allowed) {
    return s.find_first_not_of(allowed) == std::string::npos;
}

void checkNumber(Number n) {
    current = n;
    const std::string text = korval::numberText(n);
    const std::string printed = korval::printNumberText(n);
    CHECK(!text.empty());
    const bool finite = n.value.isFinite();
    if (finite) {
        CHECK(onlyChars(text, "0123456789.-+ED"));
        // Printing is the text with a sign position in front and a blank behind.
        if (n.value < 0 && text[0] == '-')
            CHECK(printed == text + " ");
        else
            CHECK(printed == " " + text + " ");
        // The text reads back as a number that prints as the same text: what the
        // figures file writes, it reads again.
        const auto back = korval::parseNumber(text, n.precision);
        CHECK(back.end == text.size());
        CHECK(!back.overflow);
        CHECK(korval::numberText({back.value, n.precision}) == text);
    }
    for (const PictureShape& p : PICTURES) {
        const std::string out = korval::picturedText(p.picture, n);
        const std::size_t literal = p.picture[0] == '$' ? 1 : 0;
        CHECK(literal == 0 || out[0] == '$');
        const std::string field = out.substr(literal);
        if (field.empty() || field[0] != '%') {
            // A value that fits fills the field exactly and never more.
            CHECK(finite && field.size() == p.width);
            CHECK(onlyChars(field, "0123456789.,- "));
        } else if (finite) {
            CHECK(onlyChars(field, "%0123456789.,-+ED "));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        double d = 0;
        std::memcpy(&d, data + i, 8);
        float halves[2];
        std::memcpy(halves, data + i, 8);
        checkNumber(Number::dbl(d));
        checkNumber(Number::single(halves[0]));
        checkNumber(Number::single(halves[1]));
        if (std::isfinite(d) && std::fabs(d) <= 3.4028234663852886e38)
            checkNumber(Number::single(static_cast<float>(d)));
        if (std::isfinite(d) && std::fabs(d) < 32768) checkNumber(Number::int16(static_cast<std::int16_t>(d)));
    }
    return 0;
}
