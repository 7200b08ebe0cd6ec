/*
 * Compresses or expands a bus or a set of audio objects in place. Samples are squared into a small
 * scratch block, the curve function turns those powers into linear gains, and the gains multiply
 * the same samples. Side-chain state carries the smoothed power and the smoothed dB distance from
 * the threshold across blocks and frames, so splitting the work does not change the result.
 * Execute drives it all: input metering, coefficient refresh, incoming object gain, dynamics,
 * output gain, then output metering, an order that matters because the samples are overwritten on
 * the way.
 */
#include "plugins/effects/compressor/VxDynamicsFX.h"

#include <cmath>

#include "base/VxAudioFormat.h"
#include "dsp/VxApplyGain.h"
#include "lower/VxAudioBuffer.h"
#include "memory/VxTempAlloc.h"
#include "plugins/effects/common/VxFastDb.h"
#include "plugins/effects/common/VxLevelKernels.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "voice/VxAudioObject.h"

namespace {
// Samples the detector handles in one go: the scratch lives on the stack, whatever the frame size
// or the number of objects.
constexpr VxUInt32 kChunk = 256;
// Mean-square time constant of 23.22 ms: exp(−1 / (0.02322 × rate)).
constexpr VxReal32 kMeanSquareK = 43.066322f;
// After the set time exp(−2.2) = 0.11 of the distance to the target is left.
constexpr VxReal32 kTimeK = 2.2f;  // attack and release reach 90 % in their time
// A level past the threshold that has decayed to this is taken as none: the decay alone would
// stop in the denormals (slow on some processors) and never give the gain of exactly 1 that the
// flat part of the curve has (the fast power of ten of a tiny exponent is 0.99904, not 1).
constexpr VxReal32 kNegligibleDb = 1e-6f;

// The detector: smoothed mean square, then its level in dB (fast logarithm), in place.
inline void DetectLevels(VxReal32* io_p, VxUInt32 in_uCount, VxReal32& io_fMeanSquare, VxReal32 in_fCoef) {
  const VxReal32 fOneMinus = 1.0f - in_fCoef;
  VxReal32 p = io_fMeanSquare;
  for (VxUInt32 k = 0; k < in_uCount; ++k) {
    // The tiny offset keeps the logarithm below away from zero: silence settles at 1e-25, about
    // −250 dB.
    p = fOneMinus * (io_p[k] + 1e-25f) + in_fCoef * p;
    io_p[k] = p;
  }
  io_fMeanSquare = p;
  for (VxUInt32 k = 0; k < in_uCount; ++k) io_p[k] = VX::FX::FastPowerToDb(io_p[k]);
}

// Gains in dB to linear gains, in place.
inline void DbToGains(VxReal32* io_p, VxUInt32 in_uCount) {
  for (VxUInt32 k = 0; k < in_uCount; ++k) io_p[k] = VX::FX::FastDbToLin(io_p[k]);
}

// in_uCount samples × the gains.
inline void MultiplyByGains(VxReal32* io_pSamples, const VxReal32* in_pGains, VxUInt32 in_uCount) {
  for (VxUInt32 k = 0; k < in_uCount; ++k) io_pSamples[k] *= in_pGains[k];
}

// Adds the squares of in_uCount samples.
inline void AddSquares(VxReal32* io_pSquares, const VxReal32* in_pSamples, VxUInt32 in_uCount) {
  for (VxUInt32 k = 0; k < in_uCount; ++k) io_pSquares[k] += in_pSamples[k] * in_pSamples[k];
}

// max |x[k] × g[k]| over the frames, g ramping from the ramp's start by (end − start) / frames.
VxReal32 RampedPeak(const VxReal32* in_pSamples, VxUInt32 in_uFrames, const VxRamp& in_gain) {
  // No frames gives a step of 0 instead of a division by zero.
  const VxReal32 fStep = in_uFrames ? (in_gain.fNext - in_gain.fPrev) / (VxReal32)in_uFrames : 0.0f;
  return VX::FX::ComputePeak(in_pSamples, in_uFrames, in_gain.fPrev, fStep);
}

// A slot may be null or carry the invalid id; Execute then treats its buffer as a plain one and
// puts the output gain into the samples.
inline bool IsAudioObject(const VxAudioObject* in_pObject) {
  return in_pObject && in_pObject->key != VX_INVALID_AUDIO_OBJECT_ID;
}
inline VxRamp GainOf(const VxAudioObject* in_pObject) { return in_pObject ? in_pObject->cumulativeGain : VxRamp(); }
inline void SetGain(VxAudioObject* io_pObject, VxRamp in_gain) {
  if (io_pObject) io_pObject->cumulativeGain = in_gain;
}
}  // namespace

