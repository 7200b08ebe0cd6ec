/*
 * Adds a room reverb to a buffer in place. Init sizes the delay lines, filters and reverb units
 * from the parameters; Execute first applies changed parameters, then picks a path by channel
 * layout and runs ProcessPath. There the input is mixed to one signal, which feeds an
 * early-reflection branch and a late branch (pre-delay, diffusers, reverb units, DC filters), and
 * both are mixed back over the dry channels. The previous parameter sets serve two ends: finding
 * what changed, and giving the gains from which the first block ramps.
 */
#include "plugins/effects/roomverb/VxAmbioraFX.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxAmbioraPatterns.h"
#include "plugins/effects/common/VxMix3.h"

namespace {

constexpr VxReal32 kHalfPower = 0.707106f;

// The set-ups' generator: x ← x × 196314165 + 907633515 (u32, wrapping).
struct SetupRng {
  // The seeds are constants, so the same parameters give the same delay lengths on every set-up.
  explicit SetupRng(VxUInt32 in_uSeed) : x(in_uSeed) {}
  VxUInt32 Next() {
    x = x * 196314165u + 907633515u;
    return x;
  }
  VxUInt32 x;
};

// A non-negative float to samples, saturating (a value that is not a number gives 0).
inline VxUInt32 ToSamples(VxReal32 in_f) {
  // Written as a negated test so that NaN, which fails every comparison, ends here too. The upper
  // clamp matters because converting a float beyond the integer's range is undefined. Fractions
  // are cut: 479.9 gives 479.
  if (!(in_f > 0.0f)) return 0;
  return in_f < 4.0e9f ? (VxUInt32)in_f : 4000000000u;
}

// The left speaker stands for its pair: a layout counts as having rears when it has a back-left or
// side-left channel.
inline bool HasRearSpeakers(const VxChannelConfig& in_config) {
  if (in_config.eConfigType == VX_ChannelConfigType_Ambisonic) return true;
  return in_config.eConfigType == VX_ChannelConfigType_Standard &&
         (in_config.uChannelMask & (VX_SPEAKER_BACK_LEFT | VX_SPEAKER_SIDE_LEFT)) != 0;
}

// The gains one block's mix uses, from one RTPC set.
struct GainSet {
  VxReal32 D, E, G, front, rear, centre, lfe, direct, cross, a, e, x;
};

// Called once for the previous parameters and once for the current ones, so that each gain derived
// from the width can be ramped as well.
GainSet MakeGains(const VxAmbioraRtpcParams& in_r, bool in_bUnitFrontRear) {
  GainSet s;
  s.D = in_r.fDryGain;
  s.E = in_r.fEarlyGain;
  s.G = in_r.fLateGain;
  s.front = in_bUnitFrontRear ? 1.0f : in_r.fFrontGain;
  s.rear = in_bUnitFrontRear ? 1.0f : in_r.fRearGain;
  s.centre = in_r.fCenterGain;
  s.lfe = in_r.fLfeGain;
  // Width runs from equal shares to full separation: 0 degrees gives direct = cross = 0.7071, and
  // 180 gives 0.2929 + 0.7071 = 1 with cross 0. The squares of the two sum to 1, which keeps the
  // power constant.
  s.direct = in_r.fWidthDeg * 0.001627189f + kHalfPower;
  const VxReal32 c2 = 1.0f - s.direct * s.direct;
  // Rounding can put direct just above 1 at 180 degrees; without the test the root would be NaN.
  s.cross = c2 > 0.0f ? sqrtf(c2) : 0.0f;
  // The ambisonic gains are all 0 at width 0, which leaves the reverb in channel 0 alone. At 180
  // degrees a and e are about 0.707 and x is 0.5.
  s.a = sqrtf(in_r.fWidthDeg * 0.0027777778f);
  s.e = in_r.fWidthDeg * 0.003928371f;
  s.x = in_r.fWidthDeg * 0.0027777778f;
  return s;
}

}  // namespace

VX::IVxPlugin* CreateVxAmbioraFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxAmbioraFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxAmbioraFX::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  VX::FX::GetInPlaceEffectInfo(out_rPluginInfo);
  out_rPluginInfo.bAcceptsObjectConfig = false;
  return VX_Success;
}

// ---- set-up -------------------------------------------------------------------------------------

void CVxAmbioraFX::ComputeERSignalCount() {
  const bool bLfeOnly = m_Reverb.outputConfig.eConfigType == VX_ChannelConfigType_Standard &&
                        m_Reverb.outputConfig.uChannelMask == VX_SPEAKER_LOW_FREQUENCY;
  m_Reverb.uNumERSignals = m_pParams->stat.bEarlyOn && !bLfeOnly ? 2 : 0;
}

// The tail covers the late pre-delay plus the decay: 20 ms and 1.2 s at 48 kHz give about 58560
// samples. It has to be recomputed when either changes.
void CVxAmbioraFX::ComputeTailLength() {
  const VxReal32 decay = DSP::SafeDecayTime(m_pParams->rtpc.fDecaySec);
  m_Reverb.uTailLength =
      ToSamples((m_pParams->stat.fLateDelayMs * 0.001f + decay) * (VxReal32)m_Reverb.uSampleRate);
}

// Diffusion brings the four stages in one after another, the last first, each over a quarter of
// the range. At 37.5 % the sum is 0.927: stage 3 is capped at 0.618, stage 2 gets 0.309, and
// stages 1 and 0 are below zero and get 0.
void CVxAmbioraFX::ComputeDiffusion() {
  for (int k = 0; k < 4; ++k) {
    VxReal32 g = m_pParams->rtpc.fDiffusionPct * 0.0247212f - (VxReal32)(3 - k) * 0.61803f;
    g = g > 0.0f ? g : 0.0f;
    m_Reverb.diffusers[k].SetGain(g < 0.61803f ? g : 0.61803f);
  }
}

