// The spatial-audio components a game object can carry: its spatial-audio emitter (kind 7) and
// listener (kind 8). Spatial audio creates and deletes them on the objects it works with; they
// hold nothing yet beyond their owner, until rooms, portals and paths are built. Audio thread
// or global lock, as every component.
#pragma once

#include "gameobjects/VxGameObject.h"
#include "spatial/VxPathsToPortals.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioGeometryTypes.h"
#include "spatial/rooms/VxRoomTraversal.h"

class CVxSpatialAudioEmitter : public CVxIndexedGameObjComponent<VxGameObjComponentIdx_SpatialAudioEmitter> {
 public:
  // One place the emitter sounds from, with its paths to the portals it is heard through.
  struct Position {
    Vec3d position;
    VxPathsToPortals pathsToPortals;
  };
  ~CVxSpatialAudioEmitter() override {
    SetNumPositions(0);
    m_positions.Term();
  }

  CVxSpatialAudioComponent* GetSpatialAudioComponent() const {
    return GetOwner() ? GetOwner()->GetComponent<CVxSpatialAudioComponent>() : nullptr;
  }
  // Replaces the positions; those kept in number keep their paths. False when memory fails.
  bool SetNumPositions(VxUInt32 in_uCount) {
    while (m_positions.Length() > in_uCount) {
      Position* p = m_positions.Last();
      m_positions.RemoveLast();
      p->~Position();
      VxFree(VxMemID_SpatialAudio, p);
    }
    while (m_positions.Length() < in_uCount) {
      void* pMem = VxAlloc(VxMemID_SpatialAudio, sizeof(Position));
      if (!pMem) return false;
      Position* p = ::new (pMem) Position();
      if (!m_positions.AddLast(p)) {
        p->~Position();
        VxFree(VxMemID_SpatialAudio, p);
        return false;
      }
    }
    return true;
  }
  VxUInt32 GetNumPositions() const { return m_positions.Length(); }
  const Vec3d& GetPosition(VxUInt32 in_uIndex) const {
    VX_ASSERT(in_uIndex < GetNumPositions());
    return m_positions[in_uIndex]->position;
  }
  void SetPosition(VxUInt32 in_uIndex, const Vec3d& in_pos) { m_positions[in_uIndex]->position = in_pos; }
  VxPathsToPortals& GetPathsToPortals(VxUInt32 in_uIndex) { return m_positions[in_uIndex]->pathsToPortals; }
  float GetMaxDistance() const { return m_fMaxDistance; }
  void SetMaxDistance(float in_f) { m_fMaxDistance = in_f; }
  bool HasReflectionsOrDiffraction() const { return m_bReflectionsOrDiffraction; }
  void SetReflectionsOrDiffraction(bool in_b) { m_bReflectionsOrDiffraction = in_b; }

 private:
  VxArray<Position*, Position*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_positions;  // owned
  float m_fMaxDistance = 0.0f;
  bool m_bReflectionsOrDiffraction = false;
};

class CVxSpatialAudioListener : public CVxIndexedGameObjComponent<VxGameObjComponentIdx_SpatialAudioListener> {
 public:
  // The object's spatial-audio component (kind 6), null when it has none.
  CVxSpatialAudioComponent* GetSpatialAudioComponent() const {
    return GetOwner() ? GetOwner()->GetComponent<CVxSpatialAudioComponent>() : nullptr;
  }
  // The component's update counter: what a room-graph search stamps the rooms it reaches with.
  VxInt32 GetSync() const {
    const CVxSpatialAudioComponent* p = GetSpatialAudioComponent();
    return p ? p->GetSync() : 0;
  }
  // The counter as the last room-graph search left it: rooms and portals stamped with it were
  // reached by that search.
  VxInt32 GetSoundPropSync() const { return m_iSoundPropSync; }
  void FinishSoundPropagation() { m_iSoundPropSync = GetSync(); }

  const Vec3d& GetPosition() const { return m_position; }
  void SetPosition(const Vec3d& in_pos) { m_position = in_pos; }
  // Where distances to emitters are measured from, and how far it stands from the listener.
  const Vec3d& GetDistanceProbe() const { return m_distanceProbe; }
  void SetDistanceProbe(const Vec3d& in_pos, float in_fDistance) {
    m_distanceProbe = in_pos;
    m_fDistanceProbeDistance = in_fDistance;
  }
  float GetDistanceProbeDistance() const { return m_fDistanceProbeDistance; }
  float GetVisibilityRadius() const { return m_fVisibilityRadius; }
  void SetVisibilityRadius(float in_f) { m_fVisibilityRadius = in_f; }
  VxPathsToPortals& GetPathsToPortals() { return m_pathsToPortals; }
  VxSATaskOwner& GetListenerRaycastingTaskOwner() { return m_rayTaskOwner; }
  // The room-graph search's working storage, kept from one search to the next.
  CVxRoomTraversal& GetRoomTraversal() { return m_traversal; }

 private:
  VxInt32 m_iSoundPropSync = -1;
  Vec3d m_position{0, 0, 0};
  Vec3d m_distanceProbe{0, 0, 0};
  float m_fDistanceProbeDistance = 0.0f;
  float m_fVisibilityRadius = 0.0f;
  VxPathsToPortals m_pathsToPortals;
  VxSATaskOwner m_rayTaskOwner;
  CVxRoomTraversal m_traversal;
};

// True from a successful VX::SpatialAudio::Init until the sound engine's Term ends the instance.
extern bool g_bSpatialAudioInitialized;
