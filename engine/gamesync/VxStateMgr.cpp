/*
 * Applies state changes group by group and passes them on to the objects that depend on them. A
 * change entering SetStateInternal goes first to the registered switches, then to the external
 * handler, which may take it over, and last to the group's linked members with a transition time.
 * Members and preparation subscribers are chained through links inside the objects themselves, so
 * joining allocates no node and an object must leave before it dies. Switch registrations can be
 * removed during a notification, because removal then clears entries and erases them afterwards.
 * Preparation records are made on first lookup and last until Term, each pairing a group's
 * prepared values with the containers told about them.
 */
#include "gamesync/VxStateMgr.h"

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxHash.h"
#include "gamesync/VxGameSyncTarget.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"

VxExternalStateHandlerCallback g_pExternalStateHandler = nullptr;

// The store pairs with the atomic load in SetStateInternal, so a change in progress sees either
// the old handler or the new one.
void VX::SoundEngine::AddExternalStateHandler(VxExternalStateHandlerCallback in_pCallback) {
  __atomic_store_n(&g_pExternalStateHandler, in_pCallback, __ATOMIC_SEQ_CST);
}

namespace {
// Packs a directed pair into one key: from 2 to 3 gives 0x0000000300000002, while from 3 to 2
// gives 0x0000000200000003. The two directions are therefore separate entries.
VxUInt64 TransitionKey(VxUInt32 in_from, VxUInt32 in_to) { return (VxUInt64)in_from | ((VxUInt64)in_to << 32); }
}  // namespace

// The characters are hashed as given, with no case folding here. Init asserts that lower-case
// "none" yields VX_HASH_STATE_NONE, the value new groups start with.
VxUInt32 CVxStateMgr::HashName(const char* in_pszName, VxUInt32 in_uLen) {
  VX::FNVHash<VX::Hash32> h;
  return h.Compute(in_pszName, in_uLen);
}

VXRESULT CVxStateMgr::Init() {
  VX_ASSERT(HashName("none", 4) == VX_HASH_STATE_NONE);
  if (m_switches.Reserve(8) != VX_Success) return VX_InsufficientMemory;
  if (m_triggers.Reserve(8) != VX_Success) return VX_InsufficientMemory;
  return VX_Success;
}

void CVxStateMgr::FreeGroup(VxStateGroupInfo* in_p) {
  in_p->transitions.Term();
  VxDelete(VxMemID_Structure, in_p);
}

// Takes the head by reference, so the list is already empty when this returns and a second Term,
// such as the destructor's, finds nothing to free.
void CVxStateMgr::TermPreparationList(PreparationStateItem*& io_pFirst) {
  while (io_pFirst) {
    PreparationStateItem* p = io_pFirst;
    io_pFirst = p->pNextItem;
    VxDelete(VxMemID_Structure, p);
  }
}

void CVxStateMgr::Term() {
  // The infos are separate allocations that m_groups only points to, so they must be freed before
  // the array goes.
  RemoveAllStateGroups(false);
  m_groups.Term();
  m_switches.Term();
  m_triggers.Term();
  m_bNotifyingSwitches = m_bRemovalPending = false;
  TermPreparationList(m_pStatePreparation);
  TermPreparationList(m_pSwitchPreparation);
}

VXRESULT CVxStateMgr::AddStateGroup(VxUInt32 in_group) {
  VX_ASSERT(in_group != 0);
  // Adding a known group succeeds and keeps its current state, members and transition times.
  if (FindGroup(in_group)) return VX_Success;
  VxStateGroupInfo* pInfo = VxNew(VxMemID_Structure, VxStateGroupInfo)();
  if (!pInfo) return VX_Fail;
  if (!m_groups.Set(in_group, pInfo)) {
    // The info is not in the map yet, so nothing else would free it.
    FreeGroup(pInfo);
    return VX_Fail;
  }
  return VX_Success;
}