// Rewrites only the coefficients and leaves the filter memories, so a change while audio runs does
// not restart the filter.
void CVxAmbioraFX::ComputeTCCoefs(VxUInt32 in_uSection) {
  const VxAmbioraStaticParams& s = m_pParams->stat;
  const VxAmbioraRtpcParams& r = m_pParams->rtpc;
  if (!m_Reverb.pToneFilters || !s.bToneOn) return;
  const VxUInt32 slot = s.eToneSlot[in_uSection];
  // Such sections were given no record in SetupToneControlFilters; going on would overwrite the
  // record of another section.
  if (slot == 0 || slot > 3 || (slot == 1 && m_Reverb.uNumERSignals == 0)) return;
  const VxReal32 gains[3] = {r.fTone1GainDb, r.fTone2GainDb, r.fTone3GainDb};
  const VxReal32 freqs[3] = {r.fTone1FreqHz, r.fTone2FreqHz, r.fTone3FreqHz};
  const VxReal32 qs[3] = {r.fTone1Q, r.fTone2Q, r.fTone3Q};
  // Slot 1 filters the early signals, left and right, and so needs a record for each; slot 2
  // (late) and slot 3 (mixed input) need one.
  const VxUInt32 count = slot == 1 ? m_Reverb.uNumERSignals : 1;
  for (VxUInt32 k = 0; k < count; ++k) {
    ToneFilter& f = m_Reverb.pToneFilters[m_Reverb.uToneFirst[in_uSection] + k];
    f.coefs.ComputeCoefs(s.eToneType[in_uSection], (VxReal32)m_Reverb.uSampleRate, freqs[in_uSection],
                         gains[in_uSection], qs[in_uSection]);
    f.uSlot = slot;
  }
}

VXRESULT CVxAmbioraFX::SetupToneControlFilters() {
  TermToneControlFilters();
  const VxAmbioraStaticParams& s = m_pParams->stat;
  if (!s.bToneOn) return VX_Success;
  VxUInt32 total = 0;
  for (VxUInt32 k = 0; k < 3; ++k) {
    // Records lie packed in section order. With early reflections on and slots 1, 3, 1, the
    // sections start at 0, 2 and 3, and the total is 5.
    m_Reverb.uToneFirst[k] = total;
    const VxUInt32 slot = s.eToneSlot[k];
    total += slot == 1 ? m_Reverb.uNumERSignals : (slot == 2 || slot == 3 ? 1 : 0);
  }
  VX_ASSERT(total <= kMaxToneFilters);
  if (total == 0) return VX_Success;
  ToneFilter* p = static_cast<ToneFilter*>(
      m_pAllocator->Malign(sizeof(ToneFilter) * total, 16, __FILE__, __LINE__));
  if (!p) return VX_InsufficientMemory;
  // Malign returns raw memory, so each record is constructed in place.
  for (VxUInt32 i = 0; i < total; ++i) new (p + i) ToneFilter();
  // The pointer must be set before the coefficients are computed, because ComputeTCCoefs returns
  // at once while it is null.
  m_Reverb.pToneFilters = p;
  m_Reverb.uNumToneFilters = total;
  for (VxUInt32 k = 0; k < 3; ++k) ComputeTCCoefs(k);
  return VX_Success;
}

// Overwrites pUnits without freeing it, so TermFDNs has to run first when units already exist.
VXRESULT CVxAmbioraFX::SetupFDNs() {
  const VxAmbioraTuningParams& t = m_pParams->tuning;
  const VxAmbioraStaticParams& s = m_pParams->stat;
  const VxUInt32 n = EffectiveUnitCount(s.uUnitCount);
  VX_ASSERT(n % 2 == 0);
  m_Reverb.uNumReverbUnits = n;
  // The units are summed, and 1/√n keeps the power of that sum level: 16 units give 0.25.
  m_Reverb.fUnitMixGain = n >= 2 ? 1.0f / sqrtf((VxReal32)n) : 1.0f;
  if (n == 0) return VX_Success;
  ReverbUnit* units =
      static_cast<ReverbUnit*>(m_pAllocator->Malign(sizeof(ReverbUnit) * n, 16, __FILE__, __LINE__));
  if (!units) {
    // The count goes back to 0 so that loops over the units do not run on a null array.
    m_Reverb.uNumReverbUnits = 0;
    return VX_InsufficientMemory;
  }
  for (VxUInt32 u = 0; u < n; ++u) new (units + u) ReverbUnit();
  // The array is stored before the units are initialised, so that when one fails TermFDNs still
  // finds them all.
  m_Reverb.pUnits = units;

  // Line lengths: 4n times spread from the shortest to twice the span past it, jittered.
  const VxReal32 longest =
      t.fLongestLineLowMs + s.fLongestLinePct * 0.01f * (t.fLongestLineHighMs - t.fLongestLineLowMs);
  const VxReal32 shortest = (t.fLineRatioLow + s.fLineRatioPct * 0.01f * (t.fLineRatioHigh - t.fLineRatioLow)) * longest;
  // With a shortest line of 20 ms and a longest of 50 ms the span is 60, so the unjittered times
  // run from 20 to 80 ms.
  const VxReal32 span = 2.0f * (longest - shortest);
  const VxUInt32 lines = 4 * n;
  VxReal32 times[4 * kMaxUnits];
  SetupRng rng(7032007u);
  for (VxUInt32 i = 0; i < lines; ++i) {
    const VxReal32 x = (VxReal32)rng.Next();
    const VxReal32 base = shortest + span * (VxReal32)i / (VxReal32)(lines - 1);
    // The factor 2.3283064e-10 is 2^-32 and scales the draw to 0..1, so jitter only lengthens: 40
    // ms at 10 % falls between 40 and 44 ms.
    times[i] = base + base * t.fLineJitterPct * 2.3283064e-10f * 0.01f * x;
  }
  // Jitter can push a time past its neighbour, so the times are sorted before they become lengths.
  qsort(times, lines, sizeof(VxReal32), DSP::DelayLengths::VxDelayQSortCompareFloat);
  DSP::DelayLengths::ComputePrimeDelayLengths(times, m_Reverb.uSampleRate, lines, m_Reverb.uLineLengths);

  // A generator of its own keeps the staggers independent of how many numbers the line lengths
  // drew.
  SetupRng staggerRng(29101977u);
  const VxReal32 sMs = t.fUnitStaggerMs / (VxReal32)n;
  for (VxUInt32 u = 0; u < n; ++u) {
    const VxReal32 x = (VxReal32)staggerRng.Next();
    m_Reverb.uStaggers[u] = ToSamples((sMs + sMs * t.fUnitStaggerJitterPct * 2.3283064e-10f * 0.01f * x) * 0.001f *
                                      (VxReal32)m_Reverb.uSampleRate);
  }
  for (VxUInt32 u = 0; u < n; ++u) {
    // Each unit takes one line from each quarter of the sorted lengths, so short and long lines
    // are spread evenly: with n = 4, unit 1 gets entries 1, 5, 9 and 13.
    const VxUInt32 len[4] = {m_Reverb.uLineLengths[u], m_Reverb.uLineLengths[n + u], m_Reverb.uLineLengths[2 * n + u],
                             m_Reverb.uLineLengths[3 * n + u]};
    VXRESULT eResult = units[u].fdn.Init(m_pAllocator, len, m_pParams->rtpc.fDecaySec,
                                         m_pParams->rtpc.fHighFreqDecayRatio, m_Reverb.uSampleRate);
    if (eResult != VX_Success) return eResult;
    eResult = units[u].stagger.Init(m_pAllocator, m_Reverb.uStaggers[u]);
    if (eResult != VX_Success) return eResult;
  }
  return VX_Success;
}

