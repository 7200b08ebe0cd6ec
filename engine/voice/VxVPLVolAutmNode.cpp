#include "voice/VxVPLVolAutmNode.h"

#include "base/VxAssert.h"
#include "dsp/VxSimd.h"
#include "playback/VxPBI.h"

namespace VX {
namespace DSP {

void ApplyVolAutomation(VxAudioBuffer& io_buffer, const VxReal32* in_pModBuffer, const VxModulatorXfrm& in_xfrm) {
  const VxUInt32 uFrames = io_buffer.MaxFrames();
  VX_ASSERT(uFrames % 4 == 0);
  const VXSIMD::V4F32 vOffset = VXSIMD::Splat(in_xfrm.m_fOffset), vScale = VXSIMD::Splat(in_xfrm.m_fScale);
  for (VxUInt32 c = 0; c < io_buffer.NumChannels(); ++c) {
    VxReal32* p = io_buffer.GetChannel(c);
    VxUInt32 i = 0;
    for (; i + 4 <= uFrames; i += 4) {
      const VXSIMD::V4F32 g = VXSIMD::Add(vOffset, VXSIMD::Mul(vScale, VXSIMD::Load(in_pModBuffer + i)));
      VXSIMD::Store(p + i, VXSIMD::Mul(VXSIMD::Load(p + i), g));
    }
    for (; i < uFrames; ++i) p[i] *= in_xfrm.m_fOffset + in_xfrm.m_fScale * in_pModBuffer[i];
  }
}

void ApplyVolAutomation(VxAudioBuffer& io_buffer, const VxModulatorXfrm* in_pXfrms, const VxReal32* const* in_ppBuffers,
                        VxUInt32 in_uNumBuffers) {
  for (VxUInt32 m = 0; m < in_uNumBuffers; ++m)
    if (in_ppBuffers[m]) ApplyVolAutomation(io_buffer, in_ppBuffers[m], in_pXfrms[m]);
}

void ApplyGain(VxReal32* io_pChannel, VxUInt32 in_uFrames, VxReal32 in_fGain) {
  const VXSIMD::V4F32 g = VXSIMD::Splat(in_fGain);
  VxUInt32 i = 0;
  for (; i + 4 <= in_uFrames; i += 4) VXSIMD::Store(io_pChannel + i, VXSIMD::Mul(VXSIMD::Load(io_pChannel + i), g));
  for (; i < in_uFrames; ++i) io_pChannel[i] *= in_fGain;
}

void ApplyGainRamp(VxReal32* io_pChannel, VxUInt32 in_uFrames, VxReal32 in_fPrev, VxReal32 in_fCur) {
  if (in_uFrames == 0) return;
  const VxReal32 fStep = (in_fCur - in_fPrev) / (VxReal32)in_uFrames;
  VXSIMD::V4F32 g = VXSIMD::Set(in_fPrev, in_fPrev + fStep, in_fPrev + 2.0f * fStep, in_fPrev + 3.0f * fStep);
  const VXSIMD::V4F32 vStep4 = VXSIMD::Splat(4.0f * fStep);
  VxUInt32 i = 0;
  for (; i + 4 <= in_uFrames; i += 4) {
    VXSIMD::Store(io_pChannel + i, VXSIMD::Mul(VXSIMD::Load(io_pChannel + i), g));
    g = VXSIMD::Add(g, vStep4);
  }
  // The frames past the last multiple of 4 continue the same ramp.
  VxReal32 fGain = VXSIMD::Lane(g, 0);
  for (; i < in_uFrames; ++i, fGain += fStep) io_pChannel[i] *= fGain;
}

void ApplyGain(VxAudioBuffer& io_buffer, const VxModulatorGain& in_gain) {
  const VxUInt32 uFrames = io_buffer.uValidFrames;
  for (VxUInt32 c = 0; c < io_buffer.NumChannels(); ++c) {
    VxReal32* p = io_buffer.GetChannel(c);
    if (in_gain.m_fPrev == in_gain.m_fCur) {
      if (in_gain.m_fCur != 1.0f) ApplyGain(p, uFrames, in_gain.m_fCur);
    } else {
      ApplyGainRamp(p, uFrames, in_gain.m_fPrev, in_gain.m_fCur);
    }
  }
}

}  // namespace DSP
}  // namespace VX

namespace {
// Upper bound of the stack lists: modulators driving one voice's volume.
constexpr VxUInt32 kMaxModulators = 32;

void ApplyModsToVolume(VxAudioBuffer& io_buffer, const VxModulatorXfrm* in_pXfrms, const VxModulatorGain* in_pGains,
                       const VxReal32* const* in_ppBuffers, VxUInt32 in_uNumAudioRate, VxUInt32 in_uNumCtrlRate) {
  VX::DSP::ApplyVolAutomation(io_buffer, in_pXfrms, in_ppBuffers, in_uNumAudioRate);
  for (VxUInt32 i = 0; i < in_uNumCtrlRate; ++i) VX::DSP::ApplyGain(io_buffer, in_pGains[i]);
}
}  // namespace

const VxModulatorPropertyMask& CVxVPLVolAutmNode::VolAndMakeUpGainMask() {
  static const VxModulatorPropertyMask s_mask(33ull);
  return s_mask;
}

void CVxVPLVolAutmNode::ConsumeBuffer(VxVPLState& io_state) {
  // The instance's own mark first (its frame block, at hand): most voices have no modulator, and
  // the data's line would be a cold read every buffer only to find it empty.
  if (io_state.HasData() && m_pPBI && m_pPBI->MayHaveModulators() && !m_pPBI->GetModulatorData().IsEmpty())
    Execute(io_state);
}

void CVxVPLVolAutmNode::Execute(VxVPLState& io_state) {
  VX_ASSERT(m_pPBI != nullptr);
  if (!m_pPBI) return;
  const VxModulatorPropertyMask& mask = VolAndMakeUpGainMask();
  const CVxModulatorData& data = m_pPBI->GetModulatorData();
  VxUInt32 uAudio = 0, uCtrl = 0;
  data.GetNumAutomatedModulators(mask, uAudio, uCtrl);
  if (uAudio == 0 && uCtrl == 0) return;
  // The gains are applied to the floats: a deferred 16-bit buffer gets them written first.
  io_state.MaterializePendingI16();
  if (m_pPBI->WasStopped()) {
    const VxModulatorGain gain(data.GetCtrlRateOutput(mask));
    ApplyModsToVolume(io_state, nullptr, &gain, nullptr, 0, 1);
    return;
  }
  VX_ASSERT(uAudio <= kMaxModulators && uCtrl <= kMaxModulators);
  if (uAudio > kMaxModulators) uAudio = kMaxModulators;
  if (uCtrl > kMaxModulators) uCtrl = kMaxModulators;
  VxModulatorXfrm aXfrms[kMaxModulators];
  VxModulatorGain aGains[kMaxModulators];
  const VxReal32* apBuffers[kMaxModulators] = {};
  data.GetBufferList(mask, aXfrms, aGains, apBuffers, uAudio, uCtrl);
  ApplyModsToVolume(io_state, aXfrms, aGains, apBuffers, uAudio, uCtrl);
}
