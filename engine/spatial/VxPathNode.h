// VxPathNode: the hashable base of the nodes a sound path passes (diffraction edges and
// image-source planes). Its hash identifies the node inside path IDs.
#pragma once

#include <cstddef>

#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxGeometryMath.h"

// The hashable base of the nodes of a sound path (edges and image-source planes): a running
// 32-bit FNV-1 state over the values folded in, in memory order.
class VxPathNode {
 public:
  static constexpr VxUInt32 kOffsetBasis = 0x811C9DC5u;

  void ResetHash() { hash = kOffsetBasis; }
  void Hash(const T3DVector<float>& in_v) { HashBytes(&in_v.x, 3 * sizeof(float)); }
  void Hash(float in_f) { HashBytes(&in_f, sizeof(in_f)); }
  void Hash(VxSpatialAudioID in_id) { HashBytes(&in_id, sizeof(in_id)); }
  // The full state: path records fold it into their own IDs.
  VxUInt32 PathID() const { return hash; }

  VxUInt32 hash = kOffsetBasis;

 private:
  void HashBytes(const void* in_p, size_t in_size);
};

