/*
 * Starts and stops the single spatial-audio instance and answers which game object is its
 * listener. Init creates the instance, copies the settings, then hooks into the audio manager's
 * message queue and the sound engine's global callbacks. From then on each frame's callback passes
 * control to the instance's ExecuteAsync. DestroySpatialAudio takes everything down again, both at
 * engine termination and when Init fails halfway. The global instance pointer is the shared state
 * that most functions test first, so it is set early in Init and cleared late in the teardown.
 */
#include "spatial/VxSpatialAudioPrivate.h"

#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "spatial/VxSpatialAudio.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioReplay.h"

VxSpatialAudioInitSettings g_SpatialAudioSettings;
VxUInt32 g_uSpatialAudioNumberOfPrimaryRays = 0;
// Turns true only at the end of a successful Init, whereas IsInitialized follows the instance
// pointer, which is set earlier.
bool g_bSpatialAudioInitialized = false;

namespace VX {
namespace SpatialAudio {
CVxSpatialAudioPrivate* g_pInstance = nullptr;
}  // namespace SpatialAudio
}  // namespace VX

using VX::SpatialAudio::g_pInstance;

namespace {

// Every global callback of spatial audio registers as this plug-in (type 8, company 0, ID 800).
constexpr VxUInt32 kPluginType = 8;
constexpr VxUInt32 kCompanyID = 0;
constexpr VxUInt32 kPluginID = 800;

// The order in which the handlers are registered: the radius (22) last, on its own.
constexpr VxUInt32 kRegistrationOrder[VX::SpatialAudio::kNumMessages] = {0,  1,  2,  3,  4,  5,  6,  7,  8,
                                                                          9,  10, 11, 12, 13, 14, 15, 23, 24,
                                                                          16, 17, 18, 19, 20, 21, 22};
constexpr VxUInt32 kRadiusMessage = 22;

// Stops at the first refusal and leaves the handlers registered so far in place; Init removes them
// through DestroySpatialAudio.
VXRESULT RegisterHandlers() {
  for (VxUInt32 id : kRegistrationOrder) {
    // The table is indexed by message ID, not by position in the order: the seventeenth pass has
    // ID 23 and reads entry 23.
    const VX::SpatialAudio::MsgHandlers& h = VX::SpatialAudio::g_msgHandlers[id];
    // The radius message is registered with its execute function alone; the others also pass a
    // clean-up function and the monitor extension.
    const VXRESULT res =
        id == kRadiusMessage
            ? g_pAudioMgr->RegisterMsgQueueHandler(h.fcnExecute, id)
            : g_pAudioMgr->RegisterMsgQueueHandler(h.fcnExecute, h.fcnCleanup, VX::SpatialAudio::MonitorApiExtension, id);
    if (res != VX_Success) return VX_Fail;
  }
  return VX_Success;
}

// Takes the head of the tracked list afresh on each pass, because deleting a component invalidates
// any pointer kept to it. The loop ends when the list is empty, so it relies on each deletion
// removing the head.
template <class T>
void DeleteAllOfKind() {
  while (auto* p = CVxTrackedGameObjComponent<T::kIndex>::Begin()) {
    CVxGameObject* pOwner = p->GetOwner();
    VX_ASSERT(pOwner);
    // Deletion goes through the owner, so a component without one would stay at the head and the
    // loop would never end.
    if (!pOwner) break;
    pOwner->DeleteComponent<T>();
  }
}

}  // namespace

// ---- The instance ----

void CVxSpatialAudioPrivate::SetListenerDirty() {
  const VxGameObjectID id = GetListenerID();
  if (id != VX_INVALID_GAME_OBJECT) CVxListener::SetListenerDirty(id);
}

