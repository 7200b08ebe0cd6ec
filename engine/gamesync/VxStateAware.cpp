#include "gamesync/VxStateAware.h"

#include "gamesync/VxTransitionManager.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"

VxStateGroupChunk::VxStateGroupChunk(CVxStateAware* in_pOwner, VxUInt32 in_group)
    : m_ulStateGroup(in_group), m_pOwner(in_pOwner) {}

namespace {
constexpr VxUInt32 kDeltaReasonState = 12;
constexpr VxUInt8 kAccumMultiply = 3;
constexpr VxUInt8 kAccumBoolean = 4;
// The packed target of a fade: key, accumulation, decibel flag.
VxInt64 Pack(const VxStatePropertyInfo& in_p) {
  return (VxInt64)in_p.key | ((VxInt64)in_p.accum << 16) | ((VxInt64)(in_p.bInDb ? 1 : 0) << 24);
}
VxReal32 Base(VxUInt8 in_accum) { return in_accum == kAccumMultiply ? 1.0f : 0.0f; }
}  // namespace

VxStateGroupChunk::~VxStateGroupChunk() {
  FlushTransitions();
  m_values.Term();
  for (VxUInt32 i = 0; i < m_states.Length(); ++i) {
    m_states[i]->Term();
    VxDelete(VxMemID_Structure, m_states[i]);
  }
  m_states.Term();
}

const VxStateValues* VxStateGroupChunk::FindState(VxUInt32 in_state) const {
  for (VxUInt32 i = 0; i < m_states.Length(); ++i)
    if (m_states[i]->stateID == in_state) return m_states[i];
  return nullptr;
}

VxStateGroupValue* VxStateGroupChunk::GetGroupValue(VxUInt16 in_key) {
  for (VxUInt32 i = 0; i < m_values.Length(); ++i)
    if (m_values[i].propID == in_key) return &m_values[i];
  return nullptr;
}

namespace {
VxReal32 TargetOf(const VxStateValues* in_pState, VxUInt16 in_key, VxReal32 in_fBase) {
  if (!in_pState) return in_fBase;
  for (VxUInt32 i = 0; i < in_pState->keys.Length(); ++i)
    if (in_pState->keys[i] == in_key) return in_pState->values[i];
  return in_fBase;
}
}  // namespace

void VxStateGroupChunk::StateChanged(VxUInt32 in_group, VxUInt32 in_state, VxInt32 in_iTransitionMs) {
  VX_ASSERT(in_group == m_ulStateGroup);
  m_ulActualState = in_state;
  ++m_uNotifications;
  const VxStateValues* pState = FindState(in_state);
  const auto& props = m_pOwner->GetStateProperties();
  for (VxUInt32 k = 0; k < props.Length(); ++k) {
    const VxStatePropertyInfo prop = props[k];
    const VxInt64 t = Pack(prop);
    const VxInt32 iFade = prop.accum == kAccumBoolean ? 0 : in_iTransitionMs;
    const VxReal32 fBase = Base(prop.accum);
    const VxReal32 fTarget = TargetOf(pState, prop.key, fBase);
    VxStateGroupValue* e = GetGroupValue(prop.key);
    if (!e) {
      if (fTarget == fBase) continue;
      VxUInt32 pos = 0;
      while (pos < m_values.Length() && m_values[pos].propID < prop.key) ++pos;
      e = pos >= m_values.Length() ? m_values.AddLast() : m_values.Insert(pos);
      if (!e) continue;  // memory short: the property keeps its base
      *e = VxStateGroupValue{prop.key, fBase, nullptr};
    }
    const VxReal32 fCurrent = e->fValue;
    if (e->pTransition) {
      if (g_pTransitionManager)
        g_pTransitionManager->ChangeParameter(e->pTransition, t, fTarget, iFade, VxCurveInterpolation_Linear,
                                              VxValueMeaning_Default);
      continue;
    }
    if (fTarget == fCurrent) continue;
    CVxTransition* pFade = nullptr;
    if (iFade > 0 && g_pTransitionManager) {
      TransitionParameters params(this, t, fCurrent, fTarget, iFade, VxCurveInterpolation_Linear, kDeltaReasonState, prop.bInDb,
                                  true, false);
      pFade = g_pTransitionManager->AddTransitionToList(params, CVxTransitionManager::TransitionCategory_State);
    }
    if (!pFade) {
      TransUpdateValue(t, fTarget, true);
      continue;
    }
    // The entry may have moved while the array grew: find it again.
    e = GetGroupValue(prop.key);
    e->pTransition = pFade;
    if (!m_pOwner->StateTransitionAdded()) {
      TransUpdateValue(t, fTarget, true);
      g_pTransitionManager->RemoveTransitionUser(pFade, this);
    }
  }
}

