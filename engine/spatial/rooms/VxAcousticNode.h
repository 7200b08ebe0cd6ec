// VxAcousticNode: what rooms and portals share: an orientation (centre, side, up, front) and box
// extent, a name, a dirty flag for the visibility rebuild, and the links between rooms and the
// portals that open into them. Audio thread only; links allocate in category 9.
#pragma once

#include <atomic>

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxSpatialAudioGeometryTypes.h"

class VxRoomHierarchy;

class VxAcousticNode {
 public:
  VxAcousticNode() {}
  ~VxAcousticNode();
  VxAcousticNode(const VxAcousticNode&) = delete;
  VxAcousticNode& operator=(const VxAcousticNode&) = delete;

  // Marking a node dirty (any change to a room's or portal's place, extent, state or links)
  // advances the room graph's generation too.
  void SetDirty(bool in_b) {
    m_bDirty = in_b;
    if (in_b) AdvanceGraphGeneration();
  }
  bool IsDirty() const { return m_bDirty; }
  // The room graph's generation: advanced by every change of a room, a portal, their links, a
  // portal's opening or a room's hierarchy, and by a node's end. What is worked out from rooms
  // and portals alone (a room's portals laid out for the sends) is kept with the generation it
  // was worked out at and holds while that is current. Shared by every database (a change in one
  // makes the others work theirs out again), never 0.
  static VxUInt64 GraphGeneration() { return s_uGraphGeneration.load(std::memory_order_relaxed); }
  static void AdvanceGraphGeneration() { s_uGraphGeneration.fetch_add(1, std::memory_order_relaxed); }
  // Keeps an owned copy (category 9); null or a failed copy leaves no name.
  void SetName(const char* in_pszName);
  const char* GetName() const { return m_pszName ? m_pszName : ""; }

  // Already linked: only marks this node dirty. Otherwise appends it and, both ways, links this
  // node back; a failed append or link back unlinks both ways and gives VX_InsufficientMemory.
  VXRESULT Link(VxAcousticNode* in_pNode, bool in_bBothWays);
  // VX_IDNotFound when absent; marks dirty.
  VXRESULT Unlink(VxAcousticNode* in_pNode, bool in_bBothWays);
  // Every linked node unlinks this one; the links are emptied; marks dirty.
  void ClearLinks();
  VxUInt32 NumLinks() const { return m_links.Length(); }
  VxAcousticNode* Link(VxUInt32 i) const { return m_links[i]; }
  bool IsLinkedTo(const VxAcousticNode* in_pNode) const;
  void MarkLinkedNodesDirty();

  const Vec3d& GetCenter() const { return m_center; }
  const Vec3f& GetSide() const { return m_side; }
  const Vec3f& GetUp() const { return m_up; }
  const Vec3f& GetFront() const { return m_front; }
  const VxExtent& GetExtent() const { return m_extent; }

 protected:
  // A room's hierarchy: its root's gateway portals go stale whenever this node's links change.
  void SetLinkObserver(VxRoomHierarchy* in_pHierarchy) { m_pLinkObserver = in_pHierarchy; }
  // Front and up normalised, side = up x front.
  void SetOrientation(const Vec3f& in_front, const Vec3f& in_up);

  Vec3d m_center;
  Vec3f m_side{1.0f, 0.0f, 0.0f};
  Vec3f m_up{0.0f, 1.0f, 0.0f};
  Vec3f m_front{0.0f, 0.0f, 1.0f};
  VxExtent m_extent;

 private:
  void LinksChanged();

  VxRoomHierarchy* m_pLinkObserver = nullptr;  // borrowed
  VxArray<VxAcousticNode*, VxAcousticNode*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_links;  // borrowed
  char* m_pszName = nullptr;  // owned
  bool m_bDirty = true;
  static std::atomic<VxUInt64> s_uGraphGeneration;
};
