/*
 * Delays the front pair and up to two surround pairs through separate stereo delay lines and mixes
 * the result with the dry signal, while the remaining channels take the dry level only. Each
 * Execute copies the parameters, corrects the copy, rebuilds the lines if a delay time changed,
 * and hands Process a scratch area for the line inputs and outputs. Gains ramp from m_prev, the
 * settings of the last processed frame, to m_cur. The change flags live in the borrowed parameter
 * object and may be cleared only after every test that reads them.
 */
#include "plugins/effects/stereodelay/VxStereoDelayFX.h"

#include <cmath>
#include <cstring>

#include "base/VxAudioFormat.h"
#include "dsp/VxApplyGain.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxMix2.h"
#include "plugins/effects/common/VxMix3.h"
#include "plugins/effects/stereodelay/VxStereoDelayFXParams.h"
#include "plugins/effects/common/VxModFxParamUtils.h"

namespace {
// Buffers with fewer valid frames than this leave Process untouched, without even the dry level
// applied.
constexpr VxUInt32 kMinProcessedFrames = 32;
// Upper limit of the computed tail; at 48000 Hz it comes to 2,880,000 frames.
constexpr VxReal32 kMaxTailSeconds = 60.0f;
// Only the left bit of each surround pair is tested; it stands for the whole pair.
constexpr VxUInt32 kSurroundMask = VX_SPEAKER_BACK_LEFT | VX_SPEAKER_SIDE_LEFT;
// The channels the effect does not delay (they take the dry level only).
constexpr VxUInt32 kUndelayedMask = 0x40 | 0x80 | 0x100 | 0xFF800;

// Only reads the flags, so several tests in one frame can look at the same change before Execute
// clears it.
bool AnyChanged(const CVxStereoDelayFXParams& in_params, std::initializer_list<VxUInt32> in_ids) {
  for (VxUInt32 id : in_ids)
    if (in_params.HasChanged(id)) return true;
  return false;
}

// Frame i × the dry ramp alone.
void ApplyDry(VxReal32* io_p, VxReal32 in_fPrev, VxReal32 in_fCur, VxUInt32 in_uFrames) {
  // Equal end points need no ramp, so a steady level takes the constant-gain routine.
  if (in_fPrev == in_fCur)
    VX::DSP::ApplyGain(io_p, in_fCur, in_uFrames);
  else
    VX::DSP::ApplyGainRamp(io_p, in_fPrev, in_fCur, in_uFrames);
}
}  // namespace

VX::IVxPlugin* CreateVxStereoDelayFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxStereoDelayFX>(in_pAllocator, __FILE__, __LINE__);
}

// Works on the effect's own copy, so the host's values survive: switching feedback back on brings
// its old amount back. It needs m_uSampleRate and m_uMaxBufferLength to be set first. With 1024
// frames at 48000 Hz the shortest delay is about 0.0213 s.
void CVxStereoDelayFX::Sanitize(VxStereoDelayFXParams& io_p) const {
  if (!io_p.bEnableFeedback) io_p.StereoDelayParams[0].fFeedback = io_p.StereoDelayParams[1].fFeedback = 0.0f;
  if (!io_p.bEnableCrossFeed) io_p.StereoDelayParams[0].fCrossFeed = io_p.StereoDelayParams[1].fCrossFeed = 0.0f;
  // A line is never shorter than one audio frame (NaN included: the comparison fails).
  const VxReal32 fMin = (VxReal32)m_uMaxBufferLength / (VxReal32)(m_uSampleRate ? m_uSampleRate : 1);
  for (VxStereoDelayChannelParams& c : io_p.StereoDelayParams)
    if (!(c.fDelayTime >= fMin)) c.fDelayTime = fMin;
  // Beyond ±100 the equal-power split would take the root of a negative.
  io_p.fFrontRearBalance = VX::FX::ClampParam(io_p.fFrontRearBalance, -100.0f, 100.0f);
}

