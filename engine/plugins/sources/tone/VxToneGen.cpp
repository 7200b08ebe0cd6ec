/*
 * Generates a pitched wave or noise sample by sample into the first channel. Init copies the
 * static parameters, lays a pass out as four envelope segments and selects one routine for the
 * wave and sweep, which Execute calls through a member pointer. Each routine multiplies its source
 * by the envelope and the gain ramp, then lets EndSample start a new pass when one is complete.
 * Init has to come first, and Reset must follow it before playback because only Reset primes the
 * gain ramp.
 */
#include "plugins/sources/tone/VxToneGen.h"

#include <cmath>
#include <cstdlib>

#include "base/VxAudioFormat.h"
#include "bus/VxPluginServices.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/sources/common/VxColoredNoise.h"
#include "plugins/sources/common/VxOscWaveTables.h"
#include "soundengine/VxGlobalPluginContext.h"

namespace {
// Wrapping an index with this mask requires a table size that is a power of two.
constexpr VxUInt32 kTableMask = VX::SRC::OSC_WAVETABLESIZE - 1;
// These values index the routine tables in Init, so their order must match those tables.
enum SweepKind { Sweep_None = 0, Sweep_Linear = 1, Sweep_Log = 2 };
}  // namespace

// A second-order Butterworth low-pass from the bilinear transform, where c is the cotangent of pi
// * cutoff / rate. The cutoff has to lie strictly between 0 and half the rate, or the tangent is
// no longer positive and finite. With the ratio Init uses, 0.375 / 4, c is about 3.30 and b0 about
// 0.0605.
void CVxLpFilter::SetCoefs(VxReal32 in_fCutoff, VxReal32 in_fSampleRate) {
  const VxReal32 c = 1.0f / tanf(3.1415927f * in_fCutoff / in_fSampleRate);
  m_fB0 = 1.0f / (1.0f + 1.4142135f * c + c * c);
  m_fB1 = 2.0f * m_fB0;
  m_fB2 = m_fB0;
  m_fA1 = m_fB0 * (2.0f - 2.0f * c * c);
  m_fA2 = m_fB0 * (1.0f - 1.4142135f * c + c * c);
}