VXRESULT CVxStateMgr::RemoveStateGroup(VxUInt32 in_group) {
  VxStateGroupInfo* pInfo = FindGroup(in_group);
  if (!pInfo) return VX_InvalidStateGroup;
  // Each member leaves the list before it is told, so that it can re-join another group.
  while (IVxStateMgrAware* pMember = pInfo->pFirstMember) {
    pInfo->pFirstMember = pMember->pNextStateMgrAware;
    pMember->pNextStateMgrAware = nullptr;
    // The members get time 0, so the change is immediate for them. Registered switches are not
    // told on this path.
    pMember->StateChanged(in_group, VX_HASH_STATE_NONE, 0);
  }
  m_groups.Unset(in_group);
  FreeGroup(pInfo);
  return VX_Success;
}

// Unlike RemoveStateGroup, this does not tell members. With true, groups that still have members
// are kept.
VXRESULT CVxStateMgr::RemoveAllStateGroups(bool in_bOnlyWithoutMembers) {
  for (VxUInt32 i = 0; i < m_groups.Length();) {
    VxStateGroupInfo* pInfo = m_groups[i].item;
    if (in_bOnlyWithoutMembers && pInfo->pFirstMember) {
      ++i;
      continue;
    }
    FreeGroup(pInfo);
    // The index stays put because another entry may now sit in this slot and has to be looked at
    // too.
    m_groups.EraseSwap(i);
  }
  return VX_Success;
}

// New members go to the head, so the latest to join is told first. An object has a single link, so
// it can be in one group's list at a time and must leave before joining again.
VXRESULT CVxStateMgr::AddStateGroupMember(VxUInt32 in_group, IVxStateMgrAware* in_pMember) {
  VX_ASSERT(in_pMember);
  VxStateGroupInfo* pInfo = FindGroup(in_group);
  if (!pInfo) return VX_InvalidStateGroup;
  if (!in_pMember) return VX_InvalidParameter;
  in_pMember->pNextStateMgrAware = pInfo->pFirstMember;
  pInfo->pFirstMember = in_pMember;
  return VX_Success;
}

VXRESULT CVxStateMgr::RemoveStateGroupMember(VxUInt32 in_group, IVxStateMgrAware* in_pMember) {
  VX_ASSERT(in_pMember);
  VxStateGroupInfo* pInfo = FindGroup(in_group);
  if (!pInfo) return VX_InvalidStateGroup;
  // Walks the links rather than the members, so unlinking the head needs no special case. A member
  // that is not in the list still gives VX_Success.
  for (IVxStateMgrAware** pp = &pInfo->pFirstMember; *pp; pp = &(*pp)->pNextStateMgrAware) {
    if (*pp == in_pMember) {
      *pp = in_pMember->pNextStateMgrAware;
      in_pMember->pNextStateMgrAware = nullptr;
      break;
    }
  }
  return VX_Success;
}

VXRESULT CVxStateMgr::SetdefaultTransitionTime(VxUInt32 in_group, VxInt32 in_iTimeMs) {
  VxStateGroupInfo* pInfo = FindGroup(in_group);
  if (!pInfo) return VX_InvalidStateGroup;
  pInfo->iDefaultTransitionTime = in_iTimeMs;
  return VX_Success;
}

VXRESULT CVxStateMgr::AddStateTransition(VxUInt32 in_group, VxUInt32 in_from, VxUInt32 in_to, VxInt32 in_iTimeMs,
                                         bool in_bBothDirections) {
  VX_ASSERT(in_group != 0);
  VxStateGroupInfo* pInfo = FindGroup(in_group);
  if (!pInfo) return VX_InvalidStateGroup;
  if (!pInfo->transitions.Set(TransitionKey(in_from, in_to), in_iTimeMs)) return VX_InsufficientMemory;
  // The reverse direction is a second entry under the swapped key, so each direction can later be
  // changed or removed alone.
  if (in_bBothDirections && !pInfo->transitions.Set(TransitionKey(in_to, in_from), in_iTimeMs))
    return VX_InsufficientMemory;
  return VX_Success;
}

