#include "plugins/effects/delay/VxDelayFXDSP.h"

#include <cmath>

#include "lower/VxAudioBuffer.h"
#include "plugins/effects/delay/VxDelayFXKernel.h"

namespace {
// The shortest line: a delay below one group of frames still echoes, never divides by zero.
constexpr VxUInt32 kMinLineFrames = 4;
// Frames counts above this are not representable once rounded up (and could not be allocated).
constexpr VxReal32 kMaxFrames = 4294967040.0f;

VxUInt32 FramesOf(VxReal32 in_fFrames) {
  if (!(in_fFrames > 0.0f)) return 0;
  return in_fFrames < kMaxFrames ? (VxUInt32)in_fFrames : (VxUInt32)kMaxFrames;
}
}  // namespace

void CVxDelayFXDSP::Init(const VxDelayFXParams& in_params, VxUInt32 in_uSampleRate) {
  m_prev = in_params;
  if (!in_params.bFeedbackEnabled) m_prev.fFeedback = 0.0f;
  m_uSampleRate = in_uSampleRate;
}

VXRESULT CVxDelayFXDSP::Setup(VX::IVxPluginMemAlloc* in_pAllocator, const VxDelayFXParams& in_params,
                              VxChannelConfig in_config) {
  m_delay.Term(in_pAllocator);
  m_uNumProcessedChannels = in_config.uNumChannels;
  if (in_config.HasLFE() && !in_params.bProcessLFE && m_uNumProcessedChannels > 0) --m_uNumProcessedChannels;
  if (m_uNumProcessedChannels == 0) return VX_Fail;
  VxUInt32 uLength = FramesOf(in_params.fDelayTime * (VxReal32)m_uSampleRate);
  if (uLength < kMinLineFrames) uLength = kMinLineFrames;
  const VXRESULT eResult = m_delay.Init(in_pAllocator, uLength, m_uNumProcessedChannels, true);
  if (eResult != VX_Success) m_delay.Term(in_pAllocator);  // no partial set of lines is ever run
  return eResult;
}

void CVxDelayFXDSP::ComputeTailLength(const VxDelayFXParams& in_params) {
  const VxReal32 f = in_params.bFeedbackEnabled ? in_params.fFeedback : 0.0f;
  const VxUInt32 L = m_delay.GetDelayLength();
  if (f == 0.0f) {
    m_uTailLength = L;
    return;
  }
  const VxReal32 fLog = log10f(f);
  const VxReal32 fRepeats = 20.0f * fLog >= -0.6f ? 100.0f : -3.0f / fLog;
  m_uTailLength = FramesOf(fRepeats * (VxReal32)L);
}

void CVxDelayFXDSP::Process(VxAudioBuffer* io_pBuffer, const VxDelayFXParams& in_params) {
  m_tail.HandleTail(io_pBuffer, m_uTailLength);
  VxDelayFXParams cur = in_params;
  if (!cur.bFeedbackEnabled) cur.fFeedback = 0.0f;
  const VxUInt32 N = io_pBuffer->uValidFrames;
  const VxUInt32 L = m_delay.GetDelayLength();
  VxUInt32 uPos = m_delay.GetWritePos();
  if (N > 0 && m_delay.IsComplete() && io_pBuffer->HasData()) {
    const VxReal32 fInv = 1.0f / (VxReal32)N;
    const VxReal32 dW = (cur.fWetDryMix - m_prev.fWetDryMix) * fInv;
    const VxReal32 dG = (cur.fOutputLevel - m_prev.fOutputLevel) * fInv;
    const VxReal32 dF = (cur.fFeedback - m_prev.fFeedback) * fInv;
    const VxUInt32 uChannels =
        m_uNumProcessedChannels < io_pBuffer->NumChannels() ? m_uNumProcessedChannels : io_pBuffer->NumChannels();
    VX::DSP::DelayRamps ramps;
    ramps.fWet = m_prev.fWetDryMix;
    ramps.fWetStep = dW;
    ramps.fLevel = m_prev.fOutputLevel;
    ramps.fLevelStep = dG;
    ramps.fFeedback = m_prev.fFeedback;
    ramps.fFeedbackStep = dF;
    for (VxUInt32 c = 0; c < uChannels; ++c) {
      VxReal32* pIO = io_pBuffer->GetChannel(c);
      VxReal32* pLine = m_delay.GetChannel(c);
      VxUInt32 p = m_delay.GetWritePos();
      // Runs end at the line's end or the buffer's; every frame of a run, a count that is not a
      // multiple of 4 included, takes the ramps and the line: a frame left out would be a gap in
      // every echo.
      for (VxUInt32 i = 0; i < N;) {
        const VxUInt32 uRun = L - p < N - i ? L - p : N - i;
        VX::DSP::DelaySimd::ProcessDelayRun(pIO + i, pLine + p, uRun, i, ramps);
        i += uRun;
        p += uRun;
        if (p == L) p = 0;
      }
      uPos = p;
    }
    m_delay.SetWritePos(uPos);
  }
  m_prev = cur;
}
