/*
 * Stretches and pitch-shifts audio by passing each buffer to one of two vocoders, phase-gradient
 * or classic, as the parameters select. Init draws the random offsets and sets up the selected
 * vocoder. Execute fetches the parameters, rebuilds the vocoder when its window size, kind or
 * stereo mode changes, runs it and applies the output gain. m_prevParams holds the values last
 * applied and serves the change check, the neutral count and the gain ramp. Without a working
 * vocoder or scratch memory, Bypass copies the audio through unstretched.
 */
#include "plugins/effects/timestretch/VxTimeStretchFX.h"

#include <cmath>
#include <cstring>

#include "base/VxAudioFormat.h"
#include "dsp/VxApplyGain.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "soundengine/VxGlobalPluginContext.h"

namespace {
constexpr VxUInt8 kNeutralFramesBeforePassThrough = 8;

VxReal32 Clamp(VxReal32 in_f, VxReal32 in_lo, VxReal32 in_hi) { return VX::FX::ClampParam(in_f, in_lo, in_hi); }
}  // namespace

VX::IVxPlugin* CreateVxTimeStretchFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxTimeStretchFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxTimeStretchFX::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  out_rPluginInfo.eType = VxPluginTypeEffect;
  out_rPluginInfo.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
  out_rPluginInfo.bIsInPlace = false;
  out_rPluginInfo.bChangesRate = true;
  return VX_Success;
}

VXRESULT CVxTimeStretchFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pParams = static_cast<CVxTimeStretchFXParams*>(in_pParams);
  m_pAllocator = in_pAllocator;
  m_uNumChannels = io_format.channelConfig.uNumChannels;
  m_uSampleRate = io_format.uSampleRate;
  m_pParams->GetParams(&m_params);
  // Starting with equal sets means the first Execute sees no change to rebuild for and its gain
  // does not ramp.
  m_prevParams = m_params;
  // One draw from the engine's generator seeds both offsets and the phase-gradient vocoder's
  // random phases.
  VX::IVxGlobalPluginContext* pGlobal = in_pContext ? in_pContext->GlobalContext() : nullptr;
  // Without a global context the seed is 0, which gives the same random values each time.
  const VxUInt32 r = pGlobal ? pGlobal->Random() : 0u;
  VX::DSP::CVxRandomValues rng(r);
  const VxUInt32 x1 = rng.Next(), x2 = rng.Next();
  // The factor is 2^-31, so a draw maps to −1 to 1: with a random range of 20, a draw of 2^30
  // gives 0.5 − 1 = −0.5 and an offset of −10 points. Execute does not draw again, so the offset
  // holds while the parameters move.
  m_fRandomStretchPct = m_params.fTimeStretchRandomPct * ((VxReal32)x1 * 4.656612873e-10f - 1.0f);
  m_fRandomPitchCents = m_params.fPitchRandomCents * ((VxReal32)x2 * 4.656612873e-10f - 1.0f);
  m_random.SetState(x2);
  m_iStereoMode = m_params.iStereoMode;
  m_uNeutralFrames = 0;
  m_bCountingNeutral = false;
  m_fSkipFraction = 0.0f;
  return InitVocoder(m_params);
}

VXRESULT CVxTimeStretchFX::InitVocoder(const VxTimeStretchFXParams& in_params) {
  // Only the selected vocoder is initialised, which is why Execute picks its FFT size and ready
  // check by the same flag.
  if (in_params.bPhaseGradient)
    return m_phaseGradient.Init(m_pAllocator, m_uNumChannels, m_uSampleRate, in_params.uWindowSize, 0, &m_random,
                                in_params.iStereoMode == 1);
  return m_classic.Init(m_pAllocator, m_uNumChannels, m_uSampleRate, in_params.uWindowSize, 0);
}

// Both are terminated whichever is in use, because by the time of a rebuild m_params may already
// name the other kind.
void CVxTimeStretchFX::TermVocoders() {
  m_phaseGradient.Term(m_pAllocator);
  m_classic.Term(m_pAllocator);
}

void CVxTimeStretchFX::ResetVocoders() {
  m_phaseGradient.Reset(true);
  m_classic.Reset(false, true);
}

