/*
 * Keeps rooms in trees of nested zones and answers, for a room, which portals lead out of its
 * tree, how much its walls take from sound, and which portal paths join it to a listener.
 * Tree-wide state sits at the root: attaching, detaching or a failed append marks the root's
 * gateway list dirty, and the next request for the list rebuilds it. A listener's search runs
 * first through PropagateSound; the path getters then answer only for rooms and portals stamped by
 * that search. The chosen paths are turned into queued tasks for the portals, the emitter and the
 * listener.
 */
#include "spatial/rooms/VxAcousticRoom.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/VxScene.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/rooms/VxBoxGeometry.h"
#include "spatial/rooms/VxRoomTraversal.h"
#include "soundengine/VxAudioLibTimer.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "gameobjects/VxVolumeRayComponent.h"

VxRoomHierarchy::~VxRoomHierarchy() {
  // Leaving the parent first makes this node a root, so the dirty flags raised below as the zones
  // go land on this node and not on the tree it left.
  RemoveFromParent();
  // The zones become roots of their own hierarchies, the last first.
  while (!m_children.IsEmpty()) m_children[m_children.Length() - 1]->RemoveFromParent();
  m_children.Term();
  m_gatewayPortals.Term();
  m_gatewayDistances.Term();
}

// Moves this node and its whole subtree below a new parent. The old parent is given up in every
// outcome: after VX_Fail, for a cycle or a failed append, the node stands as a root. With A
// holding B and B holding C, attaching A to C walks C, B, A, meets A and fails.
VXRESULT VxRoomHierarchy::AttachToParent(VxRoomHierarchy* in_pParent) {
  // A parent at or below this node would close a cycle, after which no walk up the tree ends.
  for (const VxRoomHierarchy* p = in_pParent; p; p = p->m_pParent) {
    // The walk starts at the new parent itself, so attaching a node to itself is refused too.
    if (p == this) {
      RemoveFromParent();
      return VX_Fail;
    }
  }
  // Must come before the append: attaching again to the same parent would otherwise list this node
  // twice among its zones.
  RemoveFromParent();
  if (!in_pParent->m_children.Add(this)) return VX_Fail;
  m_pParent = in_pParent;
  VxAcousticNode::AdvanceGraphGeneration();  // the rooms of this subtree take the root's ID
  // The whole tree above gains this node's portals (and the node no longer keeps a list).
  in_pParent->Root()->m_bGatewayPortalsDirty = true;
  // Makes the next gateway rebuild drop the root's portal-to-portal paths as well, which a change
  // of portals alone does not.
  in_pParent->Root()->m_bZonesChanged = true;
  return VX_Success;
}

// Does nothing for a root. The zones below stay attached and move along with this node.
void VxRoomHierarchy::RemoveFromParent() {
  if (!m_pParent) return;
  bool bFound = m_pParent->m_children.Unset(this);
  VX_ASSERT(bFound);
  (void)bFound;
  // The old root is reached through m_pParent, so it has to be flagged before the pointer is
  // cleared.
  m_pParent->Root()->m_bGatewayPortalsDirty = true;
  m_pParent->Root()->m_bZonesChanged = true;
  m_pParent = nullptr;
  VxAcousticNode::AdvanceGraphGeneration();
  // A root again: its own list names only its subtree's portals.
  m_bGatewayPortalsDirty = true;
}

// The callback cannot end the walk early; once the room is found, the || merely skips the
// remaining comparisons.
bool VxRoomHierarchy::IsParentOf(VxRoomID in_id) const {
  bool bFound = false;
  ForEach([&](VxAcousticRoom* in_pRoom) { bFound = bFound || in_pRoom->GetID() == in_id; });
  return bFound;
}

// Starts at the parent, so a room is not a child of itself; an ancestor at any height counts, not
// just the direct parent.
bool VxRoomHierarchy::IsChildOf(VxRoomID in_id) const {
  for (const VxRoomHierarchy* p = m_pParent; p; p = p->m_pParent)
    if (p->m_pOwner->GetID() == in_id) return true;
  return false;
}

// Call on a root only. The list is rebuilt in place when dirty, so a reference held from an
// earlier call shows the new content, and positions noted before may name other portals.
const VxRoomHierarchy::PortalArray& VxRoomHierarchy::GetGatewayPortals() {
  VX_ASSERT(m_pParent == nullptr);
  if (m_bGatewayPortalsDirty) {
    m_gatewayPortals.RemoveAll();
    // A failed append leaves the list short and dirty: it is tried again next time.
    m_bGatewayPortalsDirty = false;
    if (m_bZonesChanged) {
      m_bZonesChanged = false;
      // The pairs kept by the root's room were made for the old nesting. The flag is cleared
      // first, so one change of zones drops them once.
      m_pOwner->ClearP2PPaths();
    }
    CollectGatewayPortals(*this);
    // The distance table is indexed by position in this list, so any rebuild makes it stale.
    m_bGatewayDistancesDirty = true;
  }
  return m_gatewayPortals;
}

// Fills a full n by n table of centre-to-centre distances, row by row, both directions stored.
// With 3 gateways the distance from 1 to 2 is at 1 * 3 + 2 = 5 and from 2 to 1 at 7.
void VxRoomHierarchy::BuildGatewayDistances() {
  // Fetched before anything else: this may rebuild the list and mark the table dirty again, which
  // the last line here then clears.
  const PortalArray& gateways = GetGatewayPortals();
  const VxUInt32 n = gateways.Length();
  // A failed allocation leaves the table empty and dirty: the search measures as it goes.
  m_gatewayDistances.RemoveAll();
  if (!m_gatewayDistances.Resize(n * n)) return;
  for (VxUInt32 i = 0; i < n; ++i)
    for (VxUInt32 j = 0; j < n; ++j)
      m_gatewayDistances[i * n + j] = VX::SpatialAudio::Length3(gateways[j]->GetCenter() - gateways[i]->GetCenter());
  m_bGatewayDistancesDirty = false;
}

