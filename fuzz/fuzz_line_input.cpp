// Line input: the conversion of a typed text for every target precision, and the whole
// readLine path with the fuzz bytes typed as keys and then Enter. A refused entry asks
// again; the host ends the run when it has no keys left, so the rounds are bounded.
//
// Input layout: byte 0 picks the target, bytes 1 and 2 the cursor's row and column,
// byte 3 the prompt's length; the rest are the keys (a 0 byte makes the next byte the
// scan code of an extended key).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "check.h"
#include "device/device.h"
#include "device/numbers.h"
#include "device/text.h"
#include "fake_host.h"

namespace {

using korval::ParsedNumber;
using korval::Precision;

bool isWhole(korval::Ext v) { return v.nearestEven() == v; }

void checkConversion(std::string_view text) {
    const ParsedNumber i16 = korval::parseNumber(text, Precision::Int16);
    const ParsedNumber i32 = korval::parseNumber(text, Precision::Int32);
    const ParsedNumber sgl = korval::parseNumber(text, Precision::Single);
    const ParsedNumber dbl = korval::parseNumber(text, Precision::Double);
    for (const ParsedNumber* n : {&i16, &i32, &sgl, &dbl}) {
        CHECK(n->end <= text.size());
        CHECK(n->value.isFinite());
    }
    // Every target sees the same number, so the conversion stops at the same place.
    CHECK(i16.end == i32.end && i32.end == sgl.end && sgl.end == dbl.end);
    if (!i16.overflow) CHECK(isWhole(i16.value) && i16.value >= -32768 && i16.value <= 32767);
    if (!i32.overflow) CHECK(isWhole(i32.value) && i32.value >= -2147483648LL && i32.value <= 2147483647);
    if (!sgl.overflow) CHECK(korval::Ext(static_cast<float>(sgl.value)) == sgl.value);
    if (!dbl.overflow) CHECK(korval::Ext(static_cast<double>(dbl.value)) == dbl.value);
    // A 16-bit integer is a 32-bit integer too, with the same rounding.
    if (!i16.overflow) CHECK(!i32.overflow && i32.value == i16.value);
    if (!i32.overflow && i32.value >= -32768 && i32.value <= 32767) CHECK(!i16.overflow && i16.value == i32.value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::string_view keys(reinterpret_cast<const char*>(data) + 4, size - 4);
    checkConversion(keys);

    korval::test::FakeHost host;
    host.onIdle = [](korval::test::FakeHost&) { throw korval::ProgramExit{0}; };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto b = static_cast<unsigned char>(keys[i]);
        if (b == 0 && i + 1 < keys.size())
            host.typeExtended(static_cast<unsigned char>(keys[++i]));
        else
            host.keys.push_back({b, 0});
    }
    host.type("\r");

    auto device = std::make_unique<korval::Device>(host, host.storage);
    korval::Screen& s = device->screen;
    korval::locate(s, data[1] % korval::TEXT_ROWS + 1, data[2] % korval::TEXT_COLS + 1);
    const std::string prompt(data[3] % 100, 'x');

    std::int16_t i16 = 0;
    float sgl = 0;
    double dbl = 0;
    std::string str;
    korval::LineTarget target = &str;
    switch (data[0] % 4) {
    case 0: target = &i16; break;
    case 1: target = &sgl; break;
    case 2: target = &dbl; break;
    default: break;
    }
    try {
        device->readLine(prompt, target);
    } catch (const korval::ProgramExit&) {
        // Out of keys in a refused round, or Ctrl+C.
    }
    CHECK(s.cursorRow >= 1 && s.cursorRow <= korval::TEXT_ROWS);
    CHECK(s.cursorCol >= 1 && s.cursorCol <= korval::TEXT_COLS + 1);
    CHECK(std::isfinite(sgl) && std::isfinite(dbl));
    CHECK(str.size() <= 255);
    return 0;
}
