#include "bus/VxFxBaseStateAware.h"

#include "bank/VxBankCursor.h"
#include "base/VxAssert.h"
#include "bus/VxPluginRTPCSub.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"

bool VxFxStateValues::Find(VxUInt16 in_propertyID, VxReal32& out_fValue) const {
  for (VxUInt32 i = 0; i < values.Length(); ++i)
    if (values[i].propertyID == in_propertyID) {
      out_fValue = values[i].value;
      return true;
    }
  return false;
}

VxFxStateGroup::~VxFxStateGroup() {
  if (bRegistered && g_pStateMgr) g_pStateMgr->RemoveStateGroupMember(groupID, this);
  for (VxUInt32 i = 0; i < states.Length(); ++i) VxDelete(VxMemID_Structure, states[i]);
  states.Term();
}

VXRESULT VxFxStateGroup::Register() {
  if (!g_pStateMgr || bRegistered) return VX_Success;
  VXRESULT eRes = g_pStateMgr->AddStateGroupMember(groupID, this);
  if (eRes == VX_InvalidStateGroup) {
    VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_UnknownStateGroup, VX::Monitor::ErrorLevel_Error, groupID);
    if (g_pStateMgr->AddStateGroup(groupID) == VX_Success) eRes = g_pStateMgr->AddStateGroupMember(groupID, this);
  }
  if (eRes != VX_Success) return VX_InsufficientMemory;
  bRegistered = true;
  currentState = g_pStateMgr->GetState(groupID);
  return VX_Success;
}

void VxFxStateGroup::StateChanged(VxUInt32 in_groupID, VxUInt32 in_stateID, VxInt32 /*in_iTransitionMs*/) {
  // A group removed from the manager unlinks this member first and announces no state: leaving
  // it again later finds nothing to remove.
  if (pOwner) pOwner->SetGroupState(in_groupID, in_stateID);
}

const VxFxStateValues* VxFxStateGroup::Current() const {
  if (currentState == 0) return nullptr;
  for (VxUInt32 i = 0; i < states.Length(); ++i)
    if (states[i]->stateID == currentState) return states[i];
  return nullptr;
}

bool CVxFxBaseStateAware::EnsureStateData() {
  if (!m_pData) m_pData = VxNew(VxMemID_Structure, FxBaseStateAwareData);
  return m_pData != nullptr;
}

void CVxFxBaseStateAware::TermStateAware() {
  if (!m_pData) return;
  for (VxUInt32 i = 0; i < m_pData->groups.Length(); ++i) VxDelete(VxMemID_Structure, m_pData->groups[i]);
  m_pData->groups.Term();
  m_pData->props.Term();
  VxDelete(VxMemID_Structure, m_pData);
  m_pData = nullptr;
}