namespace VX {
namespace FX {

// Gives the share of the distance a one-pole smoother keeps per sample. For 10 ms at 48 kHz with K
// = 2.2 it is exp(−2.2 / 480) = 0.99543. The 1 ms floor also matters for negative times, whose
// coefficient would exceed 1 and make the smoother grow without end.
VxReal32 SmoothingCoef(VxReal32 in_fSeconds, VxReal32 in_fK, VxReal32 in_fRate) {
  const VxReal32 fTime = in_fSeconds > 0.001f ? in_fSeconds : 0.001f;  // NaN too takes 1 ms
  return expf(-in_fK / (fTime * in_fRate));
}

// Takes powers in io_p and leaves linear gains there. The smoothing runs on the excess in dB,
// after the logarithm, so attack and release act on the gain reduction and not on the signal's
// power. in_c.fRatioFactor is negative here: 12 dB of excess at a ratio of 4 gives 12 × (1/4 − 1)
// = −9 dB.
void ExecuteCompression(VxReal32* io_p, VxUInt32 in_uCount, VxDynamicsSideChain& io_sc, const DynamicsCurve& in_c) {
  DetectLevels(io_p, in_uCount, io_sc.fMeanSquare, in_c.fMeanSquareCoef);
  VxReal32 e = io_sc.fLevelDb;  // smoothed excess over the threshold
  for (VxUInt32 k = 0; k < in_uCount; ++k) {
    const VxReal32 fExcess = io_p[k] - in_c.fThreshold;
    const VxReal32 x = fExcess > 0.0f ? fExcess : 0.0f;
    const VxReal32 c = e >= x ? in_c.fReleaseCoef : in_c.fAttackCoef;  // falling: release
    // Moves towards x, keeping the fraction c of the remaining distance: c near 1 is slow, c near
    // 0 is almost immediate.
    e = x + c * (e - x);
    if (e < kNegligibleDb) e = 0.0f;
    io_p[k] = e * in_c.fRatioFactor;
  }
  io_sc.fLevelDb = e;
  DbToGains(io_p, in_uCount);
}

// The mirror image of ExecuteCompression: it tracks how far the level lies under the threshold,
// and signals above it pass at a gain of 1. The side chain's fLevelDb therefore holds a shortfall
// here and an excess there.
void ExecuteExpansion(VxReal32* io_p, VxUInt32 in_uCount, VxDynamicsSideChain& io_sc, const DynamicsCurve& in_c) {
  DetectLevels(io_p, in_uCount, io_sc.fMeanSquare, in_c.fMeanSquareCoef);
  VxReal32 s = io_sc.fLevelDb;  // smoothed shortfall under the threshold
  for (VxUInt32 k = 0; k < in_uCount; ++k) {
    const VxReal32 fShort = in_c.fThreshold - io_p[k];
    const VxReal32 x = fShort > 0.0f ? fShort : 0.0f;
    // A shrinking shortfall means the gate is opening, hence attack; a growing one means the
    // signal is fading, hence release. This is the reverse of the compressor's choice.
    const VxReal32 c = s >= x ? in_c.fAttackCoef : in_c.fReleaseCoef;  // shrinking: the signal rises
    s = x + c * (s - x);
    if (s < kNegligibleDb) s = 0.0f;
    // The factor is positive for the expander, so the sign is turned here: 10 dB of shortfall at a
    // ratio of 2 gives −10 dB.
    io_p[k] = -(s * in_c.fRatioFactor);
  }
  io_sc.fLevelDb = s;
  DbToGains(io_p, in_uCount);
}

}  // namespace FX
}  // namespace VX

