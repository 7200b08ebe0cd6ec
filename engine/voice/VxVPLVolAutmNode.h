// CVxVPLVolAutmNode: the volume automation node, last in every voice's chain. It applies the
// modulators that drive the voice's volume or make-up gain to the voice's final buffer: audio-
// rate modulators sample by sample, control-rate ones as a ramp over the buffer. Runs only in the
// voice's job; allocates nothing (its lists live on the stack), takes no lock.
#pragma once

#include "modulators/VxModulatorData.h"
#include "voice/VxVPLNode.h"

class CVxPBI;

namespace VX {
namespace DSP {
// Every channel × (offset + scale × modulator value of the frame), over the buffer's maximum
// frames (a multiple of 4); the modulator buffer is read from its start for every channel.
void ApplyVolAutomation(VxAudioBuffer& io_buffer, const VxReal32* in_pModBuffer, const VxModulatorXfrm& in_xfrm);
void ApplyVolAutomation(VxAudioBuffer& io_buffer, const VxModulatorXfrm* in_pXfrms, const VxReal32* const* in_ppBuffers,
                        VxUInt32 in_uNumBuffers);
// Over the valid frames of every channel (the LFE too): constant gain when both are equal (nothing
// at exactly 1.0), else previous + (current − previous) × i / n at frame i.
void ApplyGain(VxAudioBuffer& io_buffer, const VxModulatorGain& in_gain);
void ApplyGain(VxReal32* io_pChannel, VxUInt32 in_uFrames, VxReal32 in_fGain);
void ApplyGainRamp(VxReal32* io_pChannel, VxUInt32 in_uFrames, VxReal32 in_fPrev, VxReal32 in_fCur);
}  // namespace DSP
}  // namespace VX

class CVxVPLVolAutmNode : public CVxVPLNode {
 public:
  CVxVPLVolAutmNode() : m_pPBI(nullptr) {}

  VXRESULT Init(CVxPBI* in_pPBI) {
    m_pPBI = in_pPBI;
    return VX_Success;
  }
  // The next source's instance, when the voice moves on to it.
  void SetPBI(CVxPBI* in_pPBI) { m_pPBI = in_pPBI; }
  void Term() {}

  // Applies the modulators when the state has data and the instance has modulator data.
  void ConsumeBuffer(VxVPLState& io_state);
  void Execute(VxVPLState& io_state);

  void ReleaseBuffer() override {
    if (m_pInput) m_pInput->ReleaseBuffer();
  }
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override { return m_pInput ? m_pInput->TimeSkip(io_uFrames) : VX_DataReady; }
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override {
    if (m_pInput) m_pInput->VirtualOn(in_eBehavior);
  }

  // Volume (property 0) and make-up gain (property 5).
  static const VxModulatorPropertyMask& VolAndMakeUpGainMask();

 private:
  CVxPBI* m_pPBI;  // borrowed: the voice's current instance
};