VX::IVxPlugin* VxCreateToneSource(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxToneGen>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxToneGen::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSourcePluginContext* in_pContext,
                          VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pSourceCtx = in_pContext;
  m_uSampleRate = io_format.uSampleRate;
  const VxReal32 fRate = (VxReal32)m_uSampleRate;
  // Half the rate or 20 kHz, whichever is lower: 16000 at 32 kHz, 20000 at 48 kHz.
  m_fMaxFreq = fRate * 0.5f < 20000.0f ? fRate * 0.5f : 20000.0f;
  VX_ASSERT(NULL != in_pParams);
  m_pParams = static_cast<CVxToneGenParams*>(in_pParams);
  if (!m_pParams || m_uSampleRate == 0) return VX_Fail;
  // This copy is taken once per voice. The gain and the start and stop frequencies are still read
  // live from m_pParams by the routines.
  m_pParams->GetstaticParams(&m_staticParams);
  const VxToneGenStaticParams& sp = m_staticParams;
  // A wave type past the list would select no routine at all, and Execute would call nothing.
  if (sp.eGenType > TONEGEN_GENTYPE_MAX) {
    VX_ASSERT(!"Invalid waveform type.");
    return VX_InvalidParameter;
  }
  VX::SRC::SetOutputChannelMask(io_format, sp.uChannelMask);

  m_iNumLoops = in_pContext ? (VxInt16)in_pContext->GetNumLoops() : 1;
  VX_ASSERT(m_iNumLoops >= 0);
  m_bFinite = m_iNumLoops != 0;

  if (sp.eGenMode == TONEGEN_MODE_ENVELOPE) {
    VxUInt32 a = (VxUInt32)(sp.fAttackDur * fRate), d = (VxUInt32)(sp.fDecayDur * fRate);
    const VxUInt32 s = (VxUInt32)(sp.fSustainDur * fRate);
    VxUInt32 r = (VxUInt32)(sp.fReleaseDur * fRate);
    // Summed before the zero lengths are raised to 1, so raising them avoids the divisions by zero
    // below without lengthening the pass.
    m_uFramesPerPass = a + d + s + r;
    if (a == 0) a = 1;
    if (d == 0) d = 1;
    if (r == 0) r = 1;
    const VxReal32 fSustain = VX::FX::DbToLin(sp.fSustainVal);
    VX_ASSERT(fSustain >= 0.f && fSustain <= 1.f);
    m_uSegmentLength[0] = a;
    m_uSegmentLength[1] = d;
    m_uSegmentLength[2] = s;
    m_uSegmentLength[3] = r;
    // Each increment is the level change of its segment divided by its length. An attack of 480
    // frames adds 1/480 per sample, and a decay to 0.5 over 480 frames adds -0.5/480.
    m_fEnvIncrement[0] = 1.0f / (VxReal32)a;
    m_fEnvIncrement[1] = (fSustain - 1.0f) / (VxReal32)d;
    m_fEnvIncrement[2] = 0.0f;
    m_fEnvIncrement[3] = -fSustain / (VxReal32)r;
    m_fEnvelope = 0.0f;
  } else if (m_iNumLoops == 1) {
    // A single pass fades in and out over 5 ms so that it starts and ends without a click.
    const VxUInt32 f = (VxUInt32)(fRate * 0.005f);
    m_uSegmentLength[0] = f;
    m_uSegmentLength[1] = 0;
    m_uSegmentLength[2] = (VxUInt32)(sp.fFixDur * fRate);
    m_uSegmentLength[3] = f;
    // The fades come on top of the fixed duration: one second at 48 kHz gives 2 * 240 + 48000 =
    // 48480 frames.
    m_uFramesPerPass = 2 * f + m_uSegmentLength[2];
    const VxReal32 fInc = f ? 1.0f / (VxReal32)f : 1.0f;
    m_fEnvIncrement[0] = fInc;
    m_fEnvIncrement[1] = m_fEnvIncrement[2] = 0.0f;
    m_fEnvIncrement[3] = -fInc;
    m_fEnvelope = 0.0f;
  } else {
    // Passes that follow each other play at full level, without fades between them.
    m_uSegmentLength[0] = m_uSegmentLength[1] = m_uSegmentLength[3] = 0;
    m_uSegmentLength[2] = (VxUInt32)(sp.fFixDur * fRate);
    m_uFramesPerPass = m_uSegmentLength[2];
    for (VxReal32& f : m_fEnvIncrement) f = 0.0f;
    m_fEnvelope = 1.0f;
  }
  // This is 0 for an endless voice, which Execute does not compare against because m_bFinite is
  // false.
  m_uTotalFrames = m_uFramesPerPass * (VxUInt32)m_iNumLoops;

  m_fStartFreqOffset = m_fStopFreqOffset = 0.0f;
  if (sp.eGenType <= TONEGEN_SAWTOOTH) {
    VX_ASSERT(m_staticParams.fStartFreqRandMin <= 0.f);
    VX_ASSERT(m_staticParams.fStartFreqRandMax >= 0.f);
    VX_ASSERT(m_staticParams.fStopFreqRandMin <= 0.f);
    VX_ASSERT(m_staticParams.fStopFreqRandMax >= 0.f);
    auto draw = [](VxReal32 in_fMin, VxReal32 in_fMax) {
      // Equal limits skip std::rand, so a tone without a random range does not advance the
      // sequence shared by the process.
      if (in_fMin == in_fMax) return in_fMin;
      return in_fMin + (in_fMax - in_fMin) * 4.656612873077393e-10f * (VxReal32)std::rand();
    };
    // Drawn once per voice and added to the live frequency in ProcessTone, so later edits keep the
    // same offset.
    m_fStartFreqOffset = draw(sp.fStartFreqRandMin, sp.fStartFreqRandMax);
    if (sp.bFreqSweep) m_fStopFreqOffset = draw(sp.fStopFreqRandMin, sp.fStopFreqRandMax);
  } else {
    VX::IVxGlobalPluginContext* pGlobal = in_pContext ? in_pContext->GlobalContext() : nullptr;
    VX::IVxPluginServiceRNG* pRng =
        pGlobal ? static_cast<VX::IVxPluginServiceRNG*>(pGlobal->GetPluginService(VxPluginServiceType_RNG)) : nullptr;
    VxUInt64 uSeed = pRng ? pRng->CreateRNG().Seed() : 0;
    m_uNoiseState = CVxRng::RandomInt(uSeed);
    if (sp.eGenType == TONEGEN_PINKNOISE) {
      m_pPinkNoiseRandGen =
          static_cast<VxReal32*>(in_pAllocator->Malloc(kPinkRows * sizeof(VxReal32), __FILE__, __LINE__));
      if (!m_pPinkNoiseRandGen) return VX_InsufficientMemory;
      // m_fPinkSum must equal the sum of the rows at all times, so both start at 0.
      for (VxUInt32 i = 0; i < kPinkRows; ++i) m_pPinkNoiseRandGen[i] = 0.0f;
      // The counter stays below 2^30, so its lowest set bit is at most bit 29; the table therefore
      // needs at least 30 rows.
      m_uPinkIndexMask = 0x3FFFFFFF;
      m_uPinkCounter = 0;
      m_fPinkSum = 0.0f;
      m_fPinkScale = 0.12903225f;
    }
  }

  m_fOversampledRate = 4.0f * fRate;
  // The filters run at four times the output rate and cut at 0.375 of the output rate, below its
  // half: 18000 Hz at 48 kHz. That weakens the harmonics that would fold back when three of four
  // samples are dropped.
  for (CVxLpFilter& f : m_filters) f.SetCoefs(0.375f * fRate, m_fOversampledRate);

  const int sweep = !sp.bFreqSweep ? Sweep_None : sp.eGenSweep == TONEGEN_SWEEP_LOG ? Sweep_Log : Sweep_Linear;
  // Oversampling and sweep kind are template arguments, so the choice is made here once and the
  // sample loop carries no run-time test for either.
  static const ProcessFn s_plain[3] = {&CVxToneGen::ProcessTone<false, Sweep_None>,
                                       &CVxToneGen::ProcessTone<false, Sweep_Linear>,
                                       &CVxToneGen::ProcessTone<false, Sweep_Log>};
  static const ProcessFn s_over[3] = {&CVxToneGen::ProcessTone<true, Sweep_None>,
                                      &CVxToneGen::ProcessTone<true, Sweep_Linear>,
                                      &CVxToneGen::ProcessTone<true, Sweep_Log>};
  switch (sp.eGenType) {
    case TONEGEN_SINE:
      m_pOscWaveTable = VX::SRC::GetOscWaveTable(VX::SRC::VxOscWave_Sine);
      // A sine has no harmonics to fold back, so it runs at the plain rate.
      m_pfnProcess = s_plain[sweep];
      break;
    case TONEGEN_TRIANGLE:
    case TONEGEN_SQUARE:
    case TONEGEN_SAWTOOTH:
      // The generator type is passed on as the table's wave, so both enumerations must number
      // these waves alike.
      m_pOscWaveTable = VX::SRC::GetOscWaveTable(sp.eGenType);
      m_pfnProcess = s_over[sweep];
      break;
    case TONEGEN_WHITENOISE: m_pfnProcess = &CVxToneGen::ProcessWhiteNoise; break;
    // The pink routine needs the rows that are allocated for TONEGEN_PINKNOISE only, so a new wave
    // type needs a case of its own.
    default: m_pfnProcess = &CVxToneGen::ProcessPinkNoise; break;
  }
  return VX_Success;
}

