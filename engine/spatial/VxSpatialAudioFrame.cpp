// The spatial-audio frame: once per audio frame, after the queued messages were applied, the
// components follow the objects' positions and the geometry changes, the tasks they need are
// queued and run as jobs, and a step under the global lock ends the frame once they are done.
#include <algorithm>

#include "events/VxActionNoOp.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "lower/VxLEngine.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxPendingAction.h"
#include "spatial/VxSATasks.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/VxSpatialAudioRooms.h"
#include "spatial/rooms/VxAcousticRoom.h"

namespace {

// The room game objects' part of the frame: the rooms a listener's emitters occupy (and the
// emitters' sends into them) are gathered as the emitters are visited; at the end of the frame
// the rooms' own game objects are activated for the listener and last frame's others released.
void RoomGameObjectsAtEmitter(CVxSpatialAudioEmitter* in_pEmitter, VxAcousticRoom* in_pRoomA, VxAcousticRoom* in_pRoomB,
                              bool in_bChanged) {
  CVxSpatialAudioListener* pListener = in_pEmitter->GetListener();
  CVxSpatialAudioComponent* pCmpt = in_pEmitter->GetSpatialAudioComponent();
  if (!pListener || !pCmpt) return;
  VxRoomGameObjectMgmt& mgmt = pListener->GetRoomGameObjects();
  if (in_pRoomA) mgmt.MarkOccupied(in_pRoomA->GetID());
  if (in_pRoomB) mgmt.MarkOccupied(in_pRoomB->GetID());
  if (in_pRoomA && in_bChanged) {
    const VxVector64 c = in_pEmitter->GetCentroid();
    in_pRoomA->GetRoomSendsAtPosition(Vec3d(c.X, c.Y, c.Z), pCmpt, in_pRoomB, mgmt);
  }
}
void RoomGameObjectsEndFrame(CVxSpatialAudioListener* in_pListener, const VxSoundGeometry& in_geometry) {
  in_pListener->GetRoomGameObjects().ManageRoomGameObjects(in_pListener, in_geometry);
}

template <VxUInt32 N, class T, class F>
void ForEachOfKind(F&& in_fn) {
  for (auto* p = CVxTrackedGameObjComponent<N>::Begin(); p;) {
    auto* pNext = p->Next();  // the visit may delete the component
    in_fn(static_cast<T*>(p));
    p = pNext;
  }
}

// Duration of one audio frame, milliseconds.
VxReal32 FrameMs() {
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  return uRate ? (VxReal32)VxAudioLibSettings::g_uNumSamplesPerFrame / (VxReal32)uRate * 1000.0f : 0.0f;
}

bool ListenerRaysDiscovering(const CVxSpatialAudioListener* in_pListener) {
  const StochasticRayCollection& rays = in_pListener->GetStochasticRays();
  return rays.GetRayDiscoveryRatio() > 0.1f || rays.EdgeDiscovered();
}

// The room tone of one room game object: the room whose ID is the object's is heard by the
// registered listener through the room's portals, as far as what plays on the object reaches.
void RoomTone(CVxSpatialAudioRoomComponent* in_pRoomCmpt, VxGameObjectID in_listenerID, bool in_bGeometryDirty,
              VxSoundGeometry& io_geometry, VxSATaskQueue& io_queue) {
  CVxGameObject* pOwner = in_pRoomCmpt->GetOwner();
  CVxSpatialAudioComponent* pCmpt = pOwner ? pOwner->GetComponent<CVxSpatialAudioComponent>() : nullptr;
  if (!pCmpt) return;
  const VxReal32 fMaxAttenuation = pCmpt->GetMaxAttenuation();
  if (!(fMaxAttenuation > 0.0f)) return;
  VxAcousticRoom* pRoom = io_geometry.GetRoom(VxRoomID::FromGameObjectID(pOwner->ID()));
  if (!pRoom) return;
  ForEachOfKind<VxGameObjComponentIdx_SpatialAudioListener, CVxSpatialAudioListener>([&](CVxSpatialAudioListener* p) {
    CVxGameObject* pListenerObj = p->GetOwner();
    if (!pListenerObj || pListenerObj->ID() != in_listenerID || !g_pRegistryMgr ||
        !g_pRegistryMgr->IsGameObjectRegistered(in_listenerID))
      return;
    p->GetRoomGameObjects().MarkOccupied(pRoom->GetID());
    const CVxSpatialAudioComponent* pListenerCmpt = p->GetSpatialAudioComponent();
    const bool bChanged =
        in_bGeometryDirty || pCmpt->HasBeenActivated() || (pListenerCmpt && pListenerCmpt->IsPositionDirty());
    pRoom->InitContributingPortalPaths_RoomTone(p, fMaxAttenuation, io_queue, g_SpatialAudioSettings, bChanged);
    p->UpdateVisibilityRadius(fMaxAttenuation);
  });
}

}  // namespace

