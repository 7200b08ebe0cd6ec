// The rays of a room game object other than its direct ray: through the room's walls, through
// its portals, and through the open boundaries of its reverb-zone hierarchy; with the widths and
// bounds the geometry database and the ray casting read from a room's hierarchy.
#include <cfloat>
#include <cmath>

#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/VxQueryFilters.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "spatial/rooms/VxAcousticRoomGameObjects.h"
#include "spatial/rooms/VxBoxGeometry.h"

namespace {

// Angles become percentages as angle * 50 / kPi, so 2 pi gives 100 and pi gives 50. The spread
// formulas below rely on this scale.
constexpr float kPi = 3.1415927f;

Vec3d ToVec3d(const VxVector64& in_v) { return Vec3d(in_v.X, in_v.Y, in_v.Z); }
// Subtracts in double and narrows only the length, so two points far from the origin keep their
// small difference.
float Dist(const Vec3d& a, const Vec3d& b) { return (float)VX::SpatialAudio::Length3(a - b); }

// Both calculators go through ComputeClosestPointToRoom. From SpreadCalc the code below reads
// point, direction, spread and diffraction; from ZoneCalc just the point and the distance.
typedef RoomDistanceAndSpreadCalcaulator<NoFilter> SpreadCalc;
typedef DistanceToRoomZone<NoFilter> ZoneCalc;

}  // namespace

// ---- Transmission ----

void VxAcousticRoom::AddTransmissionRay(const VxRoomRayContext& in_ctx) {
  // The ray is taken first and filled in at the end. When none can be had, the room's transmission
  // send rays are not added either.
  VxRayVolumeData* pRay = AddRay(in_ctx, VxRayCategory_Transmission);
  if (!pRay) return;
  const CVxSpatialAudioComponent& cmpt = *in_ctx.pCmpt;
  const Vec3d L = in_ctx.ListenerPosition();
  const bool bContained = cmpt.IsContainedByRoom(m_id);
  // These defaults stand for a contained listener away from this room's transition regions: sound
  // from all around and no diffraction.
  float spreadPct = 100.0f, diffraction = 0.0f;
  // A transition matters here only when this room is one of its two sides; a listener crossing
  // between two other rooms is treated as in no region.
  const bool bInRegion = cmpt.InTransitionRegion() && (cmpt.GetActiveRoom() == m_id || cmpt.GetTransitionRoom() == m_id);
  const float ratio = cmpt.GetTransitionRatio();
  Vec3d S = L;
  SpreadCalc::Results r;
  if (in_ctx.geo.ComputeClosestPointToRoom<SpreadCalc>(VxVector64{L.x, L.y, L.z}, this, r)) {
    if (bContained) {
      // Just off the listener, away from the nearest wall.
      const Vec3d away = L - r.point;
      const Vec3f dir = VX::SpatialAudio::Normalize3(Vec3f((float)away.x, (float)away.y, (float)away.z));
      // The position carries just a direction here, 0.01 away from the listener. The distance it
      // implies is meaningless and is replaced below by ApproximateTransmissionDistance.
      S = L + Vec3d(dir.x, dir.y, dir.z) * 0.01;
      // The spread follows the transition: a ratio of 0.5 gives 50 percent and 1 gives the full
      // 100.
      if (bInRegion) spreadPct = 100.0f * ratio;
    } else {
      S = L + Vec3d(r.direction.x, r.direction.y, r.direction.z) * (double)r.Distance();
      spreadPct = 100.0f * r.spread;
      diffraction = r.diffraction;
      if (bInRegion) {
        // Slides the position onto the closest wall point as the listener nears the boundary:
        // ratio 1 gives f = 1 and keeps S, 0.75 gives the midpoint, and 0.5 gives f = 0, which is
        // r.point itself.
        const double f = 2.0 * ratio - 1.0;
        S = S * f + r.point * (1.0 - f);
      }
    }
  } else {
    // Without a result from the room's geometry, the oriented box and the transition width stand
    // in for it, and diffraction stays 0.
    const float spread = VX::SpatialAudio::CalculateBoxSpread(m_side, m_up, m_front, m_center, m_extent,
                                                              GetTransitionRegionWidth(), L, S);
    spreadPct = spread * 50.0f / kPi;
  }
  VxGameRayParams params;
  params.spread = spreadPct;
  params.aperture = 100.0f;
  float T;
  // Inside the same hierarchy the loss is resolved between the nested rooms, and a nearby portal
  // may replace S and the spread, so this has to come before the ray is filled in. From another
  // hierarchy the larger loss wins: 0.4 for the hierarchy and 0.6 interpolated give 0.6.
  if (cmpt.GetRoomHierarchy() == GetHierarchyID().id) {
    T = ResolveHierarchyRTLToListener(cmpt, in_ctx.geo);
    UpdateTransmissionRayGateway(cmpt, L, bContained, S, params);
  } else {
    T = GetHierarchyTransmissionLoss();
    const float h = cmpt.GetInterpolatedHierarchyTransmissionLoss();
    if (h > T) T = h;
  }
  pRay->UpdateSpatialAudioRay(RoomTransform(S), params, diffraction, T, 1.0f, in_ctx.ListenerID(), 0xFFFFFFFFu, MakeRayID(0, 0));
  // The order matters: this sets the distance from the position, and SetRayDistance below then
  // overrides it for a contained listener or an enabled distance probe.
  ComputeDistanceAndAngles(in_ctx, *pRay);
  if (bContained) {
    SetRayDistance(in_ctx, *pRay, ApproximateTransmissionDistance(in_ctx));
  } else if (in_ctx.pListener->DistanceProbeEnabled()) {
    const Vec3d probe = ToVec3d(in_ctx.pSAListener->GetDistanceProbe());
    SetRayDistance(in_ctx, *pRay, VX::SpatialAudio::DistanceToBox(probe, m_center, m_extent, m_side, m_up, m_front));
  }
  // Adding 8 to a ray category gives the category of its room sends, here and in the other ray
  // functions. The sends carry the same transmission loss as the ray.
  AddRoomSendRays(in_ctx, VxRayCategory_Transmission + 8, T);
}

