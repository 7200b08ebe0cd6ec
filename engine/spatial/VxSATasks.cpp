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

VxUInt64 NowNs() {
  return (VxUInt64)std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void VxSAListenerRaycastingTask::Execute(VxSoundGeometry*) {
  const VxUInt64 uStart = NowNs();
  StochasticRayCollection& rays = m_pListener->GetStochasticRays();
  rays.SaveCurrentRandomState();
  StochasticRayGenerator generator(rays.GetRandomState());
  generator.initialize();
  const VxUInt32 uRays = g_uSpatialAudioNumberOfPrimaryRays;
  for (VxUInt32 i = 0; i < uRays; ++i) {
    generator.NextPrimaryRay();
    rays.IncrementNbRays();
  }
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
  const float fReach = in_emitter.GetMaxDistance();
  io_paths.SetMaxAttenuationDistance(fReach);
  const Vec3d toProbe = ToVec3d(in_listener.GetDistanceProbe()) - in_emitterPos;
  return toProbe.Dot(toProbe) < (double)(fReach * fReach);
}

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
    if (pEmitterScene)
      GetPointSourceTransmissionLoss<TChecker>(e, l, *pEmitterScene, pListenerRoom ? pListenerRoom->GetScene() : nullptr,
                                               io_paths);
    io_paths.SetDirectPath(e, l);
  } else {
    io_paths.SetOutOfRange(true);
  }
  if ((pListenerCmpt && pListenerCmpt->IsInsidePortal()) || (pEmitterCmpt && pEmitterCmpt->IsInsidePortal()))
    io_paths.ClearHitPoint();
  return bInRange;
}

}  // namespace

bool ComputeDirectTransmissionPath(CVxSpatialAudioEmitter& io_emitter, VxUInt32 in_i, const CVxSpatialAudioListener& in_listener,
                                   const VxSoundGeometry& in_geometry) {
  CVxDiffractionPaths& paths = io_emitter.GetDiffractionPaths(in_i);
  paths.ClearTransmissionLoss();
  const CVxSpatialAudioComponent* pCmpt = io_emitter.GetSpatialAudioComponent();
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

namespace {

// Every position's direct path; true when one is in range.
bool ComputeDirectPaths(CVxSpatialAudioEmitter& io_emitter, const CVxSpatialAudioListener& in_listener,
                        const VxSoundGeometry& in_geometry) {
  bool bAny = false;
  for (VxUInt32 i = 0; i < io_emitter.GetNumPositionRecords() && i < io_emitter.GetNumPositions(); ++i)
    bAny = ComputeDirectTransmissionPath(io_emitter, i, in_listener, in_geometry) || bAny;
  return bAny;
}

}  // namespace

void VxSAEmitterToListenerTask::Execute(VxSoundGeometry* in_pGeometry) {
  const VxUInt64 uStart = NowNs();
  if (!m_pListener || !in_pGeometry) return;
  ComputeDirectPaths(*m_pEmitter, *m_pListener, *in_pGeometry);
  // The reflection and diffraction paths of the positions in range are the ray engine's to
  // validate from the listener's rays; until it does, the direct path is what they have.
  g_spatialAudioTaskTimes.Add(VxSATaskKind_EmitterToListener, NowNs() - uStart);
}

void VxSAEmitterToListenerTask::TaskDelayed(VxSoundGeometry* in_pGeometry) {
  if (!m_pListener || !in_pGeometry) return;
  const bool bInRange = ComputeDirectPaths(*m_pEmitter, *m_pListener, *in_pGeometry);
  if (!bInRange || !m_pEmitter->HasReflectionsOrDiffraction()) Cancel();
  if (CVxGameObject* pOwner = m_pEmitter->GetOwner())
    if (CVxEmitter* pEmitter = pOwner->GetComponent<CVxEmitter>()) pEmitter->NotifyPositionDirty();
}

void VxSAEmitterToListenerTask::TaskCompleted(VxUInt32 in_uFrame) {
  VxSATask::TaskCompleted(in_uFrame);
  if (!GetOwner()) return;  // the emitter went while the task ran
  if (CVxGameObject* pOwner = m_pEmitter->GetOwner())
    if (CVxEmitter* pEmitter = pOwner->GetComponent<CVxEmitter>()) pEmitter->NotifyPositionDirty();
}

void VxSAEmitterToListenerTask::TaskReady(VxSARunStats& io_stats) {
  if (m_pEmitter->HasReflectionsOrDiffraction()) io_stats.uEmitterPositions += m_pEmitter->GetNumPositions();
}
