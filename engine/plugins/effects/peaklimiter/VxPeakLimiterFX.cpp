/*
 * Limits the signal in place with a look-ahead delay. Execute takes over changed parameters, pads
 * the ending input so the delay drains, seeds the detectors on the first buffer, then lets Process
 * or ProcessLinked swap each sample with the one stored a look-ahead earlier and scale that by the
 * gain from Step. Output gain and metering come last. The ring, its position and the side chains
 * carry over between buffers; InitDelayLine sizes them and Reset clears them, so both must have
 * run before the first Execute.
 */
#include "plugins/effects/peaklimiter/VxPeakLimiterFX.h"

#include <cmath>
#include <cstring>

#include "dsp/VxApplyGain.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFastDb.h"
#include "plugins/effects/compressor/VxDynamicsFX.h"
#include "plugins/effects/peaklimiter/VxPeakLimiterFXParams.h"

// What the gain computer needs in a frame.
struct CVxPeakLimiterFX::Gain {
  VxReal32 fThreshold;  // dB
  VxReal32 fExponent;   // 0.05 / ratio − 0.05: excess dB to the exponent of ten
  // This and fRelease are the share of the remaining distance to the target kept per frame: 0
  // jumps there at once, values near 1 move slowly.
  VxReal32 fAttack;
  VxReal32 fRelease;
};

namespace {
// The excess of a held peak over the threshold, in dB (0 when under it).
inline VxReal32 TargetOf(VxReal32 in_fPeak, VxReal32 in_fThreshold) {
  // A full-scale peak of 1.0 against a threshold of -12 dB gives 12 dB of excess.
  const VxReal32 f = 20.0f * VX::FX::FastLog10(in_fPeak) - in_fThreshold;
  return f > 0.0f ? f : 0.0f;
}

// One detector step on the frame's peak magnitude; returns the frame's gain.
inline VxReal32 Step(VxPeakLimiterSideChain& io_sc, VxReal32& io_fTarget, VxReal32 in_fMagnitude, VxUInt32 in_uL,
                     const VxReal32 in_fThreshold, VxReal32 in_fExponent, VxReal32 in_fAttack, VxReal32 in_fRelease) {
  if (in_fMagnitude > io_sc.fRunningPeak) io_sc.fRunningPeak = in_fMagnitude;
  // A new peak is adopted when the hold has run out or a louder one arrives. With a look-ahead of
  // 3, a peak adopted at frame 0 is held through frame 3, the very frame in which it leaves the
  // delay. The logarithm in TargetOf is needed only here, not on every frame.
  if (io_sc.uHold == 0 || io_sc.fRunningPeak > io_sc.fHeldPeak) {
    io_sc.fHeldPeak = io_sc.fRunningPeak;
    io_sc.uHold = in_uL;
    io_fTarget = TargetOf(io_sc.fHeldPeak, in_fThreshold);
    // Restarting from zero makes the running peak cover only frames after this one, so the next
    // adoption forgets the old peak.
    io_sc.fRunningPeak = 0.0f;
  } else {
    --io_sc.uHold;
  }
  // Excess rising towards the target, or already on it, uses the attack; falling excess uses the
  // release.
  const VxReal32 c = io_fTarget >= io_sc.fExcessDb ? in_fAttack : in_fRelease;
  io_sc.fExcessDb = io_fTarget + c * (io_sc.fExcessDb - io_fTarget);
  return VX::FX::FastPow10(io_sc.fExcessDb * in_fExponent);
}
}  // namespace

VX::IVxPlugin* CreateVxPeakLimiterFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxPeakLimiterFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxPeakLimiterFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pAllocator = in_pAllocator;
  m_pContext = in_pContext;
  m_pParams = static_cast<CVxPeakLimiterFXParams*>(in_pParams);
  m_format = io_format;
  // Starting from the current value means the first buffer has no gain change to apply.
  m_fPrevOutputGain = m_pParams->m_params.fOutputGain;
  return InitDelayLine();
}

// Nulling the pointers lets this run repeatedly, from InitDelayLine and from Term, and lets
// Execute see that there is nothing to process with.
void CVxPeakLimiterFX::FreeDelayLine() {
  if (m_pDelayLine) m_pAllocator->Free(m_pDelayLine);
  if (m_pSideChains) m_pAllocator->Free(m_pSideChains);
  m_pDelayLine = nullptr;
  m_pSideChains = nullptr;
}