// Releases the old early unit first, so it serves both the first set-up and a change of pattern.
// With early reflections off it leaves everything empty.
VXRESULT CVxAmbioraFX::SetupEarly() {
  TermERUnit();
  if (m_Reverb.uNumERSignals == 0) return VX_Success;
  const VxAmbioraStaticParams& s = m_pParams->stat;
  const VxAmbiora::ERPattern& p = VxAmbiora::SelectPattern(s.uEarlyPatternIndex);
  VX_ASSERT(p.uNumTapsLeft);
  VX_ASSERT(p.uNumTapsRight);
  // The time scale is a power of two: 0 % leaves the taps as they are, 100 % doubles their times
  // and -100 % halves them.
  const VxReal32 scale = powf(2.0f, s.fEarlyTimeScalePct * 0.01f);
  const VxReal32 l = p.pTapsLeft[0].fTime * scale, r = p.pTapsRight[0].fTime * scale;
  // The pre-delay is the earlier of the two first taps. Taps at 10 and 12 ms with a scale of 2
  // give 20 ms, or about 960 samples at 48 kHz.
  const VxUInt32 pre = ToSamples((l < r ? l : r) * 0.001f * (VxReal32)m_Reverb.uSampleRate);
  if (pre != 0) {
    const VXRESULT eResult = m_Reverb.earlyPreDelay.Init(m_pAllocator, pre);
    if (eResult != VX_Success) return eResult;
  }
  void* mem = m_pAllocator->Malloc(sizeof(DSP::ERUnitDual), __FILE__, __LINE__);
  if (!mem) return VX_InsufficientMemory;
  std::memset(mem, 0, sizeof(DSP::ERUnitDual));
  // Stored before Init runs, so TermERUnit can release the unit even when Init fails.
  m_Reverb.pERUnit = new (mem) DSP::ERUnitDual();
  return m_Reverb.pERUnit->Init(m_pAllocator, s.fEarlyTimeScalePct, p.pTapsLeft, p.pTapsRight, p.uNumTapsLeft,
                                p.uNumTapsRight, m_Reverb.uSampleRate);
}

VXRESULT CVxAmbioraFX::SetupRearLines() {
  m_Reverb.rearDelayL.Term(m_pAllocator);
  m_Reverb.rearDelayR.Term(m_pAllocator);
  if (m_Reverb.uNumERSignals == 0) return VX_Success;
  const VxUInt32 len = ToSamples(m_pParams->stat.fEarlyRearDelayMs * 0.001f * (VxReal32)m_Reverb.uSampleRate);
  // Empty lines are a valid result: ProcessPath then copies the early signals to the rear
  // undelayed.
  if (len == 0 || !HasRearSpeakers(m_Reverb.outputConfig)) return VX_Success;
  VXRESULT eResult = m_Reverb.rearDelayL.Init(m_pAllocator, len);
  // Both lines get the same length; ProcessPath relies on this and checks only the left one.
  if (eResult == VX_Success) eResult = m_Reverb.rearDelayR.Init(m_pAllocator, len);
  return eResult;
}

VXRESULT CVxAmbioraFX::SetupLatePreDelay() {
  m_Reverb.latePreDelay.Term(m_pAllocator);
  const VxUInt32 len = ToSamples(m_pParams->stat.fLateDelayMs * 0.001f * (VxReal32)m_Reverb.uSampleRate);
  return len ? m_Reverb.latePreDelay.Init(m_pAllocator, len) : VX_Success;
}