VXRESULT CVxStateMgr::RemoveStateTransition(VxUInt32 in_group, VxUInt32 in_from, VxUInt32 in_to, bool in_bBothDirections) {
  VX_ASSERT(in_group != 0);
  VxStateGroupInfo* pInfo = FindGroup(in_group);
  if (!pInfo) return VX_InvalidStateGroup;
  pInfo->transitions.Unset(TransitionKey(in_from, in_to));
  if (in_bBothDirections) pInfo->transitions.Unset(TransitionKey(in_to, in_from));
  return VX_Success;
}

VXRESULT CVxStateMgr::ClearStateTransition(VxUInt32 in_group) {
  VX_ASSERT(in_group != 0);
  VxStateGroupInfo* pInfo = FindGroup(in_group);
  if (!pInfo) return VX_InvalidStateGroup;
  pInfo->transitions.RemoveAll();
  return VX_Success;
}

// Leaves out_timeMs untouched for an unknown group, so the caller must check the result or preset
// the value.
bool CVxStateMgr::GetDefaultTransitionTime(VxUInt32 in_group, VxUInt32& out_timeMs) const {
  const VxStateGroupInfo* pInfo = FindGroup(in_group);
  if (pInfo) out_timeMs = (VxUInt32)pInfo->iDefaultTransitionTime;
  return pInfo != nullptr;
}

VxUInt32 CVxStateMgr::NumStateTransitions() const {
  VxUInt32 n = 0;
  for (VxUInt32 i = 0; i < m_groups.Length(); ++i) n += m_groups[i].item->transitions.Length();
  return n;
}

void CVxStateMgr::SetStateInternal(VxUInt32 in_group, VxUInt32 in_state, bool in_bSkipTransition,
                                   bool in_bFromExternalHandler) {
  VX_ASSERT(g_pTransitionManager);
  VxStateGroupInfo* pInfo = FindGroup(in_group);
  if (!pInfo) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_InvalidGroupID, VX::Monitor::ErrorLevel_Error);
    return;
  }
  if (!in_bFromExternalHandler) {
    // Must run before uCurrentState is written, since it needs the old state. Changes coming back
    // from the external handler skip this, so switches are not told twice about a change the
    // handler took over.
    UpdateSwitches(in_group, pInfo->uCurrentState, in_state);
    if (!in_bSkipTransition) {
      VxExternalStateHandlerCallback pHandler = __atomic_load_n(&g_pExternalStateHandler, __ATOMIC_SEQ_CST);
      // When the handler answers true, members are not told and uCurrentState keeps the old value
      // until the change returns with in_bFromExternalHandler set. A change that skips its
      // transition never consults the handler.
      if (pHandler && pHandler(in_group, in_state)) return;  // it applies the change later itself
    }
  }
  const VxUInt32 uOld = pInfo->uCurrentState;
  VxInt32 iTime = 0;
  if (!in_bSkipTransition) {
    // This early exit applies only with transitions: a skipping change to the same state still
    // tells the members again, with time 0.
    if (uOld == in_state) return;
    const VxInt32* pCustom = pInfo->transitions.Exists(TransitionKey(uOld, in_state));
    // A custom time wins even when it is 0. With a default of 1000 and a custom 2 to 3 time of
    // 250, going from 2 to 3 takes 250 ms and from 3 to 2 takes 1000.
    iTime = pCustom ? *pCustom : pInfo->iDefaultTransitionTime;
  }
  for (IVxStateMgrAware* p = pInfo->pFirstMember; p;) {
    // The next link is read before the call because a member that leaves the group inside
    // StateChanged has its own link set to null, which would end the walk early.
    IVxStateMgrAware* pNext = p->pNextStateMgrAware;
    p->StateChanged(in_group, in_state, iTime);
    p = pNext;
  }
  // Written after the walk, so a member that calls GetState from StateChanged still reads the old
  // state.
  pInfo->uCurrentState = in_state;
  if (uOld != in_state) VxMonitor::Monitor_StateChanged(in_group, uOld, in_state);
}

// For an unknown group this form yields VX_HASH_STATE_NONE and false, whereas the one-argument
// form yields 0.
bool CVxStateMgr::GetState(VxUInt32 in_group, VxUInt32& out_state) const {
  const VxStateGroupInfo* pInfo = FindGroup(in_group);
  out_state = pInfo ? pInfo->uCurrentState : VX_HASH_STATE_NONE;
  return pInfo != nullptr;
}

