/*
 * Edits, copies and selects stored sound paths, and asks portals and rooms for the tasks that
 * compute more of them. The collections share one convention: while m_bHasDirectPath is set,
 * element 0 is the straight path, so the flag and the array have to change together. Portal chains
 * are grouped by listener-side portal; SetPath filters what enters a group, and
 * EvaluatePathLengthToListener scans the result. Nothing here locks, so a collection needs one
 * writer at a time.
 */
#include "spatial/paths/VxDiffractionPath.h"

#include "spatial/VxSpatialAudioInitSettings.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "spatial/VxScene.h"

void VxDiffractionPathSegment::Reverse() {
  // j is one past the last node still to swap, so nothing underflows: three nodes swap 0 and 2 and
  // keep 1, while none or one swap nothing.
  for (VxUInt32 i = 0, j = nodeCount; i + 1 < j; ++i, --j) {
    T3DVector<double> t = nodes[i];
    nodes[i] = nodes[j - 1];
    nodes[j - 1] = t;
  }
  T3DVector<double> t = listenerPos;
  listenerPos = emitterPos;
  emitterPos = t;
}

VxSpatialAudioID VxDiffractionPath::GetListenerSidePortal() const {
  for (VxUInt32 i = 0; i < nodeCount; ++i)
    if (portals[i].IsValid()) return portals[i];
  return VxSpatialAudioID();
}

VxSpatialAudioID VxDiffractionPath::GetEmitterSidePortal() const {
  for (VxUInt32 i = nodeCount; i-- > 0;)
    if (portals[i].IsValid()) return portals[i];
  return VxSpatialAudioID();
}

bool IVxDiffractionPaths::SetDirectPath(const T3DVector<double>& in_emitterSide, const T3DVector<double>& in_listenerSide) {
  // The flag is raised only after the add succeeds, because _AddDirectPath asserts that it is
  // still clear. Adding shifts the existing paths up by one, so indices taken before the call no
  // longer match.
  VxDiffractionPathSegment* p = m_bHasDirectPath ? _GetDirectPath() : _AddDirectPath();
  if (!p) return false;
  p->nodeCount = 0;
  p->emitterPos = in_emitterSide;
  p->listenerPos = in_listenerSide;
  p->obstruction = 0.0f;
  p->occlusion = 0.0f;
  p->spread = 0.0f;
  p->aperture = 100.0f;
  m_bHasDirectPath = true;
  m_bOutOfRange = false;
  return true;
}

void IVxDiffractionPaths::Reset() {
  m_fTransmissionLoss = 0.0f;
  m_eSource = VxTransmissionLossSource_DirectOcclusion;
  m_fMaxAttenuationDistance = 0.0f;
  m_bHasDirectPath = false;
  m_bOutOfRange = false;
  m_bHasHitPoint = false;
  ClearPaths();
}

// The copied m_bHasDirectPath speaks of an element 0 that is not copied, so the caller must bring
// the paths over as well, as TransferPaths does.
IVxDiffractionPaths& IVxDiffractionPaths::operator=(const IVxDiffractionPaths& in_other) {
  m_hitPoint = in_other.m_hitPoint;
  m_fTransmissionLoss = in_other.m_fTransmissionLoss;
  m_fMaxAttenuationDistance = in_other.m_fMaxAttenuationDistance;
  m_eSource = in_other.m_eSource;
  m_bHasDirectPath = in_other.m_bHasDirectPath;
  m_bOutOfRange = in_other.m_bOutOfRange;
  m_bHasHitPoint = in_other.m_bHasHitPoint;
  return *this;
}

void CVxDiffractionPaths::ClearIndirectPaths() {
  VxUInt32 uKeep = HasDirectPath() ? 1 : 0;
  while (m_paths.Length() > uKeep) m_paths.RemoveLast();
}

void CVxDiffractionPaths::ClearMultiRoomPaths() {
  for (VxUInt32 i = 0; i < m_paths.Length();) {
    // After an erase the next path sits at i, so the index stays. The direct path has no nodes and
    // hence no portal, so it survives and m_bHasDirectPath remains true to the array.
    if (m_paths[i].IsMultiRoomPath())
      m_paths.Erase(i);
    else
      ++i;
  }
}

void CVxDiffractionPaths::AssignAllToSingleRoom(VxRoomHierarchyID in_room) {
  for (VxUInt32 i = 0; i < m_paths.Length(); ++i) {
    VxDiffractionPath& p = m_paths[i];
    if (!p.IsDirectPath()) {
      p.rooms[0] = in_room;
      p.roomCount = 1;
    } else {
      for (VxUInt32 n = 0; n < p.nodeCount; ++n) p.rooms[n] = in_room;
      p.roomCount = p.nodeCount;
    }
  }
}

void CVxDiffractionPaths::TransferPaths(CVxDiffractionPaths& io_other) {
  IVxDiffractionPaths::operator=(io_other);
  m_paths.Transfer(io_other.m_paths);
}

