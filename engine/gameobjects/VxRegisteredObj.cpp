#include "gameobjects/VxRegisteredObj.h"

#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"

CVxRegisteredObj::~CVxRegisteredObj() {
  m_gameSyncScope.RemoveGameSyncScope(VxRTPCKey(this));
  VxDelete(VxMemID_GameObject, m_pListener);
  VxDelete(VxMemID_GameObject, m_pConnected);
  VxDelete(VxMemID_GameObject, m_pObsOcc);
}

CVxListener* CVxRegisteredObj::GetOrCreateListener() {
  if (!m_pListener) m_pListener = VxNew(VxMemID_GameObject, CVxListener(m_id));
  return m_pListener;
}

CVxConnectedListeners* CVxRegisteredObj::GetOrCreateConnectedListeners() {
  if (!m_pConnected) m_pConnected = VxNew(VxMemID_GameObject, CVxConnectedListeners());
  return m_pConnected;
}

CVxEmitterObsOcc* CVxRegisteredObj::GetOrCreateObsOcc() {
  if (!m_pObsOcc) m_pObsOcc = VxNew(VxMemID_GameObject, CVxEmitterObsOcc());
  return m_pObsOcc;
}

void CVxRegisteredObj::MuteGameObject(bool in_bMute, bool /*in_bNotify*/) {
  if (IsMute() == in_bMute) return;
  if (in_bMute) {
    m_uMonitoringMuteSolo |= kMuteBit;
    ++CVxRegistryMgr::g_uMuteGameObjCount;
  } else {
    m_uMonitoringMuteSolo &= ~kMuteBit;
    if (CVxRegistryMgr::g_uMuteGameObjCount) --CVxRegistryMgr::g_uMuteGameObjCount;
  }
  CVxParameterNodeBase::SetMonitoringMuteSoloDirty();
}

void CVxRegisteredObj::SoloGameObject(bool in_bSolo, bool /*in_bNotify*/) {
  if (IsSoloExplicit() == in_bSolo) return;
  const VxUInt32 uImplicit = m_uMonitoringMuteSolo & kImplicitMask;
  if (in_bSolo) {
    m_uMonitoringMuteSolo = (m_uMonitoringMuteSolo & kMuteBit) | kSoloBit | ((uImplicit + 1) & kImplicitMask);
    ++CVxRegistryMgr::g_uSoloGameObjCount;
  } else {
    m_uMonitoringMuteSolo = (m_uMonitoringMuteSolo & kMuteBit) | (uImplicit ? uImplicit - 1 : 0);
    if (CVxRegistryMgr::g_uSoloGameObjCount) --CVxRegistryMgr::g_uSoloGameObjCount;
  }
  CVxParameterNodeBase::SetMonitoringMuteSoloDirty();
}
