/*
 * Renders one voice from two table oscillators, noise and a chain of ramped levels. Init fixes the
 * rates, note and filter, and Reset places the ramps at the current parameters. For every frame
 * PreProcess must come before Process: it resolves the base frequency and aims each ramp, then
 * Process renders oscillator 2, oscillator 1, their combination, the decimation and the output
 * stage. Process ends by settling the ramps, which makes the frame's targets the next frame's
 * starting points.
 */
#include "plugins/sources/quorvel/VxQuorvelDsp.h"

#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "bus/IVxPluginInterfaces.h"
#include "dsp/VxBiquadDesign.h"
#include "plugins/sources/common/VxOscWaveTables.h"
#include "plugins/sources/quorvel/VxQuorvelParams.h"
#include "soundengine/VxGlobalPluginContext.h"

namespace {
constexpr VxUInt32 kTableSize = VX::SRC::OSC_WAVETABLESIZE;
constexpr VxReal32 kNoiseFloor = 1.6e-05f;  // about −96 dB: below it the noise is not computed

// A note-on or note-off keeps its note; anything else plays note 48.
VxMidiEventEx NoteEvent(const VxMidiEventEx& in_event) {
  if ((in_event.byType & 0xEF) == 0x80) return in_event;
  VxMidiEventEx e;
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  e.byType = 0x80;
  e.byChan = in_event.byChan;
  e.abyData[0] = 48;
  e.abyData[1] = 0;
  return e;
}

VxReal32 Wrap01(VxReal32 in_f) {
  // Truncation leaves a negative input between −1 and 0, so −0.25 becomes 0.75. A tiny negative
  // such as −1e-9 rounds to exactly 1 after the addition, which the last test brings back to 0.
  in_f -= (VxReal32)(VxInt32)in_f;  // the integer part, toward zero
  if (in_f < 0.0f) in_f += 1.0f;
  if (in_f >= 1.0f) in_f -= 1.0f;
  return in_f;
}
}  // namespace

CVxQuorvelDsp::CVxQuorvelDsp() {
  // Oscillator 2 is rendered first and feeds oscillator 1, so it is marked as never modulated
  // itself.
  m_osc2.uModulator = 1;
  std::memset(static_cast<void*>(&m_midiEvent), 0, sizeof m_midiEvent);
  m_midiEvent.byChan = 0xFF;
}

VxReal32 CVxQuorvelDsp::LevelOf(VxReal32 in_fDb) {
  // NaN is tested first because it would fail both comparisons and pass through. The floor of −96
  // dB gives about 1.6e-05, so a level never becomes exactly zero.
  const VxReal32 f = std::isnan(in_fDb) ? 24.0f : (in_fDb < -96.0f ? -96.0f : (in_fDb > 24.0f ? 24.0f : in_fDb));
  return powf(10.0f, f * 0.05f);
}

VxReal32 CVxQuorvelDsp::RatioOf(VxInt32 in_iCents) {
  // 1200 cents double the frequency, so the limits correspond to ratios of 1/8 and 8.
  const VxInt32 c = in_iCents < -3600 ? -3600 : (in_iCents > 3600 ? 3600 : in_iCents);
  return exp2f((VxReal32)c * 0.00083333335f);
}

VxUInt32 CVxQuorvelDsp::NextSeed() const {
  // Without a host context the seed is 0, and the noise sequence is then the same each time.
  VX::IVxGlobalPluginContext* pGlobal = m_pSourceCtx ? m_pSourceCtx->GlobalContext() : nullptr;
  return pGlobal ? pGlobal->Random() : 0;
}

