#include "plugins/effects/flanger/VxUniComb.h"

#include <cstring>

namespace DSP {

namespace {
constexpr VxUInt32 kMaxExcursion = 12288;
// The longest nominal delay: 2 D + 1024 must stay a 32-bit count of floats (about 5.8 minutes at
// 48 kHz; a line that long cannot be had anyway and Init reports it).
constexpr VxUInt32 kMaxDelay = 1u << 24;
}  // namespace

VxUInt32 UniComb::NominalDelay(VxUInt32 in_uDelayFrames) {
  if (in_uDelayFrames < 9) return 8;
  if (in_uDelayFrames > kMaxDelay) return kMaxDelay;
  return (in_uDelayFrames + 3) & ~3u;
}

VxUInt32 UniComb::Excursion(VxUInt32 in_uDelay, VxReal32 in_fDepth) {
  // A depth outside 0 to 1 would swing the read past the write position (or convert a negative).
  const VxReal32 fDepth = in_fDepth > 0.0f ? (in_fDepth < 1.0f ? in_fDepth : 1.0f) : 0.0f;
  VxUInt32 L = (VxUInt32)((VxReal32)in_uDelay * fDepth) & ~3u;
  if (L > kMaxExcursion) L = kMaxExcursion;
  if (L >= in_uDelay) L = in_uDelay - 4;
  return L;
}

VXRESULT UniComb::Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uDelayFrames, VxReal32 in_fFeedback,
                       VxReal32 in_fFeedForward, VxReal32 in_fBlend, VxReal32 in_fDepth) {
  m_uDelay = NominalDelay(in_uDelayFrames);
  m_uExcursion = Excursion(m_uDelay, in_fDepth);
  m_uBufferLength = 2 * m_uDelay + 1024;
  m_uWritePos = 0;
  m_fPrevFeedback = m_fFeedback = in_fFeedback;
  m_fPrevFeedForward = m_fFeedForward = in_fFeedForward;
  m_fPrevBlend = m_fBlend = in_fBlend;
  m_pBuffer = static_cast<VxReal32*>(
      in_pAllocator->Malign(sizeof(VxReal32) * (size_t)m_uBufferLength, 16, __FILE__, __LINE__));
  if (!m_pBuffer) {
    m_uBufferLength = 0;
    return VX_InsufficientMemory;
  }
  return VX_Success;
}

void UniComb::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  if (m_pBuffer) in_pAllocator->Free(m_pBuffer);
  m_pBuffer = nullptr;
  m_uBufferLength = 0;
}

void UniComb::Reset() {
  if (m_pBuffer) std::memset(m_pBuffer, 0, sizeof(VxReal32) * (size_t)m_uBufferLength);
  m_uWritePos = 0;
}

void UniComb::SetParams(VxReal32 in_fFeedback, VxReal32 in_fFeedForward, VxReal32 in_fBlend, VxReal32 in_fDepth) {
  m_fFeedback = in_fFeedback;
  m_fFeedForward = in_fFeedForward;
  m_fBlend = in_fBlend;
  m_uExcursion = Excursion(m_uDelay, in_fDepth);
}

void UniComb::ProcessBuffer(VxReal32* io_pSamples, VxUInt32 in_uFrames, const VxReal32* in_pLFO) {
  if (!m_pBuffer || in_uFrames == 0) return;
  const VxReal32 fInv = 1.0f / (VxReal32)in_uFrames;
  const VxReal32 dFb = (m_fFeedback - m_fPrevFeedback) * fInv;
  const VxReal32 dFf = (m_fFeedForward - m_fPrevFeedForward) * fInv;
  const VxReal32 dBl = (m_fBlend - m_fPrevBlend) * fInv;
  const VxUInt32 uLen = m_uBufferLength, D = m_uDelay, L = m_uExcursion;
  const VxReal32 fL = (VxReal32)L;
  VxReal32* const b = m_pBuffer;
  VxUInt32 w = m_uWritePos;
  for (VxUInt32 n = 0; n < in_uFrames; ++n) {
    const VxReal32 fb = m_fPrevFeedback + dFb * (VxReal32)n;
    const VxReal32 ff = m_fPrevFeedForward + dFf * (VxReal32)n;
    const VxReal32 bl = m_fPrevBlend + dBl * (VxReal32)n;
    VxReal32 d;
    if (in_pLFO) {
      // The swing relative to the nominal read point, shifted to be non-negative so that a
      // truncation gives the floor: t in [0, 2L], read at (w − D − L + t) modulo the length.
      VxReal32 t = in_pLFO[n] * fL + fL;
      t = t > 0.0f ? (t < 2.0f * fL ? t : 2.0f * fL) : 0.0f;
      const VxUInt32 k = (VxUInt32)t;
      const VxReal32 frac = t - (VxReal32)k;
      VxUInt32 i = w + uLen - D - L + k;  // below 2 × the length, as D + L < the length
      if (i >= uLen) i -= uLen;
      VxUInt32 i1 = i + 1;
      if (i1 == uLen) i1 = 0;
      d = b[i] + frac * (b[i1] - b[i]);
    } else {
      VxUInt32 r = w + uLen - D;
      if (r >= uLen) r -= uLen;
      d = b[r];
    }
    const VxReal32 v = io_pSamples[n] + fb * d;
    b[w] = v;
    io_pSamples[n] = bl * v + ff * d;
    if (++w == uLen) w = 0;
  }
  m_uWritePos = w;
  m_fPrevFeedback = m_fFeedback;
  m_fPrevFeedForward = m_fFeedForward;
  m_fPrevBlend = m_fBlend;
}

}  // namespace DSP
