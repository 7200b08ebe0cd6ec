#include "dsp/VxMeterCtx.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"

VXRESULT VxMeterCtx::Init(VxChannelConfig in_config, VxUInt32 in_uSampleRate, VxMeteringFlags in_eTypes) {
  Term();
  const VxUInt32 n = in_config.uNumChannels;
  if (n == 0) return VX_InvalidParameter;
  // Types kept nowhere here (the HDR window is read from its bus) cost nothing.
  constexpr VxUInt32 kKept = VxMeteringFlags_Peak | VxMeteringFlags_TruePeak | VxMeteringFlags_RMS |
                             VxMeteringFlags_KPower | VxMeteringFlags_PeakIndex;
  if (!(in_eTypes & kKept)) {
    m_config = in_config;
    m_eTypes = in_eTypes;
    return VX_Success;
  }
  const size_t uFilters = 2 * n * sizeof(::DSP::SIMD::BiquadFilter);
  const size_t uFloats = (size_t)n * (12 + 4) * sizeof(VxReal32);
  m_pBlock = VxAllocAligned(VxMemID_Profiler, uFilters + uFloats, 16);
  if (!m_pBlock) return VX_InsufficientMemory;
  m_config = in_config;
  m_eTypes = in_eTypes;
  m_pHighPass = static_cast<::DSP::SIMD::BiquadFilter*>(m_pBlock);
  m_pShelf = m_pHighPass + n;
  for (VxUInt32 c = 0; c < n; ++c) {
    VxPlacementNew(&m_pHighPass[c]) ::DSP::SIMD::BiquadFilter();
    VxPlacementNew(&m_pShelf[c]) ::DSP::SIMD::BiquadFilter();
    VX::InitKWeightingFilters(in_uSampleRate, m_pHighPass[c], m_pShelf[c]);
  }
  m_pHistory = reinterpret_cast<VxReal32*>(static_cast<VxUInt8*>(m_pBlock) + uFilters);
  m_pPeak = m_pHistory + 12 * n;
  m_pRMS = m_pPeak + n;
  m_pTruePeak = m_pRMS + n;
  m_pPeakIndex = m_pTruePeak + n;
  std::memset(m_pHistory, 0, uFloats);
  m_fKPower = 0.0f;
  return VX_Success;
}

void VxMeterCtx::Term() {
  if (m_pBlock) VxFree(VxMemID_Profiler, m_pBlock);  // the filters are trivially destructible
  m_pBlock = nullptr;
  m_pHighPass = m_pShelf = nullptr;
  m_pHistory = m_pPeak = m_pRMS = m_pTruePeak = m_pPeakIndex = nullptr;
  m_eTypes = VxMeteringFlags_None;
  m_config.Clear();
  m_fKPower = 0.0f;
}

void VxMeterCtx::MeterSilence() {
  if (!m_pBlock) return;
  const VxUInt32 n = m_config.uNumChannels;
  std::memset(m_pPeak, 0, 4 * n * sizeof(VxReal32));
  m_fKPower = 0.0f;
}

void VxMeterCtx::Meter(const VxAudioBuffer& in_buffer, VxReal32 in_fGain) {
  if (!m_pBlock || !in_buffer.HasData()) return;
  if (!(in_fGain > 0.0f)) {
    MeterSilence();
    return;
  }
  const VxUInt32 n = in_buffer.NumChannels() < m_config.uNumChannels ? in_buffer.NumChannels() : m_config.uNumChannels;
  const VxUInt32 uFrames = in_buffer.MaxFrames();
  const VxReal32 g = in_fGain * VX::kMeterKGainCorrection;
  for (VxUInt32 c = 0; c < n; ++c) {
    const VxReal32* p = in_buffer.GetChannel(c);
    if (m_eTypes & VxMeteringFlags_Peak) m_pPeak[c] = g * VX::DspSimd::ComputePeak(p, uFrames);
    if (m_eTypes & VxMeteringFlags_RMS) m_pRMS[c] = g * VX::DspSimd::ComputeRMS(p, uFrames);
    if (m_eTypes & VxMeteringFlags_TruePeak)
      m_pTruePeak[c] = g * VX::DspSimd::ComputeTruePeak(p, m_pHistory + 12 * c, uFrames);
  }
  if (Has3DPeaks() && n > 0) {
    VxUInt32 uIndex = 0;
    m_pPeakIndex[0] = g * VX::DspSimd::ComputePeakIndex(in_buffer.GetChannel(0), uFrames, uIndex);
    for (VxUInt32 c = 1; c < n; ++c) m_pPeakIndex[c] = g * in_buffer.GetChannel(c)[uIndex];
  }
  if (m_eTypes & VxMeteringFlags_KPower) {
    VxReal32 fSum = 0.0f;
    if (m_config.eConfigType == VX_ChannelConfigType_Standard) {
      constexpr VxUInt32 kLfe = 0x8, kSides = 0x600;
      const VxUInt32 uMask = m_config.uChannelMask & ~kLfe;
      for (VxUInt32 bit = 1; bit != 0 && bit <= uMask; bit <<= 1) {
        if (!(uMask & bit)) continue;
        const VxUInt32 c = VX::ChannelBitToIndex(bit, m_config.uChannelMask);
        if (c >= n) continue;
        const VxReal32 fPower =
            VX::DspSimd::ComputeChannelKPower(m_pHighPass[c], m_pShelf[c], in_buffer.GetChannel(c), uFrames);
        fSum += (bit & kSides) ? fPower * VX::kMeterSideChannelWeight : fPower;
      }
    } else if (m_config.eConfigType == VX_ChannelConfigType_Ambisonic) {
      fSum = VX::DspSimd::ComputeChannelKPower(m_pHighPass[0], m_pShelf[0], in_buffer.GetChannel(0), uFrames);
    } else {
      for (VxUInt32 c = 0; c < n; ++c)
        fSum += VX::DspSimd::ComputeChannelKPower(m_pHighPass[c], m_pShelf[c], in_buffer.GetChannel(c), uFrames);
    }
    m_fKPower = uFrames ? g * g * fSum / (VxReal32)uFrames : 0.0f;
  }
}
