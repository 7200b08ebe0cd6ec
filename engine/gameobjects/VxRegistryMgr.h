// CVxRegistryMgr: the registered game objects, their positions, listeners and sends. Touched only
// under the global lock (audio thread frame jobs, full-queue drains, synchronous queries).
#pragma once

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "events/VxAction.h"  // VexloObjectIDext
#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxPositionRepository.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "lower/VxPipelineBuffer.h"

// Which parts of an object a position call moves (SetPosition's flags).
enum VxSetPositionFlags : VxUInt8 {
  VxSetPositionFlags_Emitter = 1,
  VxSetPositionFlags_Listener = 2,
  VxSetPositionFlags_Default = VxSetPositionFlags_Emitter | VxSetPositionFlags_Listener,
};

class CVxRegistryMgr {
 public:
  CVxRegistryMgr() {}
  ~CVxRegistryMgr() { Term(); }
  // Sizes the active-emitter set to 128 buckets (VX_InsufficientMemory when it cannot).
  VXRESULT Init();
  // Unregisters every object, the transport object included, and frees the tables.
  void Term();

  // The authoring tool's preview object, kept by UnregisterAll.
  static constexpr VxGameObjectID kTransportGameObject = 0xFFFFFFFFFFFFFFFEull;

  // The registered object, or null. Does not allocate or lock.
  CVxRegisteredObj* GetObj(VxGameObjectID in_id) const;
  // The registered object with one more reference (the caller releases it), or null.
  CVxRegisteredObj* GetObjAndAddref(VxGameObjectID in_id) const;
  // The object, or null after posting code 57 (not registered) with the text as function name;
  // an object without emitter posts code 60 and is still returned.
  CVxRegisteredObj* GetAndValidateGameObjEmitter(VxGameObjectID in_id, VxPlayingID in_playingID, VxUniqueID in_eventID,
                                                 const char* in_pszFunc);

  // Allocates the object with its emitter at the default position (memory category 4) and posts
  // its registration with the name. Registering an ID twice keeps the object and posts the new
  // name. VX_Fail when memory is short (nothing kept).
  VXRESULT RegisterObject(VxGameObjectID in_id, const char* in_pszName);
  // Takes the object out of the table and releases the registry's reference: it dies at once
  // unless something else holds it. VX_IDNotFound for an unknown ID.
  VXRESULT UnregisterObject(VxGameObjectID in_id);
  // Every object but the transport object and the kept IDs.
  void UnregisterAll(const VxListenerSet* in_pKeep = nullptr);
  // VX_Fail for an object that is not registered.
  // Flags: bit 0 the emitter takes the positions, bit 1 the listener the first one. Success
  // whenever the ID is known. The transforms get the channel mask 0x3FF3F.
  VXRESULT SetPosition(VxGameObjectID in_id, const VxWorldTransform* in_pPositions, VxUInt32 in_uCount,
                       VxUInt32 in_eMultiPositionType, VxUInt8 in_uFlags);
  VXRESULT SetPosition(VxGameObjectID in_id, const VxChannelEmitter* in_pPositions, VxUInt32 in_uCount,
                       VxUInt32 in_eMultiPositionType, VxUInt8 in_uFlags);
  // The same from queued records of 56 bytes (transform, channel mask, padding), read unaligned.
  VXRESULT SetPositionItems(VxGameObjectID in_id, const void* in_pItems, VxUInt32 in_uCount, VxUInt32 in_eMultiPositionType,
                            VxUInt8 in_uFlags);
  VXRESULT SetGameObjectScalingFactor(VxGameObjectID in_id, VxReal32 in_fFactor);
  VXRESULT SetDistanceProbe(VxGameObjectID in_listener, VxGameObjectID in_probe);
  // Refreshes the dirty emitters of listener owners, then those of active objects.
  void UpdateGameObjectPositions();
  // Marks dirty every emitter that sends to one of the listeners that moved.
  void NotifyListenerPosChanged(const VxListenerSet& in_moved);