VXRESULT CVxPeakLimiterFX::InitDelayLine() {
  FreeDelayLine();
  const VxPeakLimiterFXParamsStruct& p = m_pParams->m_params;
  const VxChannelConfig& config = m_format.channelConfig;
  const bool bSkipLFE = config.HasLFE() && !p.bProcessLFE;
  // The LFE is taken to be the last channel: the limited channels are the first
  // m_uNumPeakLimitedChannels indices. Six channels with the LFE left out give 5 limited ones,
  // with 5 side chains unlinked or 1 linked.
  m_uNumPeakLimitedChannels = config.uNumChannels - (bSkipLFE && config.uNumChannels ? 1 : 0);
  m_uNumSideChains = p.bChannelLink ? 1 : m_uNumPeakLimitedChannels;
  // Shorter than one frame (or not a number) leaves nothing to run through: one frame.
  const VxReal32 fFrames = p.fLookAhead * (VxReal32)m_format.uSampleRate;
  // The default 0.01 s at 48000 Hz gives 480 frames. The upper cap keeps the float-to-integer
  // conversion in range.
  m_uLookAheadFrames = fFrames >= 1.0f ? (fFrames < 16777216.0f ? (VxUInt32)fFrames : 16777216u) : 1u;
  // After one look-ahead the remaining distance is e^-4.4, about 0.012, so the smoothed excess has
  // covered nearly 99 % of a step by the time the peak leaves the delay.
  m_fAttackCoef = expf(-4.4f / (VxReal32)m_uLookAheadFrames);
  m_uFramePos = 0;
  const size_t uLine = (size_t)config.uNumChannels * m_uLookAheadFrames;
  if (uLine) {
    m_pDelayLine = static_cast<VxReal32*>(m_pAllocator->Malloc(uLine * sizeof(VxReal32), __FILE__, __LINE__));
    if (!m_pDelayLine) return VX_InsufficientMemory;
  }
  // A single limited channel has nothing to link and takes Process. The two routines lay the delay
  // line out differently, by channel in Process and by frame in ProcessLinked, so a change of
  // routine needs the line cleared; Execute calls Reset for that.
  if (p.bChannelLink && m_uNumPeakLimitedChannels > 1)
    m_eRoutine = bSkipLFE ? Routine_LinkedNoLFE : Routine_Linked;
  else
    m_eRoutine = Routine_Process;
  if (m_uNumSideChains) {
    m_pSideChains = static_cast<VxPeakLimiterSideChain*>(
        m_pAllocator->Malloc(m_uNumSideChains * sizeof(VxPeakLimiterSideChain), __FILE__, __LINE__));
    if (!m_pSideChains) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < m_uNumSideChains; ++i) new (&m_pSideChains[i]) VxPeakLimiterSideChain();
  }
  // Cleared only on success: after a failed allocation the flag stays up and the next Execute
  // tries again.
  m_pParams->m_params.bLayoutChanged = false;
  return VX_Success;
}

VXRESULT CVxPeakLimiterFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  // Must come first, since the next call destroys this object.
  FreeDelayLine();
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxPeakLimiterFX::Reset() {
  // m_uFramePos can stay where it is, because a zeroed ring reads the same from any position.
  if (m_pDelayLine) std::memset(m_pDelayLine, 0, sizeof(VxReal32) * m_format.channelConfig.uNumChannels * m_uLookAheadFrames);
  for (VxUInt32 i = 0; m_pSideChains && i < m_uNumSideChains; ++i) m_pSideChains[i] = VxPeakLimiterSideChain();
  m_bFirstBuffer = true;
  return VX_Success;
}

VXRESULT CVxPeakLimiterFX::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  VX::FX::GetInPlaceEffectInfo(out_rPluginInfo);
  out_rPluginInfo.bAcceptsObjectConfig = false;
  return VX_Success;
}