VX::IVxPlugin* CreateVxCompressorFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxCompressorFX>(in_pAllocator, __FILE__, __LINE__);
}
VX::IVxPlugin* CreateVxExpanderFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxExpanderFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxDynamicsFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                             VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pAllocator = in_pAllocator;
  m_pParams = static_cast<CVxDynamicsFXParams*>(in_pParams);
  m_pContext = in_pContext;
  const VxDynamicsFXParamsStruct& p = m_pParams->m_params;
  // These two switches decide how many side chains are allocated, so they are copied once here,
  // and Execute uses the copies. Threshold, ratio, times and output gain are read from the
  // parameters at each Execute.
  m_bProcessLFE = p.bProcessLFE;
  m_bChannelLink = p.bChannelLink;
  m_uNumChannels = io_format.channelConfig.uNumChannels;
  m_fSampleRate = (VxReal32)io_format.uSampleRate;
  m_fCachedAttack = p.fAttack;
  m_fAttackCoef = VX::FX::SmoothingCoef(p.fAttack, kTimeK, m_fSampleRate);
  m_fCachedRelease = p.fRelease;
  m_fReleaseCoef = VX::FX::SmoothingCoef(p.fRelease, kTimeK, m_fSampleRate);
  m_bObjectMode = io_format.channelConfig.eConfigType == VX_ChannelConfigType_Objects;
  if (m_bObjectMode)
    m_uNumProcessedChannels = 1;
  else
    m_uNumProcessedChannels = m_uNumChannels - ((io_format.channelConfig.HasLFE() && !m_bProcessLFE) ? 1 : 0);
  // One detector for linked channels, else one per processed channel. A 5.1 bus without LFE
  // processing has 5 channels, so it gets 5 side chains unlinked and 1 linked. Object mode gets 1
  // either way, shared by all objects.
  m_uNumSideChain = m_bChannelLink ? 1 : m_uNumProcessedChannels;
  // An unlinked bus whose sole channel is an unprocessed LFE needs no state, and nothing is
  // allocated.
  if (m_uNumSideChain) {
    m_pSideChain = static_cast<VxDynamicsSideChain*>(
        in_pAllocator->Malloc(sizeof(VxDynamicsSideChain) * m_uNumSideChain, __FILE__, __LINE__));
    if (!m_pSideChain) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < m_uNumSideChain; ++i) new (&m_pSideChain[i]) VxDynamicsSideChain();
  }
  m_fMeanSquareCoef = expf(-kMeanSquareK / m_fSampleRate);
  // Starting at the current setting keeps the first frame from ramping up from some other gain.
  m_fPrevOutputGain = p.fOutputGain;
  return VX_Success;
}

VXRESULT CVxDynamicsFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  // The side chains go first, while the object that holds their pointer still exists.
  if (m_pSideChain) in_pAllocator->Free(m_pSideChain);
  m_pSideChain = nullptr;
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

// Clears the detectors only; coefficients and the last output gain stay as they are.
VXRESULT CVxDynamicsFX::Reset() {
  for (VxUInt32 i = 0; i < m_uNumSideChain; ++i) m_pSideChain[i] = VxDynamicsSideChain();
  return VX_Success;
}

VXRESULT CVxDynamicsFX::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  VX::FX::GetInPlaceEffectInfo(out_rPluginInfo);
  out_rPluginInfo.bProcessesObjects = true;
  // Matches Execute, which multiplies the incoming cumulative gain into an object's samples itself
  // and then replaces it.
  out_rPluginInfo.bAppliesObjectGain = true;
  return VX_Success;
}