// Appends the gateways of this room, then those of its zones depth first, all into the root's
// list. A gateway joins rooms of two different trees, so just one of its rooms lies in this one
// and it is not listed twice.
void VxRoomHierarchy::CollectGatewayPortals(VxRoomHierarchy& io_root) const {
  for (VxUInt32 i = 0; i < m_pOwner->NumLinks(); ++i) {
    VxAcousticPortal* pPortal = static_cast<VxAcousticPortal*>(m_pOwner->Link(i));
    if (!pPortal->IsGatewayPortal()) continue;
    if (!io_root.m_gatewayPortals.AddLast(pPortal)) io_root.m_bGatewayPortalsDirty = true;
  }
  for (VxUInt32 i = 0; i < m_children.Length(); ++i) m_children[i]->CollectGatewayPortals(io_root);
}

// Depth-first search through the tree, down into the zones first and then up to the parent.
// io_rooms is both the way walked so far and the result. With zones A and B in R, going from A to
// B adds A, then R, skips A as already in the chain, and adds B: count 3.
template <class MATCH>
bool VxRoomHierarchy::SearchChain(const MATCH& in_match, VxAcousticRoom** io_rooms, VxUInt32& io_count) const {
  // A full array counts as not found on this branch, so a chain longer than kMaxRoomChain is not
  // reported.
  if (io_count == kMaxRoomChain) return false;
  io_rooms[io_count++] = m_pOwner;
  if (in_match(m_pOwner)) return true;
  // Keeps the search from stepping straight back to the room it came from, which would bounce
  // between parent and zone until the array is full.
  auto inChain = [&](const VxAcousticRoom* in_pRoom) {
    for (VxUInt32 i = 0; i < io_count; ++i)
      if (io_rooms[i] == in_pRoom) return true;
    return false;
  };
  for (VxUInt32 i = 0; i < m_children.Length(); ++i)
    if (!inChain(m_children[i]->m_pOwner) && m_children[i]->SearchChain(in_match, io_rooms, io_count)) return true;
  if (m_pParent && !inChain(m_pParent->m_pOwner) && m_pParent->SearchChain(in_match, io_rooms, io_count)) return true;
  // A dead end takes its room off again, so the next branch writes over that slot and a failed
  // search leaves the count as it found it.
  --io_count;
  return false;
}

// The array needs kMaxRoomChain slots. The chain runs from this room to the target, both included:
// 1 for this room itself, 0 when the target was not found.
bool VxRoomHierarchy::ResolveRoomChain(VxRoomID in_target, VxAcousticRoom** out_rooms, VxUInt32& out_count) const {
  out_count = 0;
  return SearchChain([in_target](const VxAcousticRoom* in_pRoom) { return in_pRoom->GetID() == in_target; },
                     out_rooms, out_count);
}

// Stops at the first room met that is linked to the portal, this room included. When both of the
// portal's rooms are in the tree, search order decides which one ends the chain.
bool VxRoomHierarchy::ResolveRoomChain(const VxAcousticPortal* in_pTarget, VxAcousticRoom** out_rooms,
                                       VxUInt32& out_count) const {
  out_count = 0;
  return SearchChain([in_pTarget](const VxAcousticRoom* in_pRoom) { return in_pRoom->IsLinkedTo(in_pTarget); },
                     out_rooms, out_count);
}

VxAcousticRoom::~VxAcousticRoom() {
  KeepRoomGameObjRegistered(false, VX_INVALID_GAME_OBJECT);
  DetachGameObject();
  m_transitionRegionPaths.Reset();
  m_sendPortals.Term();
  // Unlinking the portals reports to the hierarchy, which must still stand; the node base's own
  // pass then finds nothing to do.
  ClearLinks();
  // Members are destroyed before the base class's destructor runs, so the base must hold no
  // observer into the hierarchy by then.
  SetLinkObserver(nullptr);
}

// A null name keeps the present one. The registration is settled last, once the parameters,
// orientation and name are in place.
void VxAcousticRoom::SetParams(const VxRoomParams& in_params, VxGameObjectID in_listenerID, const char* in_pszName) {
  m_params = in_params;
  m_listenerID = in_listenerID;
  SetOrientation(Vec3f(in_params.Front.X, in_params.Front.Y, in_params.Front.Z),
                 Vec3f(in_params.Up.X, in_params.Up.Y, in_params.Up.Z));
  if (in_pszName) SetName(in_pszName);
  SetDirty(true);
  KeepRoomGameObjRegistered(in_params.KeepRegistered, in_listenerID);
}

void VxAcousticRoom::DetachGameObject() {
  // The object may outlive the room (a listener still holds it): it must build no more rays
  // for the room and forget it.
  CVxGameObject* pObj = pGameObj;
  // Makes a second detach harmless, as when the destructor runs after the object was already let
  // go.
  if (!pObj) return;
  if (CVxVolumeRayComponent* pRays = pObj->GetComponent<CVxVolumeRayComponent>()) pRays->SetRayBuilderHook(nullptr);
  if (CVxSpatialAudioRoomComponent* pRoomCmpt = pObj->GetComponent<CVxSpatialAudioRoomComponent>())
    pRoomCmpt->SetSpatialAudioRoom(nullptr);
  pGameObj = nullptr;
}

// Sets the scene on the whole tree from its root, since nested rooms must share one scene;
// AttachToParent asserts the same. The early return looks at this room alone and relies on that
// rule.
void VxAcousticRoom::SetScene(VxScene* in_pScene) {
  if (m_pScene == in_pScene) return;
  m_hierarchy.Root()->ForEach([in_pScene](VxAcousticRoom* in_pRoom) {
    in_pRoom->m_pScene = in_pScene;
    // A dirty portal has its edge geometry rebuilt, which the walls of another scene call for.
    in_pRoom->MarkLinkedNodesDirty();
  });
  m_pScene = in_pScene;
}

