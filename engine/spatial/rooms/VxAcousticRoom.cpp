#include "spatial/rooms/VxAcousticRoom.h"

VxRoomHierarchy::~VxRoomHierarchy() {
  RemoveFromParent();
  for (VxUInt32 i = 0; i < m_children.Length(); ++i) m_children[i]->m_pParent = nullptr;
  m_children.Term();
}

VXRESULT VxRoomHierarchy::AttachToParent(VxRoomHierarchy* in_pParent) {
  VX_ASSERT(in_pParent != this);
  RemoveFromParent();
  if (!in_pParent->m_children.AddLast(this)) return VX_Fail;
  m_pParent = in_pParent;
  return VX_Success;
}

void VxRoomHierarchy::RemoveFromParent() {
  if (!m_pParent) return;
  m_pParent->m_children.Remove(this);
  m_pParent = nullptr;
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

VxRoomID VxAcousticRoom::GetHierarchyID() const {
  return const_cast<VxRoomHierarchy&>(m_hierarchy).Root()->Owner()->GetID();
}

bool VxAcousticRoom::IsHierarchyConnectedTo(VxRoomID in_id) const {
  bool bConnected = false;
  const_cast<VxRoomHierarchy&>(m_hierarchy).Root()->ForEach([&](VxAcousticRoom* in_pRoom) {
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