// m_listenerID holds the invalid ID until SetListenerID is called, so with no registry or an empty
// default set the result is the invalid ID.
VxGameObjectID CVxSpatialAudioPrivate::GetListenerID() const {
  if (m_bUseDefaultListener) {
    // The engine makes the shared default at its start; without a registry there is none to ask.
    CVxConnectedListeners* pDefault = g_pRegistryMgr ? CVxConnectedListeners::GetDefault() : nullptr;
    if (pDefault && pDefault->GetListeners().Length() != 0) return pDefault->GetListeners()[0];
  }
  return m_listenerID;
}

VxGameObjectID CVxSpatialAudioPrivate::GetRegisteredListenerID() const {
  const VxGameObjectID id = GetListenerID();
  return (id != VX_INVALID_GAME_OBJECT && g_pRegistryMgr && g_pRegistryMgr->GetObj(id)) ? id : VX_INVALID_GAME_OBJECT;
}

// Null has three causes: no listener ID, an object the registry does not know, or an object
// without the component.
CVxSpatialAudioListener* CVxSpatialAudioPrivate::GetListener() const {
  const VxGameObjectID id = GetListenerID();
  CVxRegisteredObj* pObj = (id != VX_INVALID_GAME_OBJECT && g_pRegistryMgr) ? g_pRegistryMgr->GetObj(id) : nullptr;
  return pObj ? pObj->GetComponent<CVxSpatialAudioListener>() : nullptr;
}

void CVxSpatialAudioPrivate::SetListenerID(VxGameObjectID in_id) {
  // Must be cleared before GetListenerID is called below, which would otherwise still return the
  // first default listener instead of in_id.
  m_bUseDefaultListener = false;
  m_listenerID = in_id;
  VxListenerSet listeners;
  const VxGameObjectID current = GetListenerID();
  // With the invalid ID the set stays empty, and every room's object is then updated with no
  // listeners.
  if (current != VX_INVALID_GAME_OBJECT) listeners.Set(current);
  if (g_pRegistryMgr) {
    for (auto* p = CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioRoom>::Begin(); p; p = p->Next())
      if (CVxGameObject* pOwner = p->GetOwner()) g_pRegistryMgr->UpdateListeners(pOwner->ID(), listeners, 0);
  }
  // The one set serves every room in the loop, so it is released only afterwards.
  listeners.Term();
  SetGeometryState(VxGeometryState_TopologyChanged);
}

void CVxSpatialAudioPrivate::UpdateVolumeRayCategoriesFromInitSettings() { CVxVolumeRayComponent::SetDefaults(18, 32); }

