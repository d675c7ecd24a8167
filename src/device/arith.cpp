#include "device/arith.h"

#include <cmath>

namespace korval {
// FIXME: stub, to be written.
float storeSingle(Ext v) { return static_cast<float>(v); }
double storeDouble(Ext v) { return static_cast<double>(v); }
std::int16_t storeInt16(Ext v) { return static_cast<std::int16_t>(v); }
std::int32_t storeInt32(Ext v) { return static_cast<std::int32_t>(v); }
Ext divide(Ext a, Ext b) { return a / b; }
Ext floorOf(Ext v) { return std::floor(v); }
} // namespace korval
