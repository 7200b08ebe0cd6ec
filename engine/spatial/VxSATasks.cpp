/*
 * Casts the listener's rays and tests each emitter position's paths to the listener, inside the
 * jobs of a run. The ray casting fills the listener's stochastic and diffraction rays; an
 * emitter's validation, which waits for it when both run, reads the stochastic rays and writes its
 * results into its own emitter's path records. For each position the direct path comes first,
 * because its out-of-range state decides whether reflections and diffraction are computed at all.
 * Emitters are marked dirty only in the preview and on completion, outside the parallel jobs.
 */
#include "spatial/VxSATasks.h"

#include <chrono>

#include "gameobjects/VxEmitter.h"
#include "spatial/VxSATransmission.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/paths/VxRayGenerators.h"

namespace {

// The steady clock never goes backwards, so the difference of two readings is never negative and
// can be added to the unsigned sums. A single reading has no meaning as a time of day.
VxUInt64 NowNs() {
  return (VxUInt64)std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Reads the global settings when constructed, and each task builds its own engine, so a changed
// setting takes effect with the next task and no engine state is shared between jobs.
VxSettingsRayEngine::VxSettingsRayEngine(float in_fReflectionRayLength, float in_fDiffractionRayLength)
    : CVxStochasticReflectionEngine(g_uSpatialAudioNumberOfPrimaryRays, g_SpatialAudioSettings.uMaxReflectionOrder,
                                    g_SpatialAudioSettings.uMaxDiffractionOrder, g_SpatialAudioSettings.fMaxPathLength,
                                    in_fReflectionRayLength, in_fDiffractionRayLength) {
  EnableDiffractionOnReflections(g_SpatialAudioSettings.uDiffractionOnReflectionsOrder);
  EnableDirectPathDiffraction(g_SpatialAudioSettings.bEnableGeometricDiffractionAndTransmission);
}

// Without geometry it returns before casting, so the rays of the last cast stay in place and no
// time is recorded.
void VxSAListenerRaycastingTask::Execute(VxSoundGeometry* in_pGeometry) {
  const VxUInt64 uStart = NowNs();
  if (!in_pGeometry) return;
  const VxSpatialAudioInitSettings& settings = g_SpatialAudioSettings;
  const CVxSpatialAudioComponent* pCmpt = m_pListener->GetSpatialAudioComponent();
  const VxAcousticRoom* pRoom = pCmpt ? in_pGeometry->GetRoom(pCmpt->GetActiveRoom()) : nullptr;
  // Has to choose as SceneOf does: the validation looks up the listener's scene there and checks
  // these rays against it. A room without a scene of its own falls back to the global one.
  VxScene* pScene = pRoom && pRoom->GetScene() ? pRoom->GetScene() : in_pGeometry->GetGlobalScene();
  // Diffraction rays stop at the room's walls; reflections may travel the whole path length.
  const float fDiffractionLength =
      pRoom ? pRoom->ClampRayLengthToRoom(settings.fMaxPathLength, in_pGeometry) : settings.fMaxPathLength;
  VxSettingsRayEngine engine(settings.fMaxPathLength, fDiffractionLength);
  StochasticRayCollection& rays = m_pListener->GetStochasticRays();
  // The random state lives with the listener's rays, so the directions don't depend on which
  // thread runs the job or what else it ran.
  StochasticRayGenerator generator(rays.GetRandomState());
  const VxVector64& origin = m_pListener->GetPortalProjectedPosition();
  if (pScene)
    engine.Compute(Vec3d(origin.X, origin.Y, origin.Z), pScene, rays, m_pListener->GetDiffractionRays(), generator);
  g_spatialAudioTaskTimes.Add(VxSATaskKind_ListenerRayCasting, NowNs() - uStart);
}

namespace {

Vec3d ToVec3d(const VxVector64& in_v) { return Vec3d(in_v.X, in_v.Y, in_v.Z); }

// The scene the component's room holds its geometry in, else the global one.
const VxScene* SceneOf(const VxSoundGeometry& in_geometry, const CVxSpatialAudioComponent* in_pCmpt) {
  const VxAcousticRoom* pRoom = in_pCmpt ? in_geometry.GetRoom(in_pCmpt->GetActiveRoom()) : nullptr;
  return pRoom && pRoom->GetScene() ? pRoom->GetScene() : in_geometry.GetGlobalScene();
}

// Sets the paths' reach (the emitter's maximum distance) and tells whether the listener's
// distance probe lies strictly within it (squared lengths, the reach squared in floats).
bool InReach(const CVxSpatialAudioEmitter& in_emitter, const Vec3d& in_emitterPos, const CVxSpatialAudioListener& in_listener,
             CVxDiffractionPaths& io_paths) {
  // The reach is stored even when the test fails. With a reach of 100 and the probe offset by (60,
  // 80, 0), the squared length is 10000, which is not below 10000: out of range. A reach of 0
  // therefore never passes.
  const float fReach = in_emitter.GetMaxDistance();
  io_paths.SetMaxAttenuationDistance(fReach);
  const Vec3d toProbe = ToVec3d(in_listener.GetDistanceProbe()) - in_emitterPos;
  return toProbe.Dot(toProbe) < (double)(fReach * fReach);
}

// TChecker decides what a wall does to the segment. The emitter's scene is tested along with the
// listener's room scene, which is null when the listener is in no room.
template <class TChecker>
bool ComputeDirectPathWith(CVxSpatialAudioEmitter& io_emitter, VxUInt32 in_i, const CVxSpatialAudioListener& in_listener,
                           const VxSoundGeometry& in_geometry, CVxDiffractionPaths& io_paths) {
  const CVxSpatialAudioComponent* pListenerCmpt = in_listener.GetSpatialAudioComponent();
  const CVxSpatialAudioComponent* pEmitterCmpt = io_emitter.GetSpatialAudioComponent();
  const VxAcousticRoom* pListenerRoom = pListenerCmpt ? in_geometry.GetRoom(pListenerCmpt->GetActiveRoom()) : nullptr;
  const VxScene* pEmitterScene = SceneOf(in_geometry, pEmitterCmpt);
  const Vec3d e = ToVec3d(io_emitter.GetPortalProjectedPosition(in_i));
  const Vec3d l = ToVec3d(in_listener.GetPortalProjectedPosition());
  const bool bInRange = InReach(io_emitter, e, in_listener, io_paths);
  if (bInRange) {
    // Without a scene nothing can block the segment; the direct path is still set, with the loss
    // the caller cleared.
    if (pEmitterScene)
      GetPointSourceTransmissionLoss<TChecker>(e, l, *pEmitterScene, pListenerRoom ? pListenerRoom->GetScene() : nullptr,
                                               io_paths);
    io_paths.SetDirectPath(e, l);
  } else {
    io_paths.SetOutOfRange(true);
  }
  // Comes after the wall test, so that a point recorded there does not outlive it when either end
  // is inside a portal.
  if ((pListenerCmpt && pListenerCmpt->IsInsidePortal()) || (pEmitterCmpt && pEmitterCmpt->IsInsidePortal()))
    io_paths.ClearHitPoint();
  return bInRange;
}

}  // namespace

bool ComputeDirectTransmissionPath(CVxSpatialAudioEmitter& io_emitter, VxUInt32 in_i, const CVxSpatialAudioListener& in_listener,
                                   const VxSoundGeometry& in_geometry) {
  CVxDiffractionPaths& paths = io_emitter.GetDiffractionPaths(in_i);
  // Cleared before any test, so that a position now out of range does not keep the loss of an
  // earlier frame.
  paths.ClearTransmissionLoss();
  const CVxSpatialAudioComponent* pCmpt = io_emitter.GetSpatialAudioComponent();
  // Transmission is asked first: an emitter with both transmission and diffraction gets the
  // transmission checker.
  if (pCmpt && pCmpt->HasTransmission())
    return ComputeDirectPathWith<TransmissionOcclusionChecker<>>(io_emitter, in_i, in_listener, in_geometry, paths);
  if (pCmpt && pCmpt->HasDiffraction())
    return ComputeDirectPathWith<OcclusionChecker<>>(io_emitter, in_i, in_listener, in_geometry, paths);
  // Neither: the path is only the distance test.
  const Vec3d e = ToVec3d(io_emitter.GetPortalProjectedPosition(in_i));
  const bool bInRange = InReach(io_emitter, e, in_listener, paths);
  if (bInRange)
    paths.SetDirectPath(e, ToVec3d(in_listener.GetPortalProjectedPosition()));
  else
    paths.SetOutOfRange(true);
  paths.ClearTransmissionLoss();
  return bInRange;
}

// The position's direct path must be up to date and the listener's rays cast beforehand. The
// second call to EnableDirectPathDiffraction replaces the value the constructor took from the
// settings.
float ComputeEmitterPaths(CVxSpatialAudioEmitter& io_emitter, VxUInt32 in_i, const CVxSpatialAudioListener& in_listener,
                          VxScene* in_pScene, bool in_bSameHierarchy) {
  // The listener's rays have been cast already: validating them needs no ray length of its own.
  VxSettingsRayEngine engine(0.0f, 0.0f);
  // Round the edges of another room hierarchy the portals carry the sound, not the geometry.
  engine.EnableDirectPathDiffraction(g_SpatialAudioSettings.bEnableGeometricDiffractionAndTransmission &&
                                     in_bSameHierarchy);
  CVxStochasticReflectionEngine::EmitterInfo info(ToVec3d(io_emitter.GetPortalProjectedPosition(in_i)),
                                                  io_emitter.GetStochasticPaths(in_i), io_emitter.GetReflectionPaths(in_i),
                                                  io_emitter.GetDiffractionPaths(in_i), io_emitter.GetMaxDistance(),
                                                  io_emitter.HasReflections(), io_emitter.HasDiffraction());
  return engine.ComputePaths(ToVec3d(in_listener.GetPortalProjectedPosition()), in_listener.GetStochasticRays(), info,
                             in_pScene);
}

namespace {

// Every position's direct path; true when one is in range.
bool ComputeDirectPaths(CVxSpatialAudioEmitter& io_emitter, const CVxSpatialAudioListener& in_listener,
                        const VxSoundGeometry& in_geometry) {
  bool bAny = false;
  // The call stands before the "or", so a position already found in range does not keep the later
  // ones from being computed. Both counts bound the loop, as records and positions can differ in
  // number.
  for (VxUInt32 i = 0; i < io_emitter.GetNumPositionRecords() && i < io_emitter.GetNumPositions(); ++i)
    bAny = ComputeDirectTransmissionPath(io_emitter, i, in_listener, in_geometry) || bAny;
  return bAny;
}

}  // namespace

void VxSAEmitterToListenerTask::Execute(VxSoundGeometry* in_pGeometry) {
  const VxUInt64 uStart = NowNs();
  if (!m_pListener || !in_pGeometry) return;
  ComputeDirectPaths(*m_pEmitter, *m_pListener, *in_pGeometry);
  // Reflections found in earlier frames go with the validation that no longer keeps them: out of
  // range, or the emitter no longer asks for them.
  for (VxUInt32 i = 0; i < m_pEmitter->GetNumPositionRecords() && i < m_pEmitter->GetNumPositions(); ++i)
    m_pEmitter->GetReflectionPaths(i).RemoveAll();
  if (m_pEmitter->HasReflectionsOrDiffraction()) {
    const CVxSpatialAudioComponent* pListenerCmpt = m_pListener->GetSpatialAudioComponent();
    const CVxSpatialAudioComponent* pEmitterCmpt = m_pEmitter->GetSpatialAudioComponent();
    // An end without a component gets all bits set, so two such ends compare equal and count as
    // sharing a hierarchy.
    const VxRoomHierarchyID listenerHierarchy = pListenerCmpt ? pListenerCmpt->GetRoomHierarchy() : ~0ULL;
    const VxRoomHierarchyID emitterHierarchy = pEmitterCmpt ? pEmitterCmpt->GetRoomHierarchy() : ~0ULL;
    VxScene* pScene = const_cast<VxScene*>(SceneOf(*in_pGeometry, pListenerCmpt));
    for (VxUInt32 i = 0; i < m_pEmitter->GetNumPositionRecords() && i < m_pEmitter->GetNumPositions(); ++i) {
      CVxDiffractionPaths& paths = m_pEmitter->GetDiffractionPaths(i);
      if (paths.IsOutOfRange()) continue;
      // Cleared before the scene is checked, so that old indirect paths go even when there is
      // nothing to validate against.
      paths.ClearIndirectPaths();
      if (!pScene) continue;
      ComputeEmitterPaths(*m_pEmitter, i, *m_pListener, pScene, listenerHierarchy == emitterHierarchy);
      paths.AssignAllToSingleRoom(listenerHierarchy);
    }
  }
  g_spatialAudioTaskTimes.Add(VxSATaskKind_EmitterToListener, NowNs() - uStart);
}

void VxSAEmitterToListenerTask::TaskDelayed(VxSoundGeometry* in_pGeometry) {
  if (!m_pListener || !in_pGeometry) return;
  const bool bInRange = ComputeDirectPaths(*m_pEmitter, *m_pListener, *in_pGeometry);
  // Cancel unbinds the task but does not delete it; the queue does that when it pops it, so the
  // members can still be read below.
  if (!bInRange || !m_pEmitter->HasReflectionsOrDiffraction()) Cancel();
  if (CVxGameObject* pOwner = m_pEmitter->GetOwner())
    if (CVxEmitter* pEmitter = pOwner->GetComponent<CVxEmitter>()) pEmitter->NotifyPositionDirty();
}

// The base call needs the owner to record the frame, and the check after it guards m_pEmitter,
// which is borrowed and must not be touched once the owner has gone.
void VxSAEmitterToListenerTask::TaskCompleted(VxUInt32 in_uFrame) {
  VxSATask::TaskCompleted(in_uFrame);
  if (!GetOwner()) return;  // the emitter went while the task ran
  if (CVxGameObject* pOwner = m_pEmitter->GetOwner())
    if (CVxEmitter* pEmitter = pOwner->GetComponent<CVxEmitter>()) pEmitter->NotifyPositionDirty();
}

// Replaces the base count of one per task: an emitter with 4 positions and reflections adds 4, one
// with neither reflections nor diffraction adds 0.
void VxSAEmitterToListenerTask::TaskReady(VxSARunStats& io_stats) {
  if (m_pEmitter->HasReflectionsOrDiffraction()) io_stats.uEmitterPositions += m_pEmitter->GetNumPositions();
}