VxUInt32 CVxStateMgr::GetState(VxUInt32 in_group) const {
  const VxStateGroupInfo* pInfo = FindGroup(in_group);
  return pInfo ? pInfo->uCurrentState : 0;
}

VXRESULT CVxStateMgr::ResetAllStates() {
  for (VxUInt32 i = 0; i < m_groups.Length(); ++i) VX::SoundEngine::SetState(m_groups[i].key, 0, true, false);
  // Every node and bus uses its states again.
  if (g_pIndex) {
    // The cast below relies on both indexes holding only CVxParameterNodeBase objects. Each index
    // stays locked for reading while its map is walked.
    for (CVxIndexBase* pIdx : {&g_pIndex->GetAudioNode(), &g_pIndex->GetBusses()}) {
      AutoIndexReadLock lock(*pIdx);
      for (CVxIndexBase::MapType::Iterator it = pIdx->Map().Begin(); it != pIdx->Map().End(); ++it)
        static_cast<CVxParameterNodeBase*>(*it)->UseState(true);
    }
  }
  return VX_Success;
}

void CVxStateMgr::UpdateSwitches(VxUInt32 in_group, VxUInt32 in_old, VxUInt32 in_new) {
  if (in_old == in_new) return;
  // Notification does not nest: a target must not cause another switch update from inside its
  // callback.
  VX_ASSERT(!m_bNotifyingSwitches);
  m_bNotifyingSwitches = true;
  const VxGameSyncID id(VxGameSyncType_State, in_group);
  // The length is read at each step: a target may register another switch meanwhile.
  for (VxUInt32 i = 0; i < m_switches.Length(); ++i) {
    // A copy, because a registration made by the target can grow the array and move its entries.
    const RegisteredSwitch r = m_switches[i];
    if (r.groupID == in_group && r.pTarget)
      r.pTarget->OnGameSyncValueChanged(id, VxRTPCKey(), VxGSValue((unsigned int)in_old), VxGSValue((unsigned int)in_new));
  }
  // Entries cleared during the loop are erased only now, as erasing them earlier would shift later
  // ones past the index and leave targets untold.
  if (m_bRemovalPending) {
    for (VxUInt32 i = 0; i < m_switches.Length();) {
      if (!m_switches[i].pTarget)
        m_switches.Erase(i);
      else
        ++i;
    }
    m_bRemovalPending = false;
  }
  m_bNotifyingSwitches = false;
}

// Duplicates are not filtered, so a target registered twice with a group is told twice. One that
// registers during a notification is appended and reached by that same loop if its group matches.
VXRESULT CVxStateMgr::RegisterSwitch(IVxGameSyncTarget* in_pTarget, VxUInt32 in_group) {
  VX_ASSERT(in_pTarget);
  if (!in_pTarget) return VX_InvalidParameter;
  RegisteredSwitch r{in_pTarget, in_group};
  return m_switches.AddLast(r) ? VX_Success : VX_InsufficientMemory;
}

VXRESULT CVxStateMgr::UnregisterSwitch(IVxGameSyncTarget* in_pTarget) { return UnregisterSwitches(in_pTarget, false, 0); }

VXRESULT CVxStateMgr::UnregisterSwitch(IVxGameSyncTarget* in_pTarget, VxUInt32 in_group) {
  return UnregisterSwitches(in_pTarget, true, in_group);
}

// During a notification, matching entries only lose their target, which keeps the indexes steady
// for UpdateSwitches. The target is not called again after this, even for entries still ahead in
// the loop.
VXRESULT CVxStateMgr::UnregisterSwitches(IVxGameSyncTarget* in_pTarget, bool in_bOneGroup, VxUInt32 in_group) {
  for (VxUInt32 i = 0; i < m_switches.Length();) {
    if (m_switches[i].pTarget != in_pTarget || (in_bOneGroup && m_switches[i].groupID != in_group)) {
      ++i;
    } else if (m_bNotifyingSwitches) {
      m_switches[i].pTarget = nullptr;
      m_bRemovalPending = true;
      ++i;
    } else {
      m_switches.Erase(i);
    }
  }
  return VX_Success;
}