const VxDiffractionPathSegment* CVxDiffractionPathSegments::ShortestPath() const {
  const VxDiffractionPathSegment* pBest = nullptr;
  for (VxUInt32 i = 0; i < m_paths.Length(); ++i) {
    const VxDiffractionPathSegment& s = m_paths[i];
    // Lengths must have been computed before this call; zero is accepted only for a segment
    // without nodes whose ends coincide.
    VX_ASSERT(s.totLength > 0.f || (s.nodeCount == 0 && s.emitterPos.x == s.listenerPos.x &&
                                    s.emitterPos.y == s.listenerPos.y && s.emitterPos.z == s.listenerPos.z));
    if (!pBest || s.totLength < pBest->totLength) pBest = &s;
  }
  return pBest;
}

void VxPropagationPath::EnqueuePortalTasks(VxAcousticRoom* in_pRoom, VxSATaskQueue& in_queue,
                                           const VxSpatialAudioInitSettings& in_settings, bool& io_enqueued) const {
  bool bEnqueued = false;
  const VxUInt32 D = in_settings.uMaxDiffractionOrder;
  for (VxUInt32 i = 0; i < nodeCount; ++i) {
    // The room on the emitter's side of portal i; a chain that leads back into the listener's room
    // asks nothing of that portal.
    VxAcousticRoom* pNext = i + 1 < nodeCount ? rooms[i + 1] : in_pRoom;
    if (pNext == rooms[0]) continue;
    // Rays leave from the side facing away from the listener.
    VxUInt32 uSide = portals[i]->IsRoomFrontOrBack(pNext);
    VxUInt32 uRays = in_settings.uNumberOfPrimaryRays / (i + 1);
    // Effort shrinks along the chain: with D = 8 and 100 primary rays, portals 0, 1 and 2 get 100,
    // 50 and 33 rays at orders 8, 4 and 2. The cap by D comes last so that the floor of 2 cannot
    // exceed a maximum of 0 or 1.
    VxUInt32 uOrder = D / (i + 1);
    if (uOrder < 2) uOrder = 2;
    if (uOrder > D) uOrder = D;
    if (!in_pRoom || !in_pRoom->GetScene() || !in_pRoom->GetScene()->HasGeometry()) continue;
    bool e = portals[i]->EnqueueTaskIfNeeded(uSide, uRays, uOrder, in_queue);
    // rooms[i] lies between portals i - 1 and i, so it holds the segment joining them; the first
    // portal has no predecessor.
    if (i > 0 && rooms[i]->EnqueueP2PTaskIfNeeded(in_queue, portals[i - 1], portals[i])) e = true;
    bEnqueued = e;
  }
  if (bEnqueued) io_enqueued = true;
}

VXRESULT VxPropagationPathArray::SetPath(const VxPropagationPath& in_path, float in_pathDistance, float in_pathObstruction) {
  VX_ASSERT(in_pathObstruction >= in_path.obstruction);
  VX_ASSERT(in_pathDistance >= in_path.length);
  VxAcousticPortal* key = in_path.portals[0];
  VxUInt32 i = (VxUInt32)(LowerBounds(key).pItem - m_pItems);
  if (!m_pItems) i = 0;
  bool bToAdd = true;
  while (i < m_uLength && m_pItems[i].portals[0] == key) {
    VxPropagationPath& it = m_pItems[i];
    // With stored (length, obstruction) pairs (10, 0.5) and (12, 0.3) and equal occlusion, a new
    // (11, 0.4) compares 0 with both and is added, while (9, 0.2) overwrites the first and erases
    // the second.
    int r = VxPropagationPath::PathCompare(it.length, it.obstruction, it.occlusion, in_pathDistance, in_pathObstruction,
                                           in_path.occlusion);
    // This cannot follow an overwrite: a stored path as good as the new one would also beat the
    // path just replaced, and the group never holds two such paths.
    if (r == -1) return VX_Success;
    if (r == 1) {
      if (bToAdd) {
        it = in_path;
        it.length = in_pathDistance;
        it.obstruction = in_pathObstruction;
        bToAdd = false;
        ++i;
      } else {
        Erase(i);
      }
      continue;
    }
    ++i;
  }
  // i is now just past the key's group, so inserting there keeps the array sorted.
  if (bToAdd) {
    VxPropagationPath* p = Insert(i);
    if (!p) return VX_InsufficientMemory;
    *p = in_path;
    p->length = in_pathDistance;
    p->obstruction = in_pathObstruction;
  }
  return VX_Success;
}

bool VxPropagationPathArray::EvaluatePathLengthToListener(const T3DVector<double>& in_pos, float in_maxLength,
                                                          const VxAcousticRoom* in_pRoom, float& out_remaining) const {
  bool bFound = false;
  float fShortest = FLT_MAX;
  for (VxUInt32 i = 0; i < m_uLength; ++i) {
    const VxPropagationPath& p = m_pItems[i];
    // Reads portals[0] unchecked, so every stored chain needs at least one portal.
    if (!p.portals[0]->IsGatewayTo(in_pRoom)) continue;
    if (p.length + p.portals[0]->DistanceToPortal(in_pos) < in_maxLength) bFound = true;
    if (p.length < fShortest) fShortest = p.length;
  }
  // The stretch from the portal to the position is not deducted: a single path of length 30 with
  // the position 20 from its portal and a limit of 100 leaves 70. Without a match out_remaining is
  // untouched.
  if (bFound) out_remaining = in_maxLength - fShortest;
  return bFound;
}
