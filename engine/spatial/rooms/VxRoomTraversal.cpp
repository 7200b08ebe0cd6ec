#include "spatial/rooms/VxRoomTraversal.h"

#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

CVxRoomTraversal::CVxRoomTraversal(CVxSpatialAudioListener* in_pListener, VxUInt32 in_uMaxDepth, float in_fMaxLength) {
  Reset(in_pListener, in_uMaxDepth, in_fMaxLength);
}

void CVxRoomTraversal::Reset(CVxSpatialAudioListener* in_pListener, VxUInt32 in_uMaxDepth, float in_fMaxLength) {
  FreeNodes();
  m_pListener = in_pListener;
  m_fMaxLength = in_fMaxLength;
  // Depth 0 would leave the expansion unbounded: it acts as 1 (single portals). Beyond that, a
  // path ends at the most portals a propagation path holds.
  m_uMaxDepth = in_uMaxDepth == 0 ? 1 : (in_uMaxDepth > kMaxPortals + 1 ? kMaxPortals + 1 : in_uMaxDepth);
}

CVxRoomTraversal::~CVxRoomTraversal() {
  FreeNodes();
  m_reached.Term();
  m_heap.Term();
  for (VxUInt32 i = 0; i < m_blocks.Length(); ++i) {
    m_blocks[i]->~NodeBlock();
    VxFree(VxMemID_SpatialAudioPaths, m_blocks[i]);
  }
  m_blocks.Term();
}

CVxRoomTraversal::NodeData* CVxRoomTraversal::NewNode(VxAcousticPortal* in_pPortal) {
  if (!m_pFreeNodes) {
    if (m_blocks.ReserveExtra(1) != VX_Success) return nullptr;
    void* pMem = VxAlloc(VxMemID_SpatialAudioPaths, sizeof(NodeBlock));
    if (!pMem) return nullptr;
    NodeBlock* pBlock = VxPlacementNew(pMem) NodeBlock;
    m_blocks.AddLast(pBlock);
    for (int i = 0; i < 8; ++i) DeleteNode(&pBlock->nodes[i]);
  }
  NodeData* p = m_pFreeNodes;
  m_pFreeNodes = p->pNextItem;
  *p = NodeData(in_pPortal);
  return p;
}

void CVxRoomTraversal::DeleteNode(NodeData* in_pNode) {
  in_pNode->pNextItem = m_pFreeNodes;
  m_pFreeNodes = in_pNode;
}

void CVxRoomTraversal::Search(VxAcousticRoom* in_pListenerRoom, const VxSoundGeometry& in_geo) {
  m_pGeo = &in_geo;
  const VxInt32 iSync = m_pListener ? m_pListener->GetSync() : 0;
  in_pListenerRoom->UpdateSync(iSync);
  const VxRoomID listenerHierarchy = in_pListenerRoom->GetHierarchyID();
  const VxRoomHierarchy::PortalArray& gateways = in_pListenerRoom->GetGatewayPortals();
  for (VxUInt32 g = 0; g < gateways.Length(); ++g) {
    VxAcousticPortal* pP0 = gateways[g];
    m_heap.RemoveAll();
    EvalPortal(pP0, nullptr, in_pListenerRoom, 0.0);
    while (NodeData* pNode = Pop()) {
      VxAcousticRoom* pNext = pNode->portal->GetRoomOnOtherSide(pNode->room->GetHierarchyID());
      // Paths never come back into the listener's reverb-zone tree.
      if (pNext && pNext->GetHierarchyID() != listenerHierarchy) EvalRoom(pNext, pNode, in_pListenerRoom);
    }
    RecordPaths(pP0, in_pListenerRoom, iSync);
    FreeNodes();
  }
  m_pGeo = nullptr;
}

