// Whole diffraction paths joined from the pieces the task jobs compute: the listener's segment to
// a portal, the chain of portals the room-graph search found (through the segments stored
// between two portals of a room where there are some) and the emitter's segment. A path is built
// from the listener side and holds at most 8 nodes: what does not fit is dropped, while its
// obstruction, occlusion, spread, aperture and path ID still merge in.
#include "base/VxAssert.h"
#include "spatial/VxPathsToPortals.h"
#include "spatial/paths/VxDiffractionPath.h"
#include "spatial/paths/VxSoundPath.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

namespace {

constexpr float kPi = 3.1415927f;

inline float LenF(const Vec3d& in_v) { return (float)VX::SpatialAudio::Length3(in_v); }

// The path ID folds as every sound path's does.
void FoldID(VxUInt32& io_id, VxSpatialAudioID in_portal) {
  VxSoundPath p;
  p.SetPathID(io_id);
  p.AugmentPathID(in_portal);
  io_id = p.PathID();
}
void CombineID(VxUInt32& io_id, VxUInt32 in_other) {
  VxSoundPath p, o;
  p.SetPathID(io_id);
  o.SetPathID(in_other);
  p.CombinePathID(o);
  io_id = p.PathID();
}

void AppendNodes(VxDiffractionPath& io_path, const VxDiffractionPathSegment& in_seg, const Vec3d& in_endPos,
                 VxRoomHierarchyID in_room, bool in_bBackward) {
  const VxUInt32 K = VxDiffractionPathSegment::kMaxLength;
  Vec3d prev = io_path.nodeCount ? io_path.nodes[io_path.nodeCount - 1] : io_path.listenerPos;
  for (VxUInt32 i = 0; i < in_seg.nodeCount && io_path.nodeCount + i < K; ++i) {
    const Vec3d& N = in_bBackward ? in_seg.nodes[in_seg.nodeCount - 1 - i] : in_seg.nodes[i];
    io_path.nodes[io_path.nodeCount + i] = N;
    io_path.rooms[io_path.nodeCount + i] = in_room;
    io_path.totLength += LenF(N - prev);
    prev = N;
  }
  io_path.emitterPos = in_endPos;
  io_path.nodeCount = io_path.nodeCount + in_seg.nodeCount < K ? io_path.nodeCount + in_seg.nodeCount : K;
  io_path.roomCount = io_path.nodeCount;
  if (in_seg.obstruction > io_path.obstruction) io_path.obstruction = in_seg.obstruction;
  if (in_seg.occlusion > io_path.occlusion) io_path.occlusion = in_seg.occlusion;
  if (in_seg.spread > io_path.spread) io_path.spread = in_seg.spread;
  if (in_seg.aperture < io_path.aperture) io_path.aperture = in_seg.aperture;
  CombineID(io_path.pathID, in_seg.pathID);
}

// A usable record of paths to a portal: present, with segments, in range.
const PortalPathsStruct* Usable(const PortalPathsStruct* in_r) {
  return in_r && in_r->segments.NumPaths() != 0 && !in_r->segments.IsOutOfRange() ? in_r : nullptr;
}
const PortalPathsStruct* UsableRecord(const VxPathsToPortals& in_paths, const VxAcousticPortal* in_pPortal) {
  return Usable(in_paths.Get(in_pPortal->GetID()));
}
// The listener's record of the chain's first portal, through the index the chain keeps.
const PortalPathsStruct* UsableListenerRecord(const VxPathsToPortals& in_paths, const VxPropagationPath& in_chain) {
  return Usable(in_paths.Get(in_chain.ListenerSidePortal()->GetID(), in_chain.uListenerRecord));
}

// A fresh path at the end of the collection, made where it stays (no default copied in).
VxDiffractionPath* NewPath(CVxDiffractionPaths& io_out, const Vec3d& in_listenerPos) {
  VxDiffractionPath* p = io_out.Paths().AddLast();
  if (p) p->Init(in_listenerPos);
  return p;
}

// The portal of each node the chain's portals placed (null for the other nodes), found among the
// chain's own portals rather than in the database: the nodes the relaxation slides.
void ChainNodePortals(const VxDiffractionPath& in_path, const VxPropagationPath& in_chain,
                      const VxAcousticPortal* out_portals[VxDiffractionPathSegment::kMaxLength]) {
  for (VxUInt32 j = 0; j < in_path.nodeCount; ++j) {
    out_portals[j] = nullptr;
    if (!in_path.portals[j].IsValid()) continue;
    for (VxUInt32 k = 0; k < in_chain.nodeCount; ++k) {
      if (in_chain.portals[k]->GetID() == in_path.portals[j]) {
        out_portals[j] = in_chain.portals[k];
        break;
      }
    }
  }
}

// Acoustics of a path just joined toward a portal's position. A path through one portal placed
// its node where the straight line from its predecessor to the end crosses the opening: it is
// relaxed already, and no pass would move it.
void FinishPortalPath(VxDiffractionPath& io_path, const VxPropagationPath& in_chain, const Vec3d& in_probe,
                      const VxWorldTransform& in_portalTransform, const VxSoundGeometry* in_pGeom) {
  if (in_chain.nodeCount < 2) {
    io_path.CalcAcousticsAndVirtualPos(in_probe, in_portalTransform, 0.0f, 0.0f);
    return;
  }
  const VxAcousticPortal* portals[VxDiffractionPathSegment::kMaxLength];
  ChainNodePortals(io_path, in_chain, portals);
  io_path.CalcDiffractionAndVirtualPos(in_probe, in_portalTransform, 0.0f, 0.0f, in_pGeom, portals);
  io_path.CalcRoomTransmissionLoss(in_chain);
}

}  // namespace