void CVxStereoDelayFX::ComputeTailLength() {
  const VxStereoDelayChannelParams* c = m_cur.StereoDelayParams;
  VxReal32 t;
  if (m_cur.bEnableFeedback) {
    t = 0.0f;
    for (int side = 0; side < 2; ++side) {
      // Time for the repeats to fall by 60 dB: each pass costs fDb, so a 0.5 s delay with feedback
      // 0.5 (−6.02 dB) takes 0.5 × 60 / 6.02, about 4.98 s. The −0.1 limit keeps the divisor away
      // from zero when feedback nears 1, and also replaces a NaN. The longer side wins.
      const VxReal32 fDb = 20.0f * log10f(c[side].fFeedback);
      const VxReal32 ts = c[side].fDelayTime * -60.0f / (fDb < -0.1f ? fDb : -0.1f);
      if (ts > t) t = ts;
    }
  } else {
    t = c[0].fDelayTime > c[1].fDelayTime ? c[0].fDelayTime : c[1].fDelayTime;
  }
  if (m_cur.bEnableCrossFeed) {
    // A crossed signal goes through both lines before it is back where it began, so the loss per
    // round is the product of both amounts and the time is the sum of both delays. With 0.25 s on
    // each side and both amounts at 0.5 (−12.04 dB together), this adds 0.5 × 60 / 12.04, about
    // 2.5 s, or twice that with feedback on.
    const VxReal32 fDb = 20.0f * log10f(c[0].fCrossFeed * c[1].fCrossFeed);
    const VxReal32 k = m_cur.bEnableFeedback ? -120.0f : -60.0f;
    t += (c[0].fDelayTime + c[1].fDelayTime) * k / (fDb < -0.1f ? fDb : -0.1f);
  }
  // Written as a negated comparison so that NaN also ends up at the limit and never reaches the
  // integer conversion.
  if (!(t < kMaxTailSeconds)) t = kMaxTailSeconds;
  m_uTailLength = VX::FX::TruncToU32(t * (VxReal32)m_uSampleRate);
}

// Every pair gets the same two delay times. Each is released before it is set up again, which lets
// the same method serve the first set-up and later rebuilds. It stops at the first failure, so
// some pairs may then be new and others old; Execute answers that by releasing them all.
VXRESULT CVxStereoDelayFX::InitLines() {
  const VxReal32 fDelays[2] = {m_cur.StereoDelayParams[0].fDelayTime, m_cur.StereoDelayParams[1].fDelayTime};
  for (VX::DSP::CStereoDelayLine& pair : m_lines) {
    pair.Term(m_pAllocator);
    const VXRESULT eResult = pair.Init(m_pAllocator, fDelays, m_uSampleRate, m_uMaxBufferLength);
    if (eResult != VX_Success) return eResult;
  }
  return VX_Success;
}

void CVxStereoDelayFX::TermLines() {
  for (VX::DSP::CStereoDelayLine& pair : m_lines) pair.Term(m_pAllocator);
}

bool CVxStereoDelayFX::LinesReady() const {
  for (const VX::DSP::CStereoDelayLine& pair : m_lines)
    if (!pair.IsReady()) return false;
  return true;
}

VXRESULT CVxStereoDelayFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  const VxUInt32 uMask = io_format.channelConfig.uChannelMask;
  // Either a front left or a centre channel is required, because the front line pair takes its
  // input from them.
  if (!(uMask & (VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_CENTER))) return VX_UnsupportedChannelConfig;
  m_pParams = static_cast<CVxStereoDelayFXParams*>(in_pParams);
  m_pAllocator = in_pAllocator;
  m_uSampleRate = io_format.uSampleRate;
  VX::IVxGlobalPluginContext* pGlobal = VX::FX::GlobalContextOf(in_pContext);
  // Without a global context the length is 0, which makes the shortest delay 0 as well; Execute
  // then sizes its scratch by the buffer's own maximum.
  m_uMaxBufferLength = pGlobal ? pGlobal->GetMaxBufferLength() : 0;
  m_cur = m_pParams->m_params;
  // The order matters: Sanitize uses the rate and length stored above, and the tail and the lines
  // must be computed from corrected delay times. Copying to m_prev afterwards makes the first
  // frame start at its own levels instead of ramping.
  Sanitize(m_cur);
  m_prev = m_cur;
  m_bFilterChanged = true;
  ComputeTailLength();
  const VXRESULT eResult = InitLines();
  // The lines were just built with these delay times, so leaving the two flags set would make the
  // first Execute build them again.
  m_pParams->ClearChanged(VX_STEREODELAYFXPARAM_LEFTDELAYTIME_ID);
  m_pParams->ClearChanged(VX_STEREODELAYFXPARAM_RIGHTDELAYTIME_ID);
  return eResult;
}

