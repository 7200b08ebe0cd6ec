#include "music/VxMusicParams.h"

#include "base/VxMath.h"

VxReal32 VxMusicParams::SpeedForFrame(VxReal32 in_fSpeed, VxUInt32 in_uFrameSize) {
  // NaN fails both comparisons: it runs at normal speed rather than reaching the clock.
  VxReal32 f = in_fSpeed == in_fSpeed ? in_fSpeed : 1.0f;
  if (f < kMinSpeed) f = kMinSpeed;
  if (f > kMaxSpeed) f = kMaxSpeed;
  if (in_uFrameSize == 0) return f;
  return (VxReal32)VxMath::Round(f * (VxReal32)in_uFrameSize) / (VxReal32)in_uFrameSize;
}