VXRESULT CVxToneGen::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  // The rows go first: the object about to be deleted holds the pointer to them.
  if (m_pPinkNoiseRandGen) in_pAllocator->Free(m_pPinkNoiseRandGen);
  m_pPinkNoiseRandGen = nullptr;
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VxReal32 CVxToneGen::ResetEnvelopeValue() const {
  // Has to agree with the start levels Init sets: 0 where the pass fades in, 1 where passes follow
  // each other at full level.
  return (m_staticParams.eGenMode == TONEGEN_MODE_ENVELOPE || m_iNumLoops == 1) ? 0.0f : 1.0f;
}

VXRESULT CVxToneGen::Reset() {
  m_uFramesProduced = m_uPassCounter = 0;
  m_uPhaseIndex = 0;
  m_fPhaseIndexFrac = 0.0f;
  m_uCurEnvSegment = 0;
  m_uSegmentCounter = 0;
  m_fEnvelope = ResetEnvelopeValue();
  const VxReal32 fStep = m_uSampleRate ? 10.0f / (VxReal32)m_uSampleRate : 0.0f;
  VX_ASSERT(fStep > 0.f);
  // The random offsets, the noise state and the pink rows are left alone, so a replayed tone keeps
  // its pitch while replayed noise continues with new values.
  m_gainRamp.Prime(fStep, m_pParams ? VX::FX::DbToLin(m_pParams->fGain) : 1.0f);
  for (CVxLpFilter& f : m_filters) f.Reset();
  return VX_Success;
}

