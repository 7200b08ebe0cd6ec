// Rings of one channel's float frames for the phase vocoders: a plain ring, one that overlap-adds
// windows (the synthesis side) and one that resamples what is pushed into it by linear
// interpolation (the analysis side). Memory comes from the plug-in allocator at Init; the
// processing calls allocate nothing. One owner, audio thread. All counts are frames; each call
// returns the frames it handled.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
class IVxPluginMemAlloc;

namespace DSP {

class CVxCircularBuffer {
 public:
  // A ring of in_uSize frames, empty. VX_InsufficientMemory (no ring) when the memory cannot be had.
  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uSize);
  void Term(IVxPluginMemAlloc* in_pAllocator);
  // Silence in the ring, nothing ready.
  void Reset();

  // Copies what fits of in_uNumFrames at the write position; 0 for a null source.
  VxUInt32 PushFrames(const VxReal32* in_pSrc, VxUInt32 in_uNumFrames);
  // Takes what is ready of in_uNumFrames; 0 for a null destination.
  VxUInt32 PopFrames(VxReal32* out_pDst, VxUInt32 in_uNumFrames);
  // Copies in_uNumFrames from the read position without consuming them. Without in_bPartial,
  // 0 (nothing copied) unless all of them are ready; with it, 0 when nothing is ready, else the
  // ready frames followed by zeros. 1 on success; 0 for a null destination or no frame asked.
  VxUInt32 ReadFrameBlock(VxReal32* out_pDst, VxUInt32 in_uNumFrames, bool in_bPartial);
  // Consumes up to in_uNumFrames without copying them.
  VxUInt32 AdvanceFrames(VxUInt32 in_uNumFrames);

  VxUInt32 FramesReady() const { return m_uFramesReady; }
  VxUInt32 Size() const { return m_uSize; }
  VxUInt32 FreeFrames() const { return m_uSize - m_uFramesReady; }

 protected:
  VxUInt32 m_uSize = 0;
  VxUInt32 m_uWriteOffset = 0;
  VxUInt32 m_uReadOffset = 0;
  VxUInt32 m_uFramesReady = 0;
  VxReal32* m_pfData = nullptr;  // owned: m_uSize floats
};

// The synthesis ring: windows of a fixed length are added onto what earlier windows left, and a
// hop's worth becomes ready per window.
class CVxOLACircularBuffer : public CVxCircularBuffer {
 public:
  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uSize, VxUInt32 in_uWindowSize);
  // Adds a window at the write position and makes in_uHop frames ready. 0 (nothing added) for a
  // null window or when fewer than a window's frames are free.
  VxUInt32 PushOverlappedWindow(const VxReal32* in_pWindow, VxUInt32 in_uHop);
  // Takes up to in_uNumFrames ready frames and zeroes where they were, so that later windows add
  // onto silence. With in_bFlush and nothing ready it takes up to the frames of the last window
  // that are not ready yet (TailFramesToFlush). 0 for a null destination or no frame asked.
  VxUInt32 PopFrames(VxReal32* out_pDst, VxUInt32 in_uHop, VxUInt32 in_uNumFrames, bool in_bFlush);
  // 0 while frames are ready; else the frames from the read position to the end of the last window.
  VxUInt32 TailFramesToFlush(VxUInt32 in_uHop) const;

 private:
  VxUInt32 m_uOLAWindowSize = 0;
};

// The analysis ring: pushing resamples the input by linear interpolation, in_fStep input frames
// per ring frame, carrying the position and the last sample across calls.
class CVxResamplingCircularBuffer : public CVxCircularBuffer {
 public:
  // Silence in the ring, the position at the start, and in_uPrefill silent frames ready.
  void Reset(VxUInt32 in_uPrefill);
  // Resamples in_uNumFrames input frames into the free space; the input frames consumed.
  VxUInt32 PushFrames(const VxReal32* in_pSrc, VxUInt32 in_uNumFrames, VxReal32 in_fStep);

 private:
  VxReal32 m_fLastInputSample = 0.0f;
  VxReal32 m_fFracPosition = 0.0f;  // in input frames of the next block; [−1, 0) before its first
};

}  // namespace DSP
}  // namespace VX
