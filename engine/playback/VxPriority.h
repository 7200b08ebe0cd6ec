// The priority records of a starting voice: the node's base priority and distance offset, the
// key a voice and its limiters sort by, and the record play counts travel up the hierarchy in.
// Plain values; no lock, no allocation.
#pragma once

#include "base/VxTypes.h"
#include "hierarchy/VxCounterParameters.h"

class CVxRegisteredObj;
class CVxParameterNodeBase;
class CVxPBI;

// A node's priority after its overrides: base 0..100 and the offset reached at the maximum
// radius.
struct PriorityInfo {
  VxReal32 priority = 50.0f;
  VxReal32 distanceOffset = 0.0f;
  VxReal32 GetPriority() const { return priority; }
  VxReal32 GetDistanceOffset() const { return distanceOffset; }
  // Keep the old value for a non-finite one, post error 151 and answer true.
  bool SetPriority(VxReal32 in_f);
  bool SetDistanceOffset(VxReal32 in_f);
};

// The sort key of a voice: priority, then age (sequence ID first, then pipeline ID).
struct VxPriorityStruct {
  // Stores a finite value; a NaN or an infinity posts error 151 and keeps the previous value.
  void SetPriority(VxReal32 in_fValue);
  VxReal32 GetPriority() const { return priority; }
  bool operator==(const VxPriorityStruct& o) const {
    return priority == o.priority && pipelineID == o.pipelineID && sequenceID == o.sequenceID;
  }

  VxReal32 priority = 50.0f;
  VxUInt32 pipelineID = 0;
  VxUInt32 sequenceID = 0;
};

// A starting voice's priority: the current key, then the node's record it came from.
struct PriorityInfoCurrent {
  PriorityInfoCurrent() {}
  explicit PriorityInfoCurrent(const PriorityInfo& in_info) : info(in_info) { SetCurrent(in_info.priority); }
  VxReal32 BasePriority() const { return info.priority; }
  VxReal32 DistanceOffset() const { return info.distanceOffset; }
  VxReal32 GetCurrent() const { return key.GetPriority(); }
  // Clamped to 0..100 (a NaN passes the clamp and is refused by SetPriority).
  void SetCurrent(VxReal32 in_fValue) {
    if (in_fValue < 0.0f) in_fValue = 0.0f;
    if (in_fValue > 100.0f) in_fValue = 100.0f;
    key.SetPriority(in_fValue);
  }

  VxPriorityStruct key;
  PriorityInfo info;
};