void VxAcousticRoom::UpdateTransmissionRayGateway(const CVxSpatialAudioComponent& in_cmpt, const Vec3d& in_listenerPos,
                                                  bool in_bContained, Vec3d& io_pos, VxGameRayParams& io_params) {
  // Moves the transmission ray of a listener in or at the edge of this room towards its closest
  // portal. Each early return leaves io_pos and io_params as the caller computed them.
  float fade = 1.0f;
  const bool bInRegion =
      in_cmpt.InTransitionRegion() && (in_cmpt.GetActiveRoom() == m_id || in_cmpt.GetTransitionRoom() == m_id);
  if (!(in_cmpt.GetActiveRoom() == m_id || in_bContained || bInRegion)) return;
  if (bInRegion) {
    // The other side of the transition. When this room is nested in it, the crossing is through
    // the child's own boundary, so no portal takes over the ray.
    const VxRoomID other = in_cmpt.GetActiveRoom() == m_id ? in_cmpt.GetTransitionRoom() : in_cmpt.GetActiveRoom();
    if (m_hierarchy.IsChildOf(other)) return;
  }
  // A squared distance, unlimited by default. For a nested room outside a transition it is the
  // square of the distance to the region's hit point, so an offset of (3, 4, 0) gives 25. The
  // differences are taken in double before narrowing.
  float limit = FLT_MAX;
  if (!bInRegion && m_hierarchy.GetParent()) {
    const VxVector64& h = in_cmpt.GetTransitionRegionHitPoint();
    const Vec3f d((float)(in_listenerPos.x - h.X), (float)(in_listenerPos.y - h.Y), (float)(in_listenerPos.z - h.Z));
    limit = d.Dot(d);
  }
  const VxAcousticPortal* pPortal = GetClosestPortal(in_listenerPos, limit, fade);
  if (!pPortal) return;
  // In a transition region the portal position is used at its full ratio, because the region has
  // already been accounted for by the tests above.
  const float t = bInRegion ? 1.0f : in_cmpt.GetTransitionRatio();
  io_pos = pPortal->TransitionPortalPosition(in_listenerPos, pPortal->ListenerRoomPortalPosition(in_listenerPos), t, this);
  const float a = pPortal->GetApparentSpreadAngle(in_listenerPos);
  // The wider the opening looks, the less is left for the walls: an angle of pi gives 50 at fade
  // 1, 75 at fade 0.5 and 100 at fade 0.
  io_params.spread = io_params.aperture = 100.0f - a * fade * 50.0f / kPi;
}

