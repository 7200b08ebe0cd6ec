#include "plugins/effects/common/VxFxVoiceFilter.h"

#include <cstring>

#include "bus/IVxPluginMemAlloc.h"

namespace VX {
namespace FX {

VXRESULT CVxFxVoiceFilter::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uChannels) {
  m_uChannels = 0;
  m_pMemories = static_cast<VxReal32*>(
      in_pAllocator->Malign(sizeof(VxReal32) * 4 * (size_t)(in_uChannels ? in_uChannels : 1), 16, __FILE__, __LINE__));
  if (!m_pMemories) return VX_InsufficientMemory;
  m_uChannels = in_uChannels;
  Reset();
  return VX_Success;
}

void CVxFxVoiceFilter::Term(IVxPluginMemAlloc* in_pAllocator) {
  if (m_pMemories) in_pAllocator->Free(m_pMemories);
  m_pMemories = nullptr;
  m_uChannels = 0;
}

void CVxFxVoiceFilter::Reset() {
  if (m_pMemories) std::memset(m_pMemories, 0, sizeof(VxReal32) * 4 * (size_t)m_uChannels);
}

void CVxFxVoiceFilter::ComputeCoefs(VxUInt32 in_uFilterType, VxReal32 in_fSampleRate, VxReal32 in_fFrequency,
                                    VxReal32 in_fGainDb, VxReal32 in_fQ) {
  m_design = in_uFilterType ? ::DSP::ComputeBiquadDesign(in_uFilterType - 1, in_fSampleRate, in_fFrequency, in_fGainDb, in_fQ)
                            : ::DSP::BiquadDesign();
}

void CVxFxVoiceFilter::ProcessBufferMono(VxReal32* io_pf, VxUInt32 in_uFrames, VxUInt32 in_uChannel) {
  if (!m_pMemories || in_uChannel >= m_uChannels) return;
  VxReal32* mem = m_pMemories + 4 * (size_t)in_uChannel;
  const ::DSP::BiquadDesign d = m_design;
  VxReal32 x1 = mem[0], x2 = mem[1], y1 = mem[2], y2 = mem[3];
  for (VxUInt32 i = 0; i < in_uFrames; ++i) {
    const VxReal32 x = io_pf[i];
    const VxReal32 y = d.fB0 * x + d.fB1 * x1 + d.fB2 * x2 - d.fA1 * y1 - d.fA2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    io_pf[i] = y;
  }
  mem[0] = x1, mem[1] = x2, mem[2] = y1, mem[3] = y2;
}

}  // namespace FX
}  // namespace VX