void CVxQuorvelDsp::Init(const CVxQuorvelParams* in_pParams, VX::IVxSourcePluginContext* in_pContext,
                         VxReal32 in_fSampleRate, const VxMidiEventEx& in_midiEvent) {
  m_pSourceCtx = in_pContext;
  m_bOversampling = in_pParams->bOversampling;
  m_fSampleRate = in_fSampleRate;
  // A rate of 0 gives an inverse of 0 rather than infinity, so the phases stand still.
  m_fInvSampleRate = in_fSampleRate > 0.0f ? 1.0f / in_fSampleRate : 0.0f;
  m_fProcessRate = m_bOversampling ? 4.0f * in_fSampleRate : in_fSampleRate;
  m_fInvProcessRate = m_fProcessRate > 0.0f ? 1.0f / m_fProcessRate : 0.0f;
  // The lower of half the output rate and 20 kHz: 16000 for a rate of 32000, 20000 for 48000.
  m_fMaxFrequency = in_fSampleRate * 0.5f < 20000.0f ? in_fSampleRate * 0.5f : 20000.0f;
  m_midiEvent = NoteEvent(in_midiEvent);
  m_uNoiseType = (VxUInt32)in_pParams->iNoiseType;
  if (m_uNoiseType >= 4) {
    VX_ASSERT(false);
    m_uNoiseType = 0;
  }
  m_noise.Init(m_uNoiseType, (VxUInt32)in_fSampleRate, NextSeed());
  // The decimation filter: a Butterworth low-pass at 0.375 × the output rate.
  const DSP::BiquadDesign d =
      DSP::ComputeBiquadDesign(DSP::FilterType_LowPass, m_fProcessRate, 0.375f * in_fSampleRate, 0.0f, 1.0f);
  // The three sections share the same coefficients but keep separate memories, as they run in
  // series.
  for (DSP::SIMD::BiquadMonoCoefs& c : m_lpCoefs) DSP::SIMD::_SetCoefs(c, d.fB0, d.fB1, d.fB2, d.fA1, d.fA2);
}

void CVxQuorvelDsp::Reset(const CVxQuorvelParams* in_pParams) {
  m_osc1.fPhase = m_osc2.fPhase = 0.0f;
  VxQuorvelOscProc* oscs[2] = {&m_osc1, &m_osc2};
  for (int i = 0; i < 2; ++i) {
    oscs[i]->level.SetNow(LevelOf(in_pParams->osc[i].fLevel));
    oscs[i]->transpose.SetNow(RatioOf(in_pParams->osc[i].iTranspose));
    oscs[i]->pwm.SetNow(in_pParams->osc[i].fPwm);
  }
  m_noiseLevel.SetNow(LevelOf(in_pParams->fNoiseLevel));
  m_outputLevel.SetNow(LevelOf(in_pParams->fOutputLevel));
  const VxReal32 fm = in_pParams->fFmAmount;
  // Written so that NaN fails the first comparison and gives no modulation.
  m_fmAmount.SetNow(fm > 0.0f ? (fm < 100.0f ? fm : 100.0f) : 0.0f);
  for (DSP::SIMD::BiquadMonoMemories& m : m_lpMems) m = DSP::SIMD::BiquadMonoMemories();
}

void CVxQuorvelDsp::OscSetup(const CVxQuorvelParams* in_pParams) {
  VxReal32 f;
  if (in_pParams->iFrequencyMode == VxQuorvelFreq_Fixed) {
    const VxReal32 b = in_pParams->fBaseFrequency;
    f = b > 8.0f ? (b < 20000.0f ? b : 20000.0f) : 8.0f;
  } else if (in_pParams->iFrequencyMode == VxQuorvelFreq_Midi) {
    VX_ASSERT((m_midiEvent.byType & 0xEF) == 0x80);
    // Equal temperament with note 69 at 440 Hz: 69 / 12 − 5.75 is 0. The fallback note 48 gives
    // 440 × 2^−1.75, about 130.8 Hz.
    f = 440.0f * exp2f((VxReal32)m_midiEvent.abyData[0] * 0.083333336f - 5.75f);
  } else {
    VX_ASSERT(false);
    f = 8.0f;
  }
  if (f < 8.0f) f = 8.0f;
  if (f >= m_fMaxFrequency) f = m_fMaxFrequency - 1.0f;
  m_fBaseFrequency = f;
  m_bMix = in_pParams->iCombination == 0;
  VxQuorvelOscProc* oscs[2] = {&m_osc1, &m_osc2};
  for (int i = 0; i < 2; ++i) {
    const VxUInt32 w = (VxUInt32)in_pParams->osc[i].eWaveform;
    const bool bInvert = in_pParams->osc[i].bInvert;
    if (w > QUORVEL_WAVETYPE_MAX) {
      VX_ASSERT(!"eWaveform >= QUORVEL_WAVETYPE_MIN && eWaveform <= QUORVEL_WAVETYPE_MAX");
      oscs[i]->bNegate = bInvert;
    } else {
      // The sawtooth table falls over its cycle: negated, it rises.
      oscs[i]->bNegate = bInvert != (w == VX::SRC::VxOscWave_Sawtooth);
    }
    oscs[i]->eWaveform = w;
  }
}