// Gathers one frame's settings for the curve functions. It copies the smoothing coefficients, so
// Execute must refresh those before calling it.
VX::FX::DynamicsCurve CVxDynamicsFX::Curve() const {
  const VxReal32 fRatio = VX::FX::SanitizeRatio(m_pParams->m_params.fRatio);
  VX::FX::DynamicsCurve c;
  c.fThreshold = m_pParams->m_params.fThreshold;
  // Multiplied by the dB distance from the threshold this yields the gain change: a ratio of 4
  // gives −0.75 for the compressor and 3 for the expander.
  c.fRatioFactor = m_eKind == Kind_Compressor ? 1.0f / fRatio - 1.0f : fRatio - 1.0f;
  c.fAttackCoef = m_fAttackCoef;
  c.fReleaseCoef = m_fReleaseCoef;
  c.fMeanSquareCoef = m_fMeanSquareCoef;
  return c;
}

// Leaving out the LFE by dropping the count by one relies on it being the last channel. The test
// on n keeps an empty buffer from wrapping to a huge count.
VxUInt32 CVxDynamicsFX::ProcessedChannelsOf(const VxAudioBuffer* in_pBuffer) const {
  const VxUInt32 n = in_pBuffer->NumChannels();
  return (n && in_pBuffer->HasLFE() && !m_bProcessLFE) ? n - 1 : n;
}

// Gives each channel its own detector and gain. A mono buffer comes here even when channels are
// linked, and uses side chain 0.
void CVxDynamicsFX::Process(VxAudioBuffer* io_pBuffer, const VX::FX::DynamicsCurve& in_curve, VxUInt32 in_uChannels) {
  VX_ASSERT(in_uChannels <= m_uNumSideChain);
  const CurveFunc pCurve = m_eKind == Kind_Compressor ? VX::FX::ExecuteCompression : VX::FX::ExecuteExpansion;
  const VxUInt32 uFrames = io_pBuffer->uValidFrames;
  VxReal32 scratch[kChunk];
  for (VxUInt32 c = 0; c < in_uChannels && c < m_uNumSideChain; ++c) {
    VxReal32* pChannel = io_pBuffer->GetChannel(c);
    for (VxUInt32 k0 = 0; k0 < uFrames; k0 += kChunk) {
      // The last block takes what is left: 1000 frames run as 256, 256, 256 and 232.
      const VxUInt32 n = uFrames - k0 < kChunk ? uFrames - k0 : kChunk;
      for (VxUInt32 k = 0; k < n; ++k) scratch[k] = pChannel[k0 + k] * pChannel[k0 + k];
      pCurve(scratch, n, m_pSideChain[c], in_curve);
      MultiplyByGains(pChannel + k0, scratch, n);
    }
  }
}

// Applies one gain curve to all processed channels, which keeps the balance between them. All
// squares of a block are gathered before any channel is multiplied, since the gains go into the
// same samples.
void CVxDynamicsFX::ProcessLinked(VxAudioBuffer* io_pBuffer, const VX::FX::DynamicsCurve& in_curve,
                                  VxUInt32 in_uChannels) {
  VX_ASSERT(m_uNumSideChain == 1);
  const CurveFunc pCurve = m_eKind == Kind_Compressor ? VX::FX::ExecuteCompression : VX::FX::ExecuteExpansion;
  const VxUInt32 uFrames = io_pBuffer->uValidFrames;
  // An ambisonic field's level is its omnidirectional channel's.
  const VxUInt32 uDetected =
      io_pBuffer->GetChannelConfig().eConfigType == VX_ChannelConfigType_Ambisonic ? 1 : in_uChannels;
  VxReal32 scratch[kChunk];
  for (VxUInt32 k0 = 0; k0 < uFrames; k0 += kChunk) {
    const VxUInt32 n = uFrames - k0 < kChunk ? uFrames - k0 : kChunk;
    for (VxUInt32 k = 0; k < n; ++k) scratch[k] = 0.0f;
    // The powers are summed, not averaged: two equal channels read 3 dB above one, so the
    // threshold is met sooner.
    for (VxUInt32 c = 0; c < uDetected; ++c) AddSquares(scratch, io_pBuffer->GetChannel(c) + k0, n);
    pCurve(scratch, n, m_pSideChain[0], in_curve);
    for (VxUInt32 c = 0; c < in_uChannels; ++c) MultiplyByGains(io_pBuffer->GetChannel(c) + k0, scratch, n);
  }
}