VxUInt32 CVxStateMgr::NumRegisteredSwitches() const {
  VxUInt32 n = 0;
  // Entries cleared but not yet erased are not counted.
  for (VxUInt32 i = 0; i < m_switches.Length(); ++i) n += m_switches[i].pTarget ? 1 : 0;
  return n;
}

VXRESULT CVxStateMgr::RegisterTrigger(IVxTriggerAware* in_pTarget, VxUInt32 in_trigger, CVxRegisteredObj* in_pGameObj) {
  VX_ASSERT(in_pTarget);
  RegisteredTrigger r{in_pTarget, in_trigger, in_pGameObj};
  return m_triggers.AddLast(r) ? VX_Success : VX_Fail;
}

VXRESULT CVxStateMgr::UnregisterTrigger(IVxTriggerAware* in_pTarget) {
  for (VxUInt32 i = 0; i < m_triggers.Length();) {
    if (m_triggers[i].pTarget == in_pTarget)
      m_triggers.Erase(i);
    else
      ++i;
  }
  return VX_Success;
}

// Removes one matching registration per call, unlike the form without a trigger ID, which removes
// them all. Passing 0 matches only a registration made with 0, not every trigger.
VXRESULT CVxStateMgr::UnregisterTrigger(IVxTriggerAware* in_pTarget, VxUInt32 in_trigger) {
  for (VxUInt32 i = 0; i < m_triggers.Length(); ++i) {
    if (m_triggers[i].pTarget == in_pTarget && m_triggers[i].triggerID == in_trigger) {
      m_triggers.Erase(i);
      break;
    }
  }
  return VX_Success;
}

void CVxStateMgr::Trigger(VxUInt32 in_triggerID, CVxRegisteredObj* in_pGameObj) {
  // Counts the call even when no registration matches.
  ++m_uTriggerCount;
  for (VxUInt32 i = 0; i < m_triggers.Length(); ++i) {
    // Copied so that the entry stays valid if the target registers another trigger and the array
    // moves.
    const RegisteredTrigger r = m_triggers[i];
    if ((r.triggerID == 0 || r.triggerID == in_triggerID) && (!in_pGameObj || in_pGameObj == r.pGameObj))
      r.pTarget->Trigger(in_triggerID);
  }
}

// The lock covers lookup and insertion together, so two threads cannot both create a record for
// one group. The pointer can be used after the lock is released because records are freed only in
// Term.
CVxStateMgr::PreparationStateItem* CVxStateMgr::GetPreparationItem(VxUInt32 in_group, VxGroupType in_eType) {
  VxAutoLock<CVxLock> lock(m_lock);
  if (in_eType != VxGroupType_State) VX_ASSERT(in_eType == VxGroupType_Switch);
  // A reference to the chosen head, so that the insertion below updates the right list.
  PreparationStateItem*& rFirst = in_eType == VxGroupType_State ? m_pStatePreparation : m_pSwitchPreparation;
  for (PreparationStateItem* p = rFirst; p; p = p->pNextItem)
    if (p->GroupID() == in_group) return p;
  PreparationStateItem* p = VxNew(VxMemID_Structure, PreparationStateItem)(in_group);
  if (!p) return nullptr;
  p->pNextItem = rFirst;
  rFirst = p;
  return p;
}

