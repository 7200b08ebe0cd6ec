#include "plugins/effects/common/VxMix3.h"

#include "dsp/VxSimd.h"

namespace DSP {

void Mix3Interp(VxReal32* io_pfInOut, const VxReal32* in_pfInput1, const VxReal32* in_pfInput2, VxUInt32 in_uNumFrames,
                VxReal32 in_fGain0Start, VxReal32 in_fGain0End, VxReal32 in_fGain1Start, VxReal32 in_fGain1End,
                VxReal32 in_fGain2Start, VxReal32 in_fGain2End) {
  if (in_uNumFrames == 0) return;
  VxUInt32 i = 0;
  if (in_fGain0Start == in_fGain0End && in_fGain1Start == in_fGain1End && in_fGain2Start == in_fGain2End) {
    const VXSIMD::V4F32 g0 = VXSIMD::Splat(in_fGain0End), g1 = VXSIMD::Splat(in_fGain1End),
                        g2 = VXSIMD::Splat(in_fGain2End);
    for (; i + 4 <= in_uNumFrames; i += 4) {
      const VXSIMD::V4F32 v = VXSIMD::Add(VXSIMD::Mul(VXSIMD::Load(io_pfInOut + i), g0),
                                          VXSIMD::Add(VXSIMD::Mul(VXSIMD::Load(in_pfInput1 + i), g1),
                                                      VXSIMD::Mul(VXSIMD::Load(in_pfInput2 + i), g2)));
      VXSIMD::Store(io_pfInOut + i, v);
    }
  }
  // Ramps, and the last frames of a count that is not a multiple of 4.
  const VxReal32 fInv = 1.0f / (VxReal32)in_uNumFrames;
  const VxReal32 d0 = (in_fGain0End - in_fGain0Start) * fInv, d1 = (in_fGain1End - in_fGain1Start) * fInv,
                 d2 = (in_fGain2End - in_fGain2Start) * fInv;
  for (; i < in_uNumFrames; ++i) {
    const VxReal32 t = (VxReal32)i;
    io_pfInOut[i] = io_pfInOut[i] * (in_fGain0Start + d0 * t) + in_pfInput1[i] * (in_fGain1Start + d1 * t) +
                    in_pfInput2[i] * (in_fGain2Start + d2 * t);
  }
}

}  // namespace DSP