VXRESULT CVxStereoDelayFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  m_pAllocator = in_pAllocator;
  TermLines();
  // Must come last: the object is gone after this call, and the lines had to be released while it
  // still existed.
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxStereoDelayFX::Reset() {
  for (VX::DSP::CStereoDelayLine& pair : m_lines) pair.Reset();
  return VX_Success;
}

void CVxStereoDelayFX::Execute(VxAudioBuffer* io_pBuffer) {
  // Taken anew each frame, so everything below works on one corrected set of values even though
  // Sanitize never writes to the parameter object.
  m_cur = m_pParams->m_params;
  Sanitize(m_cur);
  const CVxStereoDelayFXParams& p = *m_pParams;
  if (AnyChanged(p, {VX_STEREODELAYFXPARAM_ENABLECROSSFEED_ID, VX_STEREODELAYFXPARAM_ENABLEFEEDBACK_ID,
                     VX_STEREODELAYFXPARAM_LEFTDELAYTIME_ID, VX_STEREODELAYFXPARAM_LEFTFEEDBACK_ID,
                     VX_STEREODELAYFXPARAM_LEFTCROSSFEED_ID, VX_STEREODELAYFXPARAM_RIGHTDELAYTIME_ID,
                     VX_STEREODELAYFXPARAM_RIGHTFEEDBACK_ID, VX_STEREODELAYFXPARAM_RIGHTCROSSFEED_ID}))
    ComputeTailLength();
  if (AnyChanged(p, {VX_STEREODELAYFXPARAM_LEFTDELAYTIME_ID, VX_STEREODELAYFXPARAM_RIGHTDELAYTIME_ID})) {
    // A failed rebuild keeps no line pair (none is ever run half-built) and leaves the change
    // flags set, so the buffer passes and the rebuild is tried again next frame.
    if (InitLines() != VX_Success) {
      TermLines();
      return;
    }
    Reset();
  }
  // Also covers lines that Init could not build: the buffer then passes unprocessed.
  if (!LinesReady()) return;
  // Must be read before the next statement clears the flags. Process gives the same answer to
  // every line pair, so they all update their filters in the same frame.
  m_bFilterChanged = AnyChanged(p, {VX_STEREODELAYFXPARAM_FILTERTYPE_ID, VX_STEREODELAYFXPARAM_FILTERGAIN_ID,
                                    VX_STEREODELAYFXPARAM_FILTERFREQUENCY_ID, VX_STEREODELAYFXPARAM_FILTERQFACTOR_ID});
  m_pParams->ClearAllChanged();

  // Room for four blocks, two line inputs and two line outputs, each sized for the larger of the
  // two maximum lengths. For 1024 frames that is 4 × 1024 × 4 = 16384 bytes.
  const VxUInt32 uScratchFrames = m_uMaxBufferLength > io_pBuffer->MaxFrames() ? m_uMaxBufferLength : io_pBuffer->MaxFrames();
  VxReal32* pScratch = static_cast<VxReal32*>(
      m_pAllocator->Malign(sizeof(VxReal32) * 4 * (size_t)uScratchFrames, 16, __FILE__, __LINE__));
  if (!pScratch) return;
  Process(io_pBuffer, pScratch);
  m_pAllocator->Free(pScratch);
}

