// Selection states of random/sequence containers: where a walk stands in its container's
// playlist. A continuous walk owns its own state (kept in its continuation-list item); copies of
// a walk clone it. Only the sequence state exists so far.
//
// Audio thread only. Create and Clone allocate (memory category 0); Destroy frees.
#pragma once

#include "base/VxTypes.h"

class CVxContainerBaseInfo {
 public:
  enum Kind { Kind_Sequence = 0, Kind_Random = 1 };
  virtual Kind GetKind() const = 0;
  // Frees the state.
  virtual void Destroy() = 0;
  // An independent copy made for a playlist of that length; null when memory fails.
  virtual CVxContainerBaseInfo* Clone(VxUInt16 in_uPlaylistLength) const = 0;

 protected:
  virtual ~CVxContainerBaseInfo() {}
};

class CVxSequenceInfo : public CVxContainerBaseInfo {
 public:
  // A new state: going forward, nothing chosen yet (last position -1). Null when memory fails.
  static CVxSequenceInfo* Create();
  Kind GetKind() const override { return Kind_Sequence; }
  void Destroy() override;
  CVxContainerBaseInfo* Clone(VxUInt16 in_uPlaylistLength) const override;

  VxInt16 m_i16LastPositionChosen;
  bool m_bIsForward;

 private:
  CVxSequenceInfo() : m_i16LastPositionChosen(-1), m_bIsForward(true) {}
};
