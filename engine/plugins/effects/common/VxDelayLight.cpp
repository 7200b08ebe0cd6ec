#include "plugins/effects/common/VxDelayLight.h"

#include <cstring>

#include "base/VxAssert.h"
#include "bus/IVxPluginMemAlloc.h"
#include "dsp/VxSimd.h"

namespace VX {
namespace DSP {

VXRESULT CDelayLight::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uLength) {
  m_uDelayLineLength = in_uLength & ~3u;
  m_uCurrOffset = 0;
  m_pfDelay = nullptr;
  if (m_uDelayLineLength == 0) return VX_Success;
  m_pfDelay = static_cast<VxReal32*>(
      in_pAllocator->Malign(sizeof(VxReal32) * (size_t)m_uDelayLineLength, 16, __FILE__, __LINE__));
  if (!m_pfDelay) {
    m_uDelayLineLength = 0;
    return VX_InsufficientMemory;
  }
  return VX_Success;
}

void CDelayLight::Term(IVxPluginMemAlloc* in_pAllocator) {
  if (m_pfDelay) in_pAllocator->Free(m_pfDelay);
  m_pfDelay = nullptr;
  m_uDelayLineLength = 0;
  m_uCurrOffset = 0;
}

void CDelayLight::Reset() {
  if (m_pfDelay) std::memset(m_pfDelay, 0, sizeof(VxReal32) * (size_t)m_uDelayLineLength);
  m_uCurrOffset = 0;
}

void CDelayLight::ProcessBuffer(VxReal32* io_pBuffer, VxUInt32 in_uNumFrames) {
  ProcessBuffer(io_pBuffer, io_pBuffer, in_uNumFrames);
}

void CDelayLight::ProcessBuffer(const VxReal32* in_pBuffer, VxReal32* out_pBuffer, VxUInt32 in_uNumFrames) {
  VX_ASSERT((in_uNumFrames % 4) == 0);
  if (!m_pfDelay) {
    if (out_pBuffer != in_pBuffer) std::memmove(out_pBuffer, in_pBuffer, sizeof(VxReal32) * (size_t)in_uNumFrames);
    return;
  }
  const VxUInt32 uFrames = in_uNumFrames & ~3u;
  VxUInt32 uDone = 0;
  while (uDone < uFrames) {
    // A run ends at the line's end or the buffer's.
    const VxUInt32 uRun = (m_uDelayLineLength - m_uCurrOffset) < (uFrames - uDone) ? m_uDelayLineLength - m_uCurrOffset
                                                                                 : uFrames - uDone;
    VxReal32* pLine = m_pfDelay + m_uCurrOffset;
    for (VxUInt32 i = 0; i < uRun; i += 4) {
      const VXSIMD::V4F32 vIn = VXSIMD::Load(in_pBuffer + uDone + i);
      VXSIMD::Store(out_pBuffer + uDone + i, VXSIMD::Load(pLine + i));
      VXSIMD::Store(pLine + i, vIn);
    }
    uDone += uRun;
    m_uCurrOffset += uRun;
    if (m_uCurrOffset == m_uDelayLineLength) m_uCurrOffset = 0;
  }
  VX_ASSERT(m_uCurrOffset < m_uDelayLineLength);
}

}  // namespace DSP
}  // namespace VX
