#include "plugins/effects/common/VxMix2.h"

#include "base/VxAssert.h"
#include "dsp/VxSimd.h"

namespace VX {
namespace DSP {

namespace {
// Frame by frame, each gain stepped after its frame.
void Mix2Ramped(const VxReal32* in_p1, const VxReal32* in_p2, VxReal32* out_p, VxReal32 in_g1, VxReal32 in_g1End,
                VxReal32 in_g2, VxReal32 in_g2End, VxUInt32 in_n) {
  if (in_n == 0) return;
  const VxReal32 fInc1 = (in_g1End - in_g1) / (VxReal32)in_n;
  const VxReal32 fInc2 = (in_g2End - in_g2) / (VxReal32)in_n;
  VxReal32 g1 = in_g1, g2 = in_g2;
  for (VxUInt32 i = 0; i < in_n; ++i) {
    out_p[i] = in_p1[i] * g1 + in_p2[i] * g2;
    g1 += fInc1;
    g2 += fInc2;
  }
}
}  // namespace

void Mix2(const VxReal32* in_pfInput1, const VxReal32* in_pfInput2, VxReal32* out_pfOutput, VxReal32 in_fGain1,
          VxReal32 in_fGain2, VxUInt32 in_uNumFrames) {
  VX_ASSERT((in_uNumFrames % 4) == 0);
  const VXSIMD::V4F32 g1 = VXSIMD::Splat(in_fGain1), g2 = VXSIMD::Splat(in_fGain2);
  const VxUInt32 uVec = in_uNumFrames & ~3u;
  for (VxUInt32 i = 0; i < uVec; i += 4)
    VXSIMD::Store(out_pfOutput + i, VXSIMD::Add(VXSIMD::Mul(VXSIMD::Load(in_pfInput1 + i), g1),
                                                VXSIMD::Mul(VXSIMD::Load(in_pfInput2 + i), g2)));
  for (VxUInt32 i = uVec; i < in_uNumFrames; ++i)  // never reached by a valid count; kept safe
    out_pfOutput[i] = in_pfInput1[i] * in_fGain1 + in_pfInput2[i] * in_fGain2;
}

void Mix2(VxReal32* io_pfInput1, const VxReal32* in_pfInput2, VxReal32 in_fGain1, VxReal32 in_fGain2,
          VxUInt32 in_uNumFrames) {
  Mix2(io_pfInput1, in_pfInput2, io_pfInput1, in_fGain1, in_fGain2, in_uNumFrames);
}

void Mix2Interp(const VxReal32* in_pfInput1, const VxReal32* in_pfInput2, VxReal32* out_pfOutput,
                VxReal32 in_fGain1Start, VxReal32 in_fGain1End, VxReal32 in_fGain2Start, VxReal32 in_fGain2End,
                VxUInt32 in_uNumFrames) {
  VX_ASSERT(!((out_pfOutput == in_pfInput1) || (out_pfOutput == in_pfInput2)));
  if (in_fGain1Start == in_fGain1End && in_fGain2Start == in_fGain2End)
    Mix2(in_pfInput1, in_pfInput2, out_pfOutput, in_fGain1End, in_fGain2End, in_uNumFrames);
  else
    Mix2Ramped(in_pfInput1, in_pfInput2, out_pfOutput, in_fGain1Start, in_fGain1End, in_fGain2Start, in_fGain2End,
               in_uNumFrames);
}

void Mix2Interp(VxReal32* io_pfInput1, const VxReal32* in_pfInput2, VxReal32 in_fGain1Start, VxReal32 in_fGain1End,
                VxReal32 in_fGain2Start, VxReal32 in_fGain2End, VxUInt32 in_uNumFrames) {
  if (in_fGain1Start == in_fGain1End && in_fGain2Start == in_fGain2End)
    Mix2(io_pfInput1, in_pfInput2, in_fGain1End, in_fGain2End, in_uNumFrames);
  else
    Mix2Ramped(io_pfInput1, in_pfInput2, io_pfInput1, in_fGain1Start, in_fGain1End, in_fGain2Start, in_fGain2End,
               in_uNumFrames);
}

void Mix2Interp(VxReal32* io_pfInput1, const VxReal32* in_pfInput2, VxReal32 in_fGain1, VxReal32 in_fGain2,
                VxUInt32 in_uNumFrames) {
  Mix2Ramped(io_pfInput1, in_pfInput2, io_pfInput1, in_fGain1, in_fGain1, in_fGain2, in_fGain2, in_uNumFrames);
}

}  // namespace DSP
}  // namespace VX
