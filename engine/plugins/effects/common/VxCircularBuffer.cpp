#include "plugins/effects/common/VxCircularBuffer.h"

#include <cmath>
#include <cstring>

#include "bus/IVxPluginMemAlloc.h"

namespace VX {
namespace DSP {

VXRESULT CVxCircularBuffer::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uSize) {
  m_uWriteOffset = m_uReadOffset = m_uFramesReady = 0;
  m_uSize = 0;
  m_pfData = in_uSize ? static_cast<VxReal32*>(in_pAllocator->Malign(sizeof(VxReal32) * (size_t)in_uSize, 16, __FILE__, __LINE__))
                      : nullptr;
  if (!m_pfData) return VX_InsufficientMemory;
  m_uSize = in_uSize;
  return VX_Success;
}

void CVxCircularBuffer::Term(IVxPluginMemAlloc* in_pAllocator) {
  if (m_pfData) in_pAllocator->Free(m_pfData);
  m_pfData = nullptr;
  m_uSize = m_uWriteOffset = m_uReadOffset = m_uFramesReady = 0;
}

void CVxCircularBuffer::Reset() {
  if (m_pfData) std::memset(m_pfData, 0, sizeof(VxReal32) * (size_t)m_uSize);
  m_uWriteOffset = m_uReadOffset = m_uFramesReady = 0;
}

VxUInt32 CVxCircularBuffer::PushFrames(const VxReal32* in_pSrc, VxUInt32 in_uNumFrames) {
  if (!in_pSrc || !m_pfData) return 0;
  const VxUInt32 n = in_uNumFrames < FreeFrames() ? in_uNumFrames : FreeFrames();
  const VxUInt32 first = n < m_uSize - m_uWriteOffset ? n : m_uSize - m_uWriteOffset;
  std::memcpy(m_pfData + m_uWriteOffset, in_pSrc, sizeof(VxReal32) * first);
  std::memcpy(m_pfData, in_pSrc + first, sizeof(VxReal32) * (n - first));
  m_uWriteOffset = (m_uWriteOffset + n) % m_uSize;
  m_uFramesReady += n;
  return n;
}

VxUInt32 CVxCircularBuffer::PopFrames(VxReal32* out_pDst, VxUInt32 in_uNumFrames) {
  if (!out_pDst || !m_pfData) return 0;
  const VxUInt32 n = in_uNumFrames < m_uFramesReady ? in_uNumFrames : m_uFramesReady;
  const VxUInt32 first = n < m_uSize - m_uReadOffset ? n : m_uSize - m_uReadOffset;
  std::memcpy(out_pDst, m_pfData + m_uReadOffset, sizeof(VxReal32) * first);
  std::memcpy(out_pDst + first, m_pfData, sizeof(VxReal32) * (n - first));
  m_uReadOffset = (m_uReadOffset + n) % m_uSize;
  m_uFramesReady -= n;
  return n;
}

VxUInt32 CVxCircularBuffer::ReadFrameBlock(VxReal32* out_pDst, VxUInt32 in_uNumFrames, bool in_bPartial) {
  if (!out_pDst || in_uNumFrames == 0 || !m_pfData) return 0;
  if (m_uFramesReady < in_uNumFrames && (!in_bPartial || m_uFramesReady == 0)) return 0;
  const VxUInt32 n = in_uNumFrames < m_uFramesReady ? in_uNumFrames : m_uFramesReady;
  const VxUInt32 first = n < m_uSize - m_uReadOffset ? n : m_uSize - m_uReadOffset;
  std::memcpy(out_pDst, m_pfData + m_uReadOffset, sizeof(VxReal32) * first);
  std::memcpy(out_pDst + first, m_pfData, sizeof(VxReal32) * (n - first));
  std::memset(out_pDst + n, 0, sizeof(VxReal32) * (in_uNumFrames - n));
  return 1;
}

VxUInt32 CVxCircularBuffer::AdvanceFrames(VxUInt32 in_uNumFrames) {
  if (!m_uSize) return 0;
  const VxUInt32 n = in_uNumFrames < m_uFramesReady ? in_uNumFrames : m_uFramesReady;
  m_uReadOffset = (m_uReadOffset + n) % m_uSize;
  m_uFramesReady -= n;
  return n;
}

VXRESULT CVxOLACircularBuffer::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uSize, VxUInt32 in_uWindowSize) {
  m_uOLAWindowSize = in_uWindowSize;
  return CVxCircularBuffer::Init(in_pAllocator, in_uSize);
}