void CVxStereoDelayFX::Process(VxAudioBuffer* io_pBuffer, VxReal32* in_pScratch) {
  // Runs before uValidFrames is read, so that N reflects any change the tail handler makes to it.
  m_tail.HandleTail(io_pBuffer, m_uTailLength);
  const VxChannelConfig config = io_pBuffer->GetChannelConfig();
  const VxUInt32 uMask = config.uChannelMask;
  const VxUInt32 N = io_pBuffer->uValidFrames;
  const VxUInt32 uNumChannels = config.uNumChannels;
  // These early returns also skip the m_prev update at the end, so the next processed frame ramps
  // from the levels that were last really applied.
  if (N < kMinProcessedFrames || uMask == VX_SPEAKER_LOW_FREQUENCY || !io_pBuffer->HasData()) return;
  if (N > m_lines[0].GetDelayLength(0) || N > m_lines[0].GetDelayLength(1)) return;  // lines shorter than a frame

  VxReal32* in[2] = {in_pScratch, in_pScratch + N};
  VxReal32* out[2] = {in_pScratch + 2 * N, in_pScratch + 3 * N};
  const bool bFL = (uMask & VX_SPEAKER_FRONT_LEFT) != 0;
  const bool bFR = (uMask & VX_SPEAKER_FRONT_RIGHT) != 0;
  const bool bFC = (uMask & VX_SPEAKER_FRONT_CENTER) != 0;
  const bool bCenterOnly = (uMask & ~VX_SPEAKER_LOW_FREQUENCY) == VX_SPEAKER_FRONT_CENTER;
  // Front channels are taken in the order left, right, centre: the centre is channel 2 when both
  // sides exist and channel 0 when it stands alone.
  const VxUInt32 uCenter = (bFL ? 1 : 0) + (bFR ? 1 : 0);  // the centre's channel, when there is one
  // The LFE is taken to be the last channel, so a 5.1 buffer has full-band channels 0 to 4 and the
  // LFE at 5.
  const VxUInt32 uFullBand = config.HasLFE() ? uNumChannels - 1 : uNumChannels;
  // An index past the end gives null, which copy turns into silence.
  auto channel = [&](VxUInt32 in_c) -> VxReal32* { return in_c < uNumChannels ? io_pBuffer->GetChannel(in_c) : nullptr; };
  auto copy = [&](VxReal32* out_p, const VxReal32* in_p) {
    if (in_p)
      std::memcpy(out_p, in_p, sizeof(VxReal32) * N);
    else
      std::memset(out_p, 0, sizeof(VxReal32) * N);
  };
  auto downmix = [&](VxReal32* out_p, const VxReal32* in_pA, const VxReal32* in_pB) {
    // With one source missing, the other is copied at full level instead of being lowered by
    // 0.707.
    if (!in_pA || !in_pB) return copy(out_p, in_pA ? in_pA : in_pB);
    for (VxUInt32 i = 0; i < N; ++i) out_p[i] = 0.707f * (in_pA[i] + in_pB[i]);
  };

  // The front pair's line inputs by the input selections.
  VxReal32* pCh0 = channel(0);
  VxReal32* pCh1 = channel(1);
  VxReal32* pCenter = bFC ? channel(uCenter) : nullptr;
  switch (m_cur.eInputType[0]) {
    case VX_STEREODELAY_INPUT_LEFT_OR_RIGHT: copy(in[0], pCh0); break;
    // The centre is used only beside a front left channel; otherwise channel 0 is taken, which in
    // a centre-only layout is the centre itself.
    case VX_STEREODELAY_INPUT_CENTER: copy(in[0], bFL && bFC ? pCenter : pCh0); break;
    case VX_STEREODELAY_INPUT_DOWNMIX:
      if (bFL && bFC) downmix(in[0], pCh0, pCenter);
      else copy(in[0], pCh0);
      break;
    default: copy(in[0], nullptr); break;
  }
  switch (m_cur.eInputType[1]) {
    case VX_STEREODELAY_INPUT_LEFT_OR_RIGHT: copy(in[1], bFR ? pCh1 : pCh0); break;
    // The full-band count guards the layout of centre plus LFE: channel 1 is the LFE there, so
    // channel 0 feeds the right line as well.
    case VX_STEREODELAY_INPUT_CENTER: copy(in[1], bFR && bFC ? pCenter : (uFullBand > 1 ? pCh1 : pCh0)); break;
    case VX_STEREODELAY_INPUT_DOWNMIX:
      if (bFR && bFC) downmix(in[1], pCh1, pCenter);
      else copy(in[1], bFR ? pCh1 : pCh0);
      break;
    default: copy(in[1], nullptr); break;
  }
  m_lines[0].ProcessBuffer(in, out, N, m_prev.StereoDelayParams, m_cur.StereoDelayParams, m_cur.FilterParams,
                           m_bFilterChanged);

  // Equal-power split of the wet signal between the front and the surround pairs.
  const bool bSurround = (uMask & kSurroundMask) != 0;
  // Without surrounds all four stay 1 and the front gets the whole wet signal. With them the
  // squares of the front and surround gains add up to 1: balance 0 gives 0.707 to each, +50 gives
  // 0.866 to the surrounds and 0.5 to the front, and +100 moves all of it to the surrounds.
  VxReal32 fFrontPrev = 1.0f, fFrontCur = 1.0f, fSurPrev = 1.0f, fSurCur = 1.0f;
  if (bSurround) {
    const double aPrev = std::fabs(0.5 + 0.005 * (double)m_prev.fFrontRearBalance);
    const double aCur = std::fabs(0.5 + 0.005 * (double)m_cur.fFrontRearBalance);
    fSurPrev = (VxReal32)std::sqrt(aPrev);
    fSurCur = (VxReal32)std::sqrt(aCur);
    fFrontPrev = (VxReal32)std::sqrt(1.0 - aPrev);
    fFrontCur = (VxReal32)std::sqrt(1.0 - aCur);
  }
  const VxReal32 fDryPrev = m_prev.fDryLevel, fDryCur = m_cur.fDryLevel;
  const VxReal32 fWetPrev = m_prev.fWetLevel, fWetCur = m_cur.fWetLevel;
  if (bCenterOnly) {
    // A lone centre has no second channel to carry the right line, so both line outputs are added
    // to it.
    DSP::Mix3Interp(pCh0, out[0], out[1], N, fDryPrev, fDryCur, fWetPrev, fWetCur, fWetPrev, fWetCur);
  } else if (bFL) {
    VX::DSP::Mix2Interp(pCh0, out[0], fDryPrev, fDryCur, fWetPrev * fFrontPrev, fWetCur * fFrontCur, N);
    // The bFR test matters for a layout of left and centre, where channel 1 is the centre and must
    // not receive the right line's output.
    if (pCh1 && bFR)
      VX::DSP::Mix2Interp(pCh1, out[1], fDryPrev, fDryCur, fWetPrev * fFrontPrev, fWetCur * fFrontCur, N);
  }

  // Surround pairs, each on its own line pair and its own channels.
  if (bSurround) {
    const bool bTwoPairs = (uMask & VX_SPEAKER_BACK_LEFT) && (uMask & VX_SPEAKER_SIDE_LEFT);
    // Surround pairs are expected right after the front channels: with a centre and two pairs they
    // sit at 3 and 4, then 5 and 6. The check below stops before a pair would reach into the LFE
    // or past the end.
    const VxUInt32 uFirst = bFC ? 3 : 2;
    for (VxUInt32 pair = 0; pair < (bTwoPairs ? 2u : 1u); ++pair) {
      VxReal32* pL = channel(uFirst + 2 * pair);
      VxReal32* pR = channel(uFirst + 2 * pair + 1);
      if (!pL || !pR || uFirst + 2 * pair + 1 >= uFullBand) break;
      const VxUInt32 eL = m_cur.eInputType[0], eR = m_cur.eInputType[1];
      // The centre selection has no counterpart in the surrounds, so it feeds silence. The line
      // still runs, which lets delayed sound already inside it play out, and the pair still gets
      // its dry level.
      copy(in[0], eL == VX_STEREODELAY_INPUT_LEFT_OR_RIGHT || eL == VX_STEREODELAY_INPUT_DOWNMIX ? pL : nullptr);
      copy(in[1], eR == VX_STEREODELAY_INPUT_LEFT_OR_RIGHT || eR == VX_STEREODELAY_INPUT_DOWNMIX ? pR : nullptr);
      m_lines[1 + pair].ProcessBuffer(in, out, N, m_prev.StereoDelayParams, m_cur.StereoDelayParams,
                                      m_cur.FilterParams, m_bFilterChanged);
      VX::DSP::Mix2Interp(pL, out[0], fDryPrev, fDryCur, fWetPrev * fSurPrev, fWetCur * fSurCur, N);
      VX::DSP::Mix2Interp(pR, out[1], fDryPrev, fDryCur, fWetPrev * fSurPrev, fWetCur * fSurCur, N);
    }
  }

  // Channels the effect does not delay take the dry level alone.
  if (bFC && !bCenterOnly && pCenter) ApplyDry(pCenter, fDryPrev, fDryCur, N);
  if (config.HasLFE() && uNumChannels > 0) ApplyDry(channel(uNumChannels - 1), fDryPrev, fDryCur, N);
  // The undelayed channels are taken to be the last full-band ones, so counting their mask bits
  // gives the first index. With 11 full-band channels and 4 such bits, channels 7 to 10 get the
  // dry level.
  const VxUInt32 k = (VxUInt32)__builtin_popcount(uMask & kUndelayedMask);
  for (VxUInt32 c = uFullBand > k ? uFullBand - k : 0; c < uFullBand; ++c) ApplyDry(channel(c), fDryPrev, fDryCur, N);

  // Stays last, since every ramp above still needs the old values as its starting point.
  m_prev = m_cur;
}