void VxStateGroupChunk::TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) {
  const VxUInt16 key = (VxUInt16)(in_eTarget & 0xFFFF);
  const VxUInt8 accum = (VxUInt8)((in_eTarget >> 16) & 0xFF);
  VxStateGroupValue* e = GetGroupValue(key);
  const VxReal32 fPrevious = e ? e->fValue : Base(accum);
  bool bFadeEnded = false;
  if (e) {
    e->fValue = in_fValue;
    if (in_bIsTerminated && e->pTransition) {
      e->pTransition = nullptr;
      bFadeEnded = true;
    }
  }
  if (m_pOwner->IsUsingState())
    m_pOwner->PushStateParamUpdate(key, accum, m_ulStateGroup, fPrevious, in_fValue, bFadeEnded);
  if (bFadeEnded) m_pOwner->StateTransitionRemoved();
}

void VxStateGroupChunk::EvaluateValues() {
  const VxStateValues* pState = FindState(m_ulActualState);
  const auto& props = m_pOwner->GetStateProperties();
  for (VxUInt32 k = 0; k < props.Length(); ++k) {
    const VxStatePropertyInfo prop = props[k];
    const VxReal32 fBase = Base(prop.accum);
    const VxReal32 fTarget = TargetOf(pState, prop.key, fBase);
    VxStateGroupValue* e = GetGroupValue(prop.key);
    if (!e) {
      if (fTarget == fBase) continue;
      VxUInt32 pos = 0;
      while (pos < m_values.Length() && m_values[pos].propID < prop.key) ++pos;
      e = pos >= m_values.Length() ? m_values.AddLast() : m_values.Insert(pos);
      if (!e) continue;
      *e = VxStateGroupValue{prop.key, fTarget, nullptr};
    } else if (e->pTransition && g_pTransitionManager) {
      g_pTransitionManager->ChangeParameter(e->pTransition, Pack(prop), fTarget, 0, VxCurveInterpolation_Linear,
                                            VxValueMeaning_Default);
    } else {
      e->fValue = fTarget;
    }
  }
}

void VxStateGroupChunk::FlushTransitions() {
  for (VxUInt32 i = 0; i < m_values.Length(); ++i) {
    if (!m_values[i].pTransition) continue;
    if (g_pTransitionManager) g_pTransitionManager->RemoveTransitionUser(m_values[i].pTransition, this);
    m_values[i].pTransition = nullptr;
    m_pOwner->StateTransitionRemoved();
  }
}

VxReal32 CVxStateAware::GetStateParamValue(VxUInt16 in_key, bool in_bMultiply) const {
  VxReal32 f = in_bMultiply ? 1.0f : 0.0f;
  if (!m_bUseState || !IsStateProperty(in_key)) return f;
  for (VxStateGroupChunk* p = m_pFirstChunk; p; p = p->pNextChunk) {
    if (VxStateGroupValue* e = p->GetGroupValue(in_key)) f = in_bMultiply ? f * e->fValue : f + e->fValue;
  }
  return f;
}

VxStateGroupChunk* CVxStateAware::FindChunk(VxUInt32 in_group) const {
  for (VxStateGroupChunk* p = m_pFirstChunk; p; p = p->pNextChunk)
    if (p->m_ulStateGroup == in_group) return p;
  return nullptr;
}

bool CVxStateAware::IsStateProperty(VxUInt32 in_key) const {
  for (VxUInt32 i = 0; i < m_props.Length(); ++i)
    if (m_props[i].key == in_key) return true;
  return false;
}

VxStateGroupChunk* CVxStateAware::AddGroupChunkAtHead(VxUInt32 in_group) {
  VxStateGroupChunk* p = VxNew(VxMemID_Structure, VxStateGroupChunk)(this, in_group);
  if (!p) return nullptr;
  VXRESULT eRes = VX_Fail;
  if (g_pStateMgr) {
    p->m_ulActualState = g_pStateMgr->GetState(in_group);
    eRes = g_pStateMgr->AddStateGroupMember(in_group, p);
    if (eRes == VX_InvalidStateGroup) {
      VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_UnknownStateGroup, VX::Monitor::ErrorLevel_Error,
                                           in_group);
      if (g_pStateMgr->AddStateGroup(in_group) == VX_Success) {
        p->m_ulActualState = g_pStateMgr->GetState(in_group);
        eRes = g_pStateMgr->AddStateGroupMember(in_group, p);
      }
    }
  }
  if (eRes != VX_Success) {
    VxDelete(VxMemID_Structure, p);
    return nullptr;
  }
  p->pNextChunk = m_pFirstChunk;
  m_pFirstChunk = p;
  return p;
}

