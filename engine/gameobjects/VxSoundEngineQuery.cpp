/*
 * Answers synchronous questions about game objects, switches, states, events and audio nodes by
 * reading the engine's live data on the calling thread. Functions that go through the registry,
 * the game-sync and state managers, the event index or the nodes hold the global lock while they
 * read, then hand back values rather than pointers. The overloads taking a name hash it and
 * forward to the ID overload, which does the locking. A manager that does not exist yields a
 * fallback result instead of a crash, so the queries can be called while those globals are null.
 */
#include "gameobjects/VxSoundEngineQuery.h"

#include <cstring>

#include "base/VxHash.h"
#include "events/VxEvent.h"
#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "jobs/VxGlobalLock.h"
#include "playback/VxBehavioralCtx.h"  // VxAuxSendValueEx
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace VX {
namespace SoundEngine {
namespace Query {

namespace {

// Null means either an unknown ID or no registry. The pointer carries no reference, so it may be
// used only while the caller still holds the global lock.
CVxRegisteredObj* FindObj(VxGameObjectID in_id) { return g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_id) : nullptr; }

// The audio node of that ID with one reference, released when the holder goes.
class NodeRef {
 public:
  explicit NodeRef(VxUniqueID in_id) : m_p(CVxParameterNodeBase::GetNodePtrAndAddRef(in_id, CVxParameterNodeBase::NodeType_Audio)) {}
  // Callers declare the holder after the lock, so it is destroyed first and the reference is
  // dropped with the lock still held.
  ~NodeRef() {
    if (m_p) m_p->Release();
  }
  // A copy would release the same single reference twice.
  NodeRef(const NodeRef&) = delete;
  NodeRef& operator=(const NodeRef&) = delete;
  // Does no null check: test the holder with its bool conversion first.
  CVxParameterNodeBase* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  CVxParameterNodeBase* m_p;
};

// The stored 4 bytes of a custom property, whichever form it was authored in.
template <class T>
VXRESULT CustomPropertyBytes(VxUniqueID in_nodeID, VxUInt32 in_uPropID, T& out_value) {
  // Keeps the copy below from reading past the stored value or leaving part of out_value unset.
  static_assert(sizeof(T) == sizeof(VxPropValue), "a custom property holds 4 bytes");
  CVxFunctionCritical lock;
  NodeRef node(in_nodeID);
  if (!node) return VX_IDNotFound;
  const VxPropValue* pValue = node->FindCustomProp(in_uPropID);
  // The node exists but lacks the property: a different code from the unknown node, and out_value
  // stays untouched.
  if (!pValue) return VX_PartialSuccess;
  // Copies bits without converting: a property stored as the float 1.0 and read through the
  // VxInt32 overload gives 0x3F800000, that is 1065353216.
  std::memcpy(&out_value, pValue, sizeof(T));
  return VX_Success;
}

}  // namespace

VXRESULT GetPosition(VxGameObjectID in_gameObjectID, VxWorldTransform& out_position) {
  CVxFunctionCritical lock;
  const CVxRegisteredObj* pObj = FindObj(in_gameObjectID);
  const CVxEmitter* pEmitter = pObj ? pObj->GetEmitter() : nullptr;
  // An object registered without an emitter gets the same answer as an unknown ID, and
  // out_position is not written.
  if (!pEmitter) return VX_IDNotFound;
  out_position = pEmitter->GetPosition().GetFirstPositionFixme().position;
  return VX_Success;
}

VXRESULT GetSwitch(VxUniqueID in_switchGroup, VxGameObjectID in_gameObjectID, VxUInt32& out_switch) {
  CVxFunctionCritical lock;
  if (!g_pGameSyncMgr) {
    out_switch = 0;
    return VX_IDNotFound;
  }
  // An unregistered object is not rejected here: the key is then built from a null object and the
  // lookup still runs.
  return g_pGameSyncMgr->GetSwitch(in_switchGroup, VxRTPCKey(FindObj(in_gameObjectID)), out_switch);
}
VXRESULT GetSwitch(const char* in_pszSwitchGroup, VxGameObjectID in_gameObjectID, VxUInt32& out_switch) {
  return GetSwitch(GetIDFromString(in_pszSwitchGroup), in_gameObjectID, out_switch);
}
VXRESULT GetSwitch(const wchar_t* in_pszSwitchGroup, VxGameObjectID in_gameObjectID, VxUInt32& out_switch) {
  return GetSwitch(GetIDFromString(in_pszSwitchGroup), in_gameObjectID, out_switch);
}

VXRESULT GetState(VxUniqueID in_stateGroup, VxUInt32& out_state) {
  CVxFunctionCritical lock;
  if (!g_pStateMgr) {
    out_state = VX_HASH_STATE_NONE;
    return VX_IDNotFound;
  }
  return g_pStateMgr->GetState(in_stateGroup, out_state) ? VX_Success : VX_IDNotFound;
}
VXRESULT GetState(const char* in_pszStateGroup, VxUInt32& out_state) { return GetState(GetIDFromString(in_pszStateGroup), out_state); }
VXRESULT GetState(const wchar_t* in_pszStateGroup, VxUInt32& out_state) {
  return GetState(GetIDFromString(in_pszStateGroup), out_state);
}

// io_uNumSends is the array's capacity on entry and the number written on return. With room for 4
// and 6 sends present, 4 are copied and the result is still VX_Success, so a returned count equal
// to the capacity may mean there are more.
VXRESULT GetGameObjectAuxSendValues(VxGameObjectID in_gameObjectID, VxAuxSendValue* out_aSends, VxUInt32& io_uNumSends) {
  if (!out_aSends || io_uNumSends == 0) return VX_InvalidParameter;
  // Lives outside the locked block so that the copy to the caller's array runs after the lock is
  // released.
  VxAuxSendArray sends;
  {
    CVxFunctionCritical lock;
    const CVxRegisteredObj* pObj = FindObj(in_gameObjectID);
    if (!pObj) return VX_IDNotFound;
    // A registered object without this component reports zero sends and VX_Success.
    if (const CVxConnectedListeners* pListeners = pObj->GetConnectedListeners()) pListeners->GetAuxGains(sends, 1.0f, 0.0f, 0.0f);
  }
  const VxUInt32 uCopy = sends.Length() < io_uNumSends ? sends.Length() : io_uNumSends;
  for (VxUInt32 i = 0; i < uCopy; ++i) {
    out_aSends[i].listenerID = sends[i].listenerID;
    out_aSends[i].auxBusID = sends[i].auxBusID;
    out_aSends[i].fControlValue = sends[i].fControlValue;
  }
  io_uNumSends = uCopy;
  sends.Term();
  return VX_Success;
}

VXRESULT GetGameObjectDryLevelValue(VxGameObjectID in_emitterID, VxGameObjectID in_listenerID, VxReal32& out_fDryLevel) {
  CVxFunctionCritical lock;
  const CVxRegisteredObj* pObj = FindObj(in_emitterID);
  const CVxConnectedListeners* pListeners = pObj ? pObj->GetConnectedListeners() : nullptr;
  if (!pListeners) return VX_IDNotFound;
  out_fDryLevel = pListeners->GetUserGain(in_listenerID);
  return VX_Success;
}

VXRESULT GetObjectObstructionAndOcclusion(VxGameObjectID in_emitterID, VxGameObjectID in_listenerID,
                                          VxReal32& out_fObstruction, VxReal32& out_fOcclusion) {
  CVxFunctionCritical lock;
  const CVxRegisteredObj* pObj = FindObj(in_emitterID);
  const CVxEmitter* pEmitter = pObj ? pObj->GetEmitter() : nullptr;
  if (!pEmitter) return VX_IDNotFound;
  VxGameRayParams ray;
  pEmitter->GetPosition().GetGameRayParams(in_listenerID, 0u, ray);
  out_fObstruction = ray.obstruction;
  out_fOcclusion = ray.occlusion;
  return VX_Success;
}

VXRESULT QueryAudioObjectIDs(VxUniqueID in_eventID, VxUInt32& io_uCount, VxObjectInfo* out_aObjectInfos) {
  // A null array is accepted only together with a count of 0.
  if (io_uCount != 0 && !out_aObjectInfos) return VX_InvalidParameter;
  if (in_eventID == 0) return VX_IDNotFound;
  CVxFunctionCritical lock;
  // The lookup takes a reference on the event, balanced by the Release after the query; any return
  // added between them must release too.
  CVxEvent* pEvent = g_pIndex ? static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(in_eventID)) : nullptr;
  if (!pEvent) return VX_IDNotFound;
  const VXRESULT eRes = pEvent->QueryAudioObjectIDs(io_uCount, out_aObjectInfos);
  pEvent->Release();
  return eRes;
}
VXRESULT QueryAudioObjectIDs(const char* in_pszEventName, VxUInt32& io_uCount, VxObjectInfo* out_aObjectInfos) {
  return QueryAudioObjectIDs(GetIDFromString(in_pszEventName), io_uCount, out_aObjectInfos);
}
VXRESULT QueryAudioObjectIDs(const wchar_t* in_pszEventName, VxUInt32& io_uCount, VxObjectInfo* out_aObjectInfos) {
  return QueryAudioObjectIDs(GetIDFromString(in_pszEventName), io_uCount, out_aObjectInfos);
}

VXRESULT GetPositioningInfo(VxUniqueID in_audioNodeID, VxPositioningInfo& out_info) {
  CVxFunctionCritical lock;
  NodeRef node(in_audioNodeID);
  if (!node) return VX_IDNotFound;
  return node->GetStatic3DParams(out_info);
}

VXRESULT GetActiveGameObjects(GameObjectIDArray& io_gameObjects) {
  CVxFunctionCritical lock;
  // Appends to the caller's array without clearing it. If it cannot grow, the IDs already appended
  // stay and VX_InsufficientMemory comes back; without a registry the array is unchanged and the
  // result is VX_Success.
  return g_pRegistryMgr ? g_pRegistryMgr->GetActiveGameObjects(io_gameObjects) : VX_Success;
}

bool GetIsGameObjectActive(VxGameObjectID in_gameObjectID) {
  CVxFunctionCritical lock;
  return g_pRegistryMgr && g_pRegistryMgr->IsGameObjectActive(in_gameObjectID);
}

VXRESULT GetMaxRadius(GameObjDstArray& io_radii) {
  CVxFunctionCritical lock;
  return CVxURenderer::GetMaxRadius(io_radii);
}

VxReal32 GetMaxRadius(VxGameObjectID in_gameObjectID) {
  CVxFunctionCritical lock;
  return CVxURenderer::GetMaxRadius(in_gameObjectID);
}

// The playing manager has a lock of its own: these three take no global lock.
VxUniqueID GetEventIDFromPlayingID(VxPlayingID in_playingID) {
  return g_pPlayingMgr ? g_pPlayingMgr->GetEventIDFromPlayingID(in_playingID) : 0;
}

VxGameObjectID GetGameObjectFromPlayingID(VxPlayingID in_playingID) {
  return g_pPlayingMgr ? g_pPlayingMgr->GetGameObjectFromPlayingID(in_playingID) : VX_INVALID_GAME_OBJECT;
}

VXRESULT GetPlayingIDsFromGameObject(VxGameObjectID in_gameObjectID, VxUInt32& io_uCount, VxPlayingID* out_aPlayingIDs) {
  // Without a playing manager io_uCount keeps the caller's value, so check the result before using
  // it.
  return g_pPlayingMgr ? g_pPlayingMgr->GetPlayingIDsFromGameObject(in_gameObjectID, io_uCount, out_aPlayingIDs) : VX_Fail;
}

// The overload chosen decides only how the 4 bytes are read; nothing checks it against the
// property's authored form.
VXRESULT GetCustomPropertyValue(VxUniqueID in_audioNodeID, VxUInt32 in_uPropID, VxInt32& out_iValue) {
  return CustomPropertyBytes(in_audioNodeID, in_uPropID, out_iValue);
}
VXRESULT GetCustomPropertyValue(VxUniqueID in_audioNodeID, VxUInt32 in_uPropID, VxReal32& out_fValue) {
  return CustomPropertyBytes(in_audioNodeID, in_uPropID, out_fValue);
}

}  // namespace Query
}  // namespace SoundEngine
}  // namespace VX