void VxDiffractionPath::Init(const T3DVector<double>& in_listenerPos) {
  listenerPos = in_listenerPos;
  totLength = 0.0f;
  aperture = 100.0f;
  roomTransmissionLoss = 0.0f;
}

void VxDiffractionPath::Append(const VxDiffractionPathSegment& in_seg, const T3DVector<double>& in_endPos,
                               VxRoomHierarchyID in_room) {
  AppendNodes(*this, in_seg, in_endPos, in_room, false);
}

void VxDiffractionPath::AppendBw(const VxDiffractionPathSegment& in_seg, const T3DVector<double>& in_endPos,
                                 VxRoomHierarchyID in_room) {
  AppendNodes(*this, in_seg, in_endPos, in_room, true);
}

T3DVector<double> VxDiffractionPath::AppendPortalNode(const T3DVector<double>& in_from, const T3DVector<double>& in_to,
                                                      VxRoomHierarchyID in_room, const VxAcousticPortal* in_pPortal) {
  Vec3d X;
  in_pPortal->CalcIntersectPoint(in_from, in_to, X);  // clamped into the opening, hit or miss
  FoldID(pathID, in_pPortal->GetID());
  VX_ASSERT(nodeCount <= kMaxLength && "nodeCount <= kMaxLength");
  const Vec3d prev = nodeCount ? nodes[nodeCount - 1] : listenerPos;
  const float d = LenF(prev - X);
  const float L = totLength + d;
  if (d > 0.0f) {
    // The listener as the portal sees it, at the length the path has come.
    const Vec3d V = X + (prev - X) * (double)(L / d);
    const float a = in_pPortal->GetApparentSpreadAngle(V) * 50.0f / kPi;
    if (a < aperture) aperture = a;
  } else {
    aperture = 50.0f;
  }
  if (nodeCount >= kMaxLength) return in_from;
  totLength = L;
  nodes[nodeCount] = X;
  rooms[nodeCount] = in_room;
  portals[nodeCount] = in_pPortal->GetID();
  ++nodeCount;
  ++roomCount;
  return X;
}