float VxAcousticRoom::ApproximateTransmissionDistance(const VxRoomRayContext& in_ctx) {
  // Tries three sources in turn: the nested rooms between listener and room, the last room of the
  // shortest path, then the depth in a path room whose box holds the probe. The result is 0 when
  // none answers.
  if (!in_ctx.pSAListener || !in_ctx.pCmpt) return 0.0f;
  const Vec3d probe = ToVec3d(in_ctx.pSAListener->GetDistanceProbe());
  Vec3d point;
  float d = 0.0f;
  if (in_ctx.pCmpt->GetRoomHierarchy() == GetHierarchyID().id &&
      FindClosestPointFromNestedRoom(probe, in_ctx.pCmpt->GetActiveRoom(), in_ctx.geo, point, d))
    return d;
  const VxPropagationPath* p = GetShortestPath(in_ctx, true);
  if (!p) return 0.0f;
  VX_ASSERT(in_ctx.pCmpt->GetActiveRoom() != GetID());
  if (p->nodeCount > 0) {
    // The last node is the one nearest this room. The room behind its portal may be nested in this
    // one, in which case the walls between them give the distance.
    const VxUInt32 last = p->nodeCount - 1;
    const VxAcousticRoom* r = p->portals[last]->GetRoomOnOtherSide(p->rooms[last]->GetHierarchyID());
    if (r && r != this && FindClosestPointFromNestedRoom(probe, r->GetID(), in_ctx.geo, point, d)) return d;
    // Walks from this room's end of the path back to the listener's. The test decrements the
    // unsigned index, so two nodes visit 1 and then 0, and the loop ends without wrapping.
    for (VxUInt32 i = p->nodeCount; i-- > 0;) {
      const VxAcousticRoom* pRoom = p->rooms[i];
      float depth = 0.0f;
      if (VX::SpatialAudio::BoxContainsPoint(probe, pRoom->GetCenter(), pRoom->GetExtent(), pRoom->GetSide(), pRoom->GetUp(),
                                             pRoom->GetFront(), depth))
        return depth;
    }
  }
  return 0.0f;
}

bool VxAcousticRoom::FindClosestPointFromNestedRoom(const Vec3d& in_pos, VxRoomID in_nested, const VxSoundGeometry& in_geo,
                                                    Vec3d& out_point, float& out_distance) const {
  VxAcousticRoom* chain[VxRoomHierarchy::kMaxRoomChain];
  VxUInt32 uCount = 0;
  m_hierarchy.ResolveRoomChain(in_nested, chain, uCount);
  // Starts at the second entry of the chain and stops at the first room that yields a point, so
  // the chain's order decides the answer. With fewer than two entries it returns false and leaves
  // both outputs untouched.
  for (VxUInt32 i = 1; i < uCount; ++i) {
    ZoneCalc::Results r;
    if (in_geo.ComputeClosestPointToRoom<ZoneCalc>(VxVector64{in_pos.x, in_pos.y, in_pos.z}, chain[i], r)) {
      out_distance = r.Distance();
      out_point = r.point;
      return true;
    }
  }
  return false;
}

// ---- Reverb zones ----