// The early signal count comes first because later steps read it. On failure nothing is released
// here: what was built stays in the members that Term releases.
VXRESULT CVxAmbioraFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext*,
                            VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pAllocator = in_pAllocator;
  m_pParams = &static_cast<CVxAmbioraFXParams*>(in_pParams)->m_params;
  m_Reverb.uSampleRate = io_format.uSampleRate;
  m_Reverb.outputConfig = io_format.channelConfig;
  // Copied now so that the first frame starts at its target gains instead of ramping to them.
  m_prevRtpc = m_pParams->rtpc;
  m_prevStatic = m_pParams->stat;
  ComputeERSignalCount();
  const VxReal32 c =
      ::DSP::OnePoleZeroHPFilter::PoleFor(m_pParams->tuning.fDcCutoffHz, (VxReal32)m_Reverb.uSampleRate);
  for (auto& f : m_Reverb.dcFilters) f.fPole = c;
  VXRESULT eResult = SetupToneControlFilters();
  if (eResult == VX_Success) eResult = SetupFDNs();
  if (eResult == VX_Success) eResult = SetupEarly();
  if (eResult == VX_Success) eResult = SetupLatePreDelay();
  if (eResult == VX_Success) eResult = SetupRearLines();
  if (eResult != VX_Success) return eResult;

  // Diffusers: four jittered lengths, each a step shorter than the one before, made prime.
  const VxAmbioraTuningParams& t = m_pParams->tuning;
  VxReal32 times[4];
  VxReal32 m = t.fDiffuserLongestMs;
  SetupRng rng(3072007u);
  for (int k = 0; k < 4; ++k) {
    const VxReal32 x = (VxReal32)rng.Next();
    times[k] = m + m * t.fDiffuserJitterPct * 2.3283064e-10f * 0.01f * x;
    // Lengths shrink geometrically: from 20 ms with a step of 50 % they are 20, 10, 5 and 2.5 ms
    // before jitter.
    m = m * t.fDiffuserStepPct * 0.01f;
  }
  qsort(times, 4, sizeof(VxReal32), DSP::DelayLengths::VxDelayQSortCompareFloat);
  VxUInt32 lengths[4];
  DSP::DelayLengths::ComputePrimeDelayLengths(times, m_Reverb.uSampleRate, 4, lengths);
  for (int k = 0; k < 4; ++k) {
    // The gain of 0 is a placeholder; ComputeDiffusion sets the real ones once all four stages
    // exist.
    eResult = m_Reverb.diffusers[k].Init(m_pAllocator, lengths[k], 0.0f);
    if (eResult != VX_Success) return eResult;
  }
  ComputeDiffusion();
  ComputeTailLength();
  // Everything was just built from the current parameters, so the first Execute has nothing to
  // apply.
  m_pParams->bRtpcChanged = false;
  m_pParams->bStaticChanged = false;
  return VX_Success;
}

// ---- release and reset ----------------------------------------------------------------------------

void CVxAmbioraFX::TermERUnit() {
  m_Reverb.earlyPreDelay.Term(m_pAllocator);
  if (m_Reverb.pERUnit) {
    m_Reverb.pERUnit->Term(m_pAllocator);
    m_pAllocator->Free(m_Reverb.pERUnit);
  }
  m_Reverb.pERUnit = nullptr;
}

void CVxAmbioraFX::TermToneControlFilters() {
  if (m_Reverb.pToneFilters) m_pAllocator->Free(m_Reverb.pToneFilters);
  m_Reverb.pToneFilters = nullptr;
  // Reset loops up to this count, so it must fall to 0 together with the pointer.
  m_Reverb.uNumToneFilters = 0;
}

void CVxAmbioraFX::TermFDNs() {
  if (m_Reverb.pUnits) {
    // Each unit holds delay memory of its own, which must go before the array that holds the
    // units.
    for (VxUInt32 u = 0; u < m_Reverb.uNumReverbUnits; ++u) {
      m_Reverb.pUnits[u].fdn.Term(m_pAllocator);
      m_Reverb.pUnits[u].stagger.Term(m_pAllocator);
    }
    m_pAllocator->Free(m_Reverb.pUnits);
  }
  m_Reverb.pUnits = nullptr;
  m_Reverb.uNumReverbUnits = 0;
}

void CVxAmbioraFX::TermDiffusionAPF() {
  for (auto& d : m_Reverb.diffusers) d.Term(m_pAllocator);
}

void CVxAmbioraFX::ResetFDNs() {
  for (VxUInt32 u = 0; u < m_Reverb.uNumReverbUnits && m_Reverb.pUnits; ++u) {
    m_Reverb.pUnits[u].fdn.Reset();
    m_Reverb.pUnits[u].stagger.Reset();
  }
}

VXRESULT CVxAmbioraFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  m_pAllocator = in_pAllocator;
  m_Reverb.latePreDelay.Term(in_pAllocator);
  m_Reverb.rearDelayL.Term(in_pAllocator);
  m_Reverb.rearDelayR.Term(in_pAllocator);
  TermERUnit();
  TermToneControlFilters();
  TermFDNs();
  TermDiffusionAPF();
  // The object frees itself here, so nothing may touch it after this call.
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

// Clears the signal held in delays and filters but keeps lengths, gains and coefficients, so no
// new set-up is needed.
VXRESULT CVxAmbioraFX::Reset() {
  m_Reverb.earlyPreDelay.Reset();
  m_Reverb.latePreDelay.Reset();
  m_Reverb.rearDelayL.Reset();
  m_Reverb.rearDelayR.Reset();
  if (m_Reverb.pERUnit) m_Reverb.pERUnit->Reset();
  for (auto& f : m_Reverb.dcFilters) f.Reset();
  // Only the memories are cleared; replacing the whole record would lose its coefficients.
  for (VxUInt32 i = 0; i < m_Reverb.uNumToneFilters; ++i) m_Reverb.pToneFilters[i].memories = {};
  ResetFDNs();
  for (auto& d : m_Reverb.diffusers) d.Reset();
  m_Reverb.tail.Reset();
  return VX_Success;
}

// ---- updates --------------------------------------------------------------------------------------