namespace {
// The room-aligned bounds of world points, taken relative to the first.
class RoomBounds {
 public:
  RoomBounds(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front)
      : m_side(in_side), m_up(in_up), m_front(in_front) {}
  // Measures points along the room's axes from the first point. The local coordinates are floats,
  // so working from a nearby origin keeps detail that large world coordinates would lose.
  void Add(const Vec3d& in_p) {
    if (!m_bHasOrigin) {
      m_origin = in_p;
      m_bHasOrigin = true;
    }
    const Vec3f l = VX::SpatialAudio::WorldToBoxLocal(in_p, m_origin, m_side, m_up, m_front);
    const double c[3] = {l.x, l.y, l.z};
    for (int i = 0; i < 3; ++i) {
      // The else is enough because min never exceeds max: one value cannot widen both ends.
      if (c[i] > m_max[i]) {
        m_max[i] = c[i];
      } else if (c[i] < m_min[i]) {
        m_min[i] = c[i];
      }
    }
  }
  // Along one axis, points at 0, 4 and -2 give min -2 and max 4, so half size 3 and centre -2 + 3
  // = 1 from the origin, which is then mapped back to the world.
  void Store(VxExtent& out_extent, Vec3d& out_centre) const {
    double half[3];
    for (int i = 0; i < 3; ++i) half[i] = (m_max[i] - m_min[i]) * 0.5;
    out_extent.halfWidth = (float)half[0];
    out_extent.halfHeight = (float)half[1];
    out_extent.halfDepth = (float)half[2];
    out_centre = VX::SpatialAudio::BoxLocalToWorld(Vec3d(m_min[0] + half[0], m_min[1] + half[1], m_min[2] + half[2]),
                                                   m_origin, m_side, m_up, m_front);
  }

 private:
  Vec3f m_side, m_up, m_front;
  Vec3d m_origin{0, 0, 0};
  bool m_bHasOrigin = false;
  // Zero is the first point's own coordinate, so both limits are right from the start and need no
  // infinite start values.
  double m_min[3] = {0, 0, 0};
  double m_max[3] = {0, 0, 0};
};
}  // namespace

// Wall geometry with vertices decides the box; without it, the portals' openings do.
void VxAcousticRoom::RebuildBoundingBox(const VxGeometryInstance* in_pInstance) {
  const VxGeometrySet* pSet = in_pInstance ? in_pInstance->GetGeometrySet() : nullptr;
  if (pSet && pSet->numVerts > 0) {
    ComputeExtentAndCenterFromGeometry(pSet, in_pInstance->GetReferential());
  } else {
    ComputeExtentAndCenterFromPortals();
  }
}

// Vertices go to the world through the instance's transform and are then measured on the room's
// axes, so the box follows the room's orientation, which must be set beforehand.
void VxAcousticRoom::ComputeExtentAndCenterFromGeometry(const VxGeometrySet* in_pSet,
                                                         const VX::SpatialAudio::Transform& in_transform) {
  VX_ASSERT(in_pSet->numVerts > 0);
  RoomBounds bounds(m_side, m_up, m_front);
  for (VxUInt32 i = 0; i < in_pSet->numVerts; ++i) {
    const VxVertex& v = in_pSet->verts[i];
    bounds.Add(in_transform.TransformPosition(Vec3f(v.X, v.Y, v.Z)));
  }
  bounds.Store(m_extent, m_center);
}

// A room without a valid ID or without portals gets half sizes of FLT_MAX around the world origin,
// in effect no bounds at all.
void VxAcousticRoom::ComputeExtentAndCenterFromPortals() {
  if (!m_id.IsValid() || NumLinks() == 0) {
    m_extent.halfWidth = m_extent.halfHeight = m_extent.halfDepth = FLT_MAX;
    m_center = Vec3d(0, 0, 0);
    return;
  }
  RoomBounds bounds(m_side, m_up, m_front);
  for (VxUInt32 i = 0; i < NumLinks(); ++i) {
    const VxAcousticNode* pPortal = Link(i);
    const VxExtent& e = pPortal->GetExtent();
    // Takes the four corners of the opening and leaves its depth out. Half width 1 and half height
    // 2 give (-1,-2), (-1,2), (1,-2) and (1,2) along side and up.
    for (float s : {-1.0f, 1.0f})
      for (float t : {-1.0f, 1.0f}) {
        const Vec3f o = pPortal->GetSide() * (e.halfWidth * s) + pPortal->GetUp() * (e.halfHeight * t);
        bounds.Add(pPortal->GetCenter() + Vec3d(o.x, o.y, o.z));
      }
  }
  bounds.Store(m_extent, m_center);
}

bool VxAcousticRoom::IsDirty() const { return VxAcousticNode::IsDirty() || (m_pScene && m_pScene->IsDirty()); }

// True for a room of this tree, or one directly across a portal of any room in it; rooms further
// off do not count. Whether a portal is enabled plays no part.
bool VxAcousticRoom::IsHierarchyConnectedTo(VxRoomID in_id) const {
  bool bConnected = false;
  m_hierarchy.Root()->ForEach([&](VxAcousticRoom* in_pRoom) {
    if (in_pRoom->GetID() == in_id) bConnected = true;
    // Links of a room are portals; each portal links both its rooms.
    for (VxUInt32 i = 0; i < in_pRoom->NumLinks() && !bConnected; ++i) {
      VxAcousticNode* pPortal = in_pRoom->Link(i);
      for (VxUInt32 j = 0; j < pPortal->NumLinks(); ++j) {
        VxAcousticNode* pOther = pPortal->Link(j);
        if (pOther != in_pRoom && static_cast<VxAcousticRoom*>(pOther)->GetID() == in_id) bConnected = true;
      }
    }
  });
  return bConnected;
}

