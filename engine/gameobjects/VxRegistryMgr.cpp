#include "gameobjects/VxRegistryMgr.h"

#include <cstring>

#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxSoundEngineReport.h"

CVxRegistryMgr* g_pRegistryMgr = nullptr;
VxUInt32 CVxRegistryMgr::g_uSoloGameObjCount = 0;
VxUInt32 CVxRegistryMgr::g_uMuteGameObjCount = 0;

void CVxRegistryMgr::ResetMonitoringMuteSolo() {
  g_uSoloGameObjCount = 0;
  g_uMuteGameObjCount = 0;
  CVxParameterNodeBase::SetMonitoringMuteSoloDirty();
}

void CVxRegistryMgr::ClearMonitoringSoloMuteGameObj() {
  for (VxUInt32 i = 0; i < m_objects.Length(); ++i) {
    m_objects[i]->MuteGameObject(false, false);
    m_objects[i]->SoloGameObject(false, false);
  }
}

void CVxRegistryMgr::Term() {
  UnregisterAll();
  m_objects.Term();
  m_defaultListeners.Term();
}

CVxRegisteredObj* CVxRegistryMgr::GetObj(VxGameObjectID in_id) const {
  for (VxUInt32 i = 0; i < m_objects.Length(); ++i)
    if (m_objects[i]->ID() == in_id) return m_objects[i];
  return nullptr;
}

CVxRegisteredObj* CVxRegistryMgr::GetAndValidateGameObjEmitter(VxGameObjectID in_id, VxPlayingID in_playingID,
                                                               VxUniqueID in_eventID, const char* in_pszFunc) {
  if (in_id == VX_INVALID_GAME_OBJECT) return nullptr;
  CVxRegisteredObj* pObj = GetObj(in_id);
  const VX::Monitor::MsgContext ctx(in_playingID, in_id, in_eventID);
  if (!pObj) {
    VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_UnknownGameObject, VX::Monitor::ErrorLevel_Error, in_pszFunc, ctx);
    return nullptr;
  }
  if (!pObj->HasEmitter()) {
    VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_GameObjectIsNotEmitter, VX::Monitor::ErrorLevel_Error, in_pszFunc,
                                        ctx);
    return nullptr;
  }
  return pObj;
}

VXRESULT CVxRegistryMgr::RegisterObject(VxGameObjectID in_id, const char*) {
  if (GetObj(in_id)) return VX_Success;
  CVxRegisteredObj* pObj = VxNew(VxMemID_GameObject, CVxRegisteredObj(in_id));
  if (!pObj) return VX_InsufficientMemory;
  if (!m_objects.AddLast(pObj)) {
    VxDelete(VxMemID_GameObject, pObj);
    return VX_InsufficientMemory;
  }
  return VX_Success;
}

VXRESULT CVxRegistryMgr::UnregisterObject(VxGameObjectID in_id) {
  for (VxUInt32 i = 0; i < m_objects.Length(); ++i) {
    if (m_objects[i]->ID() == in_id) {
      // The engine-wide counts must not keep an object that is gone.
      m_objects[i]->SoloGameObject(false, true);
      m_objects[i]->MuteGameObject(false, true);
      VxDelete(VxMemID_GameObject, m_objects[i]);
      m_objects.Erase(i);
      return VX_Success;
    }
  }
  return VX_IDNotFound;
}

void CVxRegistryMgr::UnregisterAll() {
  for (VxUInt32 i = 0; i < m_objects.Length(); ++i) {
    m_objects[i]->SoloGameObject(false, true);
    m_objects[i]->MuteGameObject(false, true);
    VxDelete(VxMemID_GameObject, m_objects[i]);
  }
  m_objects.RemoveAll();
}

VXRESULT CVxRegistryMgr::SetPosition(VxGameObjectID in_id, const VxWorldTransform* in_pPositions, VxUInt32 in_uCount,
                                     VxUInt32, VxUInt8 in_uFlags) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) return VX_IDNotFound;
  if (in_uCount > 0) pObj->m_position = in_pPositions[0];
  pObj->m_uNumPositions = in_uCount;
  // With the listener bit, the object's listener (when it is one) takes the first transform.
  if ((in_uFlags & 2) && in_uCount > 0 && pObj->GetListener()) pObj->GetListener()->SetTransform(in_pPositions[0]);
  return VX_Success;
}