bool CVxAmbioraFX::LiveParametersUpdate() {
  const VxAmbioraStaticParams& s = m_pParams->stat;
  const VxAmbioraStaticParams& p = m_prevStatic;
  auto anyToneSlot = [&] { return s.eToneSlot[0] || s.eToneSlot[1] || s.eToneSlot[2]; };
  if (s.uUnitCount != p.uUnitCount || s.fLineRatioPct != p.fLineRatioPct || s.fLongestLinePct != p.fLongestLinePct) {
    TermFDNs();
    if (SetupFDNs() != VX_Success) return true;
    ResetFDNs();
  }
  if (s.bEarlyOn != p.bEarlyOn) {
    TermERUnit();
    m_Reverb.rearDelayL.Term(m_pAllocator);
    m_Reverb.rearDelayR.Term(m_pAllocator);
    // Slot 1 holds one record per early signal, so the records are released before the count
    // changes and laid out again after it.
    if (s.bToneOn && anyToneSlot()) TermToneControlFilters();
    // Must come before the set-ups below, which read the new count.
    ComputeERSignalCount();
    if (SetupRearLines() != VX_Success || SetupEarly() != VX_Success) return true;
    m_Reverb.rearDelayL.Reset();
    m_Reverb.rearDelayR.Reset();
    m_Reverb.earlyPreDelay.Reset();
    if (m_Reverb.pERUnit) m_Reverb.pERUnit->Reset();
    if (s.bToneOn && anyToneSlot() && SetupToneControlFilters() != VX_Success) return true;
  }
  if (s.fEarlyRearDelayMs != p.fEarlyRearDelayMs) {
    if (SetupRearLines() != VX_Success) return true;
    m_Reverb.rearDelayL.Reset();
    m_Reverb.rearDelayR.Reset();
  }
  if (s.fLateDelayMs != p.fLateDelayMs) {
    if (SetupLatePreDelay() != VX_Success) return true;
    m_Reverb.latePreDelay.Reset();
    // The late pre-delay is part of the tail length.
    ComputeTailLength();
  }
  if (s.uEarlyPatternIndex != p.uEarlyPatternIndex || s.fEarlyTimeScalePct != p.fEarlyTimeScalePct) {
    if (SetupEarly() != VX_Success) return true;
    m_Reverb.earlyPreDelay.Reset();
    if (m_Reverb.pERUnit) m_Reverb.pERUnit->Reset();
  }
  const bool bSlotsChanged = s.bToneOn != p.bToneOn || s.eToneSlot[0] != p.eToneSlot[0] ||
                             s.eToneSlot[1] != p.eToneSlot[1] || s.eToneSlot[2] != p.eToneSlot[2];
  if (bSlotsChanged) {
    // Tone controls switched off release their records too, so none runs.
    if (SetupToneControlFilters() != VX_Success) return true;
  }
  for (VxUInt32 k = 0; k < 3; ++k)
    if (s.eToneType[k] != p.eToneType[k]) ComputeTCCoefs(k);
  // Reached only when every rebuild succeeded; copying earlier would hide a failed one from the
  // next call.
  m_prevStatic = s;
  m_pParams->bStaticChanged = false;
  return false;
}

// Recomputes only what depends on the changed values. It leaves m_prevRtpc alone, because
// ProcessPath still needs the old gains to ramp from; Execute updates it after processing.
void CVxAmbioraFX::RTPCParametersUpdate() {
  const VxAmbioraRtpcParams& r = m_pParams->rtpc;
  const VxAmbioraRtpcParams& p = m_prevRtpc;
  if (r.fDecaySec != p.fDecaySec || r.fHighFreqDecayRatio != p.fHighFreqDecayRatio) {
    for (VxUInt32 u = 0; u < m_Reverb.uNumReverbUnits; ++u)
      m_Reverb.pUnits[u].fdn.ChangeDecay(r.fDecaySec, r.fHighFreqDecayRatio, m_Reverb.uSampleRate);
    ComputeTailLength();
  }
  if (r.fDiffusionPct != p.fDiffusionPct) ComputeDiffusion();
  if (r.fTone1GainDb != p.fTone1GainDb || r.fTone1FreqHz != p.fTone1FreqHz || r.fTone1Q != p.fTone1Q) ComputeTCCoefs(0);
  if (r.fTone2GainDb != p.fTone2GainDb || r.fTone2FreqHz != p.fTone2FreqHz || r.fTone2Q != p.fTone2Q) ComputeTCCoefs(1);
  if (r.fTone3GainDb != p.fTone3GainDb || r.fTone3FreqHz != p.fTone3FreqHz || r.fTone3Q != p.fTone3Q) ComputeTCCoefs(2);
  m_pParams->bRtpcChanged = false;
}

// ---- processing -----------------------------------------------------------------------------------

CVxAmbioraFX::Path CVxAmbioraFX::ChoosePath(const VxChannelConfig& in_config) {
  if (in_config.eConfigType == VX_ChannelConfigType_Ambisonic)
    return in_config.uNumChannels <= 4 ? Path::Ambisonics1stOrder : Path::HOA;
  if (in_config.eConfigType != VX_ChannelConfigType_Standard) return Path::None;
  const VxUInt32 L = VX_SPEAKER_FRONT_LEFT, R = VX_SPEAKER_FRONT_RIGHT, C = VX_SPEAKER_FRONT_CENTER,
                 LFE = VX_SPEAKER_LOW_FREQUENCY, BL = VX_SPEAKER_BACK_LEFT, BR = VX_SPEAKER_BACK_RIGHT,
                 SL = VX_SPEAKER_SIDE_LEFT, SR = VX_SPEAKER_SIDE_RIGHT;
  // Other speaker bits, such as heights, are masked out, so a layout with heights takes the path
  // of its base layout.
  const VxUInt32 m = in_config.uChannelMask & (L | R | C | LFE | BL | BR | SL | SR);
  switch (m) {
    case L | R: case C: case LFE: case L | R | LFE: case C | LFE:
      return Path::Spread1;
    case L | R | C: case L | R | C | LFE: case L | R | SL | SR:
      return Path::Spread2;
    case L | R | C | SL | SR: case L | R | LFE | SL | SR: case L | R | C | LFE | SL | SR:
      return Path::Spread3;
    default:
      break;
  }
  // The seven- and eight-channel family needs front, back and side pairs; centre and LFE are
  // optional.
  if ((m & ~(C | LFE)) == (L | R | BL | BR | SL | SR)) return Path::Spread4;
  return Path::None;
}