VXRESULT CVxFxBaseStateAware::ReadStateChunk(VX::VxBankCursor& io_cursor) {
  const VxUInt32 uNumProps = io_cursor.ReadVariableSize();
  if (io_cursor.Failed() || !io_cursor.Expect(uNumProps, 3)) return VX_BankReadError;
  if (uNumProps) {
    if (!EnsureStateData() || m_pData->props.Reserve(uNumProps) != VX_Success) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < uNumProps; ++i) {
      const VxUInt16 propID = (VxUInt16)io_cursor.ReadVariableSize();
      const VxUInt8 accum = io_cursor.Read<VxUInt8>();
      const VxUInt8 inDb = io_cursor.Read<VxUInt8>();
      if (io_cursor.Failed()) return VX_BankReadError;
      VxStatePropertyInfo* p = m_pData->props.Set(propID);
      if (!p) return VX_InsufficientMemory;
      p->accum = accum;
      p->bInDb = inDb != 0;
    }
  }
  const VxUInt32 uNumGroups = io_cursor.ReadVariableSize();
  if (io_cursor.Failed() || !io_cursor.Expect(uNumGroups, 6)) return VX_BankReadError;
  if (uNumGroups == 0) {
    if (uNumProps) StatePropertiesChanged();
    return VX_Success;
  }
  if (!EnsureStateData() || m_pData->groups.Reserve(uNumGroups) != VX_Success) return VX_InsufficientMemory;
  for (VxUInt32 g = 0; g < uNumGroups; ++g) {
    const VxUInt32 groupID = io_cursor.Read<VxUInt32>();
    const VxUInt8 syncType = io_cursor.Read<VxUInt8>();
    const VxUInt32 uNumStates = io_cursor.ReadVariableSize();
    if (io_cursor.Failed() || !io_cursor.Expect(uNumStates, 5)) return VX_BankReadError;
    VxFxStateGroup* pGroup = VxNew(VxMemID_Structure, VxFxStateGroup)(this);
    if (!pGroup) return VX_InsufficientMemory;
    m_pData->groups.AddLast(pGroup);  // reserved above
    pGroup->groupID = groupID;
    pGroup->syncType = syncType;
    if (pGroup->Register() != VX_Success) return VX_InsufficientMemory;
    if (uNumStates && pGroup->states.Reserve(uNumStates) != VX_Success) return VX_InsufficientMemory;
    for (VxUInt32 s = 0; s < uNumStates; ++s) {
      const VxUInt32 stateID = io_cursor.Read<VxUInt32>();
      const VxUInt8 uNumValues = io_cursor.Read<VxUInt8>();
      if (io_cursor.Failed() || !io_cursor.Expect(uNumValues, 5)) return VX_BankReadError;
      VxFxStateValues* pState = VxNew(VxMemID_Structure, VxFxStateValues);
      if (!pState) return VX_InsufficientMemory;
      pGroup->states.AddLast(pState);
      pState->stateID = stateID;
      if (uNumValues && !pState->values.Resize(uNumValues)) return VX_InsufficientMemory;
      for (VxUInt32 v = 0; v < uNumValues; ++v) pState->values[v].propertyID = io_cursor.Read<VxUInt8>();
      for (VxUInt32 v = 0; v < uNumValues; ++v) pState->values[v].value = io_cursor.Read<VxReal32>();
      if (io_cursor.Failed()) return VX_BankReadError;
    }
  }
  StatePropertiesChanged();
  return VX_Success;
}

bool CVxFxBaseStateAware::GetStateParamValues(PluginRTPCSub* in_pTarget, VxUInt16 in_propertyID, VxUInt8& out_accum,
                                              VxReal32& io_fValue) const {
  if (!m_pData || m_pData->groups.IsEmpty()) return false;
  const VxStatePropertyInfo* pInfo = m_pData->props.Exists(in_propertyID);
  if (!pInfo) return false;
  out_accum = pInfo->accum;
  const VxUInt8 foldAccum = pInfo->accum == 1 ? 2 : pInfo->accum;
  const VxReal32 fBase = PluginRTPCSub::AccumBase(pInfo->accum);
  for (VxUInt32 g = 0; g < m_pData->groups.Length(); ++g) {
    const VxFxStateGroup* pGroup = m_pData->groups[g];
    const VxFxStateValues* pState = pGroup->Current();
    VxReal32 v = fBase;
    if (pState) pState->Find(in_propertyID, v);
    io_fValue = PluginRTPCSub::Accumulate(foldAccum, io_fValue, v);
    if (in_pTarget) in_pTarget->StateAwareParamValue(in_propertyID, pInfo->accum, pGroup->groupID, v);
  }
  return true;
}

bool CVxFxBaseStateAware::SetGroupState(VxUInt32 in_groupID, VxUInt32 in_stateID) {
  if (!m_pData) return false;
  VxFxStateGroup* pGroup = nullptr;
  for (VxUInt32 g = 0; g < m_pData->groups.Length(); ++g)
    if (m_pData->groups[g]->groupID == in_groupID) pGroup = m_pData->groups[g];
  if (!pGroup) return false;
  const VxFxStateValues* pOld = pGroup->Current();
  pGroup->currentState = in_stateID;
  const VxFxStateValues* pNew = pGroup->Current();
  for (VxUInt32 i = 0; i < m_pData->props.Length(); ++i) {
    const VxStatePropertyInfo& info = m_pData->props[i];
    const VxReal32 fBase = PluginRTPCSub::AccumBase(info.accum);
    VxReal32 fOld = fBase, fNew = fBase;
    if (pOld) pOld->Find(info.key, fOld);
    if (pNew) pNew->Find(info.key, fNew);
    if (fOld != fNew) PushStateParamUpdate(info.key, info.accum, in_groupID, fOld, fNew);
  }
  return true;
}