// Treats all objects as one linked signal: their powers add up into one detector and each gets the
// same gains. Detection covers only the valid frames, while the gains are applied up to each
// buffer's full length.
void CVxDynamicsFX::ProcessMultiObjects(const VxAudioObjects& io_objects, const VX::FX::DynamicsCurve& in_curve) {
  VX_ASSERT(m_uNumSideChain == 1);
  const CurveFunc pCurve = m_eKind == Kind_Compressor ? VX::FX::ExecuteCompression : VX::FX::ExecuteExpansion;
  // Every object buffer of a bus is one frame long (the host's buffer length).
  VxUInt32 uSamples = 0;
  for (VxUInt32 i = 0; i < io_objects.uNumObjects; ++i) {
    // Full lengths, not valid ones, set the span, so the detector keeps moving as if on silence
    // where objects have run out of frames.
    const VxUInt32 u = io_objects.ppObjectBuffers[i]->MaxFrames();
    uSamples = u > uSamples ? u : uSamples;
  }
  VxReal32 scratch[kChunk];
  for (VxUInt32 k0 = 0; k0 < uSamples; k0 += kChunk) {
    const VxUInt32 n = uSamples - k0 < kChunk ? uSamples - k0 : kChunk;
    for (VxUInt32 k = 0; k < n; ++k) scratch[k] = 0.0f;
    for (VxUInt32 i = 0; i < io_objects.uNumObjects; ++i) {
      VxAudioBuffer* pBuffer = io_objects.ppObjectBuffers[i];
      const VxUInt32 uValid = pBuffer->uValidFrames;
      if (k0 >= uValid) continue;
      // With 300 valid frames the second block adds 44 samples; the rest of its scratch stays at
      // zero.
      const VxUInt32 m = uValid - k0 < n ? uValid - k0 : n;
      for (VxUInt32 c = 0, nc = ProcessedChannelsOf(pBuffer); c < nc; ++c) AddSquares(scratch, pBuffer->GetChannel(c) + k0, m);
    }
    pCurve(scratch, n, m_pSideChain[0], in_curve);
    for (VxUInt32 i = 0; i < io_objects.uNumObjects; ++i) {
      VxAudioBuffer* pBuffer = io_objects.ppObjectBuffers[i];
      const VxUInt32 uMax = pBuffer->MaxFrames();
      if (k0 >= uMax) continue;
      const VxUInt32 m = uMax - k0 < n ? uMax - k0 : n;
      for (VxUInt32 c = 0, nc = ProcessedChannelsOf(pBuffer); c < nc; ++c) MultiplyByGains(pBuffer->GetChannel(c) + k0, scratch, m);
    }
  }
}