void CVxPeakLimiterFX::HandleEndOfInput(VxAudioBuffer* io_pBuffer) {
  if (io_pBuffer->eState != VX_NoMoreData) {
    m_iTailFrames = -1;
    return;
  }
  const VxInt32 iL = (VxInt32)m_uLookAheadFrames;
  const bool bFrames = io_pBuffer->uValidFrames != 0;
  // The count starts at a full look-ahead when the input ends, and again if a later buffer still
  // brings frames.
  if (m_iTailFrames == -1 || bFrames) {
    m_iTailFrames = iL;
    m_uTailLookAhead = m_uLookAheadFrames;
  } else if (m_iTailFrames == 0) {
    return;  // flushed: the empty buffer ends the effect
  } else if (m_uLookAheadFrames > m_uTailLookAhead) {
    // A look-ahead that grew during the flush adds the extra frames; one that shrank leaves the
    // count alone.
    m_iTailFrames += (VxInt32)(m_uLookAheadFrames - m_uTailLookAhead);
    m_uTailLookAhead = m_uLookAheadFrames;
  }
  // The silence appended to this buffer pushes out as many delayed frames. With a look-ahead of
  // 1000 and 512-frame buffers, a last buffer of 200 valid frames leaves 1000 - 312 = 688, then
  // 176, then 0.
  m_iTailFrames -= (VxInt32)io_pBuffer->uMaxFrames - (VxInt32)io_pBuffer->uValidFrames;
  if (m_iTailFrames < 0) m_iTailFrames = 0;
  io_pBuffer->ZeroPadToMaxFrames();
  // Reporting data ready asks for another call; the buffer that brings the count to 0 keeps its
  // end state.
  if (m_iTailFrames > 0) io_pBuffer->eState = VX_DataReady;
}

void CVxPeakLimiterFX::SeedFirstBuffer(const VxAudioBuffer* in_pBuffer) {
  // Holding the loudest peak of the first look-ahead from frame 0 lets the attack start before
  // Step reaches that peak.
  const VxUInt32 uCount = in_pBuffer->uValidFrames < m_uLookAheadFrames ? in_pBuffer->uValidFrames : m_uLookAheadFrames;
  if (m_eRoutine == Routine_Process) {
    for (VxUInt32 c = 0; c < m_uNumSideChains; ++c) {
      const VxReal32* p = in_pBuffer->GetChannel(c);
      VxReal32 fPeak = 0.0f;
      VxUInt32 uAt = 0;
      for (VxUInt32 k = 0; k < uCount; ++k)
        if (std::fabs(p[k]) >= fPeak) fPeak = std::fabs(p[uAt = k]);  // the last of equal maxima
      m_pSideChains[c].fHeldPeak = fPeak;
      // A peak at frame 100 of 480 is given a hold of 380 frames. In an all-zero buffer the >=
      // above moves uAt to the last frame, so the hold is 1; the linked branch keeps uAt at 0 and
      // holds for uCount.
      m_pSideChains[c].uHold = uCount - uAt;
    }
  } else {
    VxReal32 fPeak = 0.0f;
    VxUInt32 uAt = 0;
    for (VxUInt32 k = 0; k < uCount; ++k)
      for (VxUInt32 c = 0; c < m_uNumPeakLimitedChannels; ++c) {
        const VxReal32 f = std::fabs(in_pBuffer->GetChannel(c)[k]);
        if (f > fPeak) {  // the first of equal maxima
          fPeak = f;
          uAt = k;
        }
      }
    m_pSideChains[0].fHeldPeak = fPeak;
    m_pSideChains[0].uHold = uCount - uAt;
  }
  m_bFirstBuffer = false;
}

void CVxPeakLimiterFX::Process(VxAudioBuffer* io_pBuffer, const Gain& in_g) {
  const VxUInt32 uL = m_uLookAheadFrames;
  const VxUInt32 uFrames = io_pBuffer->uValidFrames;
  const VxUInt32 uChannels = io_pBuffer->NumChannels();
  VxUInt32 uPos = m_uFramePos;
  for (VxUInt32 c = 0; c < uChannels; ++c) {
    // Each channel has its own run of uL samples here.
    VxReal32* pLine = m_pDelayLine + (size_t)c * uL;
    VxReal32* pIO = io_pBuffer->GetChannel(c);
    // Every channel covers the same frames, so each restarts from the shared position, which is
    // stored only after the last one.
    uPos = m_uFramePos;
    if (c >= m_uNumSideChains) {  // the LFE left out: delayed only, to stay aligned
      for (VxUInt32 k = 0; k < uFrames; ++k) {
        const VxReal32 fOut = pLine[uPos];
        pLine[uPos] = pIO[k];
        pIO[k] = fOut;
        if (++uPos == uL) uPos = 0;
      }
      continue;
    }
    VxPeakLimiterSideChain& sc = m_pSideChains[c];
    // Recomputed from the held peak on entry, because the side chain does not store the target and
    // the threshold may have changed since the last buffer.
    VxReal32 fTarget = TargetOf(sc.fHeldPeak, in_g.fThreshold);
    for (VxUInt32 k = 0; k < uFrames; ++k) {
      const VxReal32 fIn = pIO[k];
      const VxReal32 fOut = pLine[uPos];
      pLine[uPos] = fIn;
      pIO[k] = fOut * Step(sc, fTarget, std::fabs(fIn), uL, in_g.fThreshold, in_g.fExponent, in_g.fAttack, in_g.fRelease);
      if (++uPos == uL) uPos = 0;
    }
  }
  m_uFramePos = uPos;
  VX_ASSERT(m_uFramePos <= m_uLookAheadFrames);
}