void CVxSpatialAudioPrivate::UpdateListener(CVxSpatialAudioListener* in_pListener) {
  CVxSpatialAudioComponent* pCmpt = in_pListener->GetSpatialAudioComponent();
  if (!pCmpt) return;
  VxAcousticRoom* pRoomA = nullptr;
  VxAcousticRoom* pRoomB = nullptr;
  UpdateComponentRooms(m_geometry, *pCmpt, in_pListener->GetPosition(), pRoomA, pRoomB);
  if (!pRoomA) return;
  if (!pCmpt->IsRoomDirty() && !GeometryDirty()) return;
  in_pListener->GetPathsToPortals().Clear();
  const VxUInt32 uDepth = std::min<VxUInt32>(g_SpatialAudioSettings.uMaxSoundPropagationDepth, 8u);
  pRoomA->PropagateSound(in_pListener, uDepth, m_geometry);
}

void CVxSpatialAudioPrivate::EstimateNumberOfPrimaryRays() {
  static constexpr VxReal32 Kp = 10.0f;
  static constexpr VxReal32 Ki = 0.0f;
  static constexpr VxReal32 Kd = 5.0f;
  static constexpr VxReal32 kPrediction = 0.8f;

  const VxReal32 fLimit = g_SpatialAudioSettings.fCPULimitPercentage;
  if (fLimit <= 0.0f) {
    m_fErrorIntegral = 0.0f;
    m_fPrevError = 0.0f;
    g_uSpatialAudioNumberOfPrimaryRays = g_SpatialAudioSettings.uNumberOfPrimaryRays;
  } else {
    const VxReal32 fBudget = fLimit / 100.0f * FrameMs();
    VxReal32 fMeasured = m_fLastUpdateMs;
    if (m_uPrevActiveEmitters != 0 && m_uActiveEmitters != 0) {
      // The load changes with the number of emitters: a ratio of the two counts, not their
      // integer quotient (10 to 15 emitters is half as much work again, not the same).
      const VxReal32 fLoad = (VxReal32)m_uActiveEmitters / (VxReal32)m_uPrevActiveEmitters;
      fMeasured = kPrediction * fLoad * fMeasured + (1.0f - kPrediction) * fMeasured;
    }
    const VxReal32 fError = fBudget - fMeasured;
    m_fErrorIntegral += fError;
    VxReal32 fRays = Kp * fError + Ki * m_fErrorIntegral + Kd * (fError - m_fPrevError) +
                     (VxReal32)g_uSpatialAudioNumberOfPrimaryRays;
    const VxReal32 fMax = (VxReal32)g_SpatialAudioSettings.uNumberOfPrimaryRays;
    fRays = fRays < 0.0f ? 0.0f : (fRays > fMax ? fMax : fRays);
    g_uSpatialAudioNumberOfPrimaryRays = (VxUInt32)fRays;
    m_fPrevError = fError;
  }
  m_uPrevActiveEmitters = m_uActiveEmitters;
}

void CVxSpatialAudioPrivate::GarbageCollectGameObjs() {
  ForEachOfKind<VxGameObjComponentIdx_SpatialAudioRoom, CVxSpatialAudioRoomComponent>(
      [](CVxSpatialAudioRoomComponent* p) {
        CVxGameObject* pOwner = p->GetOwner();
        if (pOwner && !pOwner->IsActive() && g_pRegistryMgr) g_pRegistryMgr->UnregisterObject(pOwner->ID());
      });
}

