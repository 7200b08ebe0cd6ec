#include "music/VxTimeConv.h"

#include <cmath>

#include "lower/VxLEngine.h"

namespace VxTimeConv {

namespace {
// NaN gives 0; the range is held well inside 64 bits.
VxInt64 ToInt64(VxReal64 f) {
  if (!(f == f)) return 0;
  constexpr VxReal64 kMax = 9.2e18;
  if (f >= kMax) return (VxInt64)kMax;
  if (f <= -kMax) return -(VxInt64)kMax;
  return (VxInt64)f;  // toward zero
}
VxReal64 MsToSampleCount(VxReal64 in_fMs) { return in_fMs * (VxReal64)VxAudioLibSettings::g_pipelineCoreFrequency / 1000.0; }
}  // namespace

VxInt64 MillisecondsToSamples64(VxReal64 in_fMs) { return ToInt64(MsToSampleCount(in_fMs)); }

VxInt64 MillisecondsToSamplesRounded(VxReal64 in_fMs) { return ToInt64(std::round(MsToSampleCount(in_fMs))); }

VxInt64 SamplesToMilliseconds(VxInt64 in_iSamples) {
  const VxUInt32 rate = VxAudioLibSettings::g_pipelineCoreFrequency;
  if (!rate) return 0;
  return (VxInt64)std::llround((VxReal64)in_iSamples * 1000.0 / (VxReal64)rate);
}

}  // namespace VxTimeConv