namespace {
// The loss of the step between two consecutive rooms of a chain: the walls of the nested one.
VxReal32 CrossingLoss(const VxAcousticRoom* in_pA, const VxAcousticRoom* in_pB) {
  // Neighbours in a chain may come in either order. Between zone Z (0.3) and its parent P (0.8),
  // both directions give 0.3. When A is not nested directly in B, B's loss is taken.
  return (in_pA->GetParentRoom() == in_pB ? in_pA : in_pB)->GetTransmissionLoss();
}
// The array must hold in_uHops + 1 rooms. Losses are not added up: steps of 0.2, 0.6 and 0.4 give
// 0.6, and no steps give 0.
VxReal32 MaxCrossingLoss(VxAcousticRoom* const* in_chain, VxUInt32 in_uHops) {
  VxReal32 loss = 0.0f;
  for (VxUInt32 i = 0; i < in_uHops; ++i) {
    const VxReal32 l = CrossingLoss(in_chain[i], in_chain[i + 1]);
    if (l > loss) loss = l;
  }
  return loss;
}
}  // namespace

VxReal32 VxAcousticRoom::ResolveHierarchyRTLToRoom(VxRoomID in_id) const {
  VxAcousticRoom* chain[VxRoomHierarchy::kMaxRoomChain];
  VxUInt32 n = 0;
  m_hierarchy.ResolveRoomChain(in_id, chain, n);
  // Both a room outside the tree (0 rooms) and this room itself (1 room) leave no wall to cross.
  return n < 2 ? 0.0f : MaxCrossingLoss(chain, n - 1);
}

// The loss along the chain to the listener's active room, with the last step faded while the
// listener is in a transition region, so that it changes gradually.
VxReal32 VxAcousticRoom::ResolveHierarchyRTLToListener(const CVxSpatialAudioComponent& in_listener,
                                                       const VxSoundGeometry& in_geo) const {
  // One more slot for the transition room.
  VxAcousticRoom* chain[VxRoomHierarchy::kMaxRoomChain + 1];
  VxUInt32 n = 0;
  m_hierarchy.ResolveRoomChain(in_listener.GetActiveRoom(), chain, n);
  VxReal32 fade = 1.0f;
  if (in_listener.InTransitionRegion()) {
    fade = in_listener.GetTransitionRatio();
    const VxRoomID transition = in_listener.GetTransitionRoom();
    // When the room before the listener's is the transition room, the last step already is the one
    // being faded. Otherwise the transition room is added as a further step and weighted by the
    // rest of the ratio: 0.8 becomes 0.2.
    const bool bAppend = (n == 1 && chain[0]->GetID() != transition) || (n >= 2 && chain[n - 2]->GetID() != transition);
    if (bAppend) {
      if (VxAcousticRoom* pTransition = in_geo.GetRoom(transition)) {
        chain[n++] = pTransition;
        fade = 1.0f - fade;
      }
    }
  }
  if (n < 2) return 0.0f;
  // The last step is left out here because it alone is faded.
  const VxReal32 loss = MaxCrossingLoss(chain, n - 2);
  const VxReal32 last = CrossingLoss(chain[n - 2], chain[n - 1]);
  // Earlier steps at 0.2, a last step of 0.6 and a fade of 0.25 give 0.2 + 0.4 * 0.25 = 0.3. With
  // a last step of 0.1 the result would drop below 0.2, so the earlier loss is returned.
  const VxReal32 faded = loss + (last - loss) * fade;
  return faded > loss ? faded : loss;
}

VxReal32 VxAcousticRoom::GetHierarchyTransmissionLoss() const {
  VxReal32 loss = GetTransmissionLoss();
  for (const VxAcousticRoom* p = GetParentRoom(); p; p = p->GetParentRoom())
    if (p->GetTransmissionLoss() > loss) loss = p->GetTransmissionLoss();
  return loss;
}

VXRESULT VxAcousticRoom::AttachToParent(VxAcousticRoom& in_parent, VxReal32 in_width) {
  VX_ASSERT(GetScene() == in_parent.GetScene());
  VXRESULT res = m_hierarchy.AttachToParent(&in_parent.m_hierarchy);
  if (res == VX_Success) m_transitionWidth = in_width;
  return res;
}

void VxAcousticRoom::RemoveFromParent() {
  m_hierarchy.RemoveFromParent();
  // The width describes the transition to the parent, so it goes with that link.
  m_transitionWidth = 0.0f;
}

// Stamps the whole tree, since sound that reaches one room of it has reached the hierarchy.
void VxAcousticRoom::UpdateSync(VxInt32 in_iSync) {
  m_hierarchy.Root()->ForEach([in_iSync](VxAcousticRoom* in_pRoom) { in_pRoom->m_iSync = in_iSync; });
}

void VxAcousticRoom::PropagateSound(CVxSpatialAudioListener* in_pListener, VxUInt32 in_uMaxDepth,
                                    const VxSoundGeometry& in_geo) {
  VX::Instrument::Scope scope(0x1E0000, nullptr);
  if (!in_pListener) {
    CVxRoomTraversal traversal(nullptr, in_uMaxDepth, 3.4028235e38f);
    traversal.Search(this, in_geo);
    return;
  }
  // The listener's own traversal: its storage, warmed by earlier searches, is reused.
  CVxRoomTraversal& traversal = in_pListener->GetRoomTraversal();
  traversal.Reset(in_pListener, in_uMaxDepth, 3.4028235e38f);
  traversal.Search(this, in_geo);
  in_pListener->FinishSoundPropagation();
}

