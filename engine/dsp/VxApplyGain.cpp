/*
 * Scales a pipeline buffer in place by choosing the ramp or the constant kernel for its channels;
 * the per-channel functions forward to the vector layer.
 */
#include "dsp/VxApplyGain.h"

#include "dsp/VxDspKernels.h"

namespace VX {
namespace DSP {

void ApplyGain(VxAudioBuffer* io_pBuffer, VxReal32 in_fStart, VxReal32 in_fEnd, bool in_bProcessLFE) {
  if (!io_pBuffer || !io_pBuffer->HasData()) return;
  VxUInt32 uChannels = io_pBuffer->NumChannels();
  // The LFE channel is the last one, so a count one lower skips it: a 5.1 buffer goes from 6
  // channels to 5.
  if (!in_bProcessLFE && io_pBuffer->HasLFE() && uChannels > 0) --uChannels;
  const VxUInt32 uFrames = io_pBuffer->uValidFrames;
  for (VxUInt32 c = 0; c < uChannels; ++c) {
    if (in_fStart != in_fEnd)
      ApplyGainRamp(io_pBuffer->GetChannel(c), in_fStart, in_fEnd, uFrames);
    else
      ApplyGain(io_pBuffer->GetChannel(c), in_fStart, uFrames);
  }
}

void ApplyGain(VxReal32* io_pSamples, VxReal32 in_fGain, VxUInt32 in_uCount) {
  VX::DspSimd::ScaleSamples_V4F32(io_pSamples, in_fGain, in_uCount);
}

void ApplyGainRamp(VxReal32* io_pSamples, VxReal32 in_fStart, VxReal32 in_fEnd, VxUInt32 in_uCount) {
  VX::DspSimd::ScaleSamplesRamp_V4F32(io_pSamples, in_fStart, in_fEnd, in_uCount);
}

}  // namespace DSP
}  // namespace VX