  // ---- Active objects (from the objects' reference counts) ----
  void RegisterObjectAsActive(CVxGameObject* in_pObj);
  void UnregisterObjectAsActive(CVxGameObject* in_pObj);
  bool IsEmitterActive(const CVxEmitter* in_pEmitter) const;
  VxUInt32 NumActiveEmitters() const { return m_uNumActive; }
  VxUInt32 NumActiveBuckets() const { return m_uActiveBuckets; }
  VxUInt32 NumTableBuckets() const { return m_uBuckets; }

  // ---- Switch history ----
  static VxSwitchHistItem GetSwitchHistItem(CVxRegisteredObj* in_pObj, VxUInt32 in_nodeID);
  static VXRESULT SetSwitchHistItem(CVxRegisteredObj* in_pObj, VxUInt32 in_nodeID, const VxSwitchHistItem& in_item);
  static VXRESULT ClearSwitchHist(VxUInt32 in_nodeID, CVxRegisteredObj* in_pObj);
  static VXRESULT SetSwitchDormant(CVxRegisteredObj* in_pObj, VxUInt32 in_nodeID, VxUInt32 in_switch);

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
  // VX_Fail for an unregistered ID (nothing posted); else the object's mark, VX_Success.
  VXRESULT MonitoringMuteGameObj(VxGameObjectID in_id, bool in_bMute, bool in_bNotify);
  VXRESULT MonitoringSoloGameObj(VxGameObjectID in_id, bool in_bSolo, bool in_bNotify);
  // Unsolo, then unmute, both with notification.
  void ClearSoloMuteGameObj(VxGameObjectID in_id);
  // After listener relations changed: while some object is soloed, every implicit solo is cleared
  // and propagated again from the explicitly soloed objects (table order). Sets the dirty flag.
  void RefreshImplicitSolos(bool in_bNotify);

  // ---- Profiler statistics (audio thread; built only while a sink watches the type) ----
  // Item 22: the sends of every connected-listeners component that overrides a default.
  void PostEnvironmentStats();
  // Item 23: listeners (probe, configuration, spatialisation, speaker gains) and emitters' sets.
  void PostListenerStats();
  // Item 24: the obstruction and occlusion of every cached ray but the hooked duplicates.
  void PostObsOccStats();
  // The profiler's tick: each item whose type bit the filter has.
  void PostMonitoringStats(VxUInt64 in_uNotifFilter);
  // The parameter-delta recap: output-bus volumes other than 1 of each emitter with its own
  // connected-listeners component.
  void RecapParamDelta();

  VxUInt32 NumObjects() const { return m_uCount; }
  VxUInt32 NumRegisteredObject() const { return m_uCount; }
  bool IsGameObjectRegistered(VxGameObjectID in_id) const { return GetObj(in_id) != nullptr; }
  // Registered and held by more than the registry (or, for the table's objects, active).
  bool IsGameObjectActive(VxGameObjectID in_id) const {
    const CVxRegisteredObj* p = GetObj(in_id);
    return p && p->IsActive();
  }
  // Appends the ID of every active registered object in table order. VX_InsufficientMemory when
  // an append fails (those appended stay). Allocates through the array.
  template <class Array>
  VXRESULT GetActiveGameObjects(Array& io_ids) const {
    VXRESULT eRes = VX_Success;
    ForEach([&](CVxRegisteredObj* in_p) {
      if (eRes == VX_Success && in_p->IsActive() && !io_ids.AddLast(in_p->ID())) eRes = VX_InsufficientMemory;
    });
    return eRes;
  }
  // The object's component of that kind, or null when the ID or the component is missing.
  template <class T>
  T* GetGameObjComponent(VxGameObjectID in_id) const {
    CVxRegisteredObj* p = GetObj(in_id);
    return p ? p->GetComponent<T>() : nullptr;
  }
  // The same, created when missing; null for an unregistered ID or a failed creation.
  template <class T>
  T* CreateGameObjComponent(VxGameObjectID in_id) {
    CVxRegisteredObj* p = GetObj(in_id);
    return p ? p->CreateComponent<T>() : nullptr;
  }
  // EnsureListenerExists for each ID, naming no function in code 57.
  void EnsureListenersExist(const VxListenerSet& in_listeners);