// Asks for the paths between two portals across this room to be traced. False covers a pair that
// is still clean, a failed allocation and a task not taken by the queue.
bool VxAcousticRoom::EnqueueP2PTaskIfNeeded(VxSATaskQueue& in_queue, VxAcousticPortal* in_pA, VxAcousticPortal* in_pB) {
  const VxPortalPair pair(in_pA->GetID(), in_pB->GetID());
  bool bFound = false;
  const VxUInt32 uIndex = m_p2pPaths.BinarySearchIndex(pair, bFound);
  VxPortalToPortalInfo* pInfo = bFound ? m_p2pPaths[uIndex] : nullptr;
  if (!pInfo) {
    VxPortalToPortalInfo** pSlot = m_p2pPaths.Insert(uIndex);
    if (!pSlot) return false;
    // Each record is an allocation of its own: inserts shift the pointers in the sorted array,
    // while the task is given the address of the record's segments, which must stay put.
    void* pMem = VxAlloc(VxMemID_SpatialAudioPaths, sizeof(VxPortalToPortalInfo));
    if (!pMem) {
      // Takes the slot out again, as other methods follow every pointer in the array without a
      // null check.
      m_p2pPaths.Erase(uIndex);
      return false;
    }
    pInfo = VxPlacementNew(pMem) VxPortalToPortalInfo(pair);
    *pSlot = pInfo;
  }
  if (!pInfo->bDirty) return false;
  // Clean before the enqueue: a refused task waits for the next re-trace.
  pInfo->bDirty = false;
  // The ray-casting task of the first portal, on the side that faces this room, is named as the
  // antecedent.
  VxSATaskOwner* pAntecedent = &in_pA->GetRaycastingTaskOwner(in_pA->IsRoomFrontOrBack(this));
  return pInfo->taskOwner.Enqueue<VxSAPortalToPortalTask>(in_queue, pAntecedent, pair, m_id, &pInfo->segments);
}

// Null when the pair has no record. A dirty pair still hands out the segments it holds until it is
// traced again.
const CVxDiffractionPathSegments* VxAcousticRoom::GetP2PPaths(const VxAcousticPortal* in_pA,
                                                              const VxAcousticPortal* in_pB) const {
  const VxPortalToPortalInfo* p = m_p2pPaths.Find(VxPortalPair(in_pA->GetID(), in_pB->GetID()));
  return p ? &p->segments : nullptr;
}

const VxDiffractionPathSegment* VxAcousticRoom::GetShortestP2PPath(const VxAcousticPortal* in_pA,
                                                                   const VxAcousticPortal* in_pB) const {
  const CVxDiffractionPathSegments* p = GetP2PPaths(in_pA, in_pB);
  return p ? p->ShortestPath() : nullptr;
}

// Only marks the pairs; the new trace waits for the next EnqueueP2PTaskIfNeeded on each of them.
void VxAcousticRoom::SetP2PPathsDirty(VxSpatialAudioID in_portal) {
  for (VxUInt32 i = 0; i < m_p2pPaths.Length(); ++i)
    if (m_p2pPaths[i]->pair.Holds(in_portal)) m_p2pPaths[i]->bDirty = true;
}

// The largest of the path's own loss, the loss between the listener and the first portal, and the
// loss between the last portal and this room: 0.1, 0.4 and 0.3 give 0.4. The kept ends are matched
// by portal alone, so one PathTLEnds serves one room and one listener in an unchanged state.
VxReal32 VxAcousticRoom::CalcDiffractionPathRoomTL(const CVxSpatialAudioComponent& in_listener,
                                                   const VxDiffractionPath& in_path, const VxSoundGeometry& in_geo,
                                                   const VxAcousticPortal* in_pHeld, PathTLEnds* io_pEnds) const {
  VxReal32 x = in_path.roomTransmissionLoss;
  auto keepMax = [&x](VxReal32 in_f) {
    if (in_f > x) x = in_f;
  };
  // Without portals the path stays inside the tree, so the walls between this room and the
  // listener are what counts.
  if (in_path.nodeCount == 0) {
    keepMax(ResolveHierarchyRTLToListener(in_listener, in_geo));
    return x;
  }
  const VxSpatialAudioID listenerSide = in_path.GetListenerSidePortal();
  const VxSpatialAudioID emitterSide = in_path.GetEmitterSidePortal();
  if (io_pEnds && io_pEnds->bListenerSide && io_pEnds->listenerSide == listenerSide && io_pEnds->bEmitterSide &&
      io_pEnds->emitterSide == emitterSide) {
    // Both ends kept already (the common case of a portal's paths after its first).
    keepMax(io_pEnds->fListenerSide);
    keepMax(io_pEnds->fEmitterSide);
    return x;
  }
  auto portal = [&](VxSpatialAudioID in_id) -> const VxAcousticPortal* {
    return in_pHeld && in_pHeld->GetID() == in_id ? in_pHeld : in_geo.GetPortal(in_id);
  };
  // What one end gives (-infinity for nothing), kept in the caller's ends when it has them.
  auto fromEnd = [&](VxSpatialAudioID in_portal, VxSpatialAudioID* io_pKey, VxReal32* io_pValue, bool* io_pKept,
                     auto in_compute) {
    if (io_pEnds && *io_pKept && *io_pKey == in_portal) return *io_pValue;
    const VxAcousticPortal* p = portal(in_portal);
    // Minus infinity loses every comparison in keepMax, so an end that gives nothing leaves the
    // result alone. It is kept like any other value, which spares a repeated lookup.
    const VxReal32 v = p ? in_compute(p) : -INFINITY;
    if (io_pEnds) {
      *io_pKey = in_portal;
      *io_pValue = v;
      *io_pKept = true;
    }
    return v;
  };
  // Stands in when the caller keeps no ends, so the code below can write through e in either case.
  PathTLEnds none;
  PathTLEnds& e = io_pEnds ? *io_pEnds : none;
  keepMax(fromEnd(listenerSide, &e.listenerSide, &e.fListenerSide, &e.bListenerSide,
                  [&](const VxAcousticPortal* in_pL) -> VxReal32 {
                    if (!e.bListenerRoom) {
                      e.pListenerRoom = in_geo.GetRoom(in_listener.GetActiveRoom());
                      // Set after the lookup even when no room was found, so a null answer is kept
                      // too.
                      e.bListenerRoom = io_pEnds != nullptr;
                    }
                    const VxAcousticRoom* pListenerRoom = e.pListenerRoom;
                    const VxAcousticRoom* r = pListenerRoom ? in_pL->GetRoomOnThisSide(pListenerRoom->GetHierarchyID()) : nullptr;
                    if (!r) return -INFINITY;
                    // Keyed by room and not by portal: two listener-side portals that open on the
                    // same room share one walk through the tree.
                    if (e.bListenerSideRoom && e.pListenerSideRoom == r) return e.fListenerSideRoom;
                    const VxReal32 v = r->ResolveHierarchyRTLToListener(in_listener, in_geo);
                    if (io_pEnds) {
                      e.pListenerSideRoom = r;
                      e.fListenerSideRoom = v;
                      e.bListenerSideRoom = true;
                    }
                    return v;
                  }));
  keepMax(fromEnd(emitterSide, &e.emitterSide, &e.fEmitterSide, &e.bEmitterSide,
                  [&](const VxAcousticPortal* in_pE) -> VxReal32 {
                    const VxAcousticRoom* r = in_pE->GetRoomOnThisSide(GetHierarchyID());
                    // When the portal opens straight into this room there is no wall between them,
                    // and the walk is saved.
                    return r && r != this ? r->ResolveHierarchyRTLToRoom(m_id) : -INFINITY;
                  }));
  return x;
}

