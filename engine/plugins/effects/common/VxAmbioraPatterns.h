// The room reverb's early-reflection patterns: 31 named rooms, each a left and a right list of
// taps (time in ms from the pattern's start, signed gain), and one empty entry after them. Read
// only; any thread.
#pragma once

#include "base/VxTypes.h"

namespace VxAmbiora {

struct TapInfo {
  VxReal32 fTime;  // ms; a whole number of samples at 48 kHz
  VxReal32 fGain;  // signed linear, within ±0.68
};

struct ERPattern {
  const char* pszName;
  VxUInt32 uNumTapsLeft;
  const TapInfo* pTapsLeft;  // sorted by increasing time
  VxUInt32 uNumTapsRight;
  const TapInfo* pTapsRight;
};

constexpr VxUInt32 kNumPatterns = 31;        // the named patterns, 0 to 30
constexpr VxUInt32 kNumPatternEntries = 32;  // and the empty entry 31
constexpr VxUInt32 kDefaultPattern = 23;     // "Large Room"

extern const ERPattern g_ERPatternsList[kNumPatternEntries];

// The pattern an index selects: indexes past the named patterns (the empty entry and beyond)
// take the default, so no caller reads an entry without taps.
inline const ERPattern& SelectPattern(VxUInt32 in_uIndex) {
  return g_ERPatternsList[in_uIndex < kNumPatterns ? in_uIndex : kDefaultPattern];
}

}  // namespace VxAmbiora