void CVxRoomTraversal::EvalRoom(VxAcousticRoom* in_pRoom, NodeData* in_pFrom, VxAcousticRoom* /*in_pListenerRoom*/) {
  const double* pDistances = nullptr;
  const VxRoomHierarchy::PortalArray& gateways =
      in_pRoom->Hierarchy().Root()->GetGatewayPortals(in_pFrom ? in_pFrom->portal : nullptr, pDistances);
  for (VxUInt32 i = 0; i < gateways.Length(); ++i) {
    VxAcousticPortal* pQ = gateways[i];
    if (in_pFrom && pQ == in_pFrom->portal) continue;
    EvalPortal(pQ, in_pFrom, in_pRoom, pDistances ? pDistances[i] : -1.0);
  }
}

void CVxRoomTraversal::EvalPortal(VxAcousticPortal* in_pPortal, NodeData* in_pFrom, VxAcousticRoom* in_pRoom,
                                  double in_dCentreDistance) {
  float fLength, fObstruction, fOcclusion;
  VxUInt32 uNodeCount;
  NodeData* pFirst = static_cast<NodeData*>(in_pPortal->GetSearchNode());
  if (!in_pFrom) {
    fLength = 0.0f;
    uNodeCount = 1;
    fObstruction = in_pPortal->GetObstruction();
    fOcclusion = in_pPortal->GetOcclusion();
  } else {
    uNodeCount = in_pFrom->nodeCount + 1;
    fObstruction = in_pFrom->obstruction;
    if (in_pPortal->GetObstruction() > fObstruction) fObstruction = in_pPortal->GetObstruction();
    const float fP2P = m_pGeo->GetPortalToPortalObstruction(in_pPortal->GetID(), in_pFrom->portal->GetID());
    if (fP2P > fObstruction) fObstruction = fP2P;
    fOcclusion = in_pFrom->occlusion > in_pPortal->GetOcclusion() ? in_pFrom->occlusion : in_pPortal->GetOcclusion();
    // The candidate is at least as long as the path it extends: a path to the portal that is no
    // longer than that, and no more obstructed or occluded than the candidate, beats it before
    // its distance is worked out.
    for (NodeData* pM = pFirst; pM; pM = pM->nextAlternative)
      if (pM->length <= in_pFrom->length && pM->obstruction <= fObstruction && pM->occlusion <= fOcclusion) return;
    const double dCentres = in_dCentreDistance >= 0.0
                                ? in_dCentreDistance
                                : VX::SpatialAudio::Length3(in_pPortal->GetCenter() - in_pFrom->portal->GetCenter());
    fLength = in_pFrom->length + (float)dCentres;
    if (m_fMaxLength < fLength) return;
  }

  if (!pFirst) {
    NodeData* pNode = NewNode(in_pPortal);
    if (!pNode) return;
    if (!m_reached.AddLast(pNode)) {
      DeleteNode(pNode);
      return;
    }
    in_pPortal->SetSearchNode(pNode);
    Fill(pNode, fLength, fObstruction, fOcclusion, in_pRoom, in_pFrom, uNodeCount);
    return;
  }

  // The candidate joins the portal's set of paths that no other beats: it is dropped when any
  // path already there is at least as good, and takes the place of the first one it beats.
  NodeData* pBeaten = nullptr;
  NodeData* pLast = nullptr;
  for (NodeData* pM = pFirst; pM; pM = pM->nextAlternative) {
    int r = VxPropagationPath::PathCompare(pM->length, pM->obstruction, pM->occlusion, fLength, fObstruction, fOcclusion);
    if (r == -1) return;
    if (r == 1 && !pBeaten) pBeaten = pM;
    pLast = pM;
  }
  if (pBeaten) {
    Fill(pBeaten, fLength, fObstruction, fOcclusion, in_pRoom, in_pFrom, uNodeCount);
    return;
  }
  NodeData* pNode = NewNode(in_pPortal);
  if (!pNode) {
    Fill(pLast, fLength, fObstruction, fOcclusion, in_pRoom, in_pFrom, uNodeCount);
    return;
  }
  pLast->nextAlternative = pNode;
  Fill(pNode, fLength, fObstruction, fOcclusion, in_pRoom, in_pFrom, uNodeCount);
}