  // ---- Nodes holding an override valid for every game object ----
  typedef VxArray<VexloObjectIDext, const VexloObjectIDext&, VxArrayAllocatorNoAlign<VxMemID_Object>> ModifiedNodeList;
  // Lists the node once (VX_Fail when the list cannot grow). Allocates (category 0).
  VXRESULT SetNodeIDAsModified(VxUniqueID in_nodeID, bool in_bIsBus);
  const ModifiedNodeList& GetModifiedElementList() const { return m_modifiedNodes; }

  // ---- Attenuation preview on the transport object (authoring tool) ----
  // distance, emitter angle, obstruction, occlusion, diffraction, transmission loss.
  struct AttenuationPreviewTransport {
    VxReal32 fDistance = 0.0f, fEmitterAngle = 0.0f, fObstruction = 0.0f, fOcclusion = 0.0f, fDiffraction = 0.0f,
             fTransmissionLoss = 0.0f;
  };
  // Stores the values; a registered transport object builds its rays from them alone (its API
  // rays off) and refreshes its emitter at once. May allocate (the volume-ray component).
  void SetAttenuationPreview(VxReal32 in_fDistance, VxReal32 in_fEmitterAngle, VxReal32 in_fObstruction,
                             VxReal32 in_fOcclusion, VxReal32 in_fDiffraction, VxReal32 in_fTransmissionLoss);
  // Zeroes them; the transport object builds its API rays again.
  void ResetAttenuationPreview();
  const AttenuationPreviewTransport& GetAttenuationPreview() const { return m_preview; }
  // The preview's ray: one ray of category 0x10 toward the transport listener, built from the
  // stored values.
  static void TransportBuildRaysHook(CVxGameObject* in_pObj, VxRayBuilder& io_builder);
  VxUInt32 GetPositionUpdateCount() const { return m_uPositionUpdates; }
  // Visits every registered object in table order (the visitor must not change the table).
  template <class F>
  void ForEach(F in_f) const {
    for (VxUInt32 b = 0; b < m_uBuckets; ++b)
      for (CVxRegisteredObj* p = m_ppBuckets[b]; p; p = p->pNextInTable) in_f(p);
  }

 private:
  // The object's emitter is dirty and forgets its values toward listeners it no longer has.
  void ListenersChanged(CVxRegisteredObj* in_pObj);
  bool Insert(CVxRegisteredObj* in_pObj);
  void RemoveFromTable(CVxRegisteredObj* in_pObj);
  bool GrowActive();
  VxUInt32 ActiveBucket(const CVxEmitter* in_p) const;
  CVxRegisteredObj** m_ppBuckets = nullptr;  // owns, category 4
  VxUInt32 m_uBuckets = 0;
  VxUInt32 m_uCount = 0;
  CVxEmitter** m_ppActive = nullptr;  // owns, category 4; chained by CVxEmitter::pNextItemActive
  VxUInt32 m_uActiveBuckets = 0;
  VxUInt32 m_uNumActive = 0;
  VxUInt32 m_uPositionUpdates = 0;
  ModifiedNodeList m_modifiedNodes;
  static AttenuationPreviewTransport m_preview;
  void RefreshTransportRays(bool in_bPreview);
  // Gives a registered listener ID its listener component; code 57 with the text otherwise.
  void EnsureListenerExists(VxGameObjectID in_listener, const char* in_pszFunc);
};

extern CVxRegistryMgr* g_pRegistryMgr;

