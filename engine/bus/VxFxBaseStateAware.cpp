#include "bus/VxFxBaseStateAware.h"

#include "base/VxAssert.h"
#include "bus/VxFxBase.h"
#include "bus/VxPluginRTPCSub.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"

CVxFxBaseStateAware::~CVxFxBaseStateAware() {
  if (!m_pData) return;
  TermStateAware();
  VX_ASSERT(m_pData->m_stateChunks.IsEmpty());
  m_pData->m_stateProperties.Term();
  VxDelete(VxMemID_Structure, m_pData);
  m_pData = nullptr;
}

CVxFxBase& CVxFxBaseStateAware::Fx() { return static_cast<CVxFxBase&>(*this); }

bool CVxFxBaseStateAware::EnsureStateData() {
  if (!m_pData) m_pData = VxNew(VxMemID_Structure, FxBaseStateAwareData)();
  return m_pData != nullptr;
}

void CVxFxBaseStateAware::StatePropertiesChanged() {
  if (!m_pData || m_pData->m_stateProperties.IsEmpty() || m_pData->m_stateChunks.IsEmpty()) return;
  const StateProperties& props = m_pData->m_stateProperties;
  for (VxUInt32 i = 0; i < props.Length(); ++i) Fx().SetValueAccumType(props[i].key, props[i].accum);
}

void CVxFxBaseStateAware::UpdateStateParamTargets() {
  StatePropertiesChanged();
  Fx().CalculateProperties();
}

void CVxFxBaseStateAware::NotifyStateParamTargets() { UpdateStateParamTargets(); }

void CVxFxBaseStateAware::PushStateParamUpdate(VxUInt16 in_propertyID, VxUInt8 in_accum, VxUInt32 in_stateGroupID,
                                               VxReal32 in_fOld, VxReal32 in_fNew, bool /*in_bFadeEnded*/) {
  VX_ASSERT(m_pData || !"m_pData");
  VxDeltaMonitorUpdateBrace brace(VxDeltaType_State, Fx().ID());
  for (PluginRTPCSub* p = Fx().FirstInstance(); p; p = p->pNextItem)
    p->UpdateTargetParam(PluginPropertyUpdateType_State, in_stateGroupID, in_propertyID, in_accum, in_fOld, in_fNew);
}

bool CVxFxBaseStateAware::GetStateParamValues(PluginRTPCSub* in_pTarget, VxUInt16 in_propertyID, VxUInt8& out_accum,
                                              VxReal32& io_fValue) const {
  if (!m_pData) return false;
  const VxStatePropertyInfo* pInfo = m_pData->m_stateProperties.Exists(in_propertyID);
  if (!pInfo) return false;
  if (!CVxStateAware::GetStateParamValues(in_pTarget, in_propertyID, pInfo->accum, io_fValue)) return false;
  out_accum = pInfo->accum;
  return true;
}