namespace {
// The room reached, the path and its portals carry the stamp of the listener's last search.
// The components hand out the owners' positions as VxVector64; the room graph works in Vec3d.
Vec3d ToVec3d(const VxVector64& in_v) { return Vec3d(in_v.X, in_v.Y, in_v.Z); }

bool Stamped(const VxAcousticRoom& in_room, const CVxSpatialAudioListener* in_pListener) {
  return in_pListener && in_room.GetSync() == in_pListener->GetSoundPropSync();
}
// The stamp shuts out portals that still hold paths from an earlier search and were not reached by
// the last one.
bool UsablePortal(const VxAcousticPortal* in_pPortal, const CVxSpatialAudioListener* in_pListener) {
  return in_pPortal->IsEnabled() && in_pPortal->GetSync() == in_pListener->GetSoundPropSync() &&
         in_pPortal->GetPropagationPaths().Length() != 0;
}
// Paths never look better than the listener's own obstruction toward their first portal.
void ApplyListenerObstruction(const CVxSpatialAudioListener* in_pListener, VxPropagationPathArray& io_paths) {
  const CVxSpatialAudioComponent* pCmpt = in_pListener->GetSpatialAudioComponent();
  if (!pCmpt || !pCmpt->HasObstructionToAnyPortal()) return;
  for (VxUInt32 i = 0; i < io_paths.Length(); ++i) {
    VxPropagationPath& p = io_paths[i];
    const float b = pCmpt->GetObstructionToPortal(p.ListenerSidePortal()->GetID());
    // Raises and never lowers: with 0.5 toward the portal, a path at 0.2 becomes 0.5 and one at
    // 0.7 stays.
    if (b > p.obstruction) p.obstruction = b;
  }
}
}  // namespace

// Joins the emitter position to each stored path of the tree's gateways: the length grows by the
// distance to the nearest point of the opening, and the larger obstruction of the two legs is
// used. A room not stamped by the listener's last search adds nothing.
void VxAcousticRoom::GetPaths(CVxSpatialAudioEmitter* in_pEmitter, VxUInt32 in_uPosition,
                              CVxSpatialAudioListener* in_pListener, float in_fMaxLength, VxPropagationPathArray& out_paths,
                              bool in_bSameRoom) const {
  if (!Stamped(*this, in_pListener)) return;
  const Vec3d pos = ToVec3d(in_pEmitter->GetPosition(in_uPosition));
  const CVxSpatialAudioComponent* pCmpt = in_pEmitter->GetSpatialAudioComponent();
  const VxRoomID h = GetHierarchyID();
  // The const_cast is needed because asking for the gateways may rebuild a dirty list.
  const VxRoomHierarchy::PortalArray& gateways = const_cast<VxAcousticRoom*>(this)->GetGatewayPortals();
  for (VxUInt32 g = 0; g < gateways.Length(); ++g) {
    const VxAcousticPortal* pP = gateways[g];
    if (!UsablePortal(pP, in_pListener)) continue;
    const float d = (float)VX::SpatialAudio::Length3(pP->GetClosestPointInOpening(pos) - pos);
    const float b = pCmpt ? pCmpt->GetObstructionToPortal(pP->GetID()) : 0.0f;
    const VxPropagationPathArray& paths = pP->GetPropagationPaths();
    for (VxUInt32 i = 0; i < paths.Length(); ++i) {
      const VxPropagationPath& t = paths[i];
      const float total = t.length + d;
      // Written as a negated comparison, so a total equal to the limit, or one that is not a
      // number, is refused as well.
      if (!(total < in_fMaxLength) || !t.IsEnabled()) continue;
      // A path whose last room already lies in this tree is kept only when emitter and listener
      // share a room.
      if (!in_bSameRoom && t.rooms[t.nodeCount - 1]->GetHierarchyID() == h) continue;
      out_paths.SetPath(t, total, t.obstruction > b ? t.obstruction : b);
    }
  }
  ApplyListenerObstruction(in_pListener, out_paths);
}

