#include "gamesync/VxGameSyncMgr.h"

VxInt32 CVxGameSyncMgr::Find(const VxGameSyncID& in_id, const VxRTPCKey& in_key) const {
  for (VxUInt32 i = 0; i < m_values.Length(); ++i)
    if (m_values[i].id == in_id && m_values[i].key == in_key) return (VxInt32)i;
  return -1;
}

VXRESULT CVxGameSyncMgr::SetGameSyncValue(const VxGameSyncID& in_id, const VxRTPCKey& in_key, VxReal32 in_fValue) {
  const VxInt32 i = Find(in_id, in_key);
  if (i >= 0) {
    m_values[(VxUInt32)i].fValue = in_fValue;
    return VX_Success;
  }
  Value* p = m_values.AddLast();
  if (!p) return VX_InsufficientMemory;
  p->id = in_id;
  p->key = in_key;
  p->fValue = in_fValue;
  return VX_Success;
}

VXRESULT CVxGameSyncMgr::SetGameParameterValue(VxUInt32 in_rtpcID, const VxRTPCKey& in_key, VxReal32 in_fValue,
                                               const VxGameSyncTransitionParams*, VxValueMeaning, bool) {
  return SetGameSyncValue(VxGameSyncID(VxGameSyncType_GameParameter, in_rtpcID), in_key, in_fValue);
}

VXRESULT CVxGameSyncMgr::UnsetGameParameterValue(VxUInt32 in_rtpcID, const VxRTPCKey& in_key,
                                                 const VxGameSyncTransitionParams* in_pTransition) {
  return UnsetGameSyncValue(VxGameSyncID(VxGameSyncType_GameParameter, in_rtpcID), in_key, in_pTransition, true);
}

VXRESULT CVxGameSyncMgr::UnsetGameParameterValues(const VxRTPCKey& in_key) {
  return UnsetGameSyncTypeValues(VxGameSyncType_GameParameter, in_key);
}

VXRESULT CVxGameSyncMgr::SetSwitch(VxUInt32 in_group, const VxRTPCKey& in_key, VxUInt32 in_state) {
  const VxGameSyncID id(VxGameSyncType_Switch, in_group);
  if (!id.IsValid()) return VX_InvalidSwitchType;
  return SetGameSyncValue(id, in_key, (VxReal32)in_state);
}

VXRESULT CVxGameSyncMgr::UnsetValuesMatching(const VxGameSyncID& in_id, const VxRTPCKey& in_key) {
  for (VxUInt32 i = m_values.Length(); i-- > 0;) {
    const Value& v = m_values[i];
    if (v.id == in_id && (!in_key.GameObj() || v.key.GameObj() == in_key.GameObj())) m_values.Erase(i);
  }
  return VX_Success;
}

VXRESULT CVxGameSyncMgr::UnsetGameSyncValue(const VxGameSyncID& in_id, const VxRTPCKey& in_key,
                                            const VxGameSyncTransitionParams*, bool) {
  const VxInt32 i = Find(in_id, in_key);
  if (i >= 0) m_values.Erase((VxUInt32)i);
  return VX_Success;
}

VXRESULT CVxGameSyncMgr::UnsetGameSyncTypeValues(VxGameSyncType in_eType, const VxRTPCKey& in_key) {
  for (VxUInt32 i = m_values.Length(); i-- > 0;)
    if (m_values[i].id.eType == in_eType && m_values[i].key == in_key) m_values.Erase(i);
  return VX_Success;
}

bool CVxGameSyncMgr::GetValue(const VxGameSyncID& in_id, const VxRTPCKey& in_key, VxReal32& out_fValue) const {
  const VxInt32 i = Find(in_id, in_key);
  if (i < 0) return false;
  out_fValue = m_values[(VxUInt32)i].fValue;
  return true;
}

bool CVxGameSyncMgr::SetDefaultGameSyncValue(const VxGameSyncID& in_id, VxReal32 in_fValue) {
  for (VxUInt32 i = 0; i < m_defaults.Length(); ++i)
    if (m_defaults[i].id == in_id) {
      m_defaults[i].fValue = in_fValue;
      return true;
    }
  return m_defaults.AddLast(Default{in_id, in_fValue}) != nullptr;
}

bool CVxGameSyncMgr::GetDefaultGameSyncValue(const VxGameSyncID& in_id, VxReal32& out_fValue) const {
  for (VxUInt32 i = 0; i < m_defaults.Length(); ++i)
    if (m_defaults[i].id == in_id) {
      out_fValue = m_defaults[i].fValue;
      return true;
    }
  return false;
}

VXRESULT CVxGameSyncMgr::SetGameParameterInterpolation(VxUInt32 /*in_id*/, const VxTransitionRamping& /*in_ramping*/) {
  return VX_Success;
}

VXRESULT CVxGameSyncMgr::BindGameParameterToBuiltIn(VxUInt32 /*in_id*/, VxUInt32 /*in_eBuiltIn*/) { return VX_Success; }

VXRESULT CVxGameSyncMgr::BindGameSyncTo(const VxGameSyncID& /*in_from*/, const VxGameSyncID& /*in_to*/,
                                        const VxRTPCGraphPointInteger* in_paPoints, VxUInt32 in_uNumPoints) {
  if (!in_paPoints || in_uNumPoints == 0) return VX_InvalidParameter;
  ++m_uBindings;
  return VX_Success;
}