VXRESULT CVxStateMgr::PrepareGameSync(VxGroupType in_eType, VxUInt32 in_group, VxUInt32 in_value, bool in_bActive) {
  PreparationStateItem* pItem = GetPreparationItem(in_group, in_eType);
  // Without a record nothing was prepared, so deactivating already holds; only an activation has
  // failed.
  if (!pItem) return in_bActive ? VX_InsufficientMemory : VX_Success;
  CVxPreparedContent* pContent = pItem->GetPreparedcontent();
  const bool bIncluded = pContent->IsIncluded(in_value);
  // Repeated requests stop here, so subscribers hear only real changes. Preparation is not
  // counted: two activations are ended by one deactivation.
  if (bIncluded == in_bActive) return VX_Success;
  if (in_bActive) {
    // A value that cannot be recorded is refused before anyone is told.
    if (!pContent->AddValue(in_value)) return VX_InsufficientMemory;
  } else {
    pContent->RemoveValue(in_value);
  }
  // The content is updated before the subscribers are told, so one that reads it during the call
  // sees the new set.
  const VXRESULT eRes = pItem->Notify(in_value, in_bActive);
  if (eRes == VX_Success) {
    VxMonitor::Monitor_GameSync(in_group, in_value, in_bActive, in_eType);
    return VX_Success;
  }
  // A refused activation takes the value out again, matching the undo Notify has done at the
  // subscribers, so the request can be repeated later.
  if (in_bActive)
    pContent->RemoveValue(in_value);
  else
    VX_ASSERT_MSG("Unhandled situation, PrepareGameSync(...) failed to free allocated data");
  return eRes;
}

void CVxStateMgr::PreparationStateItem::Add(CVxPreparationAware* in_p) {
  // A second insertion would overwrite the object's link and could close the list into a loop.
  for (CVxPreparationAware* p = m_pFirst; p; p = p->pNextPreparationAware) VX_ASSERT(p != in_p);
  in_p->pNextPreparationAware = m_pFirst;
  m_pFirst = in_p;
}

VXRESULT CVxStateMgr::PreparationStateItem::Remove(CVxPreparationAware* in_p) {
  for (CVxPreparationAware** pp = &m_pFirst; *pp; pp = &(*pp)->pNextPreparationAware) {
    if (*pp == in_p) {
      *pp = in_p->pNextPreparationAware;
      in_p->pNextPreparationAware = nullptr;
      return VX_Success;
    }
  }
  return VX_Fail;
}

VXRESULT CVxStateMgr::PreparationStateItem::Notify(VxUInt32 in_value, bool in_bActive) {
  VXRESULT eRes = VX_Success;
  CVxPreparationAware* pFailed = nullptr;
  for (CVxPreparationAware* p = m_pFirst; p; p = p->pNextPreparationAware) {
    eRes = p->ModifyActiveState(in_value, in_bActive);
    if (eRes != VX_Success) {
      pFailed = p;
      break;
    }
  }
  if (pFailed) {
    if (in_bActive) {
      // Undoes only those told before the failure. With subscribers A, B and C where C refuses, A
      // and B are told false, while C is expected to have left nothing active itself.
      for (CVxPreparationAware* p = m_pFirst; p != pFailed; p = p->pNextPreparationAware) p->ModifyActiveState(in_value, false);
    } else {
      VX_ASSERT_MSG("Automatic data preparation system :: Unhandled situation");
    }
  }
  return eRes;
}

CVxPreparedContent* CVxPreparationAware::GetPreparedContent(VxUInt32 in_groupID, VxGroupType in_eType) {
  CVxStateMgr::PreparationStateItem* p = g_pStateMgr ? g_pStateMgr->GetPreparationItem(in_groupID, in_eType) : nullptr;
  return p ? p->GetPreparedcontent() : nullptr;
}

VXRESULT CVxPreparationAware::SubscribePrepare(VxUInt32 in_groupID, VxGroupType in_eType) {
  CVxStateMgr::PreparationStateItem* p = g_pStateMgr ? g_pStateMgr->GetPreparationItem(in_groupID, in_eType) : nullptr;
  // A missing state manager ends here as well, with the same error as a failed allocation.
  if (!p) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_SoundLoadFailedInsufficientMemory, VX::Monitor::ErrorLevel_Error);
    return VX_Fail;
  }
  p->Add(this);
  return VX_Success;
}

void CVxPreparationAware::UnsubscribePrepare(VxUInt32 in_groupID, VxGroupType in_eType) {
  // The lookup creates a record if the group has none; Remove then finds no subscriber and its
  // result is ignored.
  CVxStateMgr::PreparationStateItem* p = g_pStateMgr ? g_pStateMgr->GetPreparationItem(in_groupID, in_eType) : nullptr;
  if (p) p->Remove(this);
}