void CVxPeakLimiterFX::ProcessLinked(VxAudioBuffer* io_pBuffer, const Gain& in_g, VxUInt32 in_uLimited) {
  const VxUInt32 uL = m_uLookAheadFrames;
  const VxUInt32 uFrames = io_pBuffer->uValidFrames;
  const VxUInt32 uChannels = io_pBuffer->NumChannels();
  VxReal32* apChannels[256];  // a channel count fits in 8 bits
  for (VxUInt32 c = 0; c < uChannels; ++c) apChannels[c] = io_pBuffer->GetChannel(c);
  VxPeakLimiterSideChain& sc = m_pSideChains[0];
  VxReal32 fTarget = TargetOf(sc.fHeldPeak, in_g.fThreshold);
  VxUInt32 uPos = m_uFramePos;
  // Does the same as the general loop below for two limited channels.
  if (uChannels == 2 && in_uLimited == 2) {
    // Stereo, the common bus: the two channels in registers.
    VxReal32* pL = apChannels[0];
    VxReal32* pR = apChannels[1];
    for (VxUInt32 k = 0; k < uFrames; ++k) {
      VxReal32* pFrame = m_pDelayLine + 2 * (size_t)uPos;
      const VxReal32 l = pL[k], r = pR[k];
      const VxReal32 fl = std::fabs(l), fr = std::fabs(r);
      const VxReal32 fGain =
          Step(sc, fTarget, fl > fr ? fl : fr, uL, in_g.fThreshold, in_g.fExponent, in_g.fAttack, in_g.fRelease);
      pL[k] = pFrame[0] * fGain;
      pR[k] = pFrame[1] * fGain;
      pFrame[0] = l;
      pFrame[1] = r;
      uPos = uPos + 1 == uL ? 0 : uPos + 1;
    }
    m_uFramePos = uPos;
    return;
  }
  for (VxUInt32 k = 0; k < uFrames; ++k) {
    // Here the samples of one frame lie side by side, so the position is scaled by the channel
    // count.
    VxReal32* pFrame = m_pDelayLine + (size_t)uPos * uChannels;
    VxReal32 fMagnitude = 0.0f;
    for (VxUInt32 c = 0; c < in_uLimited; ++c) {
      const VxReal32 f = std::fabs(apChannels[c][k]);
      fMagnitude = f > fMagnitude ? f : fMagnitude;
    }
    // One gain from the loudest limited channel scales them all, which keeps their relative
    // levels.
    const VxReal32 fGain = Step(sc, fTarget, fMagnitude, uL, in_g.fThreshold, in_g.fExponent, in_g.fAttack, in_g.fRelease);
    VxUInt32 c = 0;
    for (; c < in_uLimited; ++c) {
      const VxReal32 fOut = pFrame[c];
      pFrame[c] = apChannels[c][k];
      apChannels[c][k] = fOut * fGain;
    }
    for (; c < uChannels; ++c) {  // the LFE left out: delayed only
      const VxReal32 fOut = pFrame[c];
      pFrame[c] = apChannels[c][k];
      apChannels[c][k] = fOut;
    }
    if (++uPos == uL) uPos = 0;
  }
  m_uFramePos = uPos;
  VX_ASSERT(m_uFramePos <= m_uLookAheadFrames);
}