void VxAcousticRoom::BuildTransitionRegionPaths(VxPropagationPathArray& io_paths, CVxSpatialAudioListener* in_pListener,
                                                const Vec3d& in_listenerPos, const VxSoundGeometry& in_geo) {
  // Cleared before any early return, so that UpdateReverbZone, which reads these paths, finds none
  // from an earlier build. This must therefore run before UpdateReverbZone in a frame.
  m_transitionRegionPaths.Reset();
  m_transitionRegionPaths.SetMaxAttenuationDistance(in_pListener->GetVisibilityRadius());
  const CVxSpatialAudioComponent* pCmpt = in_pListener->GetSpatialAudioComponent();
  if (!pCmpt) return;
  const VxRoomID h = GetHierarchyID();
  const bool bListenerHere = pCmpt->GetRoomHierarchy() == h.id;
  // A listener already in this hierarchy needs these paths only while standing in a portal, where
  // the rooms beyond it are also in play.
  if (bListenerHere && !pCmpt->IsInsidePortal()) return;
  const VxRoomHierarchy::PortalArray& gateways = GetGatewayPortals();
  for (VxUInt32 g = 0; g < gateways.Length(); ++g) {
    const VxAcousticPortal* G = gateways[g];
    // Portals linked to this room itself are left out; this handles the gateways that belong to
    // other rooms of the hierarchy.
    if (!G->IsEnabled() || IsLinkedTo(G)) continue;
    VxAcousticRoom *A, *B;
    G->GetRooms(A, B);
    if (!A || !B) continue;
    // Orders the pair so that A is the side in this hierarchy and B the side outside it. A portal
    // with both sides inside is no way out and is skipped next.
    if (A->GetHierarchyID() != h) {
      VxAcousticRoom* t = A;
      A = B;
      B = t;
    }
    if (B->GetHierarchyID() == h) continue;
    VX_ASSERT(A->GetID() != GetID());  // pEmitterSideRoom->GetID() != GetID()
    Vec3d start;
    if (!bListenerHere) {
      // From the room right outside the gateway the path enters at the opening's closest point;
      // from farther off the opening's centre is enough.
      start = B->GetID() == pCmpt->GetActiveRoom() ? G->GetClosestPointInOpening(in_listenerPos) : G->GetCenter();
    } else {
      if (!G->IsConnectedTo(pCmpt->GetTransitionRoom())) continue;
      start = in_listenerPos;
    }
    // The room point: across the nested rooms' walls from the start, else onto this room's
    // geometry, else the origin. A nested search that finds no room with geometry leaves the
    // distance unknown: the point is then taken as for a room without that search.
    Vec3d roomPoint(0, 0, 0);
    bool bPlaced = false;
    if (m_hierarchy.IsParentOf(A->GetID())) {
      Vec3d point;
      float d = 0.0f;
      if (FindClosestPointFromNestedRoom(start, A->GetID(), in_geo, point, d)) {
        // Steps from the start into A's side, along or against the portal's front: with A on the
        // back and d = 4 the point is start - 4 * front.
        const Vec3f& f = G->GetFront();
        const double s = G->IsRoomFrontOrBack(A) == VxAcousticPortal::Side_Back ? -1.0 : 1.0;
        roomPoint = start + Vec3d(f.x, f.y, f.z) * (s * d);
        bPlaced = true;
      }
    }
    if (!bPlaced) {
      SpreadCalc::Results r;
      if (in_geo.ComputeClosestPointToRoom<SpreadCalc>(VxVector64{start.x, start.y, start.z}, this, r))
        roomPoint = start + Vec3d(r.direction.x, r.direction.y, r.direction.z) * (double)r.Distance();
    }
    const VxWorldTransform roomTransform = RoomTransform(roomPoint);
    const Vec3d probe = ToVec3d(in_pListener->GetDistanceProbe());
    if (bListenerHere && pCmpt->GetPortal() == G->GetID()) {
      // From the listener standing in the gateway to the room point.
      VxDiffractionPath* p = m_transitionRegionPaths.Paths().AddLast();
      // A failed append drops this gateway's path alone; the loop goes on with the next one.
      if (!p) continue;
      p->Init(in_listenerPos);
      p->CalcDiffractionAndVirtualPos(probe, roomTransform, 0.0f, 0.0f, &in_geo);
    } else {
      // From the listener through the frame's chains that end at the gateway.
      io_paths.BuildPortalDiffractionPaths(in_listenerPos, probe, in_pListener->GetPathsToPortals(),
                                           VxRoomID(pCmpt->GetRoomHierarchy()), roomTransform, G->GetID(), h,
                                           m_transitionRegionPaths, &in_geo);
    }
  }
}