// Writes one peak per processed channel, in object order and then channel order. Execute calls it
// before and after processing, and the gain ramp is included because part of the level may still
// sit in an object's cumulative gain and not in its samples. out_pPeaks must have room for the
// channel count Execute works out.
void CVxDynamicsFX::MeasurePeaks(const VxAudioObjects& in_objects, VxReal32* out_pPeaks) const {
  VxUInt32 uOut = 0;
  if (m_bObjectMode) {
    for (VxUInt32 i = 0; i < in_objects.uNumObjects; ++i) {
      const VxAudioBuffer* pBuffer = in_objects.ppObjectBuffers[i];
      const VxRamp gain = GainOf(in_objects.ppObjects ? in_objects.ppObjects[i] : nullptr);
      for (VxUInt32 c = 0, nc = ProcessedChannelsOf(pBuffer); c < nc; ++c)
        out_pPeaks[uOut++] = RampedPeak(pBuffer->GetChannel(c), pBuffer->uValidFrames, gain);
    }
    return;
  }
  const VxAudioBuffer* pBuffer = in_objects.ppObjectBuffers[0];
  const VxRamp gain = GainOf(in_objects.ppObjects ? in_objects.ppObjects[0] : nullptr);
  const VxUInt32 nc = m_uNumProcessedChannels < pBuffer->NumChannels() ? m_uNumProcessedChannels : pBuffer->NumChannels();
  for (VxUInt32 c = 0; c < nc; ++c) out_pPeaks[c] = RampedPeak(pBuffer->GetChannel(c), pBuffer->uValidFrames, gain);
}

