// CVxRegisteredObj: one registered game object (its ID, its position and listener set). Owned by
// the registry; touched under the global lock.
#pragma once

#include "base/VxCommonTypes.h"
#include "base/VxTypes.h"

class CVxRegisteredObj {
 public:
  explicit CVxRegisteredObj(VxGameObjectID in_id) : m_id(in_id), m_uNumPositions(0), m_fScalingFactor(1.0f) {}
  VxGameObjectID ID() const { return m_id; }
  bool HasEmitter() const { return true; }

  VxGameObjectID m_id;
  VxWorldTransform m_position;  // the first position set
  VxUInt32 m_uNumPositions;
  VxReal32 m_fScalingFactor;
};
