#include "spatial/rooms/VxAcousticRoom.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/VxScene.h"

VxRoomHierarchy::~VxRoomHierarchy() {
  RemoveFromParent();
  // The zones become roots of their own hierarchies, the last first.
  while (!m_children.IsEmpty()) m_children[m_children.Length() - 1]->RemoveFromParent();
  m_children.Term();
  m_gatewayPortals.Term();
}

VXRESULT VxRoomHierarchy::AttachToParent(VxRoomHierarchy* in_pParent) {
  // A parent at or below this node would close a cycle, after which no walk up the tree ends.
  for (const VxRoomHierarchy* p = in_pParent; p; p = p->m_pParent) {
    if (p == this) {
      RemoveFromParent();
      return VX_Fail;
    }
  }
  RemoveFromParent();
  if (!in_pParent->m_children.Add(this)) return VX_Fail;
  m_pParent = in_pParent;
  in_pParent->m_bGatewayPortalsDirty = true;
  return VX_Success;
}

void VxRoomHierarchy::RemoveFromParent() {
  if (!m_pParent) return;
  bool bFound = m_pParent->m_children.Unset(this);
  VX_ASSERT(bFound);
  (void)bFound;
  m_pParent->m_bGatewayPortalsDirty = true;
  m_pParent = nullptr;
}

VxRoomID VxRoomHierarchy::GetID() const { return Root()->m_pOwner->GetID(); }

bool VxRoomHierarchy::IsParentOf(VxRoomID in_id) const {
  bool bFound = false;
  ForEach([&](VxAcousticRoom* in_pRoom) { bFound = bFound || in_pRoom->GetID() == in_id; });
  return bFound;
}

bool VxRoomHierarchy::IsChildOf(VxRoomID in_id) const {
  for (const VxRoomHierarchy* p = m_pParent; p; p = p->m_pParent)
    if (p->m_pOwner->GetID() == in_id) return true;
  return false;
}

const VxRoomHierarchy::PortalArray& VxRoomHierarchy::GetGatewayPortals() {
  VX_ASSERT(m_pParent == nullptr);
  if (m_bGatewayPortalsDirty) {
    m_gatewayPortals.RemoveAll();
    // A failed append leaves the list short and dirty: it is tried again next time.
    m_bGatewayPortalsDirty = false;
    CollectGatewayPortals(*this);
  }
  return m_gatewayPortals;
}

void VxRoomHierarchy::CollectGatewayPortals(VxRoomHierarchy& io_root) const {
  for (VxUInt32 i = 0; i < m_pOwner->NumLinks(); ++i) {
    VxAcousticPortal* pPortal = static_cast<VxAcousticPortal*>(m_pOwner->Link(i));
    if (!pPortal->IsGatewayPortal()) continue;
    if (!io_root.m_gatewayPortals.AddLast(pPortal)) io_root.m_bGatewayPortalsDirty = true;
  }
  for (VxUInt32 i = 0; i < m_children.Length(); ++i) m_children[i]->CollectGatewayPortals(io_root);
}

template <class MATCH>
bool VxRoomHierarchy::SearchChain(const MATCH& in_match, VxAcousticRoom** io_rooms, VxUInt32& io_count) const {
  if (io_count == kMaxRoomChain) return false;
  io_rooms[io_count++] = m_pOwner;
  if (in_match(m_pOwner)) return true;
  auto inChain = [&](const VxAcousticRoom* in_pRoom) {
    for (VxUInt32 i = 0; i < io_count; ++i)
      if (io_rooms[i] == in_pRoom) return true;
    return false;
  };
  for (VxUInt32 i = 0; i < m_children.Length(); ++i)
    if (!inChain(m_children[i]->m_pOwner) && m_children[i]->SearchChain(in_match, io_rooms, io_count)) return true;
  if (m_pParent && !inChain(m_pParent->m_pOwner) && m_pParent->SearchChain(in_match, io_rooms, io_count)) return true;
  --io_count;
  return false;
}

bool VxRoomHierarchy::ResolveRoomChain(VxRoomID in_target, VxAcousticRoom** out_rooms, VxUInt32& out_count) const {
  out_count = 0;
  return SearchChain([in_target](const VxAcousticRoom* in_pRoom) { return in_pRoom->GetID() == in_target; },
                     out_rooms, out_count);
}

bool VxRoomHierarchy::ResolveRoomChain(const VxAcousticPortal* in_pTarget, VxAcousticRoom** out_rooms,
                                       VxUInt32& out_count) const {
  out_count = 0;
  return SearchChain([in_pTarget](const VxAcousticRoom* in_pRoom) { return in_pRoom->IsLinkedTo(in_pTarget); },
                     out_rooms, out_count);
}

VxAcousticRoom::~VxAcousticRoom() {
  // Unlinking the portals reports to the hierarchy, which must still stand; the node base's own
  // pass then finds nothing to do.
  ClearLinks();
  SetLinkObserver(nullptr);
}

void VxAcousticRoom::SetParams(const VxRoomParams& in_params, VxGameObjectID in_listenerID, const char* in_pszName) {
  m_params = in_params;
  m_listenerID = in_listenerID;
  SetOrientation(Vec3f(in_params.Front.X, in_params.Front.Y, in_params.Front.Z),
                 Vec3f(in_params.Up.X, in_params.Up.Y, in_params.Up.Z));
  if (in_pszName) SetName(in_pszName);
  SetDirty(true);
}

void VxAcousticRoom::SetScene(VxScene* in_pScene) {
  if (m_pScene == in_pScene) return;
  m_hierarchy.Root()->ForEach([in_pScene](VxAcousticRoom* in_pRoom) {
    in_pRoom->m_pScene = in_pScene;
    in_pRoom->MarkLinkedNodesDirty();
  });
  m_pScene = in_pScene;
}

bool VxAcousticRoom::IsDirty() const { return VxAcousticNode::IsDirty() || (m_pScene && m_pScene->IsDirty()); }

VxRoomID VxAcousticRoom::GetHierarchyID() const { return m_hierarchy.GetID(); }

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

VXRESULT VxAcousticRoom::AttachToParent(VxAcousticRoom& in_parent, VxReal32 in_width) {
  VX_ASSERT(GetScene() == in_parent.GetScene());
  VXRESULT res = m_hierarchy.AttachToParent(&in_parent.m_hierarchy);
  if (res == VX_Success) m_transitionWidth = in_width;
  return res;
}

void VxAcousticRoom::RemoveFromParent() {
  m_hierarchy.RemoveFromParent();
  m_transitionWidth = 0.0f;
}
