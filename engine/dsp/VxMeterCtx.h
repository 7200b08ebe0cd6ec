// VxMeterCtx: the meter state of one bus or device: per channel the results of the meter kernels
// of the last buffer (scaled by the meter gain and the K-weighting's gain correction), the
// true-peak history and the two K-weighting filters. Created on the game or audio thread,
// metered on the audio thread (no allocation, no lock while metering).
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "dsp/VxMeterKernels.h"
#include "lower/VxAudioBuffer.h"

// Which meters run; 0 means no metering. An enumeration of 32 bits, as plug-ins see it.
enum VxMeteringFlags : VxUInt32 {
  VxMeteringFlags_None = 0,
  VxMeteringFlags_Peak = 0x1,
  VxMeteringFlags_TruePeak = 0x2,
  VxMeteringFlags_RMS = 0x4,
  VxMeteringFlags_HdrWindow = 0x8,  // monitoring only: read from the HDR bus, never kept here
  VxMeteringFlags_KPower = 0x10,
  VxMeteringFlags_PeakIndex = 0x20,
};
constexpr VxMeteringFlags operator|(VxMeteringFlags in_a, VxMeteringFlags in_b) {
  return (VxMeteringFlags)((VxUInt32)in_a | (VxUInt32)in_b);
}

class VxMeterCtx {
 public:
  VxMeterCtx() {}
  ~VxMeterCtx() { Term(); }
  VxMeterCtx(const VxMeterCtx&) = delete;
  VxMeterCtx& operator=(const VxMeterCtx&) = delete;

  // Allocates the per-channel state (category 14) and designs the K-weighting filters for the
  // rate; VX_InsufficientMemory, VX_InvalidParameter for a configuration without channels.
  VXRESULT Init(VxChannelConfig in_config, VxUInt32 in_uSampleRate, VxMeteringFlags in_eTypes);
  void Term();

  // Meters one buffer (its MaxFrames frames, a multiple of 4, at least 16 for true peak). A gain
  // of 0 or less gives zero results. Audio thread; no allocation.
  void Meter(const VxAudioBuffer& in_buffer, VxReal32 in_fGain);
  // A frame without audio: every result is zero (the filters and history stay).
  void MeterSilence();

  VxMeteringFlags MeterTypes() const { return m_eTypes; }
  VxChannelConfig GetChannelConfig() const { return m_config; }
  // Per pipeline channel, or null when that meter does not run.
  const VxReal32* GetMeterPeak() const { return (m_eTypes & VxMeteringFlags_Peak) ? m_pPeak : nullptr; }
  const VxReal32* GetMeterRMS() const { return (m_eTypes & VxMeteringFlags_RMS) ? m_pRMS : nullptr; }
  const VxReal32* GetMeterTruePeak() const { return (m_eTypes & VxMeteringFlags_TruePeak) ? m_pTruePeak : nullptr; }
  // Ambisonic buffers only (null for any other configuration): the first channel's signed peak
  // and the other channels' samples at its index, the direction of that peak.
  const VxReal32* GetMeter3DPeaks() const { return Has3DPeaks() ? m_pPeakIndex : nullptr; }
  VxReal32 GetMeanPowerLoudness() const { return m_fKPower; }
  // A summed loudness (a bus's, from its objects' meters).
  void SetKPower(VxReal32 in_f) { m_fKPower = in_f; }

 private:
  bool Has3DPeaks() const {
    return (m_eTypes & VxMeteringFlags_PeakIndex) && m_config.eConfigType == VX_ChannelConfigType_Ambisonic;
  }
  VxChannelConfig m_config;
  VxMeteringFlags m_eTypes = VxMeteringFlags_None;
  void* m_pBlock = nullptr;  // one aligned block for everything below
  ::DSP::SIMD::BiquadFilter* m_pHighPass = nullptr;
  ::DSP::SIMD::BiquadFilter* m_pShelf = nullptr;
  VxReal32* m_pHistory = nullptr;  // 12 per channel
  VxReal32* m_pPeak = nullptr;
  VxReal32* m_pRMS = nullptr;
  VxReal32* m_pTruePeak = nullptr;
  VxReal32* m_pPeakIndex = nullptr;
  VxReal32 m_fKPower = 0.0f;
};
