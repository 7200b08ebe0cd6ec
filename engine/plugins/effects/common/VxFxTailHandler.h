// The tail of an effect whose output outlives its input (delays, flangers, reverbs): once the
// input has ended, the buffer is zero-padded to full frames and kept VX_DataReady until the tail
// has played, and new input restarts the count. One per plug-in instance; audio thread only,
// nothing here allocates or locks.
#pragma once

#include "base/VxTypes.h"

struct VxAudioBuffer;

namespace VX {
namespace FX {

class CVxFxTailHandler {
 public:
  // Called at the start of Execute, before processing: adjusts the buffer's frames and state.
  // in_uTailFrames is the plug-in's current tail length.
  void HandleTail(VxAudioBuffer* io_pBuffer, VxUInt32 in_uTailFrames);
  // Forgets any tail in progress.
  void Reset() { m_iRemaining = kNone; }

 private:
  static constexpr VxInt64 kNone = -1;
  VxInt64 m_iRemaining = kNone;  // tail frames still to play; kNone while input flows
  VxUInt32 m_uStartLength = 0;   // the tail length when the count (re)started
};

}  // namespace FX
}  // namespace VX