VXRESULT CVxRegistryMgr::SetGameObjectScalingFactor(VxGameObjectID in_id, VxReal32 in_fFactor) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) return VX_IDNotFound;
  pObj->m_fScalingFactor = in_fFactor;
  if (pObj->GetListener()) pObj->GetListener()->SetScalingFactor(in_fFactor);
  return VX_Success;
}

VXRESULT CVxRegistryMgr::SetDistanceProbe(VxGameObjectID in_listener, VxGameObjectID in_probe) {
  CVxRegisteredObj* pObj = GetObj(in_listener);
  if (!pObj) return VX_IDNotFound;
  if (in_probe != VX_INVALID_GAME_OBJECT && !GetObj(in_probe)) return VX_IDNotFound;
  if (CVxListener* pListener = pObj->GetOrCreateListener()) pListener->SetDistanceProbe(in_probe);
  return VX_Success;
}

namespace {
void PostUnknown(VxGameObjectID in_id, const char* in_pszFunc) {
  VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_UnknownGameObject, VX::Monitor::ErrorLevel_Error, in_pszFunc,
                                      VX::Monitor::MsgContext(0, in_id));
}
}  // namespace

void CVxRegistryMgr::EnsureListenerExists(VxGameObjectID in_listener, const char* in_pszFunc) {
  CVxRegisteredObj* pObj = GetObj(in_listener);
  if (!pObj)
    PostUnknown(in_listener, in_pszFunc);
  else
    pObj->GetOrCreateListener();  // a failure only leaves it without listener data
}

void CVxRegistryMgr::UpdateListeners(VxGameObjectID in_id, const VxListenerSet& in_set, VxUInt32 in_eOperation) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) {
    PostUnknown(in_id, "");  // the active-listeners record has no API text
    return;
  }
  CVxConnectedListeners* pConnected = pObj->GetOrCreateConnectedListeners();
  if (!pConnected) return;
  if (in_eOperation == VxListenerOp_Set || in_eOperation == VxListenerOp_Add)
    for (VxUInt32 i = 0; i < in_set.Length(); ++i) EnsureListenerExists(in_set[i], "");
  pConnected->Update(in_set, in_eOperation);
}

void CVxRegistryMgr::UpdateDefaultListeners(const VxListenerSet& in_set, VxUInt32 in_eOperation) {
  if (in_eOperation != VxListenerOp_Remove)
    for (VxUInt32 i = 0; i < in_set.Length(); ++i) EnsureListenerExists(in_set[i], "");
  m_defaultListeners.Update(in_set, in_eOperation);
}

void CVxRegistryMgr::ResetListenersToDefault(VxGameObjectID in_id) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) {
    PostUnknown(in_id, "ResetListenersToDefault");
    return;
  }
  if (CVxConnectedListeners* pConnected = pObj->GetConnectedListeners()) pConnected->ResetToDefault();
}

void CVxRegistryMgr::SetGameObjectAuxSendValues(VxGameObjectID in_id, const VxAuxSendValue* in_pValues,
                                                VxUInt32 in_uCount) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) {
    PostUnknown(in_id, "SetGameObjectAuxSend");
    return;
  }
  CVxConnectedListeners* pConnected = pObj->GetOrCreateConnectedListeners();
  if (!pConnected) return;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    VxAuxSendValue v;
    memcpy(&v, &in_pValues[i], sizeof(v));
    if (v.listenerID != VX_INVALID_GAME_OBJECT) EnsureListenerExists(v.listenerID, "SetGameObjectAuxSendValues");
  }
  pConnected->SetAuxGains(in_pValues, in_uCount);
}

void CVxRegistryMgr::SetGameObjectOutputBusVolume(VxGameObjectID in_emitter, VxGameObjectID in_listener,
                                                  VxReal32 in_fGain) {
  CVxRegisteredObj* pObj = GetObj(in_emitter);
  if (!pObj) {
    PostUnknown(in_emitter, "SetGameObjectOutputBusVolume");
    return;
  }
  CVxConnectedListeners* pConnected = pObj->GetOrCreateConnectedListeners();
  if (!pConnected) return;
  if (in_listener != VX_INVALID_GAME_OBJECT) EnsureListenerExists(in_listener, "SetGameObjectOutputBusVolume");
  pConnected->SetUserGain(in_listener, in_fGain);  // stored even toward an unregistered listener
}