void VxAcousticRoom::UpdateReverbZone(const VxRoomRayContext& in_ctx, VxUInt8 in_uFirstIndex) {
  // Advances only for rays actually added, so skipped paths leave no gaps in the ray indices.
  VxUInt32 index = in_uFirstIndex;
  const CVxSpatialAudioComponent& cmpt = *in_ctx.pCmpt;
  for (VxUInt32 i = 0; i < m_transitionRegionPaths.NumPaths(); ++i) {
    const VxDiffractionPath& path = m_transitionRegionPaths[i];
    // Written as a negated less-than so that a NaN diffraction is rejected along with fully
    // diffracted paths.
    if (!m_transitionRegionPaths.IsPathInRange(path) || !(path.diffraction < 1.0f)) continue;
    const VxUInt8 cat = path.IsDirectPath() ? VxRayCategory_Diffraction : VxRayCategory_Diffraction2;
    VxRayVolumeData* pRay = AddRay(in_ctx, cat);
    if (!pRay) continue;
    // The room's spread is judged from where the sound turns last before reaching it, or from the
    // listener when the path has no node.
    const Vec3d spreadPoint = path.nodeCount > 0 ? path.nodes[path.nodeCount - 1] : path.listenerPos;
    Vec3f dir;
    const float spread = VX::SpatialAudio::CalculateOuterBoxSpread(m_side, m_up, m_front, m_center, m_extent, spreadPoint, dir);
    VxGameRayParams params;
    params.spread = spread * 50.0f / kPi;
    params.aperture = path.aperture;
    params.obstruction = path.obstruction;
    params.occlusion = path.occlusion;
    const float T = CalcDiffractionPathRoomTL(cmpt, path, in_ctx.geo);
    float gain = 1.0f;
    if (cmpt.IsInsidePortal()) {
      const float ratio = cmpt.GetTransitionRatio();
      if (path.nodeCount == 0) {
        // In the portal the aperture is capped by the ratio: 80 at ratio 0.6 becomes 60.
        if (100.0f * ratio < params.aperture) params.aperture = 100.0f * ratio;
        // Fades the direct path out as the ratio rises: 0.5 gives gain 1, 0.75 about 0.71 and 1
        // gives 0. The fmax keeps the root's argument from going negative if the ratio passes 1.
        gain = std::sqrt(std::fmax(0.0f, 1.0f - (ratio - 0.5f) * 2.0f));
      } else if (path.nodeCount == 1 && path.GetEmitterSidePortal() != cmpt.GetPortal()) {
        // A one-node path through another portal is faded only when the listener stands in one of
        // this hierarchy's gateways; at ratio 0.75 its gain is 0.5.
        const VxRoomHierarchy::PortalArray& gateways = GetGatewayPortals();
        for (VxUInt32 g = 0; g < gateways.Length(); ++g)
          if (gateways[g]->GetID() == cmpt.GetPortal()) gain = std::sqrt(1.0f - ratio);
      }
    }
    pRay->UpdateSpatialAudioRay(PathTransform(path), params, path.diffraction, T, gain, in_ctx.ListenerID(), 0xFFFFFFFFu,
                                MakeRayID(index, path.PathID()));
    ++index;
    ComputeDistanceAndAngles(in_ctx, *pRay);
    AddRoomSendRays(in_ctx, (VxUInt8)(cat + 8), T);
  }
}

