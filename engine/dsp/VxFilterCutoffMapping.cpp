#include "dsp/VxFilterCutoffMapping.h"

#include <cstring>

#include "base/VxAssert.h"

namespace VxFilterCutoffMapping {

VxReal32 FastPowOfBeta(VxReal32 in_fX) {
  VX_ASSERT(in_fX > -37.0f);
  // log2(1.09) × 2^23 moves x into the exponent field; 1065353216 is the bit pattern of 1.0.
  volatile VxReal32 t = in_fX * 1042939.94f;
  t = t + 1065353216.0f;
  const VxUInt32 u = (VxUInt32)t;
  const VxUInt32 uExp = u & 0xFF800000u;
  const VxUInt32 uMant = (u & 0x007FFFFFu) + 0x3F800000u;
  VxReal32 e, m;
  std::memcpy(&e, &uExp, sizeof(e));
  std::memcpy(&m, &uMant, sizeof(m));
  const VxReal32 p = 0.65304345f + m * (0.020805772f + m * 0.32518977f);
  return e * p;
}

VxReal32 _EvalCutoff(VxReal32 in_fValue, VxUInt32 in_uSampleRate) {
  VxReal32 c;
  if (in_fValue < 30.0f)
    c = 433.33334f * (30.0f - in_fValue) + 7000.0f;
  else
    c = 16.797443f * FastPowOfBeta(100.0f - in_fValue);
  const VxReal32 fLimit = 0.45f * (VxReal32)in_uSampleRate;
  return fLimit >= c ? c : fLimit;
}

}  // namespace VxFilterCutoffMapping