void VxDiffractionPath::AppendP2PPath(const VxDiffractionPathSegment& in_seg, const VxAcousticPortal* in_pA,
                                      const VxAcousticPortal* in_pB, VxRoomHierarchyID in_roomA, VxRoomHierarchyID in_roomB) {
  // A pair's segment runs from the larger ID's portal (node 0) to the smaller's.
  const bool bBackward = in_pA->GetID() < in_pB->GetID();
  const Vec3d from = nodeCount ? nodes[nodeCount - 1] : listenerPos;
  const Vec3d to = in_seg.nodeCount == 0 ? in_pB->GetCenter()
                                         : (bBackward ? in_seg.nodes[in_seg.nodeCount - 1] : in_seg.nodes[0]);
  const Vec3d X = AppendPortalNode(from, to, in_roomA, in_pA);
  if (bBackward)
    AppendBw(in_seg, X, in_roomB);
  else
    Append(in_seg, X, in_roomB);
}

void VxDiffractionPath::Append(const VxPropagationPath& in_chain, VxUInt32 in_uFirst, const T3DVector<double>& in_endPos,
                               bool in_bUseP2P) {
  VX_ASSERT(in_uFirst < in_chain.nodeCount);
  if (in_uFirst >= in_chain.nodeCount) return;
  Vec3d from = nodeCount ? nodes[nodeCount - 1] : listenerPos;
  VxUInt32 i = in_uFirst;
  for (; i + 1 < in_chain.nodeCount; ++i) {
    const VxDiffractionPathSegment* S =
        in_bUseP2P ? in_chain.rooms[i + 1]->GetShortestP2PPath(in_chain.portals[i], in_chain.portals[i + 1]) : nullptr;
    if (!S)
      from = AppendPortalNode(from, in_chain.portals[i + 1]->GetCenter(), in_chain.rooms[i]->GetHierarchyID(),
                              in_chain.portals[i]);
    else
      AppendP2PPath(*S, in_chain.portals[i], in_chain.portals[i + 1], in_chain.rooms[i]->GetHierarchyID(),
                    in_chain.rooms[i + 1]->GetHierarchyID());
  }
  AppendPortalNode(from, in_endPos, in_chain.rooms[i]->GetHierarchyID(), in_chain.portals[i]);
  if (in_chain.obstruction > obstruction) obstruction = in_chain.obstruction;
  if (in_chain.occlusion > occlusion) occlusion = in_chain.occlusion;
  emitterPos = in_endPos;
}

void VxPropagationPathArray::BuildDiffractionPaths(const T3DVector<double>& in_listenerPos,
                                                   const VxPathsToPortals& in_listenerPaths,
                                                   VxRoomHierarchyID in_listenerHierarchy, const VxWorldTransform& in_emitter,
                                                   const VxPathsToPortals& in_emitterPaths,
                                                   VxRoomHierarchyID in_emitterHierarchy, float in_fMaxDistance,
                                                   CVxDiffractionPaths& out_paths) const {
  out_paths.ClearMultiRoomPaths();
  out_paths.SetMaxAttenuationDistance(in_fMaxDistance);
  const Vec3d emitterPos(in_emitter.Position().X, in_emitter.Position().Y, in_emitter.Position().Z);
  for (VxUInt32 c = 0; c < m_uLength; ++c) {
    const VxPropagationPath& p = m_pItems[c];
    if (p.nodeCount == 0) continue;
    const PortalPathsStruct* E = UsableRecord(in_emitterPaths, p.EmitterSidePortal());
    if (!E) continue;
    const PortalPathsStruct* L = UsableListenerRecord(in_listenerPaths, p);
    if (!L) continue;
    const CVxDiffractionPathSegments& ls = L->segments;
    const CVxDiffractionPathSegments& es = E->segments;
    if (p.nodeCount < 2) {
      // One portal: every listener segment with every emitter segment.
      for (VxUInt32 i = 0; i < ls.NumPaths(); ++i) {
        for (VxUInt32 j = 0; j < es.NumPaths(); ++j) {
          VxDiffractionPath* d = NewPath(out_paths, in_listenerPos);
          if (!d) continue;
          d->Append(ls[i], ls[i].emitterPos, in_listenerHierarchy);
          d->Append(p, 0, es[j].nodeCount ? es[j].nodes[0] : emitterPos, true);
          d->Append(es[j], emitterPos, in_emitterHierarchy);
        }
      }
      continue;
    }
    // Longer chains: each listener segment with the emitter's shortest, the first portal pair
    // expanded into all its crossings.
    const VxDiffractionPathSegment* pShortest = es.ShortestPath();
    const CVxDiffractionPathSegments* pP2P = p.rooms[1]->GetP2PPaths(p.portals[0], p.portals[1]);
    for (VxUInt32 i = 0; i < ls.NumPaths(); ++i) {
      if (!pP2P) {
        VxDiffractionPath* d = NewPath(out_paths, in_listenerPos);
        if (!d) continue;
        d->Append(ls[i], ls[i].emitterPos, in_listenerHierarchy);
        d->Append(p, 0, emitterPos, false);
        d->Append(*pShortest, emitterPos, in_emitterHierarchy);
        continue;
      }
      for (VxUInt32 s = 0; s < pP2P->NumPaths(); ++s) {
        VxDiffractionPath* d = NewPath(out_paths, in_listenerPos);
        if (!d) continue;
        d->Append(ls[i], ls[i].emitterPos, in_listenerHierarchy);
        d->AppendP2PPath((*pP2P)[s], p.portals[0], p.portals[1], p.rooms[0]->GetHierarchyID(), p.rooms[1]->GetHierarchyID());
        d->Append(p, 1, emitterPos, true);
        d->Append(*pShortest, emitterPos, in_emitterHierarchy);
      }
    }
  }
  if (m_uLength > 0 && out_paths.NumPaths() == 0) out_paths.SetOutOfRange(true);
}

