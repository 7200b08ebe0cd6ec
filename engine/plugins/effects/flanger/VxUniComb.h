// A universal comb filter on one channel: a delay line of nominal length D whose output is fed
// back into its input, blended with it and added forward, the read position optionally swung by
// an oscillator within D − L to D + L frames. The line comes from the plug-in allocator (Init
// allocates); processing neither allocates nor locks. One owner, audio thread.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/IVxPluginMemAlloc.h"

namespace DSP {

class UniComb {
 public:
  // A line for a delay of in_uDelayFrames (at least 8, rounded up to a multiple of 4) and an
  // excursion from in_fDepth; 2 D + 1024 floats, uncleared until Reset. VX_InsufficientMemory
  // when the memory cannot be had (no line then). Allocates.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uDelayFrames, VxReal32 in_fFeedback,
                VxReal32 in_fFeedForward, VxReal32 in_fBlend, VxReal32 in_fDepth);
  void Term(VX::IVxPluginMemAlloc* in_pAllocator);
  void Reset();
  // New coefficients and depth: the next buffer ramps from the current ones.
  void SetParams(VxReal32 in_fFeedback, VxReal32 in_fFeedForward, VxReal32 in_fBlend, VxReal32 in_fDepth);
  // In place over in_uFrames; in_pLFO (null: fixed delay) gives each frame's swing in −1 to 1.
  void ProcessBuffer(VxReal32* io_pSamples, VxUInt32 in_uFrames, const VxReal32* in_pLFO);

  // D and L as the delay and the depth give them (the excursion stays below D).
  static VxUInt32 NominalDelay(VxUInt32 in_uDelayFrames);
  static VxUInt32 Excursion(VxUInt32 in_uDelay, VxReal32 in_fDepth);

  VxUInt32 GetDelay() const { return m_uDelay; }
  VxUInt32 GetExcursion() const { return m_uExcursion; }
  VxUInt32 GetBufferLength() const { return m_uBufferLength; }

 private:
  VxUInt32 m_uDelay = 0;          // D, frames
  VxUInt32 m_uExcursion = 0;      // L, frames
  VxUInt32 m_uBufferLength = 0;   // 2 D + 1024
  VxReal32* m_pBuffer = nullptr;  // owned: m_uBufferLength floats from the plug-in allocator
  VxUInt32 m_uWritePos = 0;
  VxReal32 m_fPrevFeedback = 0.0f, m_fPrevFeedForward = 0.0f, m_fPrevBlend = 0.0f;
  VxReal32 m_fFeedback = 0.0f, m_fFeedForward = 0.0f, m_fBlend = 0.0f;
};

}  // namespace DSP