VX::JobMgr::Job CVxSpatialAudioPrivate::ExecuteAsync() {
  VxInt64 iStart = 0;
  VXPLATFORM::PerformanceCounter(&iStart);
  VX::Instrument::Scope scope(14u << 16, VX::ProfilingID::s_aszNames[14]);

  UpdateVolumeRayCategoriesFromInitSettings();
  m_uActiveEmitters = 0;
  g_spatialAudioRTMs = 0.0f;
  g_spatialAudioPathValidationMs = 0.0f;
  g_spatialAudioPortalRTMs = 0.0f;
  g_spatialAudioPortalPathMs = 0.0f;
  g_spatialAudioTasksExecuted = 0;
  g_spatialAudioTaskTimes.Reset();
  const VxGameObjectID listenerID = GetRegisteredListenerID();
  m_frameGeometryState = m_geometryState;
  const bool bGeometryDirty = GeometryDirty();
  const bool bTopology = IsGeometryStateSet(VxGeometryState_TopologyChanged);

  // Which objects are emitters, bound to the listener.
  VxUpdateSpatialAudioEmitters(listenerID, g_SpatialAudioSettings.fMovementThreshold);

  if (bGeometryDirty) {
    const bool bClearRays = IsGeometryStateSet(VxGeometryState_PortalChanged | VxGeometryState_InstanceChanged);
    ForEachOfKind<VxGameObjComponentIdx_SpatialAudioListener, CVxSpatialAudioListener>(
        [&](CVxSpatialAudioListener* p) {
          if (bTopology)
            p->ClearRaysAndPaths(true);
          else if (bClearRays)
            p->ClearRays();
        });
    if (bTopology) {
      ForEachOfKind<VxGameObjComponentIdx_SpatialAudioEmitter, CVxSpatialAudioEmitter>([](CVxSpatialAudioEmitter* p) {
        p->ClearAllPathsToPortals();
        p->ClearAllPathsToListener();
      });
    }
    m_geometry.BuildVisibilityData();
    m_geometry.ClearSoundPropagationPaths();
  }

  // The listener: its rooms, the room graph from its room, its ray casting.
  ForEachOfKind<VxGameObjComponentIdx_SpatialAudioListener, CVxSpatialAudioListener>([&](CVxSpatialAudioListener* p) {
    CVxGameObject* pOwner = p->GetOwner();
    if (!pOwner || pOwner->ID() != listenerID || !pOwner->HasComponent<CVxListener>()) return;
    UpdateListener(p);
    p->UpdatePortalProjectedPosition(m_geometry);
    CVxSpatialAudioComponent* pCmpt = p->GetSpatialAudioComponent();
    const bool bMoved = pCmpt && pCmpt->IsPositionDirty();
    if (bMoved || bGeometryDirty) {
      // Unmoved: the same directions are cast again into the changed geometry.
      if (!bMoved) p->GetStochasticRays().RestorePreviousRandomState();
      if (bMoved || bTopology) p->GetPathsToPortals().Invalidate();
      p->ResetVisibilityRadius();
    }
    p->GetListenerRaycastingTaskOwner().Enqueue<VxSAListenerRaycastingTask>(m_taskQueue, nullptr, p);
  });

  // The emitters: their rooms and the portal tasks their paths to the listener need.
  ForEachOfKind<VxGameObjComponentIdx_SpatialAudioEmitter, CVxSpatialAudioEmitter>([&](CVxSpatialAudioEmitter* e) {
    CVxSpatialAudioListener* pListener = e->GetListener();
    CVxSpatialAudioComponent* pCmpt = e->GetSpatialAudioComponent();
    if (!pListener || !pCmpt) return;
    CVxSpatialAudioComponent* pListenerCmpt = pListener->GetSpatialAudioComponent();
    const bool bListenerMoved = pListenerCmpt && pListenerCmpt->IsPositionDirty();
    VxAcousticRoom* pRoomA = nullptr;
    VxAcousticRoom* pRoomB = nullptr;
    UpdateComponentRooms(m_geometry, *pCmpt, e->GetCentroid(), pRoomA, pRoomB);
    e->UpdatePortalProjectedPosition(m_geometry);
    if (pCmpt->IsRoomDirty() || bTopology) e->ClearAllPathsToPortals();
    const bool bChanged = pCmpt->IsPositionDirty() || bListenerMoved || bGeometryDirty;
    if (bChanged) {
      if (pCmpt->IsPositionDirty() || bListenerMoved || bTopology) e->InvalidatePathsToPortals();
      if (pCmpt->IsActiveOrTailProcessing()) {
        const VxReal32 fProbe = pListener->GetDistanceProbeDistance();
        pListener->UpdateVisibilityRadius(e->GetMaxDistance());
        const bool bListenerForce = bGeometryDirty || bListenerMoved;
        const bool bEmitterForce = bGeometryDirty || (pCmpt->IsPositionDirty() && e->HasReflectionsOrDiffraction());
        if (pRoomA)
          pRoomA->InitContributingPortalPaths(e, pListener, e->GetMaxDistance() + fProbe, m_taskQueue,
                                              g_SpatialAudioSettings, bEmitterForce, bListenerForce);
      } else if (bTopology) {
        e->ClearAllPathsToListener();
      }
      e->ClearInvalidPathsToPortals();
    }
    RoomGameObjectsAtEmitter(e, pRoomA, pRoomB, bChanged);
  });

  // Room tones: what plays on a room's own game object is heard through the room's portals as
  // far as its attenuation reaches, as an emitter of the room would be (with no path of its own
  // to the portals: the room fills them).
  ForEachOfKind<VxGameObjComponentIdx_SpatialAudioRoom, CVxSpatialAudioRoomComponent>(
      [&](CVxSpatialAudioRoomComponent* r) { RoomTone(r, listenerID, bGeometryDirty, m_geometry, m_taskQueue); });

  ForEachOfKind<VxGameObjComponentIdx_SpatialAudioListener, CVxSpatialAudioListener>(
      [](CVxSpatialAudioListener* p) { p->GetPathsToPortals().ClearInvalid(); });

  // Path validation of the emitters that moved, or whose listener's rays still find new paths.
  ForEachOfKind<VxGameObjComponentIdx_SpatialAudioEmitter, CVxSpatialAudioEmitter>([&](CVxSpatialAudioEmitter* e) {
    CVxSpatialAudioListener* pListener = e->GetListener();
    CVxSpatialAudioComponent* pCmpt = e->GetSpatialAudioComponent();
    CVxGameObject* pOwner = e->GetOwner();
    if (!pListener || !pCmpt || !pOwner) return;
    if (!pOwner->IsActive()) {
      e->ClearAllPathsToListener();
      return;
    }
    CVxSpatialAudioComponent* pListenerCmpt = pListener->GetSpatialAudioComponent();
    const bool bListenerMoved = pListenerCmpt && pListenerCmpt->IsPositionDirty();
    if (pCmpt->IsPositionDirty() || bListenerMoved || ListenerRaysDiscovering(pListener) || bGeometryDirty)
      e->GetPathValidationTaskOwner().Enqueue<VxSAEmitterToListenerTask>(
          m_taskQueue, &pListener->GetListenerRaycastingTaskOwner(), e, pListener);
  });

  VxSARunStats stats;
  m_taskQueue.PrepareJobs(g_SpatialAudioSettings.uLoadBalancingSpread, &m_geometry, stats);
  m_uActiveEmitters = stats.uEmitterPositions;
  EstimateNumberOfPrimaryRays();

  VX::JobMgr::Job tasks = m_taskQueue.RunAsync();
  CVxSpatialAudioPrivate* pThis = this;
  return tasks.ThenWithGlobalLock([pThis, iStart]() { pThis->EndFrame(iStart); }, VX::ProfilingID::s_aszNames[16]);
}