VXRESULT CVxTimeStretchFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  // The vocoders' memory goes back first, as the next call destroys this object.
  TermVocoders();
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxTimeStretchFX::Reset() {
  ResetVocoders();
  return VX_Success;
}

VxReal32 CVxTimeStretchFX::EffectiveStretch(const VxTimeStretchFXParams& in_params) const {
  // The clamp comes after the offset: 1590 + 20 gives 1600. The lower limit also keeps the
  // divisions by the stretch in TimeSkip and Execute away from zero.
  return Clamp(in_params.fTimeStretchPct + m_fRandomStretchPct, 25.0f, 1600.0f);
}

VxReal32 CVxTimeStretchFX::EffectivePitch(const VxTimeStretchFXParams& in_params) const {
  return Clamp(in_params.fPitchCents + m_fRandomPitchCents, -2400.0f, 2400.0f);
}

VXRESULT CVxTimeStretchFX::TimeSkip(VxUInt32& io_uFrames) {
  if (io_uFrames == 0) return VX_NoMoreData;
  // Converts output frames to input frames and carries the fraction, so repeated skips do not
  // drift. At 150 %, 1000 frames need 666.67: the first call returns 666 and carries 0.67, and the
  // next returns 667.
  const double x = (double)io_uFrames * 100.0 / (double)EffectiveStretch(m_params) + (double)m_fSkipFraction;
  const double whole = std::floor(x);
  io_uFrames = (VxUInt32)whole;
  m_fSkipFraction = (VxReal32)(x - whole);
  return VX_DataReady;
}

// Appends to what the output already holds and takes the copied frames off the input's count;
// frames that do not fit stay there. With room for 512, 100 already valid and 600 coming in, 412
// are copied and 188 remain. The end is passed on only once the input is empty.
void CVxTimeStretchFX::Bypass(VxAudioBuffer* io_pIn, VxUInt32 in_uInOffset, VxAudioBuffer* io_pOut) {
  const VxUInt32 uRoom = io_pOut->MaxFrames() > io_pOut->uValidFrames ? io_pOut->MaxFrames() - io_pOut->uValidFrames : 0u;
  const VxUInt32 n = io_pIn->uValidFrames < uRoom ? io_pIn->uValidFrames : uRoom;
  const VxUInt32 uChannels = io_pIn->NumChannels() < io_pOut->NumChannels() ? io_pIn->NumChannels() : io_pOut->NumChannels();
  if (n && io_pIn->HasData() && io_pOut->HasData())
    for (VxUInt32 c = 0; c < uChannels; ++c)
      std::memcpy(io_pOut->GetChannel(c) + io_pOut->uValidFrames, io_pIn->GetChannel(c) + in_uInOffset, sizeof(VxReal32) * n);
  io_pOut->uValidFrames = (VxUInt16)(io_pOut->uValidFrames + n);
  io_pIn->uValidFrames = (VxUInt16)(io_pIn->uValidFrames - n);
  if (io_pIn->eState == VX_NoMoreData && io_pIn->uValidFrames == 0)
    io_pOut->eState = VX_NoMoreData;
  else
    io_pOut->eState = io_pOut->uValidFrames == io_pOut->MaxFrames() ? VX_DataReady : VX_DataNeeded;
}