VxUInt32 CVxOLACircularBuffer::PushOverlappedWindow(const VxReal32* in_pWindow, VxUInt32 in_uHop) {
  if (!in_pWindow || !m_pfData || FreeFrames() < m_uOLAWindowSize) return 0;
  VxUInt32 w = m_uWriteOffset;
  for (VxUInt32 i = 0; i < m_uOLAWindowSize; ++i) {
    m_pfData[w] += in_pWindow[i];
    if (++w == m_uSize) w = 0;
  }
  m_uWriteOffset = (m_uWriteOffset + in_uHop) % m_uSize;
  m_uFramesReady += in_uHop;
  return 1;
}

VxUInt32 CVxOLACircularBuffer::TailFramesToFlush(VxUInt32 in_uHop) const {
  if (m_uFramesReady || !m_uSize) return 0;
  const VxInt64 size = m_uSize;
  const VxInt64 end = ((VxInt64)m_uWriteOffset + m_uOLAWindowSize - in_uHop) % size;
  VxInt64 t = (end - (VxInt64)m_uReadOffset) % size;
  if (t < 0) t += size;
  return (VxUInt32)t;
}

VxUInt32 CVxOLACircularBuffer::PopFrames(VxReal32* out_pDst, VxUInt32 in_uHop, VxUInt32 in_uNumFrames, bool in_bFlush) {
  if (!out_pDst || in_uNumFrames == 0 || !m_pfData) return 0;
  VxUInt32 n;
  if (in_bFlush && m_uFramesReady == 0) {
    const VxUInt32 tail = TailFramesToFlush(in_uHop);
    n = tail < in_uNumFrames ? tail : in_uNumFrames;
  } else {
    n = m_uFramesReady < in_uNumFrames ? m_uFramesReady : in_uNumFrames;
    m_uFramesReady -= n;
  }
  const VxUInt32 first = n < m_uSize - m_uReadOffset ? n : m_uSize - m_uReadOffset;
  std::memcpy(out_pDst, m_pfData + m_uReadOffset, sizeof(VxReal32) * first);
  std::memset(m_pfData + m_uReadOffset, 0, sizeof(VxReal32) * first);
  std::memcpy(out_pDst + first, m_pfData, sizeof(VxReal32) * (n - first));
  std::memset(m_pfData, 0, sizeof(VxReal32) * (n - first));
  m_uReadOffset = (m_uReadOffset + n) % m_uSize;
  return n;
}

void CVxResamplingCircularBuffer::Reset(VxUInt32 in_uPrefill) {
  CVxCircularBuffer::Reset();
  m_fLastInputSample = 0.0f;
  m_fFracPosition = 0.0f;
  if (!m_uSize) return;
  const VxUInt32 prefill = in_uPrefill < m_uSize ? in_uPrefill : m_uSize;
  m_uWriteOffset = in_uPrefill % m_uSize;
  m_uFramesReady = prefill;
}

VxUInt32 CVxResamplingCircularBuffer::PushFrames(const VxReal32* in_pSrc, VxUInt32 in_uNumFrames, VxReal32 in_fStep) {
  if (!in_pSrc || !m_pfData || in_uNumFrames == 0) return 0;
  const VxUInt32 n = in_uNumFrames;
  VxUInt32 uAllowed = FreeFrames();
  if (uAllowed == 0) return 0;
  float p = m_fFracPosition;
  VxUInt32 uConsumed = 0, w = m_uWriteOffset, uWritten = 0;
  for (;;) {
    const float fl = std::floor(p);
    if (p >= 0.0f && fl >= (float)(n - 1)) {
      // The block is exhausted: its last sample leads the next block.
      if (fl < (float)n) {
        m_fLastInputSample = in_pSrc[(VxUInt32)fl];
        p -= fl + 1.0f;
      } else {
        p -= (float)n;
      }
      uConsumed = n;
      break;
    }
    if (uWritten == uAllowed) {
      // The ring is full: keep the left sample and what is behind the position.
      if (p >= 0.0f) {
        m_fLastInputSample = in_pSrc[(VxUInt32)fl];
        if (p > 0.0f) {
          uConsumed = (VxUInt32)fl + 1;
          p -= fl + 1.0f;
        }
      }
      break;
    }
    float left, right, frac;
    if (p >= 0.0f) {
      const VxUInt32 i = (VxUInt32)fl;
      left = in_pSrc[i];
      right = in_pSrc[i + 1];
      frac = p - fl;
    } else {
      left = m_fLastInputSample;
      right = in_pSrc[0];
      frac = p + 1.0f;
    }
    m_pfData[w] = left + frac * (right - left);
    if (++w == m_uSize) w = 0;
    ++uWritten;
    p += in_fStep;
  }
  m_fFracPosition = p;
  m_uWriteOffset = w;
  m_uFramesReady += uWritten;
  return uConsumed;
}

}  // namespace DSP
}  // namespace VX