void VxPropagationPathArray::BuildPortalDiffractionPaths(const T3DVector<double>& in_listenerPos,
                                                         const T3DVector<double>& in_probe,
                                                         const VxPathsToPortals& in_listenerPaths,
                                                         VxRoomHierarchyID in_listenerHierarchy,
                                                         const VxWorldTransform& in_portalTransform,
                                                         VxSpatialAudioID in_portalID, VxRoomHierarchyID in_roomHierarchy,
                                                         CVxDiffractionPaths& out_paths, const VxSoundGeometry* in_pGeom) const {
  const Vec3d endPos(in_portalTransform.Position().X, in_portalTransform.Position().Y, in_portalTransform.Position().Z);
  for (VxUInt32 c = 0; c < m_uLength; ++c) {
    const VxPropagationPath& p = m_pItems[c];
    if (p.nodeCount == 0) continue;
    if (p.EmitterSidePortal()->GetID() != in_portalID) continue;
    if (p.rooms[p.nodeCount - 1]->GetHierarchyID() == in_roomHierarchy) continue;
    const PortalPathsStruct* L = UsableListenerRecord(in_listenerPaths, p);
    if (!L) continue;
    const CVxDiffractionPathSegments& ls = L->segments;
    const CVxDiffractionPathSegments* pP2P =
        p.nodeCount >= 2 ? p.rooms[1]->GetP2PPaths(p.portals[0], p.portals[1]) : nullptr;
    for (VxUInt32 i = 0; i < ls.NumPaths(); ++i) {
      if (p.nodeCount < 2 || !pP2P) {
        VxDiffractionPath* d = NewPath(out_paths, in_listenerPos);
        if (!d) continue;
        d->Append(ls[i], ls[i].emitterPos, in_listenerHierarchy);
        d->Append(p, 0, endPos, p.nodeCount < 2);
        FinishPortalPath(*d, p, in_probe, in_portalTransform, in_pGeom);
        continue;
      }
      for (VxUInt32 s = 0; s < pP2P->NumPaths(); ++s) {
        VxDiffractionPath* d = NewPath(out_paths, in_listenerPos);
        if (!d) continue;
        d->Append(ls[i], ls[i].emitterPos, in_listenerHierarchy);
        d->AppendP2PPath((*pP2P)[s], p.portals[0], p.portals[1], p.rooms[0]->GetHierarchyID(), p.rooms[1]->GetHierarchyID());
        d->Append(p, 1, endPos, true);
        FinishPortalPath(*d, p, in_probe, in_portalTransform, in_pGeom);
      }
    }
  }
  if (m_uLength > 0 && out_paths.NumPaths() == 0) out_paths.SetOutOfRange(true);
}
