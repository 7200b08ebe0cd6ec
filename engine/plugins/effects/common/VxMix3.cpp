#include "plugins/effects/common/VxMix3.h"

#include "dsp/VxSimd.h"

namespace DSP {

namespace {
// Frames in_uFirst to in_uNumFrames − 1 of the ramps that span in_uNumFrames frames.
void MixInterpFrom(VxReal32* io_pf, VxUInt32 in_uFirst, VxUInt32 in_uNumFrames, const MixTerms& in_mix) {
  const VxReal32 inv = 1.0f / (VxReal32)in_uNumFrames;
  const VxReal32 dd = (in_mix.d1 - in_mix.d0) * inv;
  VxReal32 dg[MixTerms::kMaxTerms];
  for (int t = 0; t < in_mix.n; ++t) dg[t] = (in_mix.g1[t] - in_mix.g0[t]) * inv;
  for (VxUInt32 i = in_uFirst; i < in_uNumFrames; ++i) {
    const VxReal32 fi = (VxReal32)i;
    VxReal32 acc = io_pf[i] * (in_mix.d0 + fi * dd);
    for (int t = 0; t < in_mix.n; ++t) acc += in_mix.in[t][i] * (in_mix.g0[t] + fi * dg[t]);
    io_pf[i] = acc;
  }
}
}  // namespace

void MixInterp(VxReal32* io_pfInOut, VxUInt32 in_uNumFrames, const MixTerms& in_terms) {
  if (in_uNumFrames == 0) return;
  MixInterpFrom(io_pfInOut, 0, in_uNumFrames, in_terms);
}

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
  MixTerms terms;
  terms.d0 = in_fGain0Start;
  terms.d1 = in_fGain0End;
  terms.n = 2;
  terms.in[0] = in_pfInput1;
  terms.g0[0] = in_fGain1Start;
  terms.g1[0] = in_fGain1End;
  terms.in[1] = in_pfInput2;
  terms.g0[1] = in_fGain2Start;
  terms.g1[1] = in_fGain2End;
  MixInterpFrom(io_pfInOut, i, in_uNumFrames, terms);
}

}  // namespace DSP
