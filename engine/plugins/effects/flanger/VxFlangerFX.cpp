/*
 * Runs each processed channel through its own comb, in place, and blends the result with a saved
 * dry copy. Execute takes the host's settings into m_cur, rebuilds combs or oscillators if the
 * layout calls for it, passes new coefficients on, then processes. m_prev keeps the settings of
 * the last processed buffer, so that gains and depth move from old to new across the next one.
 * Init must come first, then Reset, because the combs' Init does not clear their delay lines.
 */
#include "plugins/effects/flanger/VxFlangerFX.h"

#include <cstring>
#include <new>

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxChannelRouting.h"
#include "plugins/effects/common/VxMix2.h"
#include "plugins/effects/common/VxModFxParamUtils.h"

namespace {
constexpr VxUInt32 kMinProcessedFrames = 32;

// The depth that sets the excursion and scales the oscillator: 0 without the LFO, and within
// 0 to 1 whatever the block said (beyond, the swing would pass the write position).
VxReal32 EffectiveDepth(const VxFlangerFXParams& in_p) {
  if (!in_p.bEnableLFO) return 0.0f;
  // A NaN fails the first comparison and gives 0.
  return in_p.fModDepth > 0.0f ? (in_p.fModDepth < 1.0f ? in_p.fModDepth : 1.0f) : 0.0f;
}
}  // namespace

VX::IVxPlugin* CreateVxFlangerFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxFlangerFX>(in_pAllocator, __FILE__, __LINE__);
}

VxUInt32 CVxFlangerFX::DelayFrames() const {
  // Reads m_cur, which must be loaded first. The default 3 ms at 48000 Hz gives 144 frames.
  return VX::FX::TruncToU32(m_cur.fDelayTime * 0.001f * (VxReal32)m_uSampleRate);
}

VXRESULT CVxFlangerFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                            VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pParams = static_cast<CVxFlangerFXParams*>(in_pParams);
  m_cur = m_pParams->m_params;
  m_cur.fModDepth = EffectiveDepth(m_cur);
  // Equal old and new settings make the first buffer start at its target gains instead of sliding
  // towards them.
  m_prev = m_cur;
  m_pParams->SetDirty(false);
  m_pContext = in_pContext;
  m_pAllocator = in_pAllocator;
  m_uSampleRate = io_format.uSampleRate;
  const VxChannelConfig config =
      VX::FX::ReduceConfig(io_format.channelConfig, m_cur.bProcessCenter, m_cur.bProcessLFE);
  VXRESULT eResult = InitUniCombs(config);
  if (eResult == VX_Success) eResult = InitLFO(config);
  return eResult;
}

VXRESULT CVxFlangerFX::InitUniCombs(VxChannelConfig in_config) {
  TermUniCombs();
  if (in_config.uNumChannels == 0) return VX_Success;
  void* p = m_pAllocator->Malloc(sizeof(DSP::UniComb) * in_config.uNumChannels, __FILE__, __LINE__);
  if (!p) return VX_InsufficientMemory;
  m_pCombs = static_cast<DSP::UniComb*>(p);
  m_uNumCombs = in_config.uNumChannels;
  m_fCombDelayTime = m_cur.fDelayTime;
  // All combs are constructed before the first Init, so that if one fails, TermUniCombs can still
  // walk the whole array.
  for (VxUInt32 c = 0; c < m_uNumCombs; ++c) new (&m_pCombs[c]) DSP::UniComb();
  for (VxUInt32 c = 0; c < m_uNumCombs; ++c) {
    const VXRESULT eResult = m_pCombs[c].Init(m_pAllocator, DelayFrames(), m_cur.comb.fFeedback,
                                              m_cur.comb.fFeedForward, m_cur.comb.fBlend, m_cur.fModDepth);
    if (eResult != VX_Success) return eResult;  // what was allocated stays for Term
  }
  return VX_Success;
}

void CVxFlangerFX::TermUniCombs() {
  if (m_pCombs) {
    // Each comb gives its delay line back before the array that holds the combs is freed.
    for (VxUInt32 c = 0; c < m_uNumCombs; ++c) m_pCombs[c].Term(m_pAllocator);
    m_pAllocator->Free(m_pCombs);
  }
  m_pCombs = nullptr;
  m_uNumCombs = 0;
}

VXRESULT CVxFlangerFX::InitLFO(VxChannelConfig in_config) {
  m_lfo.Term(m_pAllocator);
  // Recorded even when no oscillator is set up, since Execute compares it with the current setting
  // to detect a switch.
  m_bLFOEnabled = m_cur.bEnableLFO;
  if (!m_cur.bEnableLFO || in_config.uNumChannels == 0) return VX_Success;
  return m_lfo.Setup(m_pAllocator, VX::FX::GlobalContextOf(m_pContext), in_config, (VxReal32)m_uSampleRate,
                     m_cur.lfoParams, m_cur.phaseParams);
}

VXRESULT CVxFlangerFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  m_pAllocator = in_pAllocator;
  TermUniCombs();
  m_lfo.Term(in_pAllocator);
  // Must stay last: it destroys this object, so no member may be touched afterwards.
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxFlangerFX::Reset() {
  // Clears the delay lines and write positions; the oscillators keep their state.
  for (VxUInt32 c = 0; c < m_uNumCombs; ++c) m_pCombs[c].Reset();
  return VX_Success;
}

