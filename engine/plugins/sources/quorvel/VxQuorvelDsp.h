// One Quorvel voice's processing: two wave-table oscillators (oscillator 2 also the modulator of
// oscillator 1's phase), mixed or ring-modulated, optionally at four times the rate and then
// low-passed by three sections and decimated, plus coloured noise and the output level. Levels,
// transpositions, pulse widths and the modulation amount ramp linearly across each frame.
// Audio thread only; works in the scratch memory it is given and allocates nothing.
#pragma once

#include "base/VxTypes.h"
#include "dsp/VxBiquadFilterSimd.h"
#include "music/VxMidiDeviceMgr.h"
#include "plugins/sources/common/VxColoredNoise.h"

class CVxQuorvelParams;
namespace VX {
class IVxSourcePluginContext;
}

// A value reaching its target on the last sample of a frame.
struct VxQuorvelRamp {
  VxReal32 fIncrement = 0.0f, fTarget = 0.0f, fCurrent = 0.0f;
  void Setup(VxReal32 in_fValue, VxUInt32 in_uSamples) {
    if (in_fValue == fTarget) return;
    fTarget = in_fValue;
    if (in_uSamples > 0) {
      fIncrement = (in_fValue - fCurrent) / (VxReal32)in_uSamples;
    } else {
      fCurrent = in_fValue;
      fIncrement = 0.0f;
    }
  }
  void SetNow(VxReal32 in_fValue) {
    if (in_fValue == fTarget) return;
    fTarget = fCurrent = in_fValue;
    fIncrement = 0.0f;
  }
  VxReal32 At(VxUInt32 in_j) const { return fCurrent + (VxReal32)(in_j + 1) * fIncrement; }
  void Done() {
    fCurrent = fTarget;
    fIncrement = 0.0f;
  }
  bool Idle(VxReal32 in_fRest) const { return fIncrement == 0.0f && fTarget == in_fRest; }
};

struct VxQuorvelOscProc {
  VxUInt32 uModulator = 0;  // 1: never frequency-modulated
  const VxReal32* pWaveTable = nullptr;
  VxUInt32 eWaveform = 0;
  VxReal32 fPhase = 0.0f;  // cycles, [0, 1)
  VxQuorvelRamp transpose;  // frequency ratio
  VxQuorvelRamp level;      // linear
  VxQuorvelRamp pwm;        // percent
  bool bNegate = false;
};

class CVxQuorvelDsp {
 public:
  CVxQuorvelDsp();
  void Init(const CVxQuorvelParams* in_pParams, VX::IVxSourcePluginContext* in_pContext, VxReal32 in_fSampleRate,
            const VxMidiEventEx& in_midiEvent);
  void Reset(const CVxQuorvelParams* in_pParams);
  void PreProcess(const CVxQuorvelParams* in_pParams, VxUInt32 in_uFrames);
  // in_uFrames samples to out_pSamples; in_pScratch holds 16 bytes per processed sample. False
  // (no frames) when an oscillator has no table.
  bool Process(VxUInt32 in_uFrames, VxReal32* out_pSamples, VxReal32* in_pScratch);

  VxReal32 BaseFrequency() const { return m_fBaseFrequency; }
  const VxQuorvelOscProc& Osc(VxUInt32 in_i) const { return in_i ? m_osc2 : m_osc1; }

  // The linear level of a decibel parameter (held to −96 … +24 dB, NaN as +24).
  static VxReal32 LevelOf(VxReal32 in_fDb);
  // The frequency ratio of a transposition in cents (held to ±3600).
  static VxReal32 RatioOf(VxInt32 in_iCents);

 private:
  void OscSetup(const CVxQuorvelParams* in_pParams);
  void RampSetup(const CVxQuorvelParams* in_pParams, VxUInt32 in_uFrames);
  void NoiseSetup(const CVxQuorvelParams* in_pParams);
  bool ProcessDsp(VxUInt32 in_uFrames, VxReal32* out_pSamples, VxReal32* in_pScratch);
  void RampDone();
  void ProcessOsc(VxQuorvelOscProc& io_osc, VxUInt32 in_uSamples, VxReal32* out_pSamples, const VxReal32* in_pModulator);
  VxUInt32 NextSeed() const;

  VxReal32 m_fSampleRate = 0.0f, m_fInvSampleRate = 0.0f;
  VxReal32 m_fProcessRate = 0.0f, m_fInvProcessRate = 0.0f;
  VxReal32 m_fMaxFrequency = 0.0f;
  bool m_bOversampling = true;
  bool m_bMix = true;
  VxQuorvelOscProc m_osc1;
  VxQuorvelOscProc m_osc2;
  VxQuorvelRamp m_noiseLevel;
  VxQuorvelRamp m_outputLevel;
  VxQuorvelRamp m_fmAmount;
  DSP::SIMD::BiquadMonoCoefs m_lpCoefs[3];
  DSP::SIMD::BiquadMonoMemories m_lpMems[3];
  VxUInt32 m_uNoiseType = 0;
  DSP::CVxColoredNoise m_noise;
  VxReal32 m_fBaseFrequency = 0.0f;
  VxMidiEventEx m_midiEvent;
  VX::IVxSourcePluginContext* m_pSourceCtx = nullptr;
};
