// CVxSpatialAudioPrivate: the one spatial-audio instance, made by VX::SpatialAudio::Init and
// destroyed by the sound engine's termination. It owns the geometry database and knows which game
// object is the spatial-audio listener and what changed in the geometry since the last frame.
// Besides it live the process-wide values every spatial-audio part reads: the live settings and
// the counters the profiler copies.
//
// Everything here changes on the audio thread (queued-message handlers, the frame update) or
// under the global lock; only the three tuning setters write the live settings from any thread.
#pragma once

#include "base/VxTypes.h"
#include "jobs/VxJobMgr.h"
#include "monitor/VxPerf.h"  // the counters the profiler copies
#include "soundengine/VxGlobalCallbacks.h"
#include "spatial/VxSATaskQueue.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioInitSettings.h"

class CVxSpatialAudioComponent;
class CVxSpatialAudioListener;
class CVxSpatialAudioEmitter;
class VxDataCreatorBase;
class VxAcousticRoom;

// What changed in the geometry since the last frame update (bits of one byte).
enum VxGeometryState : VxUInt8 {
  VxGeometryState_InstanceChanged = 1,
  VxGeometryState_TopologyChanged = 2,
  VxGeometryState_PortalChanged = 4,
  VxGeometryState_ObstructionChanged = 8,
};

class CVxSpatialAudioPrivate {
 public:
  CVxSpatialAudioPrivate() = default;
  CVxSpatialAudioPrivate(const CVxSpatialAudioPrivate&) = delete;
  CVxSpatialAudioPrivate& operator=(const CVxSpatialAudioPrivate&) = delete;

  // The database for a change of the given kinds: the bits join the geometry state and the
  // spatial-audio listener is marked moved.
  VxSoundGeometry& GetGeometryForModification(VxUInt8 in_bits) {
    m_geometryState = static_cast<VxUInt8>(m_geometryState | in_bits);
    SetListenerDirty();
    return m_geometry;
  }
  const VxSoundGeometry& GetGeometryConst() const { return m_geometry; }
  bool GeometryDirty() const { return m_geometryState != 0; }
  bool IsGeometryStateSet(VxUInt8 in_bits) const { return (m_geometryState & in_bits) != 0; }
  void SetGeometryState(VxUInt8 in_bits) { m_geometryState = static_cast<VxUInt8>(m_geometryState | in_bits); }
  void ResetGeometryState() { m_geometryState = 0; }
  VxUInt8 GetGeometryState() const { return m_geometryState; }
  // The changes the last frame update worked from (the state is reset at the frame's end).
  VxUInt8 GetFrameGeometryState() const { return m_frameGeometryState; }

  // The current listener joins the engine's moved listeners (nothing without one).
  void SetListenerDirty();
  // Until a listener is registered, the first of the sound engine's default listeners; after
  // that, the registered one (all ones after its unregistration).
  VxGameObjectID GetListenerID() const;
  // GetListenerID when the registry knows that object, else all ones.
  VxGameObjectID GetRegisteredListenerID() const;
  // That object's spatial-audio listener component, or null.
  CVxSpatialAudioListener* GetListener() const;
  // The registered listener from now on (the default listeners are no longer followed). Every
  // room's game object sends to that listener only; the topology counts as changed. Allocates
  // the listener sets (category 4).
  void SetListenerID(VxGameObjectID in_id);
  bool UsesDefaultListener() const { return m_bUseDefaultListener; }

  // The engine's volume rays take their default categories for this frame.
  static void UpdateVolumeRayCategoriesFromInitSettings();

