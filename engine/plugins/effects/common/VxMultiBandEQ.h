// A bank of biquad bands run one after the other over every channel of a buffer, each band one
// multi-channel biquad bank (dsp/VxBiquadFilterBank.h) that can be switched off. Init and Term
// allocate and free through the plug-in allocator; the rest neither allocates nor locks.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/IVxPluginMemAlloc.h"
#include "dsp/VxBiquadFilterBank.h"

struct VxAudioBuffer;

namespace DSP {

class CVxMultiBandEQ {
 public:
  CVxMultiBandEQ() = default;
  CVxMultiBandEQ(const CVxMultiBandEQ&) = delete;
  CVxMultiBandEQ& operator=(const CVxMultiBandEQ&) = delete;
  ~CVxMultiBandEQ() { VX_ASSERT(m_pBands == nullptr); }  // Term first

  // in_uNumBands bands (fewer than 32) for in_uNumChannels channels, every band enabled and the
  // identity until its coefficients are set; VX_InsufficientMemory when memory fails (what was
  // allocated stays for Term). Allocates.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, VxUInt32 in_uNumBands);
  void Term(VX::IVxPluginMemAlloc* in_pAllocator);
  // Every band's memories back to rest.
  void Reset();
  // The band's section (a kind of DSP::FilterType; a bad design is the identity).
  void SetCoefficients(VxUInt32 in_uBand, VxUInt32 in_uSampleRate, VxUInt32 in_eKind, VxReal32 in_fFrequency,
                       VxReal32 in_fGainDb, VxReal32 in_fQ);
  void SetBandActive(VxUInt32 in_uBand, bool in_bActive);
  bool IsBandActive(VxUInt32 in_uBand) const { return (m_uEnabledBandMask >> in_uBand) & 1u; }
  // Every enabled band, in order, over the buffer's channels and valid frames (a count that is
  // not a multiple of 4 is zero-padded to the next one in the buffer).
  void ProcessBuffer(VxAudioBuffer* io_pBuffer);

 private:
  SIMD::BiquadMultiFilter* m_pBands = nullptr;  // owned, m_uNumBands of them
  VxUInt32 m_uEnabledBandMask = ~0u;
  VxUInt16 m_uNumBands = 0;
  VxUInt16 m_uNumChannels = 0;
};

}  // namespace DSP