// There is no emitter here, so the stored length is compared as it is, and paths whose last room
// lies in this tree are left out in all cases.
void VxAcousticRoom::GetPaths(CVxSpatialAudioListener* in_pListener, float in_fMaxLength,
                              VxPropagationPathArray& out_paths) const {
  if (!Stamped(*this, in_pListener)) return;
  const VxRoomID h = GetHierarchyID();
  const VxRoomHierarchy::PortalArray& gateways = const_cast<VxAcousticRoom*>(this)->GetGatewayPortals();
  for (VxUInt32 g = 0; g < gateways.Length(); ++g) {
    const VxAcousticPortal* pP = gateways[g];
    if (!UsablePortal(pP, in_pListener)) continue;
    const VxPropagationPathArray& paths = pP->GetPropagationPaths();
    for (VxUInt32 i = 0; i < paths.Length(); ++i) {
      const VxPropagationPath& t = paths[i];
      if (!(t.length < in_fMaxLength) || t.rooms[t.nodeCount - 1]->GetHierarchyID() == h || !t.IsEnabled()) continue;
      out_paths.SetPath(t);
    }
  }
  ApplyListenerObstruction(in_pListener, out_paths);
}

// For each emitter position, gathers the paths within range and queues the work for its three
// parts: between the portals, from the emitter to its portal, and from the listener to its own.
void VxAcousticRoom::InitContributingPortalPaths(CVxSpatialAudioEmitter* in_pEmitter, CVxSpatialAudioListener* in_pListener,
                                                 float in_fMaxLength, VxSATaskQueue& in_queue,
                                                 const VxSpatialAudioInitSettings& in_settings, bool in_bForceEmitterTasks,
                                                 bool in_bForceListenerTasks) {
  if (!Stamped(*this, in_pListener)) return;
  const CVxSpatialAudioComponent* pEmitterCmpt = in_pEmitter->GetSpatialAudioComponent();
  const CVxSpatialAudioComponent* pListenerCmpt = in_pListener->GetSpatialAudioComponent();
  const Vec3d probe = ToVec3d(in_pListener->GetDistanceProbe());
  // Each position's paths go into its record: positions without one (memory ran out) get none.
  in_pEmitter->UpdatePositionRecords();
  const VxUInt32 uPositions = in_pEmitter->GetNumPositionRecords() < in_pEmitter->GetNumPositions()
                                  ? in_pEmitter->GetNumPositionRecords()
                                  : in_pEmitter->GetNumPositions();
  for (VxUInt32 i = 0; i < uPositions; ++i) {
    const bool bSameRoom = pEmitterCmpt && pListenerCmpt && pListenerCmpt->GetActiveRoom() == pEmitterCmpt->GetActiveRoom();
    VxPropagationPathArray paths;
    GetPaths(in_pEmitter, i, in_pListener, in_fMaxLength, paths, bSameRoom);
    for (VxUInt32 n = 0; n < paths.Length(); ++n) {
      const VxPropagationPath& t = paths[n];
      VX_ASSERT(t.IsEnabled());
      // The room beyond the listener-side portal; with a single portal that is this room.
      VxAcousticRoom* pFar = t.nodeCount < 2 ? this : t.rooms[1];
      float remaining = 0.0f;
      if (!paths.EvaluatePathLengthToListener(probe, in_fMaxLength, pFar, remaining)) continue;
      t.EnqueuePortalTasks(this, in_queue, in_settings, in_bForceEmitterTasks);
      if (in_pEmitter->HasReflectionsOrDiffraction()) {
        VxAcousticPortal* pE = t.EmitterSidePortal();
        in_pEmitter->GetPathsToPortals(i).AddOrValidatePath<VxSAEmitterToPortalTask>(
            pE->GetID(), in_fMaxLength, in_queue, &pE->GetRaycastingTaskOwner(pE->IsRoomFrontOrBack(this)),
            in_bForceEmitterTasks, in_pEmitter, i);
      }
      // What is left of the range becomes the limit for the listener's part; with nothing left
      // there is no listener task to ask for.
      if (remaining > 0.0f) {
        in_pListener->GetPathsToPortals().AddOrValidatePath<VxSAListenerToPortalTask>(
            t.ListenerSidePortal()->GetID(), remaining, in_queue, &in_pListener->GetListenerRaycastingTaskOwner(),
            in_bForceListenerTasks, in_pListener);
      }
    }
  }
}

void VxAcousticRoom::InitContributingPortalPaths_RoomTone(CVxSpatialAudioListener* in_pListener, float in_fMaxLength,
                                                          VxSATaskQueue& in_queue,
                                                          const VxSpatialAudioInitSettings& in_settings,
                                                          bool in_bForceListenerTasks) {
  if (!Stamped(*this, in_pListener)) return;
  const Vec3d probe = ToVec3d(in_pListener->GetDistanceProbe());
  VxPropagationPathArray paths;
  GetPaths(in_pListener, in_fMaxLength, paths);
  for (VxUInt32 n = 0; n < paths.Length(); ++n) {
    const VxPropagationPath& t = paths[n];
    // Holds because GetPaths for a listener drops every path whose last room is in this tree.
    VX_ASSERT(t.rooms[t.nodeCount - 1] != this);
    VxAcousticRoom* pFar = t.nodeCount < 2 ? this : t.rooms[1];
    float remaining = 0.0f;
    if (!paths.EvaluatePathLengthToListener(probe, in_fMaxLength, pFar, remaining)) continue;
    bool bIgnored = false;
    t.EnqueuePortalTasks(this, in_queue, in_settings, bIgnored);
    in_pListener->GetPathsToPortals().AddOrValidatePath<VxSAListenerToPortalTask>(
        t.ListenerSidePortal()->GetID(), remaining, in_queue, &in_pListener->GetListenerRaycastingTaskOwner(),
        in_bForceListenerTasks, in_pListener);
  }
}