VXRESULT CVxToneGen::GetPluginInfo(VxPluginInfo& out_rPluginInfo) { return VX::SRC::GetSourcePluginInfo(out_rPluginInfo); }

VxReal32 CVxToneGen::LimitFrequency(VxReal32 in_fHz) const {
  VX_ASSERT(in_fHz >= TONEGEN_FREQUENCY_MIN && in_fHz <= TONEGEN_FREQUENCY_MAX);
  if (!(in_fHz >= 0.001f)) return 0.001f;  // a NaN too
  return in_fHz >= m_fMaxFreq ? m_fMaxFreq - 1.0f : in_fHz;
}

VxReal32 CVxToneGen::EnvelopeTick() {
  // At most one segment ends per call, so a segment of length 0 still lasts one sample and applies
  // its own increment.
  if (m_uSegmentCounter >= m_uSegmentLength[m_uCurEnvSegment]) {
    m_uSegmentCounter = 0;
    ++m_uCurEnvSegment;
    VX_ASSERT(m_uCurEnvSegment <= 3);
    if (m_uCurEnvSegment > 3) m_uCurEnvSegment = 3;
  }
  // Added before the value is returned, so an attack of 480 samples reaches full level on its
  // 480th sample.
  m_fEnvelope += m_fEnvIncrement[m_uCurEnvSegment];
  ++m_uSegmentCounter;
  return m_fEnvelope;
}

void CVxToneGen::EndSample() {
  if (++m_uPassCounter >= m_uFramesPerPass) {
    // Envelope and sweep start over with the pass, but the table phase runs on, so the wave joins
    // without a jump.
    m_uPassCounter = 0;
    m_uCurEnvSegment = 0;
    m_uSegmentCounter = 0;
    m_fEnvelope = ResetEnvelopeValue();
  }
}

VxReal32 CVxToneGen::TableValueAndAdvance(VxReal32 in_fIncrement) {
  const VxReal32 s0 = m_pOscWaveTable[m_uPhaseIndex & kTableMask];
  const VxReal32 s1 = m_pOscWaveTable[(m_uPhaseIndex + 1) & kTableMask];
  // Linear interpolation between neighbours; the mask makes entry 0 follow the last one.
  const VxReal32 v = s0 + m_fPhaseIndexFrac * (s1 - s0);
  // Splits the step into whole entries and a fraction. With a stored fraction of 0.7 and a step of
  // 9.4, the sum 1.1 leaves 0.1 and carries 1, so the index moves by 10. The step must not be
  // negative, which LimitFrequency ensures.
  const VxReal32 fWhole = floorf(in_fIncrement);
  VxReal32 frac = m_fPhaseIndexFrac + (in_fIncrement - fWhole);
  const VxUInt32 uCarry = frac > 1.0f ? 1u : 0u;
  if (uCarry) frac -= 1.0f;
  m_uPhaseIndex = (m_uPhaseIndex + (VxUInt32)fWhole + uCarry) & kTableMask;
  m_fPhaseIndexFrac = frac;
  return v;
}