// Static changes go first because they can replace the units and filters that the second update
// then writes to.
void CVxAmbioraFX::Execute(VxAudioBuffer* io_pBuffer) {
  if (m_pParams->bStaticChanged && LiveParametersUpdate()) return;  // retried next frame
  if (m_pParams->bRtpcChanged) RTPCParametersUpdate();
  m_Reverb.tail.HandleTail(io_pBuffer, m_Reverb.uTailLength);
  VX_ASSERT(io_pBuffer->uValidFrames <= io_pBuffer->MaxFrames());
  // Returning here leaves m_prevRtpc untouched, so a gain change that arrives with an empty buffer
  // is still ramped in the next one that has frames.
  if (io_pBuffer->uValidFrames == 0) return;
  switch (ChoosePath(io_pBuffer->channelConfig)) {
    case Path::Spread1: ProcessSpread1Out(io_pBuffer); break;
    case Path::Spread2: ProcessSpread2Out(io_pBuffer); break;
    case Path::Spread3: ProcessSpread3Out(io_pBuffer); break;
    case Path::Spread4: ProcessSpread4Out(io_pBuffer); break;
    case Path::Ambisonics1stOrder: ProcessAmbisonics1stOrder(io_pBuffer); break;
    case Path::HOA: ProcessHOA(io_pBuffer); break;
    case Path::None: return;  // left unprocessed
  }
  // The gains just reached become the start of the next frame's ramp.
  m_prevRtpc = m_pParams->rtpc;
}