namespace VX {
namespace SpatialAudio {

// ---- Start-up and termination ----

VXRESULT Init(const VxSpatialAudioInitSettings& in_settings) {
  VX_ASSERT(!g_pInstance && "SpatialAudio::Init should be called only once");
  // A second call fails here before anything is written, so the running instance and its settings
  // stay as they are.
  if (g_pInstance) return VX_Fail;
  if (!g_pAudioMgr) return VX_Fail;
  g_pInstance = VxNew(VxMemID_SpatialAudio, CVxSpatialAudioPrivate());
  if (!g_pInstance) return VX_InsufficientMemory;
  // Both globals are filled before the geometry and the callbacks are set up, so code reached from
  // those steps already reads the caller's values.
  g_SpatialAudioSettings = in_settings;
  g_uSpatialAudioNumberOfPrimaryRays = in_settings.uNumberOfPrimaryRays;

  // Each step runs only if all earlier ones succeeded. If the Monitor registration fails, for
  // example, MonitorRecap and Term are not attempted and control drops to the undo below.
  bool bOk = g_pInstance->m_geometry.Init() == VX_Success && RegisterHandlers() == VX_Success;
  bOk = bOk && SoundEngine::RegisterGlobalAsyncCallback(SpatialAudioPostMessagesProcessedAsync,
                                                       VxGlobalCallbackLocation_PostMessagesProcessed, nullptr,
                                                       kPluginType, kCompanyID, kPluginID) == VX_Success;
  bOk = bOk && SoundEngine::RegisterGlobalCallback(MonitorData, VxGlobalCallbackLocation_Monitor, nullptr, kPluginType,
                                                   kCompanyID, kPluginID) == VX_Success;
  bOk = bOk && SoundEngine::RegisterGlobalCallback(MonitorRecap, VxGlobalCallbackLocation_MonitorRecap, nullptr,
                                                   kPluginType, kCompanyID, kPluginID) == VX_Success;
  bOk = bOk && SoundEngine::RegisterGlobalCallback(DestroySpatialAudio, VxGlobalCallbackLocation_Term, nullptr,
                                                   kPluginType, kCompanyID, kPluginID) == VX_Success;
  if (!bOk) {
    // The undo is the full teardown, which works because g_pInstance is already set. It also
    // unregisters steps that were never reached.
    DestroySpatialAudio(nullptr, VxGlobalCallbackLocation_Term, nullptr);
    return VX_Fail;
  }
  g_spatialAudioNbTriangles = 0;
  g_spatialAudioNbDiffractionEdges = 0;
  g_bSpatialAudioInitialized = true;
  // A replay restores captured spatial-audio records and state through these while we run.
  RegisterReplayExtensions();
  return VX_Success;
}

void DestroySpatialAudio(IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  // Makes a repeated call harmless, such as one that follows the undo of a failed Init.
  if (!g_pInstance) return;
  UnregisterReplayExtensions();
  if (g_pAudioMgr)
    for (VxUInt32 id = 0; id < kNumMessages; ++id) g_pAudioMgr->UnregisterMsgQueueHandler(id);
  // The callbacks go before the instance is deleted, since the frame callback calls into it.
  SoundEngine::UnregisterGlobalAsyncCallback(SpatialAudioPostMessagesProcessedAsync,
                                             VxGlobalCallbackLocation_PostMessagesProcessed);
  SoundEngine::UnregisterGlobalCallback(MonitorData, VxGlobalCallbackLocation_Monitor);
  SoundEngine::UnregisterGlobalCallback(MonitorRecap, VxGlobalCallbackLocation_MonitorRecap);
  SoundEngine::UnregisterGlobalCallback(DestroySpatialAudio, VxGlobalCallbackLocation_Term);

  // Emitters first: deleting a listener walks the emitters still bound to it.
  DeleteAllOfKind<CVxSpatialAudioEmitter>();
  DeleteAllOfKind<CVxSpatialAudioListener>();
  // The image sources the game placed for every emitter end with spatial audio.
  CVxReflectInstanceCollection::ClearGlobalCustomImageSources();

  // The components are already gone at this point, so their deletion above still ran with a valid
  // instance. The geometry database is a member and is destroyed here too.
  VxDelete(VxMemID_SpatialAudio, g_pInstance);
  g_pInstance = nullptr;
  ClearHash();
  // Checked only after the instance and its geometry are destroyed, when no computed edge may be
  // left.
  VX_ASSERT(g_spatialAudioComputedEdges == 0);
  g_spatialAudioNbTriangles = 0;
  g_spatialAudioNbDiffractionEdges = 0;
  g_SpatialAudioSettings = VxSpatialAudioInitSettings();
  g_bSpatialAudioInitialized = false;
}

VX::JobMgr::Job SpatialAudioPostMessagesProcessedAsync(IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  VX_ASSERT(g_pInstance);
  // Without an instance the frame gets a job made from VX_Success instead of an update.
  if (!g_pInstance) return VX::JobMgr::Job(VX_Success);
  return g_pInstance->ExecuteAsync();
}


bool IsInitialized() { return g_pInstance != nullptr; }

// Returns the live global rather than a copy, so a caller that keeps the pointer sees later
// changes, including the reset to defaults at teardown.
const VxSpatialAudioInitSettings* GetSettings() { return g_pInstance ? &g_SpatialAudioSettings : nullptr; }

}  // namespace SpatialAudio
}  // namespace VX