VXRESULT CVxRegistryMgr::SetObjectObstructionAndOcclusion(VxGameObjectID in_emitter, VxGameObjectID in_listener,
                                                          VxReal32 in_fObstruction, VxReal32 in_fOcclusion) {
  VxObstructionOcclusionValues v;
  v.obstruction = in_fObstruction;
  v.occlusion = in_fOcclusion;
  CVxRegisteredObj* pObj = GetObj(in_emitter);
  if (!pObj) {
    PostUnknown(in_emitter, "SetObjectObstructionAndOcclusion");
    return VX_Fail;
  }
  EnsureListenerExists(in_listener, "SetObjectObstructionAndOcclusion");
  CVxEmitterObsOcc* pStore = pObj->GetOrCreateObsOcc();
  return pStore ? pStore->Set(in_listener, &v, 1) : VX_Fail;
}

VXRESULT CVxRegistryMgr::SetMultipleObstructionAndOcclusion(VxGameObjectID in_emitter, VxGameObjectID in_listener,
                                                            const VxObstructionOcclusionValues* in_pValues,
                                                            VxUInt32 in_uCount) {
  CVxRegisteredObj* pObj = GetObj(in_emitter);
  if (!pObj) {
    PostUnknown(in_emitter, "SetMultipleObstructionAndOcclusion");
    return VX_Fail;
  }
  EnsureListenerExists(in_listener, "SetMultipleObstructionAndOcclusion");
  CVxEmitterObsOcc* pStore = pObj->GetOrCreateObsOcc();
  return pStore ? pStore->Set(in_listener, in_pValues, in_uCount) : VX_Fail;
}

CVxPositionRepository::Entry* CVxPositionRepository::Find(VxPlayingID in_playingID, const void* in_pSource) {
  for (VxUInt32 i = 0; i < m_uNum; ++i)
    if (m_entries[i].playingID == in_playingID && (!in_pSource || m_entries[i].pSource == in_pSource)) return &m_entries[i];
  return nullptr;
}

void CVxPositionRepository::AddSource(VxPlayingID in_playingID, const void* in_pSource) {
  VxAutoLock<CVxLock> lock(m_lock);
  if (Find(in_playingID, in_pSource) || m_uNum >= kMaxSources) return;
  Entry& e = m_entries[m_uNum++];
  e = Entry();
  e.playingID = in_playingID;
  e.pSource = in_pSource;
  e.fRate = 1.0f;
  e.eBufferingStatus = VX_Success;
}

void CVxPositionRepository::RemoveSource(VxPlayingID in_playingID, const void* in_pSource) {
  VxAutoLock<CVxLock> lock(m_lock);
  Entry* p = Find(in_playingID, in_pSource);
  if (!p) return;
  *p = m_entries[--m_uNum];
}

void CVxPositionRepository::SetRate(VxPlayingID in_playingID, const void* in_pSource, VxReal32 in_fRate) {
  VxAutoLock<CVxLock> lock(m_lock);
  if (Entry* p = Find(in_playingID, in_pSource)) p->fRate = in_fRate;
}

void CVxPositionRepository::UpdatePositionInfo(VxPlayingID in_playingID, const VxBufferPosInformation& in_info,
                                               const void* in_pSource) {
  VxAutoLock<CVxLock> lock(m_lock);
  if (Entry* p = Find(in_playingID, in_pSource)) {
    p->posInfo = in_info;
    p->bHasPosition = true;
  }
}

void CVxPositionRepository::UpdateBufferingInfo(VxPlayingID in_playingID, const void* in_pSource,
                                                VxInt32 in_iBufferingMs, VXRESULT in_eStatus) {
  VxAutoLock<CVxLock> lock(m_lock);
  if (Entry* p = Find(in_playingID, in_pSource)) {
    p->iBufferingMs = in_iBufferingMs;
    p->eBufferingStatus = in_eStatus;
  }
}

bool CVxPositionRepository::GetEntry(VxPlayingID in_playingID, const void* in_pSource, Entry& out_entry) {
  VxAutoLock<CVxLock> lock(m_lock);
  const Entry* p = Find(in_playingID, in_pSource);
  if (!p) return false;
  out_entry = *p;
  return true;
}
