#include "soundengine/VxAudioLibIndex.h"

#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "jobs/VxGlobalLock.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxAudioLibIndex* g_pIndex = nullptr;

namespace {
// An object whose last reference goes while this thread destroys another one (a child's
// destructor releases its parent, which may release its own) is not destroyed inside that
// destructor: it waits here, chained through its free index link, and the outermost destruction
// destroys the waiting ones one after the other. A chain of any length then costs one level of
// stack, not one per object.
thread_local CVxIndexable* t_pWaitingDestruction = nullptr;
thread_local bool t_bDestroying = false;
}  // namespace

bool CVxIndexable::Release() {
  // Lock-free while other references remain; the last one is dropped under the index lock.
  VxInt32 lRef = __atomic_load_n(&m_lRef, __ATOMIC_SEQ_CST);
  while (lRef > 1) {
    if (__atomic_compare_exchange_n(&m_lRef, &lRef, lRef - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) return true;
  }
  return RemoveFromIndex();
}

bool CVxIndexable::ReleaseMany(VxInt32 in_iCount) {
  VxInt32 lRef = __atomic_load_n(&m_lRef, __ATOMIC_SEQ_CST);
  while (lRef > in_iCount) {
    if (__atomic_compare_exchange_n(&m_lRef, &lRef, lRef - in_iCount, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
      return true;
  }
  for (VxInt32 i = 1; i < in_iCount; ++i) Release();
  return Release();
}

bool CVxIndexable::InternalRemove(VxUInt32 in_uCategory) {
  CVxIndexBase* pIndex = g_pIndex ? &g_pIndex->GetIndex(in_uCategory) : nullptr;
  if (pIndex) pIndex->Lock().WriteLock();
  const VxInt32 lRef = __atomic_sub_fetch(&m_lRef, 1, __ATOMIC_SEQ_CST);
  VX_ASSERT(lRef >= 0);
  // A lookup that found the object before the lock was taken keeps it alive.
  if (lRef == 0 && pIndex && m_uID != VX_INVALID_UNIQUE_ID) pIndex->RemoveUnsafe(m_uID, this);
  if (pIndex) pIndex->Lock().WriteUnlock();
  if (lRef != 0) return true;
  // Destructors detach the object from engine-wide state.
  CVxFunctionCritical globalLock;
  if (t_bDestroying) {
    pNextItem = t_pWaitingDestruction;  // out of its category: the link is free
    t_pWaitingDestruction = this;
    return false;
  }
  t_bDestroying = true;
  DestroyIndexable();
  while (CVxIndexable* p = t_pWaitingDestruction) {
    t_pWaitingDestruction = p->pNextItem;
    p->DestroyIndexable();
  }
  t_bDestroying = false;
  return false;
}

void CVxIndexBase::Term() {
  VX_ASSERT(m_mapIDToPtr.Length() == 0);
  m_mapIDToPtr.Term();
}

bool CVxIndexBase::AddUnsafe(CVxIndexable* in_pObj, bool& out_bAlreadyExists) {
  VX_ASSERT(m_IndexLock.IsWriteLocked());
  VX_ASSERT(in_pObj->ID() != VX_INVALID_UNIQUE_ID);
  out_bAlreadyExists = m_mapIDToPtr.Exists(in_pObj->ID()) != nullptr;
  if (out_bAlreadyExists || !m_mapIDToPtr.Set(in_pObj)) {
    in_pObj->SetID(0);
    return false;
  }
  return true;
}

bool CVxIndexBase::AddNewUnsafe(CVxIndexable* in_pObj) {
  VX_ASSERT(m_IndexLock.IsWriteLocked());
  VX_ASSERT(in_pObj->ID() != VX_INVALID_UNIQUE_ID);
  if (m_mapIDToPtr.SetNew(in_pObj)) return true;
  in_pObj->SetID(0);
  return false;
}

void CVxIndexBase::RemoveUnsafe(VxUniqueID in_uID, const CVxIndexable* in_pObj) {
  VX_ASSERT(m_IndexLock.IsWriteLocked());
  if (in_pObj && m_mapIDToPtr.Exists(in_uID) != in_pObj) return;
  m_mapIDToPtr.Unset(in_uID);
}

bool CVxAudioLibIndex::Init() {
  for (VxUInt32 i = 0; i < CVxIndexable::LAST_INDEX; ++i)
    if (!m_idx[i].Init()) return false;
  return true;
}

void CVxAudioLibIndex::Term() {
  CVxIndexBase& va = GetVirtualAcoustics();
  for (;;) {
    CVxIndexable* pFirst = nullptr;
    {
      VxReadWriteLock::AutoWriteLock lock(va.Lock());
      CVxIndexBase::MapType::Iterator it = va.Map().Begin();
      pFirst = (it != va.Map().End()) ? *it : nullptr;
    }
    if (!pFirst) break;
    // Whatever references remain, the object leaves now: the textures are owned by the index.
    va.Lock().WriteLock();
    va.RemoveUnsafe(pFirst->ID(), pFirst);
    pFirst->SetID(0);
    va.Lock().WriteUnlock();
    pFirst->Release();
  }
  for (VxUInt32 i = 0; i < CVxIndexable::LAST_INDEX; ++i) m_idx[i].Term();
}

CVxIndexBase& CVxAudioLibIndex::GetIndex(VxUInt32 in_idx) {
  VX_ASSERT(in_idx < CVxIndexable::LAST_INDEX);
  if (in_idx >= CVxIndexable::LAST_INDEX) in_idx = 0;
  return m_idx[in_idx];
}

void CVxAudioLibIndex::ReleaseTempObjectsIn(CVxIndexBase& io_index) {
  VxReadWriteLock::AutoWriteLock lock(io_index.Lock());
  CVxIndexBase::MapType::Iterator it = io_index.Map().Begin();
  while (it != io_index.Map().End()) {
    CVxIndexable* pObj = *it;
    ++it;  // advance first: the release may unlink the object
    if (pObj->ID() & VX_TEMP_OBJECT_ID_BIT) pObj->Release();
  }
}

void CVxAudioLibIndex::ReleaseTempObjects() {
  ReleaseTempObjectsIn(GetAudioNode());
  ReleaseTempObjectsIn(GetFxCustom());
}

void CVxAudioLibIndex::ReleaseDynamicSequences() {
  CVxIndexBase& seqs = GetDynamicSequences();
  VxReadWriteLock::AutoWriteLock lock(seqs.Lock());
  CVxIndexBase::MapType::Iterator it = seqs.Map().Begin();
  while (it != seqs.Map().End()) {
    CVxIndexable* pObj = *it;
    ++it;
    if (g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(pObj->ID());
    pObj->Release();
  }
}

VXRESULT CVxAudioLibIndex::ResetRndSeqCntrPlaylists() {
  CVxIndexBase& nodes = GetAudioNode();
  for (CVxIndexBase::MapType::Iterator it = nodes.Map().Begin(); it != nodes.Map().End(); ++it) {
    CVxParameterNodeBase* pNode = static_cast<CVxParameterNodeBase*>(*it);
    if (pNode->NodeCategory() == VxNodeCategory_RanSeqCntr) pNode->ResetSpecificInfo();
  }
  return VX_Success;
}

static void ClearMonitoringOf(CVxIndexBase& io_index) {
  for (CVxIndexBase::MapType::Iterator it = io_index.Map().Begin(); it != io_index.Map().End(); ++it) {
    CVxParameterNodeBase* pNode = static_cast<CVxParameterNodeBase*>(*it);
    pNode->MonitoringSolo(false);
    pNode->MonitoringMute(false);
  }
  CVxParameterNodeBase::SetMonitoringMuteSoloDirty();
}

void CVxAudioLibIndex::ClearMonitoringSoloMute() {
  if (CVxParameterNodeBase::IsVoiceMonitoringMuteSoloActive()) ClearMonitoringOf(GetAudioNode());
  if (CVxParameterNodeBase::IsBusMonitoringMuteSoloActive()) ClearMonitoringOf(GetBusses());
  if (CVxRegistryMgr::IsMonitoringMuteSoloActive() && g_pRegistryMgr) g_pRegistryMgr->ClearMonitoringSoloMuteGameObj();
}
