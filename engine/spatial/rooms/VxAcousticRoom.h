// VxAcousticRoom: one room of the geometry database: its parameters (reverb send, transmission
// loss, orientation, the geometry instance that describes its volume and its priority among
// overlapping rooms), the scene holding that instance, its place in the reverb-zone hierarchy
// and its links to portals. Built from the database's pool; audio thread only.
#pragma once

#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxRoomGameObjectAware.h"
#include "spatial/rooms/VxAcousticNode.h"

class VxScene;
class VxAcousticRoom;

// A room's node in the reverb-zone hierarchy: a zone is a child of the room it lies in.
class VxRoomHierarchy {
 public:
  explicit VxRoomHierarchy(VxAcousticRoom* in_pOwner) : m_pOwner(in_pOwner) {}
  ~VxRoomHierarchy();
  VxRoomHierarchy(const VxRoomHierarchy&) = delete;
  VxRoomHierarchy& operator=(const VxRoomHierarchy&) = delete;

  // Detaches from a previous parent and joins the parent's children; VX_Fail when the children
  // cannot grow (the node is then detached).
  VXRESULT AttachToParent(VxRoomHierarchy* in_pParent);
  void RemoveFromParent();
  VxRoomHierarchy* GetParent() const { return m_pParent; }
  bool IsLeaf() const { return m_children.IsEmpty(); }
  VxRoomHierarchy* Root() {
    VxRoomHierarchy* p = this;
    while (p->m_pParent) p = p->m_pParent;
    return p;
  }
  VxAcousticRoom* Owner() const { return m_pOwner; }
  // Visits this node and every node below it.
  template <class F>
  void ForEach(F in_f) {
    in_f(m_pOwner);
    for (VxUInt32 i = 0; i < m_children.Length(); ++i) m_children[i]->ForEach(in_f);
  }

 private:
  VxAcousticRoom* m_pOwner;  // back-pointer
  VxRoomHierarchy* m_pParent = nullptr;
  VxArray<VxRoomHierarchy*, VxRoomHierarchy*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_children;  // borrowed
};

class VxAcousticRoom : public VxAcousticNode, public VxRoomGameObjectAware {
 public:
  explicit VxAcousticRoom(VxRoomID in_id) : m_id(in_id), m_hierarchy(this) {}
  ~VxAcousticRoom() {}

  VxRoomID GetID() const { return m_id; }
  VxRoomID Key() const { return m_id; }

  // Copies the parameters (front and up normalised, side = up x front); sets the name when given.
  void SetParams(const VxRoomParams& in_params, VxGameObjectID in_listenerID, const char* in_pszName);
  const VxRoomParams& GetParams() const { return m_params; }
  VxSpatialAudioID GetAssociatedGeometryInstanceID() const { return m_params.GeometryInstanceID; }
  VxUInt32 GetRoomPriority() const { return m_params.RoomPriority; }
  VxReal32 GetTransmissionLoss() const { return m_params.TransmissionLoss; }
  VxGameObjectID GetListenerID() const { return m_listenerID; }

  VxScene* GetScene() const { return m_pScene; }
  // When it changes, every room of the hierarchy (from its root) takes the scene, and the nodes
  // linked to them are marked dirty.
  void SetScene(VxScene* in_pScene);

  VxRoomHierarchy& Hierarchy() { return m_hierarchy; }
  // The root room's ID.
  VxRoomID GetHierarchyID() const;
  // True when a room of the hierarchy (from its root) is that room, or is linked through a
  // portal to it.
  bool IsHierarchyConnectedTo(VxRoomID in_id) const;
  bool IsOrHasReverbZones() const { return m_hierarchy.GetParent() != nullptr || !m_hierarchy.IsLeaf(); }
  // Both rooms share a scene. On success the width is kept as the transition-region width.
  VXRESULT AttachToParent(VxAcousticRoom& in_parent, VxReal32 in_width);
  void RemoveFromParent();
  VxReal32 GetTransitionWidth() const { return m_transitionWidth; }

  VxAcousticRoom* pNextItem = nullptr;  // the database's room list

 private:
  VxRoomID m_id;
  VxRoomParams m_params;
  VxGameObjectID m_listenerID = VX_INVALID_GAME_OBJECT;
  VxScene* m_pScene = nullptr;  // borrowed
  VxRoomHierarchy m_hierarchy;
  VxReal32 m_transitionWidth = 0.0f;
};
