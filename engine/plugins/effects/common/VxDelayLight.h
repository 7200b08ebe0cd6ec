// A fixed delay of whole groups of four frames on one channel, used to keep a dry signal aligned
// with a processed one. The line's memory comes from the plug-in allocator (Init allocates);
// processing neither allocates nor locks. One owner, one thread at a time.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
class IVxPluginMemAlloc;

namespace DSP {

class CDelayLight {
 public:
  // A line of in_uLength frames rounded down to a multiple of 4; below 4 the line has no memory
  // and leaves audio untouched. VX_InsufficientMemory when the allocation fails (no line then).
  // Allocates; the line's contents are undefined until Reset.
  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uLength);
  void Term(IVxPluginMemAlloc* in_pAllocator);
  // Silence in the line, the offset at its start.
  void Reset();

  // Delays in_uNumFrames (a multiple of 4) in place by the line's length.
  void ProcessBuffer(VxReal32* io_pBuffer, VxUInt32 in_uNumFrames);
  // Writes into out_pBuffer the in_uNumFrames (a multiple of 4) of in_pBuffer delayed by the length.
  void ProcessBuffer(const VxReal32* in_pBuffer, VxReal32* out_pBuffer, VxUInt32 in_uNumFrames);

  VxUInt32 GetDelayLength() const { return m_uDelayLineLength; }
  VxUInt32 GetCurrentOffset() const { return m_uCurrOffset; }

 private:
  VxUInt32 m_uDelayLineLength = 0;  // frames, a multiple of 4
  VxReal32* m_pfDelay = nullptr;    // owned: m_uDelayLineLength floats from the plug-in allocator
  VxUInt32 m_uCurrOffset = 0;       // the oldest sample, a multiple of 4 below the length
};

}  // namespace DSP
}  // namespace VX