// The result points into a portal's own path array, so it must not be kept past the next change of
// those paths.
const VxPropagationPath* VxAcousticRoom::GetShortestPath(CVxSpatialAudioListener* in_pListener, bool in_bIncludeDisabled) {
  const VxPropagationPath *pEnabled, *pAny;
  GetShortestPaths(in_pListener, pEnabled, pAny);
  return in_bIncludeDisabled ? pAny : pEnabled;
}

// The first call fills both answers and later calls read them back. Only bShortestFound is tested,
// so a context must stay with one room and one listener.
const VxPropagationPath* VxAcousticRoom::GetShortestPath(const VxRoomRayContext& in_ctx, bool in_bIncludeDisabled) {
  if (!in_ctx.bShortestFound) {
    GetShortestPaths(in_ctx.pSAListener, in_ctx.pShortest[0], in_ctx.pShortest[1]);
    in_ctx.bShortestFound = true;
  }
  return in_ctx.pShortest[in_bIncludeDisabled ? 1 : 0];
}

// Finds the shortest path among enabled ones and among all in one pass. Both stay null when the
// listener is in this tree or no gateway has a path from outside it.
void VxAcousticRoom::GetShortestPaths(CVxSpatialAudioListener* in_pListener, const VxPropagationPath*& out_pEnabled,
                                      const VxPropagationPath*& out_pAny) {
  out_pEnabled = out_pAny = nullptr;
  const CVxSpatialAudioComponent* pCmpt = in_pListener->GetSpatialAudioComponent();
  const VxRoomID h = GetHierarchyID();
  // The listener's room hierarchy: its active room, when it lies in this room's tree.
  if (pCmpt && m_hierarchy.Root()->IsParentOf(pCmpt->GetActiveRoom())) return;
  float fEnabled = 0.0f, fAny = 0.0f;
  const Vec3d pos = ToVec3d(in_pListener->GetPosition());
  const float fRadius = in_pListener->GetVisibilityRadius();
  const VxPathsToPortals& records = in_pListener->GetPathsToPortals();
  const VxRoomHierarchy::PortalArray& gateways = GetGatewayPortals();
  for (VxUInt32 g = 0; g < gateways.Length(); ++g) {
    const VxPropagationPathArray& paths = gateways[g]->GetPropagationPaths();
    for (VxUInt32 i = 0; i < paths.Length(); ++i) {
      const VxPropagationPath& t = paths[i];
      if (t.rooms[t.nodeCount - 1]->GetHierarchyID() == h) continue;
      const VxAcousticPortal* pL = t.ListenerSidePortal();
      const PortalPathsStruct* pR = records.Get(pL->GetID(), t.uListenerRecord);
      // Without a usable record the listener's leg counts as the full visibility radius. With a
      // radius of 50, an unrecorded path of length 10 totals 60 and loses to one of length 20
      // whose portal is in direct view 5 away.
      float d = fRadius;
      if (pR && pR->segments.HasDirectPath()) {
        d = (float)VX::SpatialAudio::Length3(pL->GetClosestPointInOpening(pos) - pos);
      } else if (pR) {
        if (const VxDiffractionPathSegment* s = pR->segments.ShortestPath()) d = s->totLength;
      }
      const float total = t.length + d;
      // The null test lets the first candidate in, as fAny has no meaning before it; on equal
      // totals the earlier path stays.
      if (!out_pAny || total < fAny) {
        out_pAny = &t;
        fAny = total;
      }
      if (t.IsEnabled() && (!out_pEnabled || total < fEnabled)) {
        out_pEnabled = &t;
        fEnabled = total;
      }
    }
  }
}

// Looks at this room's own links, not at those of its zones or parent.
VxAcousticPortal* VxAcousticRoom::GetConnectedPortal(VxSpatialAudioID in_portal) const {
  for (VxUInt32 i = 0; i < NumLinks(); ++i) {
    VxAcousticPortal* p = static_cast<VxAcousticPortal*>(Link(i));
    if (p->GetID() == in_portal) return p;
  }
  return nullptr;
}

// Compares squared distances, so in_fThreshold is a squared distance too. The ratio is of use only
// when a portal is returned.
VxAcousticPortal* VxAcousticRoom::GetClosestPortal(const Vec3d& in_pos, float in_fThreshold, float& out_ratio) {
  out_ratio = 1.0f;
  const VxRoomHierarchy::PortalArray& gateways = GetGatewayPortals();
  if (gateways.IsEmpty()) return nullptr;
  float fBest = in_fThreshold, fSecond = 3.4028235e38f;
  VxAcousticPortal* pChosen = nullptr;
  for (VxUInt32 i = 0; i < gateways.Length(); ++i) {
    VxAcousticPortal* p = gateways[i];
    if (!p->IsEnabled()) continue;
    const Vec3d dd = p->GetClosestPointInOpening(in_pos) - in_pos;
    // Subtracting in double and rounding the small difference keeps precision far from the world
    // origin.
    const Vec3f d((float)dd.x, (float)dd.y, (float)dd.z);
    const float q = d.Dot(d);
    if (q < fBest) {
      // The first portal chosen pushes the threshold into second place, so a lone portal is rated
      // against the threshold: 25 against 100 gives 0.75.
      fSecond = fBest;
      fBest = q;
      pChosen = p;
    } else if (q < fSecond) {
      fSecond = q;
    }
  }
  // Near 1 when the chosen portal is much closer than its rival, falling as they draw level:
  // squared distances of 4 and 16 give 0.75, 4 and 5 give 0.2.
  if (fSecond > fBest) out_ratio = 1.0f - fBest / fSecond;
  return pChosen;
}

// Checks the portals of this room alone, disabled ones included; IsHierarchyConnectedTo covers the
// whole tree.
bool VxAcousticRoom::IsConnectedTo(VxRoomID in_id) const {
  for (VxUInt32 i = 0; i < NumLinks(); ++i)
    if (static_cast<const VxAcousticPortal*>(Link(i))->IsConnectedTo(in_id)) return true;
  return false;
}