void CVxPeakLimiterFX::Execute(VxAudioBuffer* io_pBuffer) {
  VxPeakLimiterFXParamsStruct& p = m_pParams->m_params;
  const VxReal32 fRate = (VxReal32)m_format.uSampleRate;
  if (p.bDynamicsChanged) {
    // A negative (or NaN) release would give a coefficient above 1 and a diverging gain: it acts as 0.
    const VxReal32 fRelease = p.fRelease > 0.0f ? p.fRelease : 0.0f;
    // The default 0.2 s leaves e^-2.2, about 11 %, of the distance after 0.2 s. A release of 0
    // divides to minus infinity and gives a coefficient of 0, so the gain recovers in one frame.
    m_fReleaseCoef = expf(-2.2f / (fRelease * fRate));
    p.bDynamicsChanged = false;
  }
  if (p.bLayoutChanged) {
    // On failure the buffer is left as it came.
    if (InitDelayLine() != VX_Success) return;
    Reset();
  }
  // Has to precede the test for an empty buffer, because it can turn an empty last buffer into
  // silence that drives out the delayed signal.
  HandleEndOfInput(io_pBuffer);
  if (io_pBuffer->uValidFrames == 0 || !m_pDelayLine || !m_pSideChains) return;
  if (io_pBuffer->NumChannels() != m_format.channelConfig.uNumChannels) return;

  // Metering: the input peaks first (the record is small: the format's channels).
  const bool bMeter = m_pContext && m_pContext->CanPostMonitorData();
  const VxUInt32 uLimited = m_uNumPeakLimitedChannels;
  // Two header words, up to 32 input peaks, 32 output peaks and 32 gain reductions; the limit on
  // uLimited in bRecord keeps the writes inside.
  VxReal32 record[2 + 2 * 32 + 32];
  const bool bRecord = bMeter && uLimited <= 32;
  auto peaks = [&](VxReal32* out_p) {
    for (VxUInt32 c = 0; c < uLimited; ++c) {
      const VxReal32* s = io_pBuffer->GetChannel(c);
      VxReal32 f = 0.0f;
      for (VxUInt32 k = 0; k < io_pBuffer->uValidFrames; ++k) f = std::fabs(s[k]) > f ? std::fabs(s[k]) : f;
      out_p[c] = f;
    }
  };
  if (bRecord) peaks(record + 2);

  if (m_bFirstBuffer) SeedFirstBuffer(io_pBuffer);
  Gain g;
  g.fThreshold = p.fThreshold;
  // A ratio of 10 gives 0.005 - 0.05 = -0.045, so 20 dB of excess yields 10^-0.9, a cut of 18 dB
  // that leaves 2 dB over the threshold. Threshold and ratio are read afresh in each call and need
  // no change flag.
  g.fExponent = 0.05f / VX::FX::SanitizeRatio(p.fRatio) - 0.05f;
  g.fAttack = m_fAttackCoef;
  g.fRelease = m_fReleaseCoef;
  if (m_eRoutine == Routine_Process)
    Process(io_pBuffer, g);
  else
    ProcessLinked(io_pBuffer, g, uLimited);

  VX::DSP::ApplyGain(io_pBuffer, m_fPrevOutputGain, p.fOutputGain, p.bProcessLFE);
  m_fPrevOutputGain = p.fOutputGain;

  if (bRecord) {
    // Taken after the output gain, so these are the peaks that leave the effect.
    peaks(record + 2 + uLimited);
    // The reduction in dB: 20 dB of excess at ratio 10 is 20 × (0.1 - 1) = -18.
    for (VxUInt32 i = 0; i < m_uNumSideChains; ++i)
      record[2 + 2 * uLimited + i] = m_pSideChains[i].fExcessDb * (1.0f / VX::FX::SanitizeRatio(p.fRatio) - 1.0f);
    const VxChannelConfig config = p.bProcessLFE ? io_pBuffer->GetChannelConfig() : io_pBuffer->GetChannelConfig().RemoveLFE();
    VX_ASSERT(config.uNumChannels == uLimited);
    const VxUInt32 uWord = config.Serialize();
    // The two header words are integers copied bit for bit into float slots, not converted.
    std::memcpy(&record[0], &uWord, 4);
    std::memcpy(&record[1], &m_uNumSideChains, 4);
    // In bytes: linked stereo posts 8 + 16 + 4 = 28.
    m_pContext->PostMonitorData(record, 8 + 8 * uLimited + 4 * m_uNumSideChains);
  }
}