float VxAcousticRoom::GetMaxTransitionRegionWidth() const {
  // The parent's width counts too, since a nested room borders on it. With a parent of 1 and rooms
  // of 0.5 and 2 the result is 2.
  float w = 0.0f;
  if (const VxAcousticRoom* pParent = GetParentRoom()) w = pParent->GetTransitionRegionWidth();
  m_hierarchy.ForEach([&w](const VxAcousticRoom* in_p) {
    if (in_p->GetTransitionRegionWidth() > w) w = in_p->GetTransitionRegionWidth();
  });
  return w;
}

float VxAcousticRoom::ClampRayLengthToRoom(float in_fLength, const VxSoundGeometry* in_pGeo) const {
  // Starts inverted, so the first corner replaces both bounds.
  Vec3d lo(DBL_MAX, DBL_MAX, DBL_MAX), hi(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  bool bOk = in_pGeo != nullptr;
  m_hierarchy.Root()->ForEach([&](const VxAcousticRoom* in_p) {
    // ForEach is not stopped from inside the callback; after a failure the remaining calls just
    // return.
    if (!bOk) return;
    const VxExtent& e = in_p->GetExtent();
    const Vec3d ext(e.halfWidth, e.halfHeight, e.halfDepth);
    const double len = VX::SpatialAudio::Length3(ext);
    // One room without a geometry instance or with a non-finite extent cancels the clamp for the
    // whole hierarchy. The length is tested as a float because finite half sizes can still
    // overflow together.
    if (!in_pGeo->GetGeometryInstance(in_p->GetAssociatedGeometryInstanceID()) || !std::isfinite(ext.x) ||
        !std::isfinite(ext.y) || !std::isfinite(ext.z) || !std::isfinite((float)len)) {
      bOk = false;
      return;
    }
    for (const Vec3d& c : {in_p->GetCenter() + ext, in_p->GetCenter() - ext}) {
      lo = Vec3d(std::fmin(lo.x, c.x), std::fmin(lo.y, c.y), std::fmin(lo.z, c.z));
      hi = Vec3d(std::fmax(hi.x, c.x), std::fmax(hi.y, c.y), std::fmax(hi.z, c.z));
    }
  });
  if (!bOk) return in_fLength;
  // Half the diagonal of the bounds. A single room with half sizes (2, 3, 6) gives 7, so a length
  // of 100 becomes 7 and a length of 5 stays.
  const double half = VX::SpatialAudio::Length3(hi - lo) / 2.0;
  VX_ASSERT(std::isfinite(half));  // VxMath::IsValidFloat64Input(unionBoxExtentLength)
  return half < in_fLength ? (float)half : in_fLength;
}

// ---- Portals ----

void VxAcousticRoom::GetPortalPositionDataEx(const VxRoomRayContext& in_ctx, VxAcousticPortal* in_pPortal, VxUInt8 in_uIndex,
                                             const Vec3d& in_listenerPos, float in_fBlend, float in_fGain,
                                             PathTLEnds* io_pEnds) {
  CVxDiffractionPaths& paths = in_pPortal->GetDiffractionPaths(this);
  const VxUInt32 uPaths = paths.NumPaths();
  if (uPaths == 0) {
    in_pPortal->SetWetDiffraction(0.0f);
    return;
  }
  float wet = FLT_MAX;
  // What every ray of the portal shares, read once: the portal's own obstruction and occlusion,
  // the listener, the distance probe and the room's send targets; the portal's paths mostly
  // share both end portals for the transmission loss too.
  PathTLEnds local;
  // A caller may pass its own ends to keep them across several portals; otherwise they last for
  // this call.
  PathTLEnds& ends = io_pEnds ? *io_pEnds : local;
  const float fPortalObstruction = in_pPortal->GetObstruction();
  const float fPortalOcclusion = in_pPortal->GetOcclusion();
  const VxGameObjectID listenerID = in_ctx.ListenerID();
  const bool bProbe = in_ctx.pListener->DistanceProbeEnabled();
  const bool bVirtualPos = g_SpatialAudioSettings.bCalcEmitterVirtualPosition;
  const double b = in_fBlend, k = 1.0 - in_fBlend;
  float fPortalProbeDistance = 0.0f;  // paths of fewer than two nodes: the portal's own distance
  bool bPortalProbeDistance = false;
  // An upper bound, one ray and its sends per path: 3 paths with 2 sends each reserve 9. Paths
  // skipped below leave part of it unused.
  in_ctx.builder.Reserve(uPaths * (1 + NumRoomSendRays(in_ctx)));
  for (VxUInt32 i = 0; i < uPaths; ++i) {
    const VxDiffractionPath& path = paths[i];
    if (!paths.IsPathInRange(path) || !(path.diffraction < 1.0f)) continue;
    const VxUInt8 cat = path.IsDirectPath() ? VxRayCategory_Diffraction : VxRayCategory_Diffraction2;
    if (VxRayVolumeData* pRay = AddRay(in_ctx, cat)) {
      VxWorldTransform t = bVirtualPos ? path.virtualPos : RoomTransform(path.emitterPos);
      // Blends from the listener to the path's position: 0.25 places the ray a quarter of the way
      // out. A blend of 0 means no blending, so the path's position is kept.
      if (in_fBlend > 0.0f) {
        const VxVector64& p = t.Position();
        t.SetPosition(in_listenerPos.x * k + p.X * b, in_listenerPos.y * k + p.Y * b, in_listenerPos.z * k + p.Z * b);
      }
      VxGameRayParams params;
      params.spread = params.aperture = path.aperture;
      // The stronger of the path's and the portal's own value applies, not their sum: 0.2 and 0.5
      // give 0.5.
      params.obstruction = std::fmax(path.obstruction, fPortalObstruction);
      params.occlusion = std::fmax(path.occlusion, fPortalOcclusion);
      const float T = CalcDiffractionPathRoomTL(*in_ctx.pCmpt, path, in_ctx.geo, in_pPortal, &ends);
      pRay->UpdateSpatialAudioRay(t, params, path.diffraction, T, in_fGain, listenerID, 0xFFFFFFFFu,
                                  MakeRayID(in_uIndex, path.PathID()));
      ComputeDistanceAndAngles(in_ctx, *pRay);
      if (bProbe) {
        float d = path.probeDistance;
        if (path.nodeCount < 2) {
          // Computed on the first path that needs it and reused, since it depends on the portal,
          // the probe and the active room but not on the path.
          if (!bPortalProbeDistance) {
            fPortalProbeDistance = PortalDistanceToProbe(in_pPortal, ToVec3d(in_ctx.pSAListener->GetDistanceProbe()),
                                                         in_ctx.pCmpt->GetActiveRoom());
            bPortalProbeDistance = true;
          }
          d = fPortalProbeDistance;
        }
        SetRayDistance(in_ctx, *pRay, d);
      }
      AddRoomSendRays(in_ctx, (VxUInt8)(cat + 8), T);
    }
    // Outside the ray's block, so a path in range counts towards the portal's wet diffraction even
    // when no ray could be added for it.
    if (path.diffraction < wet) wet = path.diffraction;
  }
  in_pPortal->SetWetDiffraction(wet);
}

void VxAcousticRoom::AddListenerRoomTransitionRay(const VxRoomRayContext& in_ctx, const VxAcousticPortal* in_pPortal,
                                                  const Vec3d& in_listenerPos, VxUInt32 in_uIndex, float in_fTransmissionLoss,
                                                  VxUInt8 in_uCategory) {
  const float ratio = in_ctx.pCmpt->GetTransitionRatio();
  const Vec3d p = in_pPortal->ListenerRoomPortalPosition(in_listenerPos);
  const Vec3d pos = in_pPortal->TransitionPortalPosition(in_listenerPos, p, ratio, this);
  // The ray surrounds the listener less as the opening looks narrower in reverse: an apparent
  // angle of pi / 2 leaves 75 percent, and 0 leaves 100.
  const float s = 100.0f - in_pPortal->GetApparentSpreadAngle(in_listenerPos) * 50.0f / kPi;
  VxGameRayParams params;
  params.spread = params.aperture = s;
  VxRayVolumeData* pRay = AddRay(in_ctx, in_uCategory);
  if (!pRay) return;
  pRay->UpdateSpatialAudioRay(RoomTransform(pos), params, 0.0f, in_fTransmissionLoss, 1.0f, in_ctx.ListenerID(), 0xFFFFFFFFu,
                              MakeRayID(in_uIndex, 0));
  ComputeDistanceAndAngles(in_ctx, *pRay);
  if (in_ctx.pListener->DistanceProbeEnabled())
    SetRayDistance(in_ctx, *pRay,
                   PortalDistanceToProbe(in_pPortal, ToVec3d(in_ctx.pSAListener->GetDistanceProbe()), in_ctx.pCmpt->GetActiveRoom()));
  AddRoomSendRays(in_ctx, (VxUInt8)(in_uCategory + 8), in_fTransmissionLoss);
}

float VxAcousticRoom::PortalDistanceToProbe(const VxAcousticPortal* in_pPortal, const Vec3d& in_probe, VxRoomID in_probeRoom) const {
  float fade = 1.0f, best = FLT_MAX;
  const VxAcousticPortal* pFadePortal = nullptr;
  VxAcousticRoom* pProbeSide = nullptr;
  for (VxUInt32 i = 0; i < NumLinks(); ++i) {
    const VxAcousticPortal* Q = static_cast<const VxAcousticPortal*>(Link(i));
    if (!Q->IsEnabled()) continue;
    pProbeSide = nullptr;
    VxAcousticRoom *pFront, *pBack;
    Q->GetRooms(pFront, pBack);
    if (pFront && pFront->GetID() == in_probeRoom)
      pProbeSide = pFront;
    else if (pBack && pBack->GetID() == in_probeRoom)
      pProbeSide = pBack;
    if (!pProbeSide) continue;
    VxAcousticRoom* pOther = nullptr;
    float ratio = 1.0f, depth = 0.0f;
    // Among portals that report a transition for the probe, the one with the smallest depth wins,
    // and its ratio becomes the fade.
    if (Q->GetTransitionRoom(in_probe, pProbeSide, pOther, ratio, depth) && depth < best) {
      pFadePortal = Q;
      fade = ratio;
      best = depth;
    }
  }
  if (pProbeSide == this) {
    const Vec3d p = in_pPortal->ListenerRoomPortalPosition(in_probe);
    if (pFadePortal == in_pPortal) return Dist(in_probe, in_pPortal->TransitionPortalPosition(in_probe, p, fade, pProbeSide));
    return Dist(in_probe, p);
  }
  const Vec3d a = in_pPortal->AdjacentRoomPortalPosition(pProbeSide ? pProbeSide->GetID() : in_probeRoom, in_probe);
  Vec3d i;
  in_pPortal->CalcIntersectPoint(a, in_probe, i);
  // The distance runs through the opening in two legs: 3 from the probe to the crossing point and
  // 4 on to the far point give 7.
  float d = (float)(VX::SpatialAudio::Length3(i - a) + VX::SpatialAudio::Length3(i - in_probe));
  if (pFadePortal) {
    float f = fade;
    // Cubing makes another portal's transition weigh less until it is nearly complete. With l = 2,
    // d = 10 and a fade of 0.5, this portal's own transition gives 6, while another's gives f =
    // 0.125 and a distance of 3.
    if (pFadePortal != in_pPortal) f = f * f * f;
    const float l = Dist(in_probe, in_pPortal->ListenerRoomPortalPosition(in_probe));
    d = l * (1.0f - f) + d * f;
  }
  return d;
}
