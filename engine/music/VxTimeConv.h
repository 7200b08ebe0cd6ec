// Music time conversions: bank and live-edit milliseconds to samples at the core rate (truncated
// toward zero and held in the target's range, so that a huge or NaN value cannot become an
// undefined integer), and samples back to milliseconds.
#pragma once

#include <cstdint>

#include "base/VxTypes.h"

namespace VxTimeConv {
VxInt64 MillisecondsToSamples64(VxReal64 in_fMs);
// Rounded half away from zero (bank positions and durations of segments and clips).
VxInt64 MillisecondsToSamplesRounded(VxReal64 in_fMs);
// Narrowing of 64-bit times, held in the target's range.
inline VxUInt32 ClampU32(VxInt64 i) { return i < 0 ? 0u : i > 0xFFFFFFFFll ? 0xFFFFFFFFu : (VxUInt32)i; }
inline VxInt32 ClampS32(VxInt64 i) { return i < INT32_MIN ? INT32_MIN : i > INT32_MAX ? INT32_MAX : (VxInt32)i; }
// Rounded half away from zero.
VxInt64 SamplesToMilliseconds(VxInt64 in_iSamples);
}  // namespace VxTimeConv