void CVxRoomTraversal::Fill(NodeData* io_pNode, float in_fLength, float in_fObstruction, float in_fOcclusion,
                            VxAcousticRoom* in_pRoom, NodeData* in_pFrom, VxUInt32 in_uNodeCount) {
  io_pNode->obstruction = in_fObstruction;
  io_pNode->occlusion = in_fOcclusion;
  io_pNode->length = in_fLength;
  io_pNode->room = in_pRoom;
  io_pNode->parent = in_pFrom;
  io_pNode->nodeCount = in_uNodeCount;
  if (io_pNode->nodeCount < m_uMaxDepth - 1) {
    // A failed push leaves the node recorded but never expanded.
    if (HeapItem* pItem = m_heap.Insert(in_fLength)) pItem->pNode = io_pNode;
  }
}

CVxRoomTraversal::NodeData* CVxRoomTraversal::Pop() {
  if (m_heap.IsEmpty()) return nullptr;
  HeapItem item;
  for (;;) {
    item = m_heap.Root();
    m_heap.RemoveRoot();
    // An entry left behind by a node whose values were overwritten since.
    const float fDiff = item.key - item.pNode->length;
    const bool bStale = fDiff > 1.1920929e-7f || fDiff < -1.1920929e-7f;
    if (!bStale || m_heap.IsEmpty()) break;
  }
  return item.pNode;
}

void CVxRoomTraversal::RecordPaths(VxAcousticPortal* in_pP0, VxAcousticRoom* in_pListenerRoom, VxInt32 in_iSync) {
  for (VxUInt32 r = 0; r < m_reached.Length(); ++r) {
    NodeData* pFirst = m_reached[r];
    if (pFirst->nodeCount == 0) continue;
    VxAcousticPortal* pQ = pFirst->portal;
    VxPropagationPathArray& paths = pQ->GetPropagationPaths();
    if (pQ->GetSync() != in_iSync) {
      // First reached in this search: paths from earlier searches go; those of earlier gateway
      // portals of this one stay.
      pQ->SetSync(in_iSync);
      // The storage stays for the next search.
      pQ->ClearPaths();
      paths.Reserve(in_pListenerRoom->GetGatewayPortals().Length());
      for (VxUInt32 i = 0; i < pQ->NumLinks(); ++i) static_cast<VxAcousticRoom*>(pQ->Link(i))->UpdateSync(in_iSync);
    }
    if (!paths.Data()) continue;
    const VxUInt32 uPos = (VxUInt32)(paths.LowerBounds(in_pP0).pItem - paths.Data());
    for (NodeData* pM = pFirst; pM; pM = pM->nextAlternative) {
      VX_ASSERT(pM->nodeCount <= VxDiffractionPath::kMaxLength);
      if (pM->nodeCount > VxDiffractionPath::kMaxLength) continue;
      VxPropagationPath* pPath = paths.Insert(uPos);
      if (!pPath) continue;
      pPath->length = pM->length;
      pPath->nodeCount = pM->nodeCount;
      pPath->obstruction = pM->obstruction;
      pPath->occlusion = pM->occlusion;
      for (NodeData* pK = pM; pK; pK = pK->parent) {
        pPath->portals[pK->nodeCount - 1] = pK->portal;
        pPath->rooms[pK->nodeCount - 1] = pK->room;
      }
      VX_ASSERT(pPath->portals[0] == in_pP0);
      VX_ASSERT(pPath->rooms[0] == in_pListenerRoom);
    }
  }
}

void CVxRoomTraversal::FreeNodes() {
  for (VxUInt32 r = 0; r < m_reached.Length(); ++r) {
    NodeData* pFirst = m_reached[r];
    pFirst->portal->SetSearchNode(nullptr);
    for (NodeData* pAlt = pFirst->nextAlternative; pAlt;) {
      NodeData* pNext = pAlt->nextAlternative;
      DeleteNode(pAlt);
      pAlt = pNext;
    }
    DeleteNode(pFirst);
  }
  m_reached.RemoveAll();
  m_heap.RemoveAll();
}
