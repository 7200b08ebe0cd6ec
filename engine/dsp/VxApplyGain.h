// VX::DSP gain kernels of the bus push: a constant gain or a linear ramp applied in place to one
// channel or to every channel of a pipeline buffer, four samples at a time on the engine's vector
// layer. Ramp law: sample k of count gets start + k × (end − start) / count. Nothing here
// allocates or locks; any thread.
#pragma once

#include "base/VxTypes.h"
#include "dsp/VxSimd.h"
#include "lower/VxAudioBuffer.h"

namespace VX {
namespace DSP {

// Each channel's valid frames × a ramp from in_fStart to in_fEnd (a constant when both are equal);
// without in_bProcessLFE the LFE channel (the last one, when the layout has it) is left alone.
void ApplyGain(VxAudioBuffer* io_pBuffer, VxReal32 in_fStart, VxReal32 in_fEnd, bool in_bProcessLFE);
// in_uCount samples × in_fGain; nothing when the gain is exactly 1.
void ApplyGain(VxReal32* io_pSamples, VxReal32 in_fGain, VxUInt32 in_uCount);
// in_uCount samples × the ramp from in_fStart towards in_fEnd (law above), whatever the count.
void ApplyGainRamp(VxReal32* io_pSamples, VxReal32 in_fStart, VxReal32 in_fEnd, VxUInt32 in_uCount);

}  // namespace DSP
}  // namespace VX

// A four-lane linear ramp of floats: one increment for all lanes and the current four values.
class CVxVectorValueRampV4 {
 public:
  // step = (end − start) / count; returns (start, start + step, start + 2 step, start + 3 step)
  // and sets the increment to 4 step.
  VXSIMD::V4F32 Setup(VxReal32 in_fStart, VxReal32 in_fEnd, VxUInt32 in_uCount) {
    const VxReal32 fStep = in_uCount ? (in_fEnd - in_fStart) / (VxReal32)in_uCount : 0.0f;
    m_inc = VXSIMD::Splat(4.0f * fStep);
    m_values = VXSIMD::MAdd(VXSIMD::Splat(fStep), VXSIMD::Set(0.0f, 1.0f, 2.0f, 3.0f), VXSIMD::Splat(in_fStart));
    return m_values;
  }
  // Adds the increment to every lane and returns the new values.
  VXSIMD::V4F32 Tick() {
    m_values = VXSIMD::Add(m_values, m_inc);
    return m_values;
  }

 private:
  VXSIMD::V4F32 m_inc = VXSIMD::Zero();
  VXSIMD::V4F32 m_values = VXSIMD::Zero();
};