void CVxDynamicsFX::Execute(const VxAudioObjects& io_objects) {
  const VxUInt32 uNum = io_objects.uNumObjects;
  // A single buffer without valid frames leaves the detectors untouched; with several objects
  // processing goes on even if some are empty.
  if (uNum == 0 || (uNum == 1 && io_objects.ppObjectBuffers[0]->uValidFrames == 0)) return;
  VxAudioObject* const* ppObjects = io_objects.ppObjects;
  auto objectAt = [ppObjects](VxUInt32 i) -> VxAudioObject* { return ppObjects ? ppObjects[i] : nullptr; };

  // Metering: how many channels the record carries, and the record in the frame's scratch memory
  // (its size follows the bus's object count: never on a worker's stack).
  VxUInt32 uMeterChannels = 0;
  VxChannelConfig meterConfig;
  VxReal32* pRecord = nullptr;
  if (m_pContext && m_pContext->CanPostMonitorData()) {
    if (m_bObjectMode) {
      for (VxUInt32 i = 0; i < uNum; ++i) uMeterChannels += ProcessedChannelsOf(io_objects.ppObjectBuffers[i]);
      meterConfig.SetAnonymous(uMeterChannels);
    } else {
      const VxChannelConfig config = io_objects.ppObjectBuffers[0]->GetChannelConfig();
      meterConfig = m_bProcessLFE ? config : config.RemoveLFE();
      uMeterChannels = m_uNumProcessedChannels < config.uNumChannels ? m_uNumProcessedChannels : config.uNumChannels;
      VX_ASSERT(meterConfig.uNumChannels == uMeterChannels);
    }
    // Layout in 4-byte words: channel configuration, side-chain count, input peaks, output peaks,
    // one gain change per side chain. For 2 channels and 2 side chains that is 8 + 16 + 8 = 32
    // bytes.
    pRecord = static_cast<VxReal32*>(VX::TempAlloc::Malign(VX::TempAlloc::Type_AudioRender,
                                                           VX::TempAlloc::Lifetime_Current,
                                                           8 + 8 * (size_t)uMeterChannels + 4 * (size_t)m_uNumSideChain,
                                                           4, "DynamicsMeter"));
    // Input peaks have to be taken now, before the gains below overwrite the samples. If the
    // memory cannot be had, the audio is still processed and only the metering is skipped.
    if (pRecord) MeasurePeaks(io_objects, pRecord + 2);
  }

  const VxDynamicsFXParamsStruct& p = m_pParams->m_params;
  // The exponential is recomputed only when the parameter has changed.
  if (p.fAttack != m_fCachedAttack) {
    m_fCachedAttack = p.fAttack;
    m_fAttackCoef = VX::FX::SmoothingCoef(p.fAttack, kTimeK, m_fSampleRate);
  }
  if (p.fRelease != m_fCachedRelease) {
    m_fCachedRelease = p.fRelease;
    m_fReleaseCoef = VX::FX::SmoothingCoef(p.fRelease, kTimeK, m_fSampleRate);
  }

  // The incoming gain of real audio objects goes into their samples, so that detection sees the
  // true level.
  for (VxUInt32 i = 0; i < uNum; ++i) {
    VxAudioObject* pObject = objectAt(i);
    // The LFE is included even when it is not processed: the cumulative gain is replaced further
    // down, so a channel skipped here would lose its object's gain.
    if (IsAudioObject(pObject))
      VX::DSP::ApplyGain(io_objects.ppObjectBuffers[i], pObject->cumulativeGain.fPrev, pObject->cumulativeGain.fNext, true);
  }

  const VX::FX::DynamicsCurve curve = Curve();
  if (m_bObjectMode) {
    ProcessMultiObjects(io_objects, curve);
  } else {
    VxAudioBuffer* pBuffer = io_objects.ppObjectBuffers[0];
    // Takes the smaller of the two counts, so neither the side chains nor the buffer's channels
    // are overrun if the buffer differs from the format given to Init.
    const VxUInt32 uChannels = m_uNumProcessedChannels < pBuffer->NumChannels() ? m_uNumProcessedChannels : pBuffer->NumChannels();
    if (m_bChannelLink && pBuffer->NumChannels() > 1)
      ProcessLinked(pBuffer, curve, uChannels);
    else
      Process(pBuffer, curve, uChannels);
  }

  // The output gain: into the samples of plain buffers (and of objects whose LFE must stay
  // untouched), else handed on with the object as its cumulative gain.
  const VxReal32 fGain = p.fOutputGain;
  for (VxUInt32 i = 0; i < uNum; ++i) {
    VxAudioBuffer* pBuffer = io_objects.ppObjectBuffers[i];
    VxAudioObject* pObject = objectAt(i);
    if (!IsAudioObject(pObject)) {
      // Ramping from the last frame's gain to the new one avoids a step when the parameter moves.
      VX::DSP::ApplyGain(pBuffer, m_fPrevOutputGain, fGain, m_bProcessLFE);
      SetGain(pObject, VxRamp(1.0f, 1.0f));
    } else if (m_bProcessLFE || !pBuffer->HasLFE()) {
      // Replaces the incoming gain instead of multiplying by it, as that one is already in the
      // samples.
      SetGain(pObject, VxRamp(m_fPrevOutputGain, fGain));
    } else {
      // A cumulative gain covers the whole object and cannot spare one channel, so here the gain
      // goes into the other channels and the object is handed on at unity.
      VX::DSP::ApplyGain(pBuffer, m_fPrevOutputGain, fGain, false);
      SetGain(pObject, VxRamp(1.0f, 1.0f));
    }
  }
  // Updated only after the loop, so that every object ramps from the same starting gain.
  m_fPrevOutputGain = fGain;

  if (pRecord) {
    // Taken after the output gain, so the peaks include it whether it went into the samples or
    // into the object's ramp.
    MeasurePeaks(io_objects, pRecord + 2 + uMeterChannels);
    const VxReal32 fFactor = curve.fRatioFactor;
    VxReal32* pReductions = pRecord + 2 + 2 * uMeterChannels;
    // The compressor's reduction comes out negative, the expander's attenuation positive.
    for (VxUInt32 i = 0; i < m_uNumSideChain; ++i) pReductions[i] = m_pSideChain[i].fLevelDb * fFactor;
    const VxUInt32 uWord = meterConfig.Serialize();
    // The two header words are integers stored bit for bit in the float record, without
    // conversion.
    std::memcpy(pRecord, &uWord, 4);
    std::memcpy(pRecord + 1, &m_uNumSideChain, 4);
    m_pContext->PostMonitorData(pRecord, 8 + 8 * uMeterChannels + 4 * m_uNumSideChain);
  }
}
