#include "gameobjects/VxRegistryMgr.h"

#include "memory/VxMemoryMgr.h"
#include "soundengine/VxSoundEngineReport.h"

CVxRegistryMgr* g_pRegistryMgr = nullptr;

void CVxRegistryMgr::Term() {
  UnregisterAll();
  m_objects.Term();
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
      VxDelete(VxMemID_GameObject, m_objects[i]);
      m_objects.Erase(i);
      return VX_Success;
    }
  }
  return VX_IDNotFound;
}

void CVxRegistryMgr::UnregisterAll() {
  for (VxUInt32 i = 0; i < m_objects.Length(); ++i) VxDelete(VxMemID_GameObject, m_objects[i]);
  m_objects.RemoveAll();
}

VXRESULT CVxRegistryMgr::SetPosition(VxGameObjectID in_id, const VxWorldTransform* in_pPositions, VxUInt32 in_uCount,
                                     VxUInt32, VxUInt8) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) return VX_IDNotFound;
  if (in_uCount > 0) pObj->m_position = in_pPositions[0];
  pObj->m_uNumPositions = in_uCount;
  return VX_Success;
}

VXRESULT CVxRegistryMgr::SetGameObjectScalingFactor(VxGameObjectID in_id, VxReal32 in_fFactor) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) return VX_IDNotFound;
  pObj->m_fScalingFactor = in_fFactor;
  return VX_Success;
}

VXRESULT CVxRegistryMgr::SetDistanceProbe(VxGameObjectID in_listener, VxGameObjectID in_probe) {
  if (!GetObj(in_listener)) return VX_IDNotFound;
  if (in_probe != VX_INVALID_GAME_OBJECT && !GetObj(in_probe)) return VX_IDNotFound;
  return VX_Success;
}