  // ---- The frame update (audio thread, inside the frame's global-lock job) ----
  // Brings every component up to date with the objects' positions and this frame's geometry
  // changes, asks for the tasks that are needed, runs them as jobs and returns the job that
  // ends the frame (under the global lock, once the tasks are done).
  VX::JobMgr::Job ExecuteAsync();
  // The listener's rooms; when it changed room or the geometry changed, its paths to portals go
  // and the room graph is searched again from its room.
  void UpdateListener(CVxSpatialAudioListener* in_pListener);
  // The ray count in force from a controller on the time the last update took, against the
  // CPU limit's share of a frame (the set count when there is no limit).
  void EstimateNumberOfPrimaryRays();
  // Unregisters the game objects of rooms that are no longer active.
  static void GarbageCollectGameObjs();
  // The end of the frame, once the tasks are done (under the global lock).
  void EndFrame(VxInt64 in_iStartTicks);
  VxSATaskQueue& GetTaskQueue() { return m_taskQueue; }

  // ---- Monitoring (audio thread, outside the frame's jobs) ----
  // The frame's item of what changed (listeners, emitters, their paths, rooms), then the
  // geometry's own; the recap of everything for a newly connected tool.
  void MonitorData();
  void MonitorRecap();
  void MonitorRecapGameObjects();
  // Each writes its block into the item and keeps it only when it changed since last sent.
  bool GameObjectEmitterSerialize(CVxSpatialAudioEmitter* in_pEmitter, VxDataCreatorBase& io_creator);
  bool RoomSerialize(VxGameObjectID in_roomObj, VxDataCreatorBase& io_creator, VxUInt32& io_uCounter);
  bool GameObjectListenerSerialize(CVxSpatialAudioListener* in_pListener, VxDataCreatorBase& io_creator);

  VxSoundGeometry m_geometry;
  VxReal32 m_fPrevError = 0.0f;
  VxReal32 m_fErrorIntegral = 0.0f;
  VxReal32 m_fLastUpdateMs = 0.0f;
  VxUInt32 m_uPrevActiveEmitters = 0;
  VxUInt32 m_uActiveEmitters = 0;
  VxSATaskQueue m_taskQueue;

 private:
  VxUInt8 m_geometryState = 0;
  VxUInt8 m_frameGeometryState = 0;
  VxGameObjectID m_listenerID = VX_INVALID_GAME_OBJECT;
  bool m_bUseDefaultListener = true;
};

// The live settings: the defaults until Init copies the caller's record.
extern VxSpatialAudioInitSettings g_SpatialAudioSettings;
// The ray count in force (the adaptive count under a CPU limit).
extern VxUInt32 g_uSpatialAudioNumberOfPrimaryRays;

namespace VX {
namespace SpatialAudio {

// The instance, or null when spatial audio is not started.
extern CVxSpatialAudioPrivate* g_pInstance;

// The first spatial-audio message ID and the count; 22 (the radius) is the last registered.
constexpr VxUInt32 kNumMessages = 25;

// The sound engine's termination (also Init's undo): every registration goes, then the emitter
// and listener components of every game object, then the instance. Nothing without an instance.
void DestroySpatialAudio(IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation, void* in_pCookie);
// The frame's spatial-audio job, after the command queue's messages.
VX::JobMgr::Job SpatialAudioPostMessagesProcessedAsync(IVxGlobalPluginContext* in_pContext,
                                                       VxGlobalCallbackLocation in_eLocation, void* in_pCookie);
// Monitoring of the spatial-audio state and its recap for a tool that connects.
void MonitorData(IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation, void* in_pCookie);
void MonitorRecap(IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation, void* in_pCookie);
// Forgets what was sent: every block goes out again on the next frame.
void ClearHash();
// What the monitor posts for a queued spatial-audio record (every ID but 22).
void MonitorApiExtension(void* in_pRecord, VxUInt32 in_uSize);

// The message handlers' table (VxSpatialAudio.cpp): execute and clean-up of each ID.
typedef void (*MsgFunc)(void* in_pData, VxUInt32 in_uSize);
struct MsgHandlers {
  MsgFunc fcnExecute;
  MsgFunc fcnCleanup;
};
extern const MsgHandlers g_msgHandlers[kNumMessages];

}  // namespace SpatialAudio
}  // namespace VX