template <bool OVERSAMPLED, int SWEEP>
void CVxToneGen::ProcessTone(VxReal32* out_pSamples, VxUInt32 in_uFrames) {
  m_gainRamp.SetTarget(VX::FX::DbToLin(m_pParams->fGain));
  const VxReal32 fStart = LimitFrequency(m_pParams->fStartFreq + m_fStartFreqOffset);
  // Table entries per sample and Hz, at 512 entries per cycle: 440 Hz at 48 kHz steps by about
  // 4.69, or 1.17 when oversampled.
  const VxReal32 fPerHz = 512.0f / (OVERSAMPLED ? m_fOversampledRate : (VxReal32)m_uSampleRate);
  VxReal32 fStop = fStart;
  const VxReal32 fPass = (VxReal32)m_uFramesPerPass;
  if (SWEEP != Sweep_None) {
    fStop = LimitFrequency(m_pParams->fStopFreq + m_fStopFreqOffset);
    // Each slope is scaled so that the curve arrives at fStop after a full pass. The log kind
    // follows n squared when rising and the square root of n when falling. From 100 to 1000 Hz
    // over 100 frames the slope is 900 / 10000 = 0.09, giving 325 Hz at frame 50; the reverse has
    // -900 / 10 = -90, giving 550 Hz at frame 25.
    if (SWEEP == Sweep_Linear)
      m_fSweepSlope = fPass > 0.0f ? (fStop - fStart) / fPass : 0.0f;
    else if (fStart >= fStop)
      m_fSweepSlope = fPass > 0.0f ? (fStop - fStart) / sqrtf(fPass) : 0.0f;
    else
      m_fSweepSlope = fPass > 0.0f ? (fStop - fStart) / (fPass * fPass) : 0.0f;
  }
  m_fSampleInc = fStart * fPerHz;
  for (VxUInt32 i = 0; i < in_uFrames; ++i) {
    if (SWEEP != Sweep_None) {
      const VxReal32 n = (VxReal32)m_uPassCounter;
      VxReal32 f;
      if (SWEEP == Sweep_Linear)
        f = fStart + m_fSweepSlope * n;
      else
        f = fStart + m_fSweepSlope * (fStart >= fStop ? sqrtf(n) : n * n);
      m_fSampleInc = f * fPerHz;
    }
    VxReal32 v;
    if (OVERSAMPLED) {
      for (int k = 0; k < 4; ++k) {
        // All four values must pass through the filters, which carry state from one to the next;
        // only the last becomes output.
        v = TableValueAndAdvance(m_fSampleInc);
        v = m_filters[2].ProcessSample(m_filters[1].ProcessSample(m_filters[0].ProcessSample(v)));
      }
    } else {
      v = TableValueAndAdvance(m_fSampleInc);
    }
    // The envelope and the gain advance once per output sample, not once per oversampled step.
    const VxReal32 fEnv = EnvelopeTick();
    out_pSamples[i] = fEnv * v * m_gainRamp.Tick();
    EndSample();
  }
}

VxReal32 CVxToneGen::NextWhite() {
  // A linear congruential generator that relies on unsigned wrap-around at 2^32.
  m_uNoiseState = m_uNoiseState * 196314165u + 907633515u;
  // Read as signed and scaled by 2^-31: 0x40000000 gives 0.5 and 0x80000000 gives -1.
  const VxReal32 f = (VxReal32)(VxInt32)m_uNoiseState * 4.656612873077393e-10f;
  VX_ASSERT(f >= -1.f && f <= 1.f);
  return f;
}

