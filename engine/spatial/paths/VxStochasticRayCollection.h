// StochasticRayCollection: the rays a listener or a portal side casts from frame to frame. For now
// it keeps only the count of frames left during which new diffraction edges are still searched
// for, which decides whether another ray-casting task is worth enqueuing; the rays themselves
// come with the stochastic ray engine.
#pragma once

#include "base/VxTypes.h"

class StochasticRayCollection {
 public:
  static constexpr VxUInt32 kEdgeDiscoveryFrames = 3;

  // False when no frame is left; otherwise uses one up.
  bool DecrementEdgeDiscoveryFames() {
    if (m_uEdgeDiscoveryFrames == 0) return false;
    --m_uEdgeDiscoveryFrames;
    return true;
  }
  VxUInt32 EdgeDiscoveryFrames() const { return m_uEdgeDiscoveryFrames; }
  // Forgets the rays (and the visible edges when asked): discovery starts over.
  void Clear(bool /*in_bClearVisibleEdges*/) { m_uEdgeDiscoveryFrames = kEdgeDiscoveryFrames; }

 private:
  VxUInt32 m_uEdgeDiscoveryFrames = kEdgeDiscoveryFrames;
};
