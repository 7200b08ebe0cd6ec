/*
 * Keeps the two-way links between rooms and portals, along with each node's name and axes. Link,
 * Unlink and ClearLinks change the lists, mark nodes dirty and, through LinksChanged, make the
 * root hierarchy rebuild its gateway list. SetDirty also advances a generation counter shared by
 * all nodes, which tells holders of kept results to work them out again.
 */
#include "spatial/rooms/VxAcousticNode.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"
#include "spatial/rooms/VxAcousticRoom.h"

std::atomic<VxUInt64> VxAcousticNode::s_uGraphGeneration{1};

VxAcousticNode::~VxAcousticNode() {
  AdvanceGraphGeneration();  // what was kept may point at this node
  ClearLinks();
  m_links.Term();
  SetName(nullptr);
}

void VxAcousticNode::SetName(const char* in_pszName) {
  if (m_pszName) VxFree(VxMemID_SpatialAudio, m_pszName);
  m_pszName = nullptr;
  if (!in_pszName) return;
  size_t len = std::strlen(in_pszName);
  m_pszName = static_cast<char*>(VxAlloc(VxMemID_SpatialAudio, len + 1));
  if (m_pszName) std::memcpy(m_pszName, in_pszName, len + 1);
}

bool VxAcousticNode::IsLinkedTo(const VxAcousticNode* in_pNode) const {
  for (VxUInt32 i = 0; i < m_links.Length(); ++i)
    if (m_links[i] == in_pNode) return true;
  return false;
}

VXRESULT VxAcousticNode::Link(VxAcousticNode* in_pNode, bool in_bBothWays) {
  if (IsLinkedTo(in_pNode)) {
    SetDirty(true);
    return VX_Success;
  }
  bool bOk = m_links.AddLast(in_pNode) != nullptr;
  if (bOk && in_bBothWays) bOk = in_pNode->Link(this, false) == VX_Success;
  if (!bOk) {
    // Either half may be missing by now. Unlinking an absent node only reports VX_IDNotFound, so
    // undoing both directions leaves no one-sided link.
    Unlink(in_pNode, true);
    return VX_InsufficientMemory;
  }
  SetDirty(true);
  LinksChanged();
  return VX_Success;
}

VXRESULT VxAcousticNode::Unlink(VxAcousticNode* in_pNode, bool in_bBothWays) {
  VXRESULT res = m_links.RemoveSwap(in_pNode) == VX_Success ? VX_Success : VX_IDNotFound;
  if (in_bBothWays) in_pNode->Unlink(this, false);
  SetDirty(true);
  if (res == VX_Success) LinksChanged();
  return res;
}

void VxAcousticNode::ClearLinks() {
  // Each neighbour drops its link one way only: a both-ways call would remove entries from m_links
  // while this loop walks it.
  for (VxUInt32 i = 0; i < m_links.Length(); ++i) m_links[i]->Unlink(this, false);
  m_links.RemoveAll();
  SetDirty(true);
  LinksChanged();
}

void VxAcousticNode::LinksChanged() {
  // A nested room's portals count among its root's gateways: the root's list must be rebuilt, or
  // the room-graph search would keep walking a portal that is gone.
  if (m_pLinkObserver) m_pLinkObserver->Root()->SetGatewayPortalsDirty();
}

void VxAcousticNode::MarkLinkedNodesDirty() {
  for (VxUInt32 i = 0; i < m_links.Length(); ++i) m_links[i]->SetDirty(true);
}

void VxAcousticNode::SetOrientation(const Vec3f& in_front, const Vec3f& in_up) {
  m_front = VX::SpatialAudio::Normalize3(in_front);
  m_up = VX::SpatialAudio::Normalize3(in_up);
  // With up (0,1,0) and front (0,0,1) this gives side (1,0,0), the default axes.
  m_side = m_up.Cross(m_front);
}
