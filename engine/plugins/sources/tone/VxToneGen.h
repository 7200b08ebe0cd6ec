// The tone generator: a test signal (a table sine, a band-limited triangle, square or sawtooth
// computed at four times the rate and low-passed, or white or pink noise), optionally swept from
// a start to a stop frequency, shaped by fixed-duration fades or an attack-decay-sustain-release
// envelope, for the voice's loop count. The routine is chosen once at Init. Writes the first
// channel of its output; the others of a multi-speaker mask get zeros. Audio thread only; only
// the pink-noise rows are allocated (at Init).
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "plugins/sources/common/VxSourcePluginUtils.h"
#include "plugins/sources/tone/VxToneGenParams.h"

// A second-order Butterworth low-pass, one sample at a time.
class CVxLpFilter {
 public:
  void SetCoefs(VxReal32 in_fCutoff, VxReal32 in_fSampleRate);
  void Reset() { m_fX1 = m_fX2 = m_fY1 = m_fY2 = 0.0f; }
  VxReal32 ProcessSample(VxReal32 in_fX) {
    const VxReal32 y = m_fB0 * in_fX + m_fB1 * m_fX1 + m_fB2 * m_fX2 - (m_fA1 * m_fY1 + m_fA2 * m_fY2);
    m_fX2 = m_fX1;
    m_fX1 = in_fX;
    m_fY2 = m_fY1;
    m_fY1 = y;
    return y;
  }

 private:
  VxReal32 m_fB0 = 0, m_fB1 = 0, m_fB2 = 0, m_fA1 = 0, m_fA2 = 0;
  VxReal32 m_fX1 = 0, m_fX2 = 0, m_fY1 = 0, m_fY2 = 0;
};

class CVxToneGen : public VX::IVxSourcePlugin {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSourcePluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  VxReal32 GetDuration() const override;
  VxReal32 GetEnvelope() const override { return m_fEnvelope; }
  VXRESULT StopLooping() override;
  void Execute(VxAudioBuffer* io_pBuffer) override;

  static constexpr VxUInt32 kPinkRows = 30;

 private:
  typedef void (CVxToneGen::*ProcessFn)(VxReal32* out_pSamples, VxUInt32 in_uFrames);
  template <bool OVERSAMPLED, int SWEEP>
  void ProcessTone(VxReal32* out_pSamples, VxUInt32 in_uFrames);
  void ProcessWhiteNoise(VxReal32* out_pSamples, VxUInt32 in_uFrames);
  void ProcessPinkNoise(VxReal32* out_pSamples, VxUInt32 in_uFrames);

  // The envelope of the next sample, then the pass counter on by one.
  VxReal32 EnvelopeTick();
  void EndSample();
  VxReal32 LimitFrequency(VxReal32 in_fHz) const;
  VxReal32 ResetEnvelopeValue() const;
  VxReal32 NextWhite();
  VxReal32 TableValueAndAdvance(VxReal32 in_fIncrement);

  VxUInt32 m_uSampleRate = 0;
  VxInt16 m_iNumLoops = 1;
  VxUInt32 m_uFramesProduced = 0;
  VxUInt32 m_uPassCounter = 0;
  VxUInt32 m_uTotalFrames = 0;
  VxUInt32 m_uFramesPerPass = 0;
  VxUInt32 m_uPhaseIndex = 0;
  VxReal32 m_fPhaseIndexFrac = 0.0f;
  VxReal32 m_fSampleInc = 0.0f;
  VxReal32 m_fStartFreqOffset = 0.0f;
  VxReal32 m_fMaxFreq = 0.0f;
  VxReal32 m_fStopFreqOffset = 0.0f;
  VxReal32 m_fSweepSlope = 0.0f;
  bool m_bFinite = true;
  VxUInt32 m_uPinkIndexMask = 0x3FFFFFFF;
  VxUInt32 m_uPinkCounter = 0;
  VxReal32 m_fPinkSum = 0.0f;
  VxReal32 m_fPinkScale = 0.12903225f;
  VxReal32 m_fOversampledRate = 0.0f;
  VxReal32 m_fEnvIncrement[4] = {0, 0, 0, 0};
  VxUInt16 m_uCurEnvSegment = 0;
  VxUInt32 m_uSegmentLength[4] = {0, 0, 0, 0};
  VxUInt32 m_uSegmentCounter = 0;
  VxReal32 m_fEnvelope = 0.0f;
  VxUInt32 m_uNoiseState = 22222;
  ProcessFn m_pfnProcess = nullptr;
  const VxReal32* m_pOscWaveTable = nullptr;
  VxReal32* m_pPinkNoiseRandGen = nullptr;  // owned, kPinkRows floats
  VxToneGenStaticParams m_staticParams;
  CVxLpFilter m_filters[3];
  CVxToneGenParams* m_pParams = nullptr;               // borrowed
  VX::IVxSourcePluginContext* m_pSourceCtx = nullptr;  // borrowed
  VX::SRC::CVxValueRamp m_gainRamp;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* VxCreateToneSource(VX::IVxPluginMemAlloc* in_pAllocator);
