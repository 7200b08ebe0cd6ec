// CVxRegistryMgr: the registered game objects, their positions, listeners and sends. Touched only
// under the global lock (audio thread frame jobs, full-queue drains, synchronous queries).
#pragma once

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "base/VxResult.h"
#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"

class CVxRegistryMgr {
 public:
  CVxRegistryMgr() {}
  ~CVxRegistryMgr() { Term(); }
  VXRESULT Init() { return VX_Success; }
  // Frees every object left.
  void Term();

  // The registered object, or null. Does not allocate or lock.
  CVxRegisteredObj* GetObj(VxGameObjectID in_id) const;
  // The object, or null after posting code 57 (not registered) or 60 (no emitter) with the text
  // as function name.
  CVxRegisteredObj* GetAndValidateGameObjEmitter(VxGameObjectID in_id, VxPlayingID in_playingID, VxUniqueID in_eventID,
                                                 const char* in_pszFunc);

  // Allocates the object (memory category 4). Registering an ID twice keeps the first.
  VXRESULT RegisterObject(VxGameObjectID in_id, const char* in_pszName);
  VXRESULT UnregisterObject(VxGameObjectID in_id);
  void UnregisterAll();
  // VX_IDNotFound for an object that is not registered.
  VXRESULT SetPosition(VxGameObjectID in_id, const VxWorldTransform* in_pPositions, VxUInt32 in_uCount,
                       VxUInt32 in_eMultiPositionType, VxUInt8 in_uFlags);
  VXRESULT SetGameObjectScalingFactor(VxGameObjectID in_id, VxReal32 in_fFactor);
  VXRESULT SetDistanceProbe(VxGameObjectID in_listener, VxGameObjectID in_probe);
  void UpdateGameObjectPositions() { ++m_uPositionUpdates; }

  // ---- Listeners, sends, obstruction (audio thread; allocate, category 4) ----
  // Each posts code 57 for an unregistered game object (the emitter, or a listener that a set or
  // a value names) with the text of its API call, and stores what it can. A listener named by a
  // set, a send, a volume or an obstruction gets a listener component.
  // Changes the object's own listener set (0 set, 1 add, 2 remove; a removal checks nothing).
  void UpdateListeners(VxGameObjectID in_id, const VxListenerSet& in_set, VxUInt32 in_eOperation);
  void UpdateDefaultListeners(const VxListenerSet& in_set, VxUInt32 in_eOperation);
  // The object follows the default listeners again.
  void ResetListenersToDefault(VxGameObjectID in_id);
  // Replaces the object's game-defined aux sends.
  void SetGameObjectAuxSendValues(VxGameObjectID in_id, const VxAuxSendValue* in_pValues, VxUInt32 in_uCount);
  // The user gain toward one listener, or toward all (VX_INVALID_GAME_OBJECT).
  void SetGameObjectOutputBusVolume(VxGameObjectID in_emitter, VxGameObjectID in_listener, VxReal32 in_fGain);
  // One (obstruction, occlusion) pair, or one per emitter position, toward the listener.
  // VX_Fail for an unregistered emitter or when the values cannot be stored.
  VXRESULT SetObjectObstructionAndOcclusion(VxGameObjectID in_emitter, VxGameObjectID in_listener,
                                            VxReal32 in_fObstruction, VxReal32 in_fOcclusion);
  VXRESULT SetMultipleObstructionAndOcclusion(VxGameObjectID in_emitter, VxGameObjectID in_listener,
                                              const VxObstructionOcclusionValues* in_pValues, VxUInt32 in_uCount);
  // The shared default listener set (every object that has no set of its own sends to it).
  const CVxConnectedListeners& GetDefaultListeners() const { return m_defaultListeners; }

  // ---- Monitoring mute and solo (authoring tool; audio thread) ----
  // Objects with the explicit-solo mark and with the mute mark.
  static VxUInt32 g_uSoloGameObjCount;
  static VxUInt32 g_uMuteGameObjCount;
  // Both counts to 0 and the node base's dirty flag set (engine start-up).
  static void ResetMonitoringMuteSolo();
  static bool IsMonitoringSoloActive() { return g_uSoloGameObjCount != 0; }
  static bool IsMonitoringMuteSoloActive() { return g_uSoloGameObjCount != 0 || g_uMuteGameObjCount != 0; }
  // Every registered object, in table order, unmuted then unsoloed, without notification.
  void ClearMonitoringSoloMuteGameObj();

  VxUInt32 NumObjects() const { return m_objects.Length(); }
  VxUInt32 GetPositionUpdateCount() const { return m_uPositionUpdates; }

 private:
  VxArray<CVxRegisteredObj*, CVxRegisteredObj*, VxArrayAllocatorNoAlign<VxMemID_GameObject>> m_objects;
  VxUInt32 m_uPositionUpdates = 0;
  CVxConnectedListeners m_defaultListeners;
  // Gives a registered listener ID its listener component; code 57 with the text otherwise.
  void EnsureListenerExists(VxGameObjectID in_listener, const char* in_pszFunc);
};

extern CVxRegistryMgr* g_pRegistryMgr;


// Positions repository and 3D paths.
class CVxPositionRepository {
 public:
  VXRESULT Init() { return VX_Success; }
  void Term() {}
};

class CVxPathManager {
 public:
  VXRESULT Init(VxUInt32 in_uMaxPaths) {
    m_uMaxPaths = in_uMaxPaths;
    return VX_Success;
  }
  void Term() {}
  void ProcessPathsList(VxUInt32 /*in_uBufferTick*/) {}
  VxUInt32 MaxPaths() const { return m_uMaxPaths; }

 private:
  VxUInt32 m_uMaxPaths = 0;
};