void CVxToneGen::ProcessWhiteNoise(VxReal32* out_pSamples, VxUInt32 in_uFrames) {
  m_gainRamp.SetTarget(VX::FX::DbToLin(m_pParams->fGain));
  for (VxUInt32 i = 0; i < in_uFrames; ++i) {
    const VxReal32 v = NextWhite();
    out_pSamples[i] = EnvelopeTick() * v * m_gainRamp.Tick();
    EndSample();
  }
}

void CVxToneGen::ProcessPinkNoise(VxReal32* out_pSamples, VxUInt32 in_uFrames) {
  m_gainRamp.SetTarget(VX::FX::DbToLin(m_pParams->fGain));
  for (VxUInt32 i = 0; i < in_uFrames; ++i) {
    m_uPinkCounter = (m_uPinkCounter + 1) & m_uPinkIndexMask;
    if (m_uPinkCounter != 0) {
      // The number of trailing zeros picks the row to renew, so row 0 changes every 2nd sample,
      // row 1 every 4th and row 2 every 8th; a count of 12, binary 1100, renews row 2. The slower
      // rows supply the low frequencies. A count of 0 has no set bit and renews nothing.
      const VxUInt32 j = DSP::CountTrailingZeros(m_uPinkCounter);
      // Swapping the old value for the new one keeps the sum current without adding up all the
      // rows.
      m_fPinkSum -= m_pPinkNoiseRandGen[j];
      m_pPinkNoiseRandGen[j] = NextWhite();
      m_fPinkSum += m_pPinkNoiseRandGen[j];
    }
    const VxReal32 w = NextWhite();
    VxReal32 v = (m_fPinkSum + w) * m_fPinkScale * EnvelopeTick() * m_gainRamp.Tick();
    // Many rows of the same sign can push the scaled sum past full level, so it is limited after
    // envelope and gain.
    v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    out_pSamples[i] = v;
    EndSample();
  }
}

void CVxToneGen::Execute(VxAudioBuffer* io_pBuffer) {
  VxUInt32 uFrames = io_pBuffer->MaxFrames();
  if (m_bFinite) {
    const VxUInt32 uLeft = m_uTotalFrames > m_uFramesProduced ? m_uTotalFrames - m_uFramesProduced : 0;
    if (uLeft < uFrames) uFrames = uLeft;
  }
  VX_ASSERT(io_pBuffer->NumChannels() >= 1);
  if (uFrames > 0 && io_pBuffer->HasData() && io_pBuffer->NumChannels() >= 1 && m_pfnProcess) {
    (this->*m_pfnProcess)(io_pBuffer->GetChannel(0), uFrames);
    VX::SRC::ClearChannelsAfterFirst(io_pBuffer, uFrames);
    m_uFramesProduced += uFrames;
  } else {
    // With no data or no routine nothing is counted as produced, so the position stays where it
    // was.
    uFrames = 0;
  }
  io_pBuffer->uValidFrames = (VxUInt16)uFrames;
  // The buffer holding the last frames already reports the end: 48480 frames in buffers of 512
  // finish with 352 frames and VX_NoMoreData in the 95th.
  io_pBuffer->eState = (!m_bFinite || m_uFramesProduced < m_uTotalFrames) ? VX_DataReady : VX_NoMoreData;
}

VxReal32 CVxToneGen::GetDuration() const {
  if (!m_bFinite || m_uSampleRate == 0) return 0.0f;
  return (VxReal32)m_uTotalFrames * 1000.0f / (VxReal32)m_uSampleRate;
}

VXRESULT CVxToneGen::StopLooping() {
  m_bFinite = true;
  m_iNumLoops = 1;
  // Folds the position into the running pass, so that pass plays to its end: with 1000 frames per
  // pass and 3250 produced, 250 remain counted and 750 are still to come. The test avoids dividing
  // by an empty pass.
  if (m_uFramesPerPass) m_uFramesProduced %= m_uFramesPerPass;
  m_uTotalFrames = m_uFramesPerPass;
  return VX_Success;
}
