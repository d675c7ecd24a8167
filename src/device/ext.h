#pragma once
// Ext, the program's extended type: intermediates carry a 64-bit significand and are
// rounded once when stored. It is the hardware long double where that is the x87
// double-extended format (judged from the format itself, not from the platform's
// name) and the software implementation everywhere else, or everywhere when the build
// forces it (KORVAL_PORTABLE_EXT). Both have one interface and give the same bits.
#include <limits>
#include <type_traits>

#include "device/hard_ext.h"
#include "device/soft_ext.h"

namespace korval {

inline constexpr bool LONG_DOUBLE_IS_X87_EXTENDED =
    std::numeric_limits<long double>::radix == 2 && std::numeric_limits<long double>::digits == 64 &&
    std::numeric_limits<long double>::max_exponent == 16384 && std::numeric_limits<long double>::min_exponent == -16381;

#if defined(KORVAL_PORTABLE_EXT)
inline constexpr bool EXT_IS_HARDWARE = false;
#else
inline constexpr bool EXT_IS_HARDWARE = LONG_DOUBLE_IS_X87_EXTENDED;
#endif

using Ext = std::conditional_t<EXT_IS_HARDWARE, HardExt, SoftExt>;

} // namespace korval
