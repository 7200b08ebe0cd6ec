// Per-channel delay lines of one length with one write position shared by all channels. The
// lines come from the plug-in allocator (Init allocates; the caller terminates a previous set
// first); nothing else allocates or locks. One owner, audio thread.
#pragma once

#include <cstring>

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/IVxPluginMemAlloc.h"

namespace VX {
namespace DSP {

template <class T>
class CVxDelayLineMemory {
 public:
  // in_uNumChannels lines of in_uLength samples (rounded up to a multiple of 4 with in_bAlign),
  // uncleared. VX_InsufficientMemory when an allocation fails; what was allocated stays for Term.
  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uLength, VxUInt32 in_uNumChannels, bool in_bAlign) {
    m_uWritePos = 0;
    m_uLength = in_bAlign ? (in_uLength + 3) & ~3u : in_uLength;
    m_uNumChannels = in_uNumChannels;
    if (in_uNumChannels == 0) return VX_Success;
    m_ppLines = static_cast<T**>(in_pAllocator->Malloc(sizeof(T*) * in_uNumChannels, __FILE__, __LINE__));
    if (!m_ppLines) {
      m_uNumChannels = 0;
      m_uLength = 0;
      return VX_InsufficientMemory;
    }
    std::memset(m_ppLines, 0, sizeof(T*) * in_uNumChannels);
    if (m_uLength == 0) return VX_Success;
    for (VxUInt32 c = 0; c < in_uNumChannels; ++c) {
      m_ppLines[c] = static_cast<T*>(in_pAllocator->Malign(sizeof(T) * (size_t)m_uLength, 16, __FILE__, __LINE__));
      if (!m_ppLines[c]) return VX_InsufficientMemory;
    }
    return VX_Success;
  }
  void Term(IVxPluginMemAlloc* in_pAllocator) {
    if (m_ppLines) {
      for (VxUInt32 c = 0; c < m_uNumChannels; ++c) in_pAllocator->Free(m_ppLines[c]);
      in_pAllocator->Free(m_ppLines);
    }
    m_ppLines = nullptr;
    m_uLength = m_uWritePos = m_uNumChannels = 0;
  }
  void Reset() {
    if (m_uLength && m_ppLines)
      for (VxUInt32 c = 0; c < m_uNumChannels; ++c)
        if (m_ppLines[c]) std::memset(m_ppLines[c], 0, sizeof(T) * (size_t)m_uLength);
    m_uWritePos = 0;
  }
  // True when every line is there (a failed Init leaves some missing).
  bool IsComplete() const {
    if (!m_ppLines || m_uLength == 0) return false;
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c)
      if (!m_ppLines[c]) return false;
    return true;
  }
  T* GetChannel(VxUInt32 in_uChannel) { return m_ppLines[in_uChannel]; }
  VxUInt32 GetDelayLength() const { return m_uLength; }
  VxUInt32 GetNumChannels() const { return m_uNumChannels; }
  VxUInt32 GetWritePos() const { return m_uWritePos; }
  void SetWritePos(VxUInt32 in_uPos) { m_uWritePos = in_uPos; }

 private:
  T** m_ppLines = nullptr;  // owned: one line per channel, each owned
  VxUInt32 m_uLength = 0;
  VxUInt32 m_uWritePos = 0;
  VxUInt32 m_uNumChannels = 0;
};

}  // namespace DSP
}  // namespace VX