void CVxAmbioraFX::ProcessPath(VxAudioBuffer* io_pBuffer, Path in_path) {
  // The order matters: kA0 to kC1 must stay adjacent, in pairs, because they are cleared in one
  // memset and indexed as kA0 + a.
  enum { kWet, kLate, kA0, kA1, kB0, kB1, kC0, kC1, kEL, kER, kRL, kRR, kNumScratch };
  VxReal32* scratch = static_cast<VxReal32*>(
      m_pAllocator->Malign(sizeof(VxReal32) * kBlockFrames * kNumScratch, 16, __FILE__, __LINE__));
  if (!scratch) return;  // the frame passes unprocessed
  VxReal32* buf[kNumScratch];
  for (int b = 0; b < kNumScratch; ++b) buf[b] = scratch + b * kBlockFrames;

  const VxChannelConfig config = io_pBuffer->channelConfig;
  const VxUInt32 mask = config.uChannelMask;
  const VxUInt32 uChannels = config.uNumChannels;
  const bool bSides = (mask & (VX_SPEAKER_SIDE_LEFT | VX_SPEAKER_BACK_LEFT)) != 0;
  const bool bUseRear = in_path == Path::Spread3 || in_path == Path::Spread4 || in_path == Path::Ambisonics1stOrder ||
                        in_path == Path::HOA || (in_path == Path::Spread2 && bSides);
  // The number of bus pairs the reverb units feed: A alone, A and B, or A, B and C. Wider layouts
  // get more pairs, so their front and rear channels do not share one signal.
  const int outputs = in_path == Path::Spread1 ? 1 : (in_path == Path::Spread2 || in_path == Path::Ambisonics1stOrder ? 2 : 3);
  const bool bEarly = m_Reverb.uNumERSignals == 2 && m_Reverb.pERUnit;
  // Two pairs without side speakers mix front and rear at unit gain (the parameters keep theirs).
  const bool bUnitFrontRear = in_path == Path::Spread2 && !bSides;
  const VxAmbioraStaticParams& s = m_pParams->stat;
  GainSet prev = MakeGains(m_prevRtpc, bUnitFrontRear);
  const GainSet cur = MakeGains(m_pParams->rtpc, bUnitFrontRear);
  // Each bus sums half of the units, and √2 makes up for that. With 8 units the gain is 0.354 ×
  // 1.414 = 0.5, and four independent units at 0.5 sum to unit power.
  const VxReal32 dcGain = m_Reverb.fUnitMixGain * 1.4142135f;

  auto runTone = [&](VxUInt32 in_uSlot, VxReal32* io_pf, VxUInt32 in_uFrames, VxUInt32 in_uWhich) {
    if (!m_Reverb.pToneFilters) return;
    for (VxUInt32 k = 0; k < 3; ++k) {
      if (s.eToneSlot[k] != in_uSlot) continue;
      // in_uWhich selects the left or right record of a slot 1 section; the other slots have one
      // record and pass 0.
      ToneFilter& f = m_Reverb.pToneFilters[m_Reverb.uToneFirst[k] + in_uWhich];
      ::DSP::SIMD::InPlaceBuffer b;
      b.SetPtr(io_pf);
      ::DSP::SIMD::ProcessBufferMono_(b, in_uFrames, 0, f.coefs, f.memories);
    }
  };

  for (VxUInt32 offset = 0; offset < io_pBuffer->uValidFrames; offset += kBlockFrames) {
    const VxUInt32 n =
        io_pBuffer->uValidFrames - offset < kBlockFrames ? io_pBuffer->uValidFrames - offset : kBlockFrames;
    VxReal32* wet = buf[kWet];
    VxReal32* late = buf[kLate];
    // Reads the dry channels of this block, which the mixing at the end of the loop overwrites, so
    // it has to come first.
    DSP::ConstantPowerChannelMixdown(io_pBuffer, n, offset, wet, s.fInCenterGain, s.fInLfeGain);
    runTone(3, wet, n, 0);
    if (m_Reverb.latePreDelay.uDelayLineLength)
      m_Reverb.latePreDelay.ProcessBuffer(wet, late, n);
    else
      std::memcpy(late, wet, sizeof(VxReal32) * n);
    if (bEarly) {
      // This delays wet in place. The late branch has already taken its copy above; in the reverse
      // order it would get the early pre-delay too.
      if (m_Reverb.earlyPreDelay.uDelayLineLength) m_Reverb.earlyPreDelay.ProcessBuffer(wet, n);
      m_Reverb.pERUnit->ProcessBuffer(wet, buf[kEL], buf[kER], n);
      runTone(1, buf[kEL], n, 0);
      runTone(1, buf[kER], n, 1);
      if (bUseRear) {
        if (m_Reverb.rearDelayL.uDelayLineLength) {
          m_Reverb.rearDelayL.ProcessBuffer(buf[kEL], buf[kRL], n);
          m_Reverb.rearDelayR.ProcessBuffer(buf[kER], buf[kRR], n);
        } else {
          std::memcpy(buf[kRL], buf[kEL], sizeof(VxReal32) * n);
          std::memcpy(buf[kRR], buf[kER], sizeof(VxReal32) * n);
        }
      }
    }
    // The stages run in series, each on the output of the one before.
    for (auto& d : m_Reverb.diffusers) d.ProcessBuffer(late, n);
    runTone(2, late, n, 0);

    // The units add to the buses, so these must be cleared for each block; only the pairs in use
    // are.
    std::memset(buf[kA0], 0, sizeof(VxReal32) * kBlockFrames * 2 * outputs);
    for (VxUInt32 u = 0; u < m_Reverb.uNumReverbUnits; ++u) {
      ReverbUnit& unit = m_Reverb.pUnits[u];
      // The stagger works in place on the shared late signal, so delays add up: unit 2 hears it
      // after the staggers of units 0, 1 and 2.
      unit.stagger.ProcessBuffer(late, n);
      // Even units feed the first bus of each pair and odd units the second, which gives two
      // different signals to spread left and right.
      const VxUInt32 parity = u & 1;
      if (outputs == 1)
        unit.fdn.ProcessBufferAccum(late, buf[kA0 + parity], n);
      else if (outputs == 2)
        unit.fdn.ProcessBufferAccum(late, buf[kA0 + parity], buf[kB0 + parity], n);
      else
        unit.fdn.ProcessBufferAccum(late, buf[kA0 + parity], buf[kB0 + parity], buf[kC0 + parity], n);
    }
    for (int a = 0; a < 2 * outputs; ++a) m_Reverb.dcFilters[a].ProcessBufferWithGain(buf[kA0 + a], n, dcGain);

    // Output mixing: each channel's terms from the previous gains to the current ones.
    const VxReal32 *A0 = buf[kA0], *A1 = buf[kA1], *B0 = buf[kB0], *B1 = buf[kB1], *C0 = buf[kC0], *C1 = buf[kC1];
    const VxReal32 *EL = buf[kEL], *ER = buf[kER], *RL = buf[kRL], *RR = buf[kRR];
    auto mix = [&](VxUInt32 in_c, auto in_terms) {
      // The paths may name channels that the buffer lacks; those are skipped here.
      if (in_c >= uChannels) return;
      ::DSP::MixTerms m0, m1;
      // The same function fills both lists, so term t has the same input in each, and the new
      // gains can be copied across by index. A term added for only one of the sets would break
      // this pairing.
      in_terms(prev, m0);
      in_terms(cur, m1);
      m0.d1 = m1.d0;
      for (int t = 0; t < m0.n; ++t) m0.g1[t] = m1.g0[t];
      ::DSP::MixInterp(io_pBuffer->GetChannel(in_c) + offset, n, m0);
    };
    // Term helpers: the gain goes into g0 (the caller zips the two sets).
    auto add = [](::DSP::MixTerms& io_m, const VxReal32* in_p, VxReal32 in_g) {
      io_m.in[io_m.n] = in_p;
      io_m.g0[io_m.n] = in_g;
      ++io_m.n;
    };
    auto leftPair = [&](const VxReal32* in_a, const VxReal32* in_b, const VxReal32* in_el, const VxReal32* in_er,
                        bool in_bRear, bool in_bLeft) {
      // Captures by value, because the returned function outlives this call's parameters.
      return [=](const GainSet& g, ::DSP::MixTerms& m) {
        const VxReal32 k = in_bRear ? g.rear : g.front;
        // Spread1 has no front and rear to balance, so the front gain is left out there.
        const VxReal32 kl = in_path == Path::Spread1 ? 1.0f : k;
        // The right channel swaps the two gains: at full width left gets only in_a and right only
        // in_b, and at width 0 both get the same blend.
        const VxReal32 d = in_bLeft ? g.direct : g.cross, x = in_bLeft ? g.cross : g.direct;
        m.d0 = g.D;
        add(m, in_a, g.G * kl * d);
        add(m, in_b, g.G * kl * x);
        if (bEarly) {
          add(m, in_el, g.E * kl * d);
          add(m, in_er, g.E * kl * x);
        }
      };
    };
    auto centreFrom = [&](const VxReal32* in_a, const VxReal32* in_b, bool in_bCentreGain) {
      return [=](const GainSet& g, ::DSP::MixTerms& m) {
        m.d0 = g.D;
        // Both buses of the pair enter at 0.7071, so the centre carries their sum at level power.
        const VxReal32 k = kHalfPower * g.G * (in_bCentreGain ? g.centre : 1.0f);
        add(m, in_a, k);
        add(m, in_b, k);
      };
    };
    auto lfeFrom = [&](const VxReal32* in_a, const VxReal32* in_b) {
      return [=](const GainSet& g, ::DSP::MixTerms& m) {
        m.d0 = g.D;
        add(m, in_a, kHalfPower * g.lfe * g.G);
        add(m, in_b, kHalfPower * g.lfe * g.G);
      };
    };
    auto dryOnly = [](const GainSet& g, ::DSP::MixTerms& m) { m.d0 = g.D; };

    const bool bL = (mask & VX_SPEAKER_FRONT_LEFT) != 0, bC = (mask & VX_SPEAKER_FRONT_CENTER) != 0,
               bLfe = (mask & VX_SPEAKER_LOW_FREQUENCY) != 0;
    // The LFE is taken to be the last channel of the buffer, whatever the layout.
    const VxUInt32 lfeIndex = uChannels - 1;
    switch (in_path) {
      case Path::Spread1:
        if (bL) {
          mix(0, leftPair(A0, A1, EL, ER, false, true));
          mix(1, leftPair(A0, A1, EL, ER, false, false));
        } else if (bC) {
          VX_ASSERT(!((mask & VX_SPEAKER_FRONT_LEFT) || (mask & VX_SPEAKER_FRONT_RIGHT)));
          mix(0, [&](const GainSet& g, ::DSP::MixTerms& m) {
            m.d0 = g.D;
            add(m, A0, kHalfPower * g.G);
            add(m, A1, kHalfPower * g.G);
            if (bEarly) {
              add(m, EL, kHalfPower * g.E);
              add(m, ER, kHalfPower * g.E);
            }
          });
        }
        if (bLfe) mix(lfeIndex, lfeFrom(A0, A1));
        break;
      case Path::Spread2: {
        mix(0, leftPair(A0, A1, EL, ER, false, true));
        mix(1, leftPair(A0, A1, EL, ER, false, false));
        // A running index, because the position of the side pair depends on whether there is a
        // centre.
        VxUInt32 c = 2;
        if (bC) mix(c++, centreFrom(B0, B1, true));
        if (bSides) {
          mix(c++, leftPair(B0, B1, RL, RR, true, true));
          mix(c++, leftPair(B0, B1, RL, RR, true, false));
        }
        if (bLfe) mix(lfeIndex, lfeFrom(B0, B1));
        break;
      }
      case Path::Spread3:
      case Path::Spread4: {
        mix(0, leftPair(A0, A1, EL, ER, false, true));
        mix(1, leftPair(A0, A1, EL, ER, false, false));
        VxUInt32 c = 2;
        if (bC) mix(c++, centreFrom(B0, B1, true));
        const int pairs = in_path == Path::Spread3 ? 1 : 2;
        // With two rear pairs both get the same C buses and delayed early signals.
        for (int p = 0; p < pairs; ++p) {
          mix(c++, leftPair(C0, C1, RL, RR, true, true));
          mix(c++, leftPair(C0, C1, RL, RR, true, false));
        }
        // With 8 channels made up of front pair, centre, one rear pair, two heights and LFE, c is
        // 5 and end is 7: channels 5 and 6 stay dry and 7 is the LFE.
        const VxUInt32 end = bLfe ? lfeIndex : uChannels;
        for (; c < end; ++c) mix(c, dryOnly);  // height channels
        if (bLfe) mix(lfeIndex, lfeFrom(B0, B1));
        break;
      }
      case Path::Ambisonics1stOrder:
      case Path::HOA: {
        // Channel 0 takes the plain sum of the signals, so the width does not affect it.
        mix(0, [&](const GainSet& g, ::DSP::MixTerms& m) {
          m.d0 = g.D;
          add(m, A0, g.G);
          add(m, A1, g.G);
          add(m, B0, g.G);
          add(m, B1, g.G);
          if (bEarly) {
            add(m, EL, g.E * g.front);
            add(m, ER, g.E * g.front);
            add(m, RL, g.E * g.rear);
            add(m, RR, g.E * g.rear);
          }
        });
        // The difference channel: left signals enter positive and right ones negative.
        mix(1, [&](const GainSet& g, ::DSP::MixTerms& m) {
          m.d0 = g.D;
          add(m, A0, g.a * g.G);
          add(m, A1, -g.a * g.G);
          if (bEarly) {
            add(m, EL, g.e * g.E * g.front);
            add(m, ER, -g.e * g.E * g.front);
            add(m, RL, g.e * g.E * g.rear);
            add(m, RR, -g.e * g.E * g.rear);
          }
        });
        mix(2, [&](const GainSet& g, ::DSP::MixTerms& m) {
          m.d0 = g.D;
          add(m, B0, g.a * g.G);
          add(m, B1, -g.a * g.G);
        });
        // Front against rear: the A buses and front reflections are positive, the B buses and rear
        // reflections negative.
        mix(3, [&](const GainSet& g, ::DSP::MixTerms& m) {
          m.d0 = g.D;
          add(m, A0, g.x * g.G);
          add(m, A1, g.x * g.G);
          add(m, B0, -g.x * g.G);
          add(m, B1, -g.x * g.G);
          if (bEarly) {
            add(m, EL, g.e * g.E * g.front);
            add(m, ER, g.e * g.E * g.front);
            add(m, RL, -g.e * g.E * g.rear);
            add(m, RR, -g.e * g.E * g.rear);
          }
        });
        if (in_path == Path::HOA) {
          // Higher channels take one bus each in rotation, starting with C, which channels 0 to 3
          // do not use: channel 4 gets C0, 5 gets C1, 6 gets A0. From channel 16 on only the dry
          // signal is scaled.
          const VxReal32* order[12] = {C0, C1, A0, A1, B0, B1, C0, C1, A0, A1, B0, B1};
          for (VxUInt32 c = 4; c < 16 && c < uChannels; ++c) {
            const VxReal32* in = order[c - 4];
            mix(c, [=](const GainSet& g, ::DSP::MixTerms& m) {
              m.d0 = g.D;
              add(m, in, 2.0f * g.a * g.G);
            });
          }
          for (VxUInt32 c = 16; c < uChannels; ++c) mix(c, dryOnly);
        }
        break;
      }
      case Path::None:
        break;
    }
    prev = cur;  // later blocks of this call hold the new gains
  }
  m_pAllocator->Free(scratch);
}