void CVxQuorvelDsp::RampSetup(const CVxQuorvelParams* in_pParams, VxUInt32 in_uFrames) {
  // Ramps read by the oscillator loops count processed samples, while noise and output ramps count
  // output samples. With 512 oversampled frames that is 2048 steps against 512, and both arrive on
  // the frame's last sample.
  const VxUInt32 m = m_bOversampling ? 4 * in_uFrames : in_uFrames;
  m_noiseLevel.Setup(LevelOf(in_pParams->fNoiseLevel), in_uFrames);
  m_outputLevel.Setup(LevelOf(in_pParams->fOutputLevel), in_uFrames);
  VxQuorvelOscProc* oscs[2] = {&m_osc1, &m_osc2};
  for (int i = 0; i < 2; ++i) {
    oscs[i]->level.Setup(LevelOf(in_pParams->osc[i].fLevel), m);
    oscs[i]->transpose.Setup(RatioOf(in_pParams->osc[i].iTranspose), m);
    VX_ASSERT(in_pParams->osc[i].fPwm >= QUORVEL_PWM_MIN && in_pParams->osc[i].fPwm <= QUORVEL_PWM_MAX);
    oscs[i]->pwm.Setup(in_pParams->osc[i].fPwm, m);
  }
  const VxReal32 fm = in_pParams->fFmAmount;
  m_fmAmount.Setup(fm > 0.0f ? (fm < 100.0f ? fm : 100.0f) : 0.0f, m);
}

void CVxQuorvelDsp::NoiseSetup(const CVxQuorvelParams* in_pParams) {
  VxUInt32 t = (VxUInt32)in_pParams->iNoiseType;
  // An unchanged type returns early, so the noise sequence continues across frames instead of
  // being reseeded.
  if (t == m_uNoiseType) return;
  if (t >= 4) {
    VX_ASSERT(false);
    t = 0;
  }
  m_uNoiseType = t;
  m_noise.Init(t, (VxUInt32)m_fSampleRate, NextSeed());
}

void CVxQuorvelDsp::PreProcess(const CVxQuorvelParams* in_pParams, VxUInt32 in_uFrames) {
  OscSetup(in_pParams);
  RampSetup(in_pParams, in_uFrames);
  NoiseSetup(in_pParams);
}

void CVxQuorvelDsp::RampDone() {
  // Clearing the increments matters because Setup returns at once for an unchanged target; a
  // leftover increment would carry the value past it. Landing on the target also discards rounding
  // error.
  for (VxQuorvelOscProc* o : {&m_osc1, &m_osc2}) {
    o->level.Done();
    o->transpose.Done();
    o->pwm.Done();
  }
  m_noiseLevel.Done();
  m_outputLevel.Done();
  m_fmAmount.Done();
}

bool CVxQuorvelDsp::Process(VxUInt32 in_uFrames, VxReal32* out_pSamples, VxReal32* in_pScratch) {
  const bool bDone = ProcessDsp(in_uFrames, out_pSamples, in_pScratch);
  // Settled even when nothing was rendered, so the next frame starts from this frame's targets.
  RampDone();
  return bDone;
}

void CVxQuorvelDsp::ProcessOsc(VxQuorvelOscProc& io_osc, VxUInt32 in_uSamples, VxReal32* out_pSamples,
                               const VxReal32* in_pModulator) {
  const VxReal32 T = m_fInvProcessRate, f = m_fBaseFrequency;
  const VxReal32* pTable = io_osc.pWaveTable;
  // Either end of the ramp being non-zero means some sample in the frame is modulated.
  const bool bFm = io_osc.uModulator == 0 && in_pModulator &&
                   (m_fmAmount.fCurrent != 0.0f || m_fmAmount.fTarget != 0.0f);
  // At a width of 50 percent the warp below maps every phase to itself, so it can be skipped.
  const bool bPwm = !io_osc.pwm.Idle(50.0f);
  const VxReal32 fSign = io_osc.bNegate ? -1.0f : 1.0f;
  VxReal32 phi = io_osc.fPhase;
  for (VxUInt32 j = 0; j < in_uSamples; ++j) {
    const VxReal32 F = f * io_osc.transpose.At(j);
    VxReal32 p = phi;
    // Only the reading position is shifted; the running phase is untouched, so modulation cannot
    // make the pitch drift. At 192000 Hz, amount 100, F 440 and a modulator of 1, the shift is
    // about 2.04 cycles before wrapping.
    if (bFm) p = Wrap01(p + in_pModulator[j] * 0.2f * m_fmAmount.At(j) * T * (20000.0f - F));
    if (bPwm) {
      const VxReal32 w = io_osc.pwm.At(j) * 0.01f;
      // The first w of the cycle is stretched or squeezed onto the table's first half and the rest
      // onto the second: with w 0.25, phase 0.125 reads at 0.25 and 0.625 at 0.75.
      p = p < w ? 0.5f * p / w : 0.5f + 0.5f * (p - w) / (1.0f - w);
      // The negated test catches NaN as well as a result rounded up to 1.
      if (!(p < 1.0f)) p = 0.0f;
    }
    const VxReal32 x = p * (VxReal32)kTableSize;
    VxUInt32 i = (VxUInt32)x;
    if (i >= kTableSize) i = kTableSize - 1;
    const VxReal32 t = x - (VxReal32)i;
    // The mask relies on the table size being a power of two; entry 511 blends towards entry 0,
    // closing the cycle.
    const VxReal32 s0 = pTable[i], s1 = pTable[(i + 1) & (kTableSize - 1)];
    out_pSamples[j] = fSign * (s0 + t * (s1 - s0));
    phi += T * F;
    // Keeping just the fraction stops the phase from growing and losing precision over a
    // long-running voice.
    phi -= (VxReal32)(VxInt32)phi;
  }
  io_osc.fPhase = phi;
}

