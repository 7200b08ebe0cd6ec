// StochasticRayCollection: the rays a listener or a portal side casts from frame to frame. For now
// it keeps only the count of frames left during which new diffraction edges are still searched
// for, which decides whether another ray-casting task is worth enqueuing, and the seeds of its
// random sequence; the rays themselves come with the stochastic ray engine.
#pragma once

#include "base/VxTypes.h"

class StochasticRayCollection {
 public:
  static constexpr VxUInt32 kEdgeDiscoveryFrames = 3;

  // The seeds the ray directions and diffraction weights are drawn from.
  struct State {
    VxUInt32 primary1 = 1;
    VxUInt32 primary2 = 3;
    VxUInt32 secondary = 7;
  };
  State& GetRandomState() { return m_state; }
  // As freshly constructed: the same rays are cast again.
  void ResetRandomState() { m_state = State(); }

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
  State m_state;
};
