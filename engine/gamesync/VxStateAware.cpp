#include "gamesync/VxStateAware.h"

#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"

VxStateGroupChunk::VxStateGroupChunk(CVxStateAware* in_pOwner, VxUInt32 in_group)
    : m_ulStateGroup(in_group), m_pOwner(in_pOwner) {}

VxStateGroupChunk::~VxStateGroupChunk() {
  for (VxUInt32 i = 0; i < m_states.Length(); ++i) {
    m_states[i]->Term();
    VxDelete(VxMemID_Structure, m_states[i]);
  }
  m_states.Term();
}

void VxStateGroupChunk::StateChanged(VxUInt32 in_group, VxUInt32 in_state, VxInt32) {
  VX_ASSERT(in_group == m_ulStateGroup);
  m_ulActualState = in_state;
  ++m_uNotifications;
}

VxStateGroupChunk* CVxStateAware::FindChunk(VxUInt32 in_group) const {
  for (VxStateGroupChunk* p = m_pFirstChunk; p; p = p->pNextChunk)
    if (p->m_ulStateGroup == in_group) return p;
  return nullptr;
}

bool CVxStateAware::IsStateProperty(VxUInt32 in_key) const {
  for (VxUInt32 i = 0; i < m_props.Length(); ++i)
    if (m_props[i].propID == in_key) return true;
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
      m_props[i].propID = (VxUInt16)io_cursor.ReadVariableSize();
      m_props[i].accumType = io_cursor.Read<VxUInt8>();
      m_props[i].inDb = io_cursor.Read<VxUInt8>() != 0;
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
  }
  UseState(true);
  return VX_Success;
}