void CVxStateAware::FlushStateData() {
  while (VxStateGroupChunk* p = m_pFirstChunk) {
    m_pFirstChunk = p->pNextChunk;
    if (g_pStateMgr) g_pStateMgr->RemoveStateGroupMember(p->m_ulStateGroup, p);
    VxDelete(VxMemID_Structure, p);
  }
  m_props.Term();
}

VXRESULT CVxStateAware::ReadStateChunk(VX::VxBankCursor& io_cursor) {
  const VxUInt32 uProps = io_cursor.ReadVariableSize();
  if (io_cursor.Failed()) return VX_BankReadError;
  if (uProps > 0) {
    // Each property takes at least 3 bytes: a count beyond the record is refused before sizing.
    if (!io_cursor.Expect(uProps, 3)) return VX_BankReadError;
    if (!m_props.Resize(uProps)) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < uProps; ++i) {
      m_props[i].key = (VxUInt16)io_cursor.ReadVariableSize();
      m_props[i].accum = io_cursor.Read<VxUInt8>();
      m_props[i].bInDb = io_cursor.Read<VxUInt8>() != 0;
    }
    if (io_cursor.Failed()) return VX_BankReadError;
  }
  const VxUInt32 uGroups = io_cursor.ReadVariableSize();
  if (io_cursor.Failed()) return VX_BankReadError;
  // Each group takes at least 6 bytes.
  if (!io_cursor.Expect(uGroups, 6)) return VX_BankReadError;
  for (VxUInt32 g = 0; g < uGroups; ++g) {
    const VxUInt32 groupID = io_cursor.Read<VxUInt32>();
    const VxUInt8 syncType = io_cursor.Read<VxUInt8>();
    const VxUInt32 uStates = io_cursor.ReadVariableSize() & 0xFFFF;
    if (io_cursor.Failed()) return VX_BankReadError;
    VX_ASSERT(groupID != 0);
    // Banks list groups in decreasing ID, so that each new chunk goes to the head.
    if (m_pFirstChunk && groupID >= m_pFirstChunk->m_ulStateGroup)
      return FindChunk(groupID) ? VX_BankReadError : VX_InsufficientMemory;
    VxStateGroupChunk* pChunk = AddGroupChunkAtHead(groupID);
    if (!pChunk) return VX_InsufficientMemory;
    pChunk->m_eStateSyncType = syncType;
    // Each state takes at least 6 bytes.
    if (!io_cursor.Expect(uStates, 6)) return VX_BankReadError;
    if (uStates && pChunk->m_states.Reserve(uStates) != VX_Success) return VX_InsufficientMemory;
    for (VxUInt32 s = 0; s < uStates; ++s) {
      const VxUInt32 stateID = io_cursor.Read<VxUInt32>();
      const VxUInt16 uValues = io_cursor.Read<VxUInt16>();
      if (io_cursor.Failed()) return VX_BankReadError;
      const VxUInt32 nStates = pChunk->m_states.Length();
      if (nStates && stateID <= pChunk->m_states[nStates - 1]->stateID) {
        for (VxUInt32 k = 0; k < nStates; ++k)
          if (pChunk->m_states[k]->stateID == stateID) return VX_BankReadError;
        return VX_InsufficientMemory;
      }
      if (!io_cursor.Expect(uValues, 6)) return VX_BankReadError;
      VxStateValues* pValues = VxNew(VxMemID_Structure, VxStateValues)();
      if (!pValues) return VX_InsufficientMemory;
      pValues->stateID = stateID;
      if (!pChunk->m_states.AddLast(pValues)) {
        VxDelete(VxMemID_Structure, pValues);
        return VX_InsufficientMemory;
      }
      if (uValues && (!pValues->keys.Resize(uValues) || !pValues->values.Resize(uValues))) return VX_InsufficientMemory;
      for (VxUInt32 v = 0; v < uValues; ++v) pValues->keys[v] = io_cursor.Read<VxUInt16>();
      for (VxUInt32 v = 0; v < uValues; ++v) pValues->values[v] = io_cursor.Read<VxReal32>();
      if (io_cursor.Failed()) return VX_BankReadError;
      for (VxUInt32 v = 1; v < uValues; ++v)
        if (pValues->keys[v] <= pValues->keys[v - 1]) return VX_InvalidParameter;
    }
    pChunk->EvaluateValues();
  }
  UseState(true);
  return VX_Success;
}
