#include "gameobjects/VxRegisteredObj.h"

#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"

CVxRegisteredObj::~CVxRegisteredObj() {
  m_gameSyncScope.RemoveGameSyncScope(VxRTPCKey(this));
}

const CVxConnectedListeners* CVxRegisteredObj::GetComponentOrDefault() const {
  if (const CVxConnectedListeners* p = GetConnectedListeners()) return p;
  return CVxConnectedListeners::GetDefault();
}

const VxListenerSet& CVxRegisteredObj::GetListeners() const {
  static const VxListenerSet s_empty;
  const CVxConnectedListeners* p = GetComponentOrDefault();
  return p ? p->GetListeners() : s_empty;
}

VxUInt32 CVxRegisteredObj::GetNumEmitterListenerPairs() const {
  const CVxEmitter* pEmitter = GetEmitter();
  if (!pEmitter) return 0;
  return GetListeners().Length() * pEmitter->GetPosition().GetNumPosition();
}

void CVxRegisteredObj::UpdateBuiltIn(VxBuiltInParam in_eParam) {
  if (in_eParam < BuiltInParam_Max) m_uBuiltInUsed |= 1u << in_eParam;
  CVxEmitter* pEmitter = GetEmitter();
  if (!pEmitter) return;
  CVxVolumeRayComponent* pRays = CreateComponent<CVxVolumeRayComponent>();
  if (!pRays) return;
  if (pRays->SetBuiltInUsage(in_eParam) && pEmitter->IsPositionCached()) return;
  pRays->BuildCachedVolumeRays();
  pEmitter->NotifyPositionUpdated();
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