bool CVxQuorvelDsp::ProcessDsp(VxUInt32 in_uFrames, VxReal32* out_pSamples, VxReal32* in_pScratch) {
  VxQuorvelOscProc* oscs[2] = {&m_osc1, &m_osc2};
  for (VxQuorvelOscProc* o : oscs) {
    const VxReal32* p = VX::SRC::GetOscWaveTable(o->eWaveform);
    // An unknown waveform keeps the table of an earlier frame; the frame fails only when there has
    // never been one.
    if (p)
      o->pWaveTable = p;
    else
      VX_ASSERT(!"Unknown oscillator 1 wave type");
    if (!o->pWaveTable) return false;
  }
  const VxUInt32 m = m_bOversampling ? 4 * in_uFrames : in_uFrames;
  VxReal32* pA = in_pScratch;          // oscillator 2
  VxReal32* pB = in_pScratch + m;      // oscillator 1
  VxReal32* pWork = in_pScratch + 2 * m;
  // Must precede oscillator 1, which reads this output as its modulator. Levels are applied later,
  // so oscillator 2's level does not alter the modulation depth.
  ProcessOsc(m_osc2, m, pA, nullptr);
  ProcessOsc(m_osc1, m, pB, pA);
  VxReal32* pDest = m_bOversampling ? pWork : out_pSamples;
  const VxQuorvelRamp &l1 = m_osc1.level, &l2 = m_osc2.level;
  if (m_bMix) {
    for (VxUInt32 j = 0; j < m; ++j) pDest[j] = pB[j] * l1.At(j) + pA[j] * l2.At(j);
  } else {
    // As a product, either level fading down quiets the whole signal, where the mix would leave
    // the other oscillator audible.
    for (VxUInt32 j = 0; j < m; ++j) pDest[j] = l1.At(j) * l2.At(j) * pB[j] * pA[j];
  }
  if (m_bOversampling) {
    DSP::SIMD::InPlaceBuffer buffer;
    buffer.SetPtr(pWork);
    // The count is a multiple of four here, so the kernel gets whole groups.
    for (int s = 0; s < 3; ++s) DSP::SIMD::ProcessBufferMono_(buffer, m, 0, m_lpCoefs[s], m_lpMems[s]);
    // One filtered sample in four is kept, the last of each group: 3, 7, 11 and so on.
    for (VxUInt32 i = 0; i < in_uFrames; ++i) out_pSamples[i] = pWork[4 * i + 3];
  }
  // The output stage at the output rate; the noise, when heard, goes into the oscillators' room.
  const VxQuorvelRamp &n = m_noiseLevel, &o = m_outputLevel;
  // A −96 dB setting lies just under the floor and skips the noise. The increment test lets a
  // fade-in from that level be heard from its first frame.
  if (n.fCurrent > kNoiseFloor || n.fIncrement > kNoiseFloor) {
    // The oscillator blocks are free by now, and together they hold at least twice the frame
    // count, which pink noise needs.
    m_noise.GenerateBuffer(in_pScratch, in_uFrames);
    for (VxUInt32 j = 0; j < in_uFrames; ++j) out_pSamples[j] = (out_pSamples[j] + in_pScratch[j] * n.At(j)) * o.At(j);
  } else {
    for (VxUInt32 j = 0; j < in_uFrames; ++j) out_pSamples[j] *= o.At(j);
  }
  return true;
}