void CVxFlangerFX::Execute(VxAudioBuffer* io_pBuffer) {
  m_cur = m_pParams->m_params;
  // m_cur was copied first and still carries the flags, which the tests below rely on.
  m_pParams->SetDirty(false);
  m_cur.fModDepth = EffectiveDepth(m_cur);
  const VxChannelConfig bufferConfig = io_pBuffer->GetChannelConfig();

  if (m_cur.bHasLayoutChanged || m_bRebuildPending) {
    const VxChannelConfig config = VX::FX::ReduceConfig(bufferConfig, m_cur.bProcessCenter, m_cur.bProcessLFE);
    // A layout flag alone rebuilds nothing. A new channel count renews both oscillators and combs,
    // a new delay time only the combs, and a switched LFO only the oscillators.
    const bool bCountChanged = config.uNumChannels != m_uNumCombs;
    VXRESULT eResult = VX_Success;
    if (m_bRebuildPending || bCountChanged || m_cur.bEnableLFO != m_bLFOEnabled) eResult = InitLFO(config);
    if (eResult == VX_Success &&
        (m_bRebuildPending || bCountChanged || m_cur.fDelayTime != m_fCombDelayTime)) {
      eResult = InitUniCombs(config);
      // The new delay lines hold whatever the allocator returned and would be heard if they were
      // not zeroed.
      if (eResult == VX_Success) Reset();
    }
    if (eResult != VX_Success) {
      // Nothing half-built is kept: no comb, no oscillator, the buffer passes, and everything is
      // built again next frame.
      TermUniCombs();
      m_lfo.Term(m_pAllocator);
      m_bRebuildPending = true;
      return;
    }
    m_bRebuildPending = false;
  }
  if (m_cur.bHasChanged) {
    for (VxUInt32 c = 0; c < m_uNumCombs; ++c)
      m_pCombs[c].SetParams(m_cur.comb.fFeedback, m_cur.comb.fFeedForward, m_cur.comb.fBlend, m_cur.fModDepth);
    if (m_cur.bEnableLFO) m_lfo.SetParams((VxReal32)m_uSampleRate, m_cur.lfoParams);
  }
  // This return and the ones below leave m_prev alone, so the next processed buffer starts from
  // the settings last applied.
  if (m_uNumCombs == 0) return;

  m_tail.HandleTail(io_pBuffer, DelayFrames());
  // Read after the tail handler has had the buffer, so that a change it makes to the valid count
  // is respected.
  const VxUInt32 N = io_pBuffer->uValidFrames;
  if (N < kMinProcessedFrames || !io_pBuffer->HasData()) return;

  VxReal32* pDry = static_cast<VxReal32*>(
      m_pAllocator->Malign(sizeof(VxReal32) * io_pBuffer->MaxFrames(), 16, __FILE__, __LINE__));
  if (!pDry) return;
  VxReal32* pLFO = nullptr;
  // If this allocation fails the buffer is still processed: pLFO stays null and the combs read at
  // their fixed delay.
  if (m_cur.bEnableLFO && m_lfo.GetNumChannels() > 0)
    pLFO = static_cast<VxReal32*>(m_pAllocator->Malign(sizeof(VxReal32) * N, 16, __FILE__, __LINE__));

  // The output gain is folded into both weights, so one mixing pass applies gain and mix together.
  // A gain of 2 with a mix of 0.75 gives 1.5 wet and 0.5 dry.
  const VxReal32 fWetPrev = m_prev.fOutputGain * m_prev.fWetDryMix, fWetCur = m_cur.fOutputGain * m_cur.fWetDryMix;
  const VxReal32 fDryPrev = m_prev.fOutputGain * (1.0f - m_prev.fWetDryMix);
  const VxReal32 fDryCur = m_cur.fOutputGain * (1.0f - m_cur.fWetDryMix);
  FlangerOutputPolicy policy;
  VxUInt32 k = 0;
  for (VxUInt32 c = 0; c < bufferConfig.uNumChannels && k < m_uNumCombs; ++c, ++k) {
    if (VX::FX::IsSkippedChannel(bufferConfig, c, m_cur.bProcessCenter, m_cur.bProcessLFE)) {
      // Cancels the loop's increment, so a skipped channel uses up no comb. If channel 2 is
      // skipped at k = 2, channel 3 still gets comb 2. At k = 0 the unsigned value wraps round and
      // the increment brings it back to 0.
      --k;
      continue;
    }
    VxReal32* pChannel = io_pBuffer->GetChannel(c);
    const bool bModulated = pLFO && k < m_lfo.GetNumChannels();
    if (bModulated)
      m_lfo.GetChannel(k).ProduceBuffer(pLFO, N, m_cur.fModDepth, m_prev.fModDepth, m_cur.lfoParams.fPWM, policy);
    // The comb overwrites the channel in place, so the dry signal has to be saved first.
    std::memcpy(pDry, pChannel, sizeof(VxReal32) * N);
    m_pCombs[k].ProcessBuffer(pChannel, N, bModulated ? pLFO : nullptr);
    VX::DSP::Mix2Interp(pChannel, pDry, fWetPrev, fWetCur, fDryPrev, fDryCur, N);
  }
  if (pLFO) m_pAllocator->Free(pLFO);
  m_pAllocator->Free(pDry);
  m_prev = m_cur;
}