void CVxSpatialAudioPrivate::EndFrame(VxInt64 in_iStartTicks) {
  const bool bGeometryDirty = GeometryDirty();
  // The frame's flags end here; objects whose paths may still change are marked again after
  // that, so that the next frame recomputes them (marked before, the end of the update would
  // clear the mark again). Whether a listener asks for that is read before its flags go.
  ForEachOfKind<VxGameObjComponentIdx_SpatialAudioListener, CVxSpatialAudioListener>([](CVxSpatialAudioListener* p) {
    CVxSpatialAudioComponent* pCmpt = p->GetSpatialAudioComponent();
    p->SetEmittersNeedUpdate((pCmpt && pCmpt->IsPositionDirty()) || ListenerRaysDiscovering(p));
  });
  ForEachOfKind<VxGameObjComponentIdx_SpatialAudioObj, CVxSpatialAudioComponent>(
      [](CVxSpatialAudioComponent* c) { c->FinishUpdate(); });
  ForEachOfKind<VxGameObjComponentIdx_SpatialAudioObj, CVxSpatialAudioComponent>([&](CVxSpatialAudioComponent* c) {
    CVxGameObject* pOwner = c->GetOwner();
    CVxSpatialAudioEmitter* e = pOwner ? pOwner->GetComponent<CVxSpatialAudioEmitter>() : nullptr;
    if (!e || !pOwner->IsActive()) return;
    if (bGeometryDirty || (e->GetListener() && e->GetListener()->EmittersNeedUpdate())) c->SetPositionDirty();
  });

  ForEachOfKind<VxGameObjComponentIdx_SpatialAudioListener, CVxSpatialAudioListener>([&](CVxSpatialAudioListener* p) {
    RoomGameObjectsEndFrame(p, m_geometry);
    StochasticRayCollection& rays = p->GetStochasticRays();
    rays.DecrementEdgeDiscoveryFames();
    if (rays.GetRayDiscoveryRatio() > 0.1f) {
      rays.ResetRayDiscoveryRatio();
      if (CVxSpatialAudioComponent* pCmpt = p->GetSpatialAudioComponent()) pCmpt->SetPositionDirty();
    }
  });

  // Postponed tasks: something pending a frame ahead keeps the frames coming.
  if (m_taskQueue.HasPendingTasks()) {
    if (CVxActionNoOp* pAction = CVxActionNoOp::Create()) {
      if (VxPendingAction* pEntry = VxNew(VxMemID_Object, VxPendingAction(nullptr))) {
        pEntry->pAction = pAction;
        CVxEventExecution::EnqueueOrExecuteAction(pEntry, VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF, false);
      }
      pAction->Release();  // the pending entry holds its own reference
    }
  }

  ResetGeometryState();
  GarbageCollectGameObjs();

  VxInt64 iNow = 0;
  VXPLATFORM::PerformanceCounter(&iNow);
  m_fLastUpdateMs = VXPLATFORM::Elapsed(iNow, in_iStartTicks);
  const VxReal32 fFrameMs = FrameMs();
  VxReal32 fPercent = fFrameMs > 0.0f ? m_fLastUpdateMs / fFrameMs * 100.0f : 0.0f;
  if (!(fPercent > 0.0f)) fPercent = 0.0f;

  g_spatialAudioRTMs += g_spatialAudioTaskTimes.GetMs(VxSATaskKind_ListenerRayCasting);
  g_spatialAudioPathValidationMs += g_spatialAudioTaskTimes.GetMs(VxSATaskKind_EmitterToListener);
  g_spatialAudioPortalRTMs += g_spatialAudioTaskTimes.GetMs(VxSATaskKind_PortalRayCasting);
  g_spatialAudioPortalPathMs += g_spatialAudioTaskTimes.GetMs(VxSATaskKind_EmitterToPortal) +
                                g_spatialAudioTaskTimes.GetMs(VxSATaskKind_ListenerToPortal) +
                                g_spatialAudioTaskTimes.GetMs(VxSATaskKind_PortalToPortal);
  g_spatialAudioNumberOfPrimaryRays = g_uSpatialAudioNumberOfPrimaryRays;
  g_spatialAudiocomputationTimePercentage = fPercent;
  g_spatialAudioActiveEmitters = m_uActiveEmitters & 0xFFFF;
}
