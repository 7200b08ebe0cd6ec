// What a room knows of the ways sound crosses it between two of its portals: per unordered pair
// of portals, the segments found across the room, the owner of the one task that computes them
// and whether they must be computed again. Shared by every path and emitter crossing the room
// there. Audio thread only; the task writes the segments from its job.
#pragma once

#include "base/VxSortedKeyArray.h"
#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxSATaskQueue.h"
#include "spatial/paths/VxDiffractionPath.h"

// An unordered pair of portals, stored with the smaller ID first (both invalid until assigned):
// the key of the portal-to-portal tables.
struct VxPortalPair {
  VxPortalPair() {}
  VxPortalPair(VxSpatialAudioID in_a, VxSpatialAudioID in_b)
      : first(in_a.id < in_b.id ? in_a : in_b), second(in_a.id < in_b.id ? in_b : in_a) {}
  bool operator==(const VxPortalPair& in_o) const { return first == in_o.first && second == in_o.second; }
  bool operator<(const VxPortalPair& in_o) const {
    return first.id < in_o.first.id || (first.id == in_o.first.id && second.id < in_o.second.id);
  }
  bool Holds(VxSpatialAudioID in_id) const { return first == in_id || second == in_id; }

  VxSpatialAudioID first;
  VxSpatialAudioID second;
};

struct VxPortalToPortalInfo {
  explicit VxPortalToPortalInfo(const VxPortalPair& in_pair) : pair(in_pair) {}

  VxPortalPair pair;
  CVxDiffractionPathSegments segments;
  VxSATaskOwner taskOwner;  // destroyed with the info: a pending task is cancelled
  bool bDirty = true;
};

// Computes the segments across a room between a pair of its portals: the straight one when each
// ray-trace position stands before the other portal and nothing blocks it, then those the ray
// engine validates from the rays of the portal side the task waits for. Stored from the first
// portal (emitter end) to the second (listener end) either way.
class VxSAPortalToPortalTask : public VxSATask {
 public:
  VxSAPortalToPortalTask(const VxPortalPair& in_pair, VxRoomID in_room, CVxDiffractionPathSegments* in_pSegments)
      : VxSATask(VxSATaskKind_PortalToPortal), m_pair(in_pair), m_room(in_room), m_pSegments(in_pSegments) {}
  void Execute(VxSoundGeometry* in_pGeometry) override;
  void TaskDelayed(VxSoundGeometry* in_pGeometry) override;
  const VxPortalPair& Pair() const { return m_pair; }
  VxRoomID Room() const { return m_room; }
  CVxDiffractionPathSegments* Segments() const { return m_pSegments; }

 private:
  VxPortalPair m_pair;
  VxRoomID m_room;
  CVxDiffractionPathSegments* m_pSegments;  // borrowed from the info
};

struct VxPortalToPortalInfoKeyPolicy {
  static const VxPortalPair& Key(VxPortalToPortalInfo* const& in_p) { return in_p->pair; }
};

class VxPortalToPortalMap
    : public VxSortedKeyArray<VxPortalPair, VxPortalToPortalInfo*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>,
                              VxPortalToPortalInfoKeyPolicy> {
 public:
  ~VxPortalToPortalMap() {
    Clear();
    Term();
  }
  // Deletes every info; the storage stays.
  void Clear() {
    for (VxUInt32 i = 0; i < Length(); ++i) {
      VxPortalToPortalInfo* p = (*this)[i];
      p->~VxPortalToPortalInfo();
      VxFree(VxMemID_SpatialAudioPaths, p);
    }
    RemoveAll();
  }
  VxPortalToPortalInfo* Find(const VxPortalPair& in_pair) const {
    VxPortalToPortalInfo** pp = Exists(in_pair);
    return pp ? *pp : nullptr;
  }
};
