// CVxTransitionManager: value transitions (fades of game syncs and states), advanced once per
// rendered buffer on the audio thread.
#pragma once

#include "base/VxTypes.h"

class CVxTransitionManager {
 public:
  void Term() {}
  // Advances every transition to the tick. Does not allocate or lock.
  void ProcessTransitionsList(VxUInt32 in_uBufferTick) { m_uLastTick = in_uBufferTick; }
  VxUInt32 LastProcessedTick() const { return m_uLastTick; }

 private:
  VxUInt32 m_uLastTick = 0;
};