void CVxTimeStretchFX::Execute(VxAudioBuffer* in_pInput, VxUInt32 in_uInputOffset, VxAudioBuffer* out_pOutput) {
  VX_ASSERT(m_uNumChannels == in_pInput->NumChannels() && "m_FXInfo.uNumChannels == in_pBuffer->NumChannels()");
  VX_ASSERT(m_uNumChannels == out_pOutput->NumChannels() && "m_FXInfo.uNumChannels == out_pBuffer->NumChannels()");
  // The carried fraction belongs to an unbroken run of skips, so processing audio drops it.
  m_fSkipFraction = 0.0f;
  m_pParams->GetParams(&m_params);
  if (m_params.uWindowSize != m_prevParams.uWindowSize || m_params.bPhaseGradient != m_prevParams.bPhaseGradient ||
      m_params.iStereoMode != m_prevParams.iStereoMode) {
    TermVocoders();
    if (InitVocoder(m_params) != VX_Success) {
      // A size the vocoders refuse, or no memory: the audio passes unstretched, and the change
      // is tried again next frame.
      TermVocoders();
      Bypass(in_pInput, in_uInputOffset, out_pOutput);
      return;
    }
    ResetVocoders();
    // Only the three fields that force a rebuild are taken over. The old stretch, pitch and gain
    // are still needed for the neutral test and the gain ramp below.
    m_prevParams.uWindowSize = m_params.uWindowSize;
    m_prevParams.bPhaseGradient = m_params.bPhaseGradient;
    m_prevParams.iStereoMode = m_params.iStereoMode;
  }
  const bool bGradient = m_params.bPhaseGradient;
  const VxUInt32 N = bGradient ? m_phaseGradient.FFTSize() : m_classic.FFTSize();
  // With no parameter change nothing is rebuilt above, so a vocoder that is not set up is caught
  // here.
  if (!(bGradient ? m_phaseGradient.IsInitialized() : m_classic.IsInitialized())) {
    Bypass(in_pInput, in_uInputOffset, out_pOutput);
    return;
  }
  const VxReal32 S = EffectiveStretch(m_params), P = EffectivePitch(m_params);
  VxUInt32 k = 0;
  // Both values include the random offsets, so settings of 100 % and 0 cents are not neutral when
  // an offset is nonzero.
  if (S != 100.0f || P != 0.0f) {
    m_uNeutralFrames = 0;
    m_bCountingNeutral = false;
  } else if (EffectiveStretch(m_prevParams) != 100.0f || EffectivePitch(m_prevParams) != 0.0f) {
    // m_prevParams moves on only when an output buffer completes, so calls before that come
    // through here again and the count stays at 1.
    m_bCountingNeutral = true;
    k = m_uNeutralFrames = 1;
  } else {
    // Counts only after a return from non-neutral values; an effect that has been neutral since
    // Init stays at 0 and never triggers the restart.
    if (m_bCountingNeutral) ++m_uNeutralFrames;
    k = m_uNeutralFrames;
  }
  // On the eighth neutral frame in a row the vocoder restarts its phases, which at a neutral
  // ratio puts it into pass-through until the parameters change.
  const bool bInit = k == kNeutralFramesBeforePassThrough;
  if (bInit) {
    m_uNeutralFrames = 0;
    m_bCountingNeutral = false;
  }
  VxReal32* pScratch = static_cast<VxReal32*>(m_pAllocator->Malign(sizeof(VxReal32) * (size_t)N, 16, __FILE__, __LINE__));
  if (!pScratch) {
    Bypass(in_pInput, in_uInputOffset, out_pOutput);
    return;
  }
  // Input advance per unit of output: a stretch of 200 % gives 0.5.
  const VxReal32 fAdvance = 100.0f / S;
  // The factor is 1/1200, turning cents into octaves: 1200 cents gives a step of 2, −1200 gives
  // 0.5.
  const VxReal32 fStep = exp2f(P * 0.00083333335f);
  if (bGradient)
    m_phaseGradient.ExecutePVDRWithResampling(in_pInput, in_uInputOffset, out_pOutput, bInit, pScratch, fAdvance, fStep,
                                              m_params.fTolerance);
  else
    m_classic.ExecuteWithResampling(in_pInput, in_uInputOffset, out_pOutput, fAdvance, fStep, bInit, pScratch);
  m_pAllocator->Free(pScratch);
  // A partly filled output waits, so the gain ramp runs once over the completed buffer, and the
  // parameters become the previous ones only then.
  if (out_pOutput->eState == VX_DataReady || out_pOutput->eState == VX_NoMoreData) {
    const VxReal32 g0 = m_prevParams.fOutputGain, g1 = m_params.fOutputGain;
    if (!(g0 == 1.0f && g1 == 1.0f) && out_pOutput->uValidFrames) VX::DSP::ApplyGain(out_pOutput, g0, g1, true);
    m_prevParams = m_params;
  }
}
