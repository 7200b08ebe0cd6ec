#include "panning/VxSpeakerPan.h"

#include <cmath>

#include "base/VxAssert.h"
#include "base/VxMath.h"

namespace VX {
VxUInt32 BackToSideChannels(VxUInt32 in_uChannelMask) {
  const bool bBack = (in_uChannelMask & 0x10u) != 0;
  const bool bSide = (in_uChannelMask & 0x200u) != 0;
  if (bBack == bSide) return in_uChannelMask;
  return (in_uChannelMask & ~0x30u) | 0x600u;
}
}  // namespace VX

void CVxSpeakerPan::CartesianToSpherical(VxReal32 in_fX, VxReal32 in_fY, VxReal32 in_fZ, VxReal32 in_fDistance,
                                         VxReal32& out_fAzimuth, VxReal32& out_fElevation) {
  VX_ASSERT(in_fDistance > 0.f);
  auto elevation = [&]() {
    if (!(in_fDistance > 0.f)) return 0.0f;  // guarded: the assertion hook returns
    VxReal32 s = in_fZ / in_fDistance;
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    return VxMath::FastASin(s);
  };
  if (in_fY != 0.0f) {
    out_fAzimuth = VxMath::FastAtan2f(in_fX, in_fY);
    out_fElevation = elevation();
  } else if (in_fX == 0.0f) {
    out_fAzimuth = 0.0f;
    out_fElevation = in_fZ == 0.0f ? 0.0f : (in_fZ > 0.0f ? 1.5707964f : -1.5707964f);
  } else {
    out_fAzimuth = in_fX > 0.0f ? 1.5707964f : -1.5707964f;
    out_fElevation = elevation();
  }
}
