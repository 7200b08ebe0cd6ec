/*
 * Filters a buffer in place through a chain of biquad bands, so each active band works on the
 * output of the one before it. Init builds the bands as pass-through sections, SetCoefficients and
 * SetBandActive shape the chain between buffers, and Term must run before destruction. Filter
 * memories persist from one buffer to the next until Reset.
 */
#include "plugins/effects/common/VxMultiBandEQ.h"

#include <new>

#include "lower/VxAudioBuffer.h"

namespace DSP {

VXRESULT CVxMultiBandEQ::Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, VxUInt32 in_uNumBands) {
  VX_ASSERT(in_uNumBands < sizeof(m_uEnabledBandMask) * 8);
  Term(in_pAllocator);
  m_uNumChannels = (VxUInt16)in_uNumChannels;
  if (in_uNumBands == 0) return VX_Success;
  if (in_uNumBands >= sizeof(m_uEnabledBandMask) * 8) return VX_InvalidParameter;
  void* p = in_pAllocator->Malloc(sizeof(SIMD::BiquadMultiFilter) * in_uNumBands, __FILE__, __LINE__);
  if (!p) return VX_InsufficientMemory;
  m_pBands = static_cast<SIMD::BiquadMultiFilter*>(p);
  // Every band is constructed and counted before the first one allocates, so Term can walk the
  // whole array when an allocation fails halfway.
  for (VxUInt32 b = 0; b < in_uNumBands; ++b) new (&m_pBands[b]) SIMD::BiquadMultiFilter();
  m_uNumBands = (VxUInt16)in_uNumBands;
  m_uEnabledBandMask = ~0u;
  for (VxUInt32 b = 0; b < in_uNumBands; ++b) {
    if (m_pBands[b].Init(in_pAllocator, in_uNumChannels, false) != VX_Success) return VX_InsufficientMemory;
    m_pBands[b].m_coefs.SetCoefs(1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  return VX_Success;
}

void CVxMultiBandEQ::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  if (!m_pBands) return;
  for (VxUInt32 b = 0; b < m_uNumBands; ++b) {
    m_pBands[b].Term(in_pAllocator);
    m_pBands[b].~BiquadFilter();
  }
  in_pAllocator->Free(m_pBands);
  m_pBands = nullptr;
  m_uNumBands = 0;
}

void CVxMultiBandEQ::Reset() {
  for (VxUInt32 b = 0; b < m_uNumBands; ++b) m_pBands[b].Reset();
}

void CVxMultiBandEQ::SetCoefficients(VxUInt32 in_uBand, VxUInt32 in_uSampleRate, VxUInt32 in_eKind,
                                     VxReal32 in_fFrequency, VxReal32 in_fGainDb, VxReal32 in_fQ) {
  if (in_uBand < m_uNumBands)
    m_pBands[in_uBand].ComputeCoefs(in_eKind, (VxReal32)in_uSampleRate, in_fFrequency, in_fGainDb, in_fQ);
}

void CVxMultiBandEQ::SetBandActive(VxUInt32 in_uBand, bool in_bActive) {
  // Shifting a 32-bit value by 32 or more is undefined, so such band numbers are ignored.
  if (in_uBand >= sizeof(m_uEnabledBandMask) * 8) return;
  if (in_bActive)
    m_uEnabledBandMask |= 1u << in_uBand;
  else
    m_uEnabledBandMask &= ~(1u << in_uBand);
}

void CVxMultiBandEQ::ProcessBuffer(VxAudioBuffer* io_pBuffer) {
  if (!io_pBuffer || !io_pBuffer->HasData()) return;
  // The bands hold memories for m_uNumChannels channels only, so extra channels in a wider buffer
  // pass through unfiltered.
  const VxUInt32 uChannels = io_pBuffer->NumChannels() < m_uNumChannels ? io_pBuffer->NumChannels() : m_uNumChannels;
  VxReal32* pData = io_pBuffer->GetChannel(0);
  for (VxUInt32 b = 0; b < m_uNumBands; ++b) {
    if (!IsBandActive(b)) continue;
    SIMD::ProcessMultiBuffer(pData, io_pBuffer->uValidFrames, io_pBuffer->MaxFrames(), uChannels, m_pBands[b].m_coefs,
                             m_pBands[b].m_memories);
  }
}

}  // namespace DSP
