#pragma once
// Checked arithmetic with the program's number rules: intermediates are Ext (64-bit
// significand on every platform), rounded to the target's precision only when stored.
// Overflow, invalid operations and out-of-range integer stores fail with code 6,
// dividing a non-zero number by zero with code 11.
#include <cstdint>

#include "device/ext.h"

namespace korval {

float storeSingle(Ext v); // rounds to nearest single; code 6 on overflow or NaN
double storeDouble(Ext v); // rounds to nearest double; code 6 on overflow or NaN
std::int16_t storeInt16(Ext v); // nearest integer, halves to even; code 6 out of range
std::int32_t storeInt32(Ext v); // nearest integer, halves to even; code 6 out of range
Ext divide(Ext a, Ext b); // code 11 for x / 0 with x != 0, code 6 for 0 / 0
Ext floorOf(Ext v); // the largest whole number not above v

} // namespace korval
