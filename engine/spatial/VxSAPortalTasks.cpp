// The tasks that carry sound through portals: each portal side's ray casting, and the paths
// between the listener or an emitter and a portal of its room and between two portals of one
// room. Each computes its direct path first (cheap, also in the preview), then hands the rays
// cast at one end to the ray engine, which keeps the chains that reach the other end.
#include <chrono>

#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "spatial/VxPathsToPortals.h"
#include "spatial/VxSATasks.h"
#include "spatial/VxSATransmission.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/paths/VxStochasticReflectionEngine.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "spatial/rooms/VxPortalToPortalMap.h"

namespace {

// The clock is steady, so the difference of two readings cannot go negative when the system time
// is changed. The tasks below only use such differences.
VxUInt64 NowNs() {
  return (VxUInt64)std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Vec3d ToVec3d(const VxVector64& in_v) { return Vec3d(in_v.X, in_v.Y, in_v.Z); }

// Whether nothing in the room's scene blocks a → b (a room without geometry blocks nothing); the
// blocking wall's point goes into the segments.
bool IsClear(const Vec3d& in_a, const Vec3d& in_b, const VxAcousticRoom& in_room, IVxDiffractionPaths& io_segments) {
  const VxScene* pScene = in_room.GetScene();
  // The null test comes first because the occlusion query dereferences the scene. The query may
  // write to the segments even when the answer is no, which is why callers can clear the hit point
  // afterwards.
  return !pScene || GetPointSourceTransmissionLoss<OcclusionChecker<>>(in_a, in_b, *pScene, nullptr, io_segments);
}

// The engine the portal paths are validated with, one ray length for both kinds of ray.
struct PortalPathEngine : VxSettingsRayEngine {
  explicit PortalPathEngine(float in_fRayLength) : VxSettingsRayEngine(in_fRayLength, in_fRayLength) {}
};

// Validates the chains of in_rays (cast at in_origin) that reach in_target into the segments;
// portal paths carry no reflections of their own. Milliseconds spent.
float ValidateToward(PortalPathEngine& io_engine, const Vec3d& in_origin, const StochasticRayCollection& in_rays,
                     const Vec3d& in_target, StochasticRayCollection& io_kept, IVxDiffractionPaths& io_segments,
                     float in_fReach, VxScene* in_pScene) {
  // The engine's interface wants a reflection list, so a local one is handed in and dropped on
  // return; only the kept rays and the segments carry results out.
  CVxReflectionPaths reflections;
  // The target takes the emitter's place in the ray engine, whatever it really is: an emitter, or
  // a portal's ray-trace position.
  CVxStochasticReflectionEngine::EmitterInfo info(in_target, io_kept, reflections, io_segments, in_fReach, false, true);
  return io_engine.ComputePaths(in_origin, in_rays, info, in_pScene);
}

const VxAcousticRoom* ListenerRoom(const CVxSpatialAudioListener& in_listener, const VxSoundGeometry& in_geometry) {
  const CVxSpatialAudioComponent* pCmpt = in_listener.GetSpatialAudioComponent();
  return pCmpt ? in_geometry.GetRoom(pCmpt->GetActiveRoom()) : nullptr;
}

const VxAcousticRoom* EmitterRoom(const CVxSpatialAudioEmitter& in_emitter, const VxSoundGeometry& in_geometry) {
  const CVxSpatialAudioComponent* pCmpt = in_emitter.GetSpatialAudioComponent();
  return pCmpt ? in_geometry.GetRoom(pCmpt->GetActiveRoom()) : nullptr;
}

// A disabled portal is reported like a missing one, so callers need a single null test for both.
const VxAcousticPortal* EnabledPortal(VxSpatialAudioID in_id, const VxSoundGeometry& in_geometry) {
  const VxAcousticPortal* p = in_geometry.GetPortal(in_id);
  return p && p->IsEnabled() ? p : nullptr;
}

// Does nothing when the emitter has no owner or the owner has no CVxEmitter component.
void NotifyEmitterMoved(CVxSpatialAudioEmitter& io_emitter) {
  if (CVxGameObject* pOwner = io_emitter.GetOwner())
    if (CVxEmitter* pEmitter = pOwner->GetComponent<CVxEmitter>()) pEmitter->NotifyPositionDirty();
}

}  // namespace

// Returns whether the portal is within reach, not whether a direct path exists. Execute uses the
// answer to decide on the ray validation, TaskDelayed to cancel the task.
bool ComputeListenerToPortalPath(const CVxSpatialAudioListener& in_listener, const VxAcousticRoom& in_room,
                                 PortalPathsStruct& io_record, const VxAcousticPortal& in_portal) {
  const Vec3d l = ToVec3d(in_listener.GetPortalProjectedPosition());
  const Vec3d probe = ToVec3d(in_listener.GetDistanceProbe());
  const VxUInt32 side = in_portal.IsRoomFrontOrBack(&in_room);
  const Vec3d r = in_portal.GetRayTracePosition(side);
  // Reach is measured from the distance probe to the nearest point of the opening, while the
  // direct path below starts at the listener's projected position. The two points may differ.
  const Vec3d toOpening = in_portal.GetClosestPointInOpening(probe) - probe;
  const float fReach = io_record.maxPathLength;
  CVxDiffractionPathSegments& segments = io_record.segments;
  segments.SetMaxAttenuationDistance(fReach);
  // Squared lengths are compared, which saves a square root, and the limit itself is excluded:
  // with a reach of 10, an offset of (6, 8, 0) gives 100 < 100, which is false, so the portal is
  // out of range.
  const bool bInRange = toOpening.Dot(toOpening) < (double)fReach * (double)fReach;
  const CVxSpatialAudioComponent* pCmpt = in_listener.GetSpatialAudioComponent();
  if (!bInRange) {
    segments.SetOutOfRange(true);
  } else if (pCmpt && pCmpt->GetPortal() == in_portal.GetID() && in_portal.InExtents(l)) {
    segments.SetDirectPath(l, r);  // standing in the opening: nothing between
  } else if (in_portal.InFrontOfPortalPlane(side, l) && IsClear(l, r, in_room, segments)) {
    segments.SetDirectPath(l, r);
  } else {
    // A blocked direct path still returns true below, so Execute goes on to look for paths around
    // the obstacle.
    segments.ClearDirectPath();
  }
  // This has to follow the visibility test, which may just have recorded a blocking point.
  if (pCmpt && pCmpt->IsTransitioning()) segments.ClearHitPoint();
  return bInRange;
}

bool ComputeEmitterToPortalPath(const CVxSpatialAudioEmitter& in_emitter, VxUInt32 in_i, const VxAcousticRoom& in_room,
                                PortalPathsStruct& io_record, const VxAcousticPortal& in_portal) {
  const Vec3d e = ToVec3d(in_emitter.GetPortalProjectedPosition(in_i));
  const Vec3d toOpening = in_portal.GetClosestPointInOpening(e) - e;
  const float fReach = io_record.maxPathLength;
  CVxDiffractionPathSegments& segments = io_record.segments;
  segments.SetMaxAttenuationDistance(fReach);
  // Written as a negated "less than" so that a distance that is not a number also ends up out of
  // range.
  if (!(toOpening.Dot(toOpening) < (double)(fReach * fReach))) {
    segments.SetOutOfRange(true);
    return false;
  }
  // The side lookup below needs a portal that opens on this room. Without one the emitter still
  // counts as in reach, but no direct path is set or cleared.
  if (!in_portal.IsGatewayTo(&in_room)) return true;
  const VxUInt32 side = in_portal.IsRoomFrontOrBack(&in_room);
  const Vec3d r = in_portal.GetRayTracePosition(side);
  const CVxSpatialAudioComponent* pCmpt = in_emitter.GetSpatialAudioComponent();
  const bool bInPortal = pCmpt && pCmpt->GetPortal() == in_portal.GetID();
  // An emitter bound to this portal skips both the plane test and the scene query. For the others
  // the plane test runs first, so the scene is queried only when it passes.
  if (bInPortal || (in_portal.InFrontOfPortalPlane(side, e) && IsClear(e, r, in_room, segments)))
    segments.SetDirectPath(e, r);
  else
    segments.ClearDirectPath();
  if (pCmpt && pCmpt->IsTransitioning()) segments.ClearHitPoint();
  return true;
}

bool ComputePortalToPortalPath(const VxAcousticPortal& in_first, const VxAcousticPortal& in_second,
                               const VxAcousticRoom& in_room, CVxDiffractionPathSegments& io_segments) {
  const VxUInt32 s1 = in_first.IsRoomFrontOrBack(&in_room);
  const VxUInt32 s2 = in_second.IsRoomFrontOrBack(&in_room);
  const Vec3d r1 = in_first.GetRayTracePosition(s1);
  const Vec3d r2 = in_second.GetRayTracePosition(s2);
  // Each ray-trace position must lie in front of the other portal's plane, as seen from this room.
  // The scene is queried last, once both plane tests have passed.
  if (in_first.InFrontOfPortalPlane(s1, r2) && in_second.InFrontOfPortalPlane(s2, r1) &&
      IsClear(r1, r2, in_room, io_segments))
    io_segments.SetDirectPath(r1, r2);
  else
    io_segments.ClearDirectPath();
  return true;  // no reach between two portals
}

void VxSAPortalRayCastingTask::Execute(VxSoundGeometry* in_pGeometry) {
  const VxUInt64 uStart = NowNs();
  VxAcousticRoom* pFront = nullptr;
  VxAcousticRoom* pBack = nullptr;
  m_pPortal->GetRooms(pFront, pBack);
  VxAcousticRoom* pRoom = m_side == VxAcousticPortal::Side_Front ? pFront : pBack;
  // A side without a room casts nothing, but its time is still added below.
  if (pRoom) {
    const VxSpatialAudioInitSettings& settings = g_SpatialAudioSettings;
    CVxStochasticReflectionEngine engine(m_uRays, 0, m_uOrder, settings.fMaxPathLength, 0.0f,
                                         pRoom->ClampRayLengthToRoom(settings.fMaxPathLength, in_pGeometry));
    engine.EnableDirectPathDiffraction(settings.bEnableGeometricDiffractionAndTransmission);
    engine.Compute(*m_pPortal, *pRoom);
  }
  g_spatialAudioTaskTimes.Add(VxSATaskKind_PortalRayCasting, NowNs() - uStart);
}

void VxSAListenerToPortalTask::TaskDelayed(VxSoundGeometry* in_pGeometry) {
  if (!in_pGeometry) return;
  const VxAcousticRoom* pRoom = ListenerRoom(*m_pListener, *in_pGeometry);
  const VxAcousticPortal* pPortal = EnabledPortal(m_pRecord->portalID, *in_pGeometry);
  if (!pRoom || !pPortal) return;
  // Cancel only marks the task and detaches it from its owners; the queue deletes it later. The
  // record can therefore still be used on the next line.
  if (!ComputeListenerToPortalPath(*m_pListener, *pRoom, *m_pRecord, *pPortal)) Cancel();
  m_pRecord->segments.CalcDiffraction(pPortal, nullptr);
}

void VxSAListenerToPortalTask::Execute(VxSoundGeometry* in_pGeometry) {
  const VxUInt64 uStart = NowNs();
  if (!in_pGeometry) return;
  const VxAcousticRoom* pRoom = ListenerRoom(*m_pListener, *in_pGeometry);
  const VxAcousticPortal* pPortal = EnabledPortal(m_pRecord->portalID, *in_pGeometry);
  if (!pRoom || !pPortal) return;  // nothing written: the reach computed stays as it was
  // Clearing waits until the room and the portal are both found, and comes before the direct path
  // is computed, which would otherwise be wiped.
  m_pRecord->ClearPaths();
  if (ComputeListenerToPortalPath(*m_pListener, *pRoom, *m_pRecord, *pPortal)) {
    // Validated from the listener toward the portal's ray-trace position on the room's side.
    PortalPathEngine engine(g_SpatialAudioSettings.fMaxPathLength);
    const Vec3d target = pPortal->GetRayTracePosition(pPortal->IsRoomFrontOrBack(pRoom));
    ValidateToward(engine, ToVec3d(m_pListener->GetPortalProjectedPosition()), m_pListener->GetStochasticRays(), target,
                   m_pRecord->rays, m_pRecord->segments, m_pRecord->maxPathLength, pRoom->GetScene());
  }
  // Runs after the direct and the validated paths are in, and also when the portal is out of
  // reach. The portal is passed first here and second in the emitter's task; null marks the end
  // that is not a portal.
  m_pRecord->segments.CalcDiffraction(pPortal, nullptr);
  m_pRecord->SetPathsComputed();
  g_spatialAudioTaskTimes.Add(VxSATaskKind_ListenerToPortal, NowNs() - uStart);
}

void VxSAListenerToPortalTask::TaskCompleted(VxUInt32 in_uFrame) {
  VxSATask::TaskCompleted(in_uFrame);
  // The base call copes with a missing owner, but the listener must not be touched without one:
  // this test guards the pointer below.
  if (!GetOwner()) return;  // the listener went while the task ran
  if (CVxGameObject* pOwner = m_pListener->GetOwner()) CVxListener::SetListenerDirty(pOwner->ID());
}

void VxSAEmitterToPortalTask::TaskCompleted(VxUInt32 in_uFrame) {
  VxSATask::TaskCompleted(in_uFrame);
  if (!GetOwner()) return;  // the emitter went while the task ran
  NotifyEmitterMoved(*m_pEmitter);
}

void VxSAEmitterToPortalTask::TaskDelayed(VxSoundGeometry* in_pGeometry) {
  if (!in_pGeometry) return;
  const VxAcousticRoom* pRoom = EmitterRoom(*m_pEmitter, *in_pGeometry);
  const VxAcousticPortal* pPortal = EnabledPortal(m_pRecord->portalID, *in_pGeometry);
  if (!pRoom || !pPortal || !pPortal->IsGatewayTo(pRoom)) return;
  // The direct path is computed before the second condition is looked at, so it is there even for
  // an emitter without reflections or diffraction. For such an emitter Execute would add nothing
  // more, so the task is cancelled.
  if (!ComputeEmitterToPortalPath(*m_pEmitter, m_uPosition, *pRoom, *m_pRecord, *pPortal) ||
      !m_pEmitter->HasReflectionsOrDiffraction())
    Cancel();
  m_pRecord->segments.CalcDiffraction(nullptr, pPortal);
  // A cancelled task is deleted without TaskCompleted being called, so the emitter has to be told
  // of the preview's result here.
  NotifyEmitterMoved(*m_pEmitter);
}

void VxSAEmitterToPortalTask::Execute(VxSoundGeometry* in_pGeometry) {
  const VxUInt64 uStart = NowNs();
  if (!in_pGeometry) return;
  const VxAcousticRoom* pRoom = EmitterRoom(*m_pEmitter, *in_pGeometry);
  VxAcousticPortal* pPortal = const_cast<VxAcousticPortal*>(EnabledPortal(m_pRecord->portalID, *in_pGeometry));
  if (!pRoom || !pPortal || !pPortal->IsGatewayTo(pRoom)) return;
  m_pRecord->ClearPaths();
  if (ComputeEmitterToPortalPath(*m_pEmitter, m_uPosition, *pRoom, *m_pRecord, *pPortal) &&
      m_pEmitter->HasReflectionsOrDiffraction()) {
    // From the rays the portal cast into the emitter's room toward the emitter.
    const VxUInt32 side = pPortal->IsRoomFrontOrBack(pRoom);
    PortalPathEngine engine(g_SpatialAudioSettings.fMaxPathLength);
    // The portal is the origin and the emitter the target, so the portal's rays on this side must
    // have been cast before this runs.
    ValidateToward(engine, pPortal->GetRayTracePosition(side), pPortal->GetStochasticRays(side),
                   ToVec3d(m_pEmitter->GetPortalProjectedPosition(m_uPosition)), m_pRecord->rays, m_pRecord->segments,
                   m_pRecord->maxPathLength, pRoom->GetScene());
  }
  m_pRecord->segments.CalcDiffraction(nullptr, pPortal);
  m_pRecord->SetPathsComputed();
  g_spatialAudioTaskTimes.Add(VxSATaskKind_EmitterToPortal, NowNs() - uStart);
}

namespace {

struct PortalPairInRoom {
  const VxAcousticPortal* pFirst = nullptr;
  const VxAcousticPortal* pSecond = nullptr;
  const VxAcousticRoom* pRoom = nullptr;
  // On false some of the pointers may already be set, so callers must use none of them. Unlike the
  // lookups above, this one does not ask whether the portals are enabled.
  bool Resolve(const VxPortalPair& in_pair, VxRoomID in_room, const VxSoundGeometry* in_pGeometry) {
    if (!in_pGeometry) return false;
    pFirst = in_pGeometry->GetPortal(in_pair.first);
    pSecond = in_pGeometry->GetPortal(in_pair.second);
    pRoom = in_pGeometry->GetRoom(in_room);
    return pFirst && pSecond && pRoom;
  }
};

}  // namespace

// The preview gives the direct path only and never cancels, since two portals have no reach to
// fail.
void VxSAPortalToPortalTask::TaskDelayed(VxSoundGeometry* in_pGeometry) {
  PortalPairInRoom p;
  if (!p.Resolve(m_pair, m_room, in_pGeometry)) return;
  ComputePortalToPortalPath(*p.pFirst, *p.pSecond, *p.pRoom, *m_pSegments);
  m_pSegments->CalcDiffraction(p.pFirst, p.pSecond);
}

void VxSAPortalToPortalTask::Execute(VxSoundGeometry* in_pGeometry) {
  const VxUInt64 uStart = NowNs();
  PortalPairInRoom p;
  if (!p.Resolve(m_pair, m_room, in_pGeometry)) return;
  // Reset only after the lookup succeeded: when a portal or the room is gone, the earlier segments
  // stay as they were.
  m_pSegments->Reset();
  ComputePortalToPortalPath(*p.pFirst, *p.pSecond, *p.pRoom, *m_pSegments);
  PortalPathEngine engine(0.0f);
  // The rays come from the side the task waited for; either way the segments end up stored from
  // the first portal to the second. The chains are found anew each time (the pair keeps none).
  VxAcousticPortal* pFirst = const_cast<VxAcousticPortal*>(p.pFirst);
  VxAcousticPortal* pSecond = const_cast<VxAcousticPortal*>(p.pSecond);
  const VxUInt32 s1 = pFirst->IsRoomFrontOrBack(p.pRoom);
  const VxUInt32 s2 = pSecond->IsRoomFrontOrBack(p.pRoom);
  StochasticRayCollection kept;
  // The antecedent is recognised by address: it is the ray casting owner of the first portal's
  // side, or else the second portal's rays are used. This also covers an antecedent that is no
  // longer set.
  const bool bFromFirst = GetAntecedentOwner() == &pFirst->GetRaycastingTaskOwner(s1);
  if (bFromFirst) {
    ValidateToward(engine, pFirst->GetRayTracePosition(s1), pFirst->GetStochasticRays(s1), pSecond->GetRayTracePosition(s2),
                   kept, *m_pSegments, g_SpatialAudioSettings.fMaxPathLength, p.pRoom->GetScene());
    // Validation leaves paths running from the target back to the ray origin. For a pair (A, B),
    // rays cast at A give paths from B to A, which are turned round here; rays cast at B already
    // give A to B, so the other branch needs no reversal.
    m_pSegments->ReversePaths();
  } else {
    ValidateToward(engine, pSecond->GetRayTracePosition(s2), pSecond->GetStochasticRays(s2), pFirst->GetRayTracePosition(s1),
                   kept, *m_pSegments, g_SpatialAudioSettings.fMaxPathLength, p.pRoom->GetScene());
  }
  // Must follow the reversal, because the portals are passed in the order the paths are finally
  // stored.
  m_pSegments->CalcDiffraction(p.pFirst, p.pSecond);
  g_spatialAudioTaskTimes.Add(VxSATaskKind_PortalToPortal, NowNs() - uStart);
}
