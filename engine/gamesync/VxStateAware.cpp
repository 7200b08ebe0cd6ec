/*
 * Keeps, for one object, the values that followed state groups impose on its properties, and moves
 * them when a group changes state. A state change reaches a group's chunk, which looks up the new
 * target of each state property and either starts a fade or jumps; both ways end in
 * TransUpdateValue, which stores the value and pushes it to the owner. Bank loading and live edits
 * instead rewrite the stored states, recompute the values in force without fades, then tell the
 * targets to read them again. Chunks, states, keys and values are all kept sorted by ID, and the
 * searches and merges here depend on that order. The owner must outlive its chunks, since they
 * call back into it even while being destroyed.
 */
#include "gamesync/VxStateAware.h"

#include "bus/VxPluginRTPCSub.h"
#include "events/VxURenderer.h"
#include "gamesync/VxTransitionManager.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"

VxStateGroupChunk::VxStateGroupChunk(CVxStateAware* in_pOwner, VxUInt32 in_group)
    : m_ulStateGroup(in_group), m_pOwner(in_pOwner) {}

namespace {
constexpr VxUInt32 kDeltaReasonState = 12;
// Multiplication has a base of its own, booleans do not fade, and maximum is folded by comparison;
// other accumulation values are treated as sums that fade.
constexpr VxUInt8 kAccumMultiply = 3;
constexpr VxUInt8 kAccumBoolean = 4;
constexpr VxUInt8 kAccumMaximum = 5;
// The packed target of a fade: key, accumulation, decibel flag.
VxInt64 Pack(const VxStatePropertyInfo& in_p) { return (VxInt64)in_p.ToUInt(); }
// The value that stands for "no influence": 1 leaves a product unchanged and 0 leaves a sum
// unchanged. An absent entry in m_values means this base wherever values are read.
VxReal32 Base(VxUInt8 in_accum) { return in_accum == kAccumMultiply ? 1.0f : 0.0f; }
}  // namespace

// Fades are detached first, because that step walks m_values and calls the owner. The states are
// held by pointer, so each one is freed before the pointer array itself.
VxStateGroupChunk::~VxStateGroupChunk() {
  FlushTransitions();
  m_values.Term();
  for (VxUInt32 i = 0; i < m_states.Length(); ++i) {
    m_states[i]->Term();
    VxDelete(VxMemID_Structure, m_states[i]);
  }
  m_states.Term();
}

// Both arrays are sorted: a few items are scanned, more are searched by halves.
const VxStateValues* VxStateGroupChunk::FindState(VxUInt32 in_state) const {
  if (m_states.Length() <= 3) {
    for (VxUInt32 i = 0; i < m_states.Length(); ++i)
      if (m_states[i]->stateID == in_state) return m_states[i];
    return nullptr;
  }
  const VxUInt32 i = StateIndex(in_state);
  // StateIndex gives an insertion point, which may be the end of the array or the next higher
  // state, so the ID still has to be compared.
  return i < m_states.Length() && m_states[i]->stateID == in_state ? m_states[i] : nullptr;
}

// The result points into m_values, so it holds only until an entry is inserted. Null means that
// the property is at its base for this group.
VxStateGroupValue* VxStateGroupChunk::GetGroupValue(VxUInt16 in_key) {
  VxUInt32 lo = 0, hi = m_values.Length();
  if (hi <= 3) {
    for (VxUInt32 i = 0; i < hi; ++i)
      if (m_values[i].propID == in_key) return &m_values[i];
    return nullptr;
  }
  while (lo < hi) {
    const VxUInt32 mid = lo + (hi - lo) / 2;
    if (m_values[mid].propID < in_key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < m_values.Length() && m_values[lo].propID == in_key ? &m_values[lo] : nullptr;
}

namespace {
// The base is returned both when the group has no such state and when the state gives the property
// no value, so a state without a value undoes what the previous one did.
VxReal32 TargetOf(const VxStateValues* in_pState, VxUInt16 in_key, VxReal32 in_fBase) {
  if (!in_pState) return in_fBase;
  for (VxUInt32 i = 0; i < in_pState->keys.Length(); ++i)
    if (in_pState->keys[i] == in_key) return in_pState->values[i];
  return in_fBase;
}
}  // namespace

// Works from the value in force and not from the previous state's target, so a change that comes
// halfway through a movement continues from where the value has got. m_ulActualState is set before
// the loop because TransUpdateValue reports it with each change.
void VxStateGroupChunk::StateChanged(VxUInt32 in_group, VxUInt32 in_state, VxInt32 in_iTransitionMs) {
  VX_ASSERT(in_group == m_ulStateGroup);
  m_ulActualState = in_state;
  ++m_uNotifications;
  const VxStateValues* pState = FindState(in_state);
  const VxStatePropertyArray& props = m_pOwner->StatePropertyList();
  for (VxUInt32 k = 0; k < props.Length(); ++k) {
    const VxStatePropertyInfo prop = props[k];
    const VxInt64 t = Pack(prop);
    // A boolean has no meaningful values in between, so it jumps whatever the transition time.
    const VxInt32 iFade = prop.accum == kAccumBoolean ? 0 : in_iTransitionMs;
    const VxReal32 fBase = Base(prop.accum);
    const VxReal32 fTarget = TargetOf(pState, prop.key, fBase);
    VxStateGroupValue* e = GetGroupValue(prop.key);
    if (!e) {
      // No entry and a base target means nothing to change, so no memory is spent. Otherwise the
      // new entry starts at the base, which gives the fade its starting point.
      if (fTarget == fBase) continue;
      VxUInt32 pos = 0;
      while (pos < m_values.Length() && m_values[pos].propID < prop.key) ++pos;
      e = pos >= m_values.Length() ? m_values.AddLast() : m_values.Insert(pos);
      if (!e) continue;  // memory short: the property keeps its base
      *e = VxStateGroupValue{prop.key, fBase, nullptr};
    }
    const VxReal32 fCurrent = e->fValue;
    // One property has at most one fade per group: a running one is sent to the new target. This
    // comes before the comparison below because a fade whose value happens to equal the target at
    // this moment is still heading elsewhere.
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
    // Reached with no transition time, for a boolean, or when no fade could be had. The entry
    // holds no fade here, so TransUpdateValue does not report a removal to the owner, which was
    // not told of an addition either.
    if (!pFade) {
      // A jump: the targets receive the previous value and the target, logged as a state change.
      VxDeltaMonitorUpdateBrace brace(VxDeltaType_State, 0);
      TransUpdateValue(t, fTarget, true);
      continue;
    }
    // The entry may have moved while the array grew: find it again.
    e = GetGroupValue(prop.key);
    // Stored before the owner is asked, so that on a refusal the terminating update finds the
    // fade, clears it and calls StateTransitionRemoved. A refused StateTransitionAdded is thus
    // still matched by a removal. The chunk then withdraws from the fade, using the local pointer
    // because the entry's is already null.
    e->pTransition = pFade;
    if (!m_pOwner->StateTransitionAdded()) {
      VxDeltaMonitorUpdateBrace brace(VxDeltaType_State, 0);
      TransUpdateValue(t, fTarget, true);
      g_pTransitionManager->RemoveTransitionUser(pFade, this);
    }
  }
}

// Called by the transition manager for a fade step and directly by StateChanged for a jump. The
// packed target carries the key and accumulation, so the entry is looked up afresh and no pointer
// into m_values is kept between steps.
void VxStateGroupChunk::TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) {
  const VxStatePropertyInfo prop = VxStatePropertyInfo::FromUInt((VxUInt32)in_eTarget);
  const VxUInt16 key = prop.key;
  const VxUInt8 accum = prop.accum;
  VxStateGroupValue* e = GetGroupValue(key);
  // Taken before the entry is overwritten, since the owner receives both the old and the new
  // value.
  const VxReal32 fPrevious = e ? e->fValue : Base(accum);
  bool bFadeEnded = false;
  if (e) {
    e->fValue = in_fValue;
    // Only an ending with a stored fade counts as a fade's end; a jump also passes
    // in_bIsTerminated but has none.
    if (in_bIsTerminated && e->pTransition) {
      e->pTransition = nullptr;
      bFadeEnded = true;
    }
  }
  // With state use off the value is still stored but not pushed. UseState(true) later makes the
  // targets read what has accumulated here.
  if (m_pOwner->IsUsingState()) {
    VxDeltaMonitorEnabled::LogStateDriver(m_ulStateGroup, m_ulActualState);
    m_pOwner->PushStateParamUpdate(key, accum, m_ulStateGroup, fPrevious, in_fValue, bFadeEnded);
  }
  // Comes last, so the owner has the final value before it hears that the fade is gone.
  if (bFadeEnded) m_pOwner->StateTransitionRemoved();
}

// Unlike StateChanged, it pushes nothing itself and starts no fade: callers notify the targets
// once everything is in place. A new entry therefore takes the target straight away instead of
// starting from the base.
void VxStateGroupChunk::EvaluateValues() {
  const VxStateValues* pState = FindState(m_ulActualState);
  const VxStatePropertyArray& props = m_pOwner->StatePropertyList();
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
      // The fade is redirected with zero time instead of having its value overwritten, because its
      // next step would store its own value over a direct write.
      g_pTransitionManager->ChangeParameter(e->pTransition, Pack(prop), fTarget, 0, VxCurveInterpolation_Linear,
                                            VxValueMeaning_Default);
    } else {
      // An entry that goes back to its base stays in the array and is reused by the next state
      // that moves the property.
      e->fValue = fTarget;
    }
  }
}

void VxStateGroupChunk::ReserveValues() {
  // Room for an entry per state property that some state of the group gives a value, so that a
  // later state change finds its entries without the allocator. A failure only means the entries
  // are made when first needed.
  const VxStatePropertyArray& props = m_pOwner->StatePropertyList();
  VxUInt32 n = 0;
  for (VxUInt32 k = 0; k < props.Length(); ++k) {
    // A property counts once, however many states give it a value. With properties 1, 2 and 3, and
    // two states giving keys 1 and 3 between them, n is 2.
    bool bGiven = false;
    for (VxUInt32 i = 0; !bGiven && i < m_states.Length(); ++i) {
      const VxStateValues& v = *m_states[i];
      for (VxUInt32 j = 0; !bGiven && j < v.keys.Length(); ++j) bGiven = v.keys[j] == props[k].key;
    }
    n += bGiven ? 1 : 0;
  }
  if (n > m_values.Length()) (void)m_values.Reserve(n);
}

// Each detached fade is reported to the owner, as an ended one would be, but no value is pushed.
// The entries stay, so the values remain readable afterwards.
void VxStateGroupChunk::FlushTransitions() {
  for (VxUInt32 i = 0; i < m_values.Length(); ++i) {
    if (!m_values[i].pTransition) continue;
    if (g_pTransitionManager) g_pTransitionManager->RemoveTransitionUser(m_values[i].pTransition, this);
    m_values[i].pTransition = nullptr;
    m_pOwner->StateTransitionRemoved();
  }
}

void VxStateGroupChunk::PauseTransitions(bool in_bPause) {
  if (!g_pTransitionManager) return;
  for (VxUInt32 i = 0; i < m_values.Length(); ++i) {
    if (!m_values[i].pTransition) continue;
    if (in_bPause)
      g_pTransitionManager->Pause(m_values[i].pTransition);
    else
      g_pTransitionManager->Resume(m_values[i].pTransition);
  }
}

// With IDs 10, 20 and 30, looking for 20 gives 1, its own index; 25 gives 2, the place before 30;
// 40 gives 3, the length, which callers must test before indexing.
VxUInt32 VxStateGroupChunk::StateIndex(VxUInt32 in_state) const {
  VxUInt32 lo = 0, hi = m_states.Length();
  while (lo < hi) {
    const VxUInt32 mid = lo + (hi - lo) / 2;
    if (m_states[mid]->stateID < in_state)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The caller passes the index from StateIndex and has checked that the ID is absent; neither is
// tested here, and a wrong index would break the order that the searches need.
VxStateValues* VxStateGroupChunk::AddState(VxUInt32 in_state, VxUInt32 in_uIndex) {
  VxStateValues* p = VxNew(VxMemID_Structure, VxStateValues)();
  if (!p) return nullptr;
  p->stateID = in_state;
  VxStateValues** pSlot = in_uIndex >= m_states.Length() ? m_states.AddLast() : m_states.Insert(in_uIndex);
  // The array has not taken the new state, so it is freed here and the chunk is left as it was.
  if (!pSlot) {
    VxDelete(VxMemID_Structure, p);
    return nullptr;
  }
  *pSlot = p;
  return p;
}

// The state's memory is released, so a VxStateValues pointer obtained from FindState must not be
// kept across this call. Later states move down by one index.
void VxStateGroupChunk::RemoveState(VxUInt32 in_uIndex) {
  if (in_uIndex >= m_states.Length()) return;
  VxStateValues* p = m_states[in_uIndex];
  m_states.Erase(in_uIndex);
  p->Term();
  VxDelete(VxMemID_Structure, p);
}

VxReal32 CVxStateAware::GetStateParamValue(VxUInt16 in_key, bool in_bMultiply) const {
  VxReal32 f = in_bMultiply ? 1.0f : 0.0f;
  // Entries outlive a change of the property list, so the list is consulted too; otherwise a
  // property no longer driven by states would keep its last value.
  if (!m_bUseState || !IsStateProperty(in_key)) return f;
  for (VxStateGroupChunk* p = FirstStateChunk(); p; p = p->pNextChunk) {
    if (VxStateGroupValue* e = p->GetGroupValue(in_key)) f = in_bMultiply ? f * e->fValue : f + e->fValue;
  }
  return f;
}

// One shared empty list lets StatePropertyList return a reference even when the owner has no
// storage, so loops over it need no null test.
const VxStatePropertyArray& CVxStateAware::EmptyStateProperties() {
  static const VxStatePropertyArray s_empty;
  return s_empty;
}

VxStateGroupChunk* CVxStateAware::FindChunk(VxUInt32 in_group) const {
  for (VxStateGroupChunk* p = FirstStateChunk(); p; p = p->pNextChunk)
    if (p->m_ulStateGroup == in_group) return p;
  return nullptr;
}

bool CVxStateAware::IsStateProperty(VxUInt32 in_key) const {
  const VxStatePropertyArray& props = StatePropertyList();
  for (VxUInt32 i = 0; i < props.Length(); ++i)
    if (props[i].key == in_key) return true;
  return false;
}


VxStateGroupChunk* CVxStateAware::AddGroupChunk(VxUInt32 in_group) {
  if (!EnsureStateData()) return nullptr;
  // pp points at the link to be rewritten and not at a chunk, so insertion at the head, in the
  // middle and at the end is the same operation.
  VxStateGroupChunk** pp = &GetStateChunks()->pFirst;
  while (*pp && (*pp)->m_ulStateGroup < in_group) pp = &(*pp)->pNextChunk;
  if (*pp && (*pp)->m_ulStateGroup == in_group) return *pp;
  return AddGroupChunk(in_group, pp);
}

// Afterwards the link holds the following chunk, so a caller that removes while walking must not
// advance.
void CVxStateAware::RemoveGroupChunk(VxStateGroupChunk** io_ppLink) {
  VxStateGroupChunk* p = *io_ppLink;
  if (!p) return;
  *io_ppLink = p->pNextChunk;
  // The manager holds the chunk as a member, so it must leave its group before it is deleted;
  // otherwise a later state change would reach freed memory.
  if (g_pStateMgr) g_pStateMgr->RemoveStateGroupMember(p->m_ulStateGroup, p);
  VxDelete(VxMemID_Structure, p);  // running fades are detached and reported removed
}

// The caller supplies the link that keeps group IDs increasing; the order is not checked here. The
// chunk is linked only once registration has succeeded, so a failure leaves the list untouched and
// every chunk linked here is a member of its group.
VxStateGroupChunk* CVxStateAware::AddGroupChunk(VxUInt32 in_group, VxStateGroupChunk** io_ppLink) {
  VX_ASSERT(in_group != 0);
  VX_ASSERT(!FindChunk(in_group));
  if (!EnsureStateData()) return nullptr;
  VxStateGroupChunk* p = VxNew(VxMemID_Structure, VxStateGroupChunk)(this, in_group);
  if (!p) return nullptr;
  VXRESULT eRes = VX_Fail;
  if (g_pStateMgr) {
    // StateChanged reports only later changes, so the state already set in the group has to be
    // fetched here.
    p->m_ulActualState = g_pStateMgr->GetState(in_group);
    eRes = g_pStateMgr->AddStateGroupMember(in_group, p);
    // The unknown group is reported, then created, and joining is tried once more. The current
    // state is read again because the group did not exist at the first reading.
    if (eRes == VX_InvalidStateGroup) {
      VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_UnknownStateGroup, VX::Monitor::ErrorLevel_Error,
                                           in_group);
      if (g_pStateMgr->AddStateGroup(in_group) == VX_Success) {
        p->m_ulActualState = g_pStateMgr->GetState(in_group);
        eRes = g_pStateMgr->AddStateGroupMember(in_group, p);
      }
    }
  }
  // Without a state manager eRes is still VX_Fail, so no chunk is made that could not follow its
  // group.
  if (eRes != VX_Success) {
    VxDelete(VxMemID_Structure, p);
    return nullptr;
  }
  p->pNextChunk = *io_ppLink;
  *io_ppLink = p;
  return p;
}

void CVxStateAware::FlushStateTransitions() {
  for (VxStateGroupChunk* p = FirstStateChunk(); p; p = p->pNextChunk) p->FlushTransitions();
}

void CVxStateAware::PauseTransitions(bool in_bPause) {
  for (VxStateGroupChunk* p = FirstStateChunk(); p; p = p->pNextChunk) p->PauseTransitions(in_bPause);
}

void CVxStateAware::ApplyActionToStateTransitions(const ActionParams& in_params) {
  if (in_params.eType == 1)
    PauseTransitions(true);
  else if (in_params.eType == 2)
    PauseTransitions(false);
  else
    VX_ASSERT_MSG("!\"Invalid action type to apply to state transitions!\"");
}

bool CVxStateAware::IsActionApplicableToStateTransitions(const ActionParams& in_params) {
  // The fades here belong to the object as a whole, with no value per game object, so an action
  // aimed at one game object does not touch them.
  return (in_params.eType == 1 || in_params.eType == 2) && !in_params.pGameObj && in_params.bApplyToStateTransitions;
}

// Both steps can call StateTransitionRemoved on the subclass, which is why this must run while the
// subclass is still intact and not from the base destructor.
void CVxStateAware::TermStateAware() {
  FlushStateTransitions();
  RemoveStateGroups(false);
}

void CVxStateAware::RemoveStateGroups(bool in_bNotify) {
  VxStateChunkList* pList = GetStateChunks();
  if (!pList) return;
  // Each removal moves pFirst on to the next chunk. With notification, the targets re-read after
  // each one, while the remaining groups still contribute.
  while (pList->pFirst) {
    RemoveGroupChunk(&pList->pFirst);
    if (in_bNotify) NotifyStateParametersModified();
  }
}

void CVxStateAware::EvaluateGroupValues() {
  for (VxStateGroupChunk* p = FirstStateChunk(); p; p = p->pNextChunk) p->EvaluateValues();
}

void CVxStateAware::NotifyStateParametersModified() {
  if (!GetStateChunks()) return;
  // The values must be recomputed before the targets are told, since the targets answer by reading
  // them.
  EvaluateGroupValues();
  UpdateStateParamTargets();
}

// Starts from the caller's io_fValue instead of a base. With accumulation 3, an input of 2 and two
// groups, one at 0.5 and one without an entry, the result is 2 * 0.5 * 1 = 1. For a maximum, a
// group without an entry counts as 0, so an input of -3 becomes 0.
bool CVxStateAware::GetStateParamValues(PluginRTPCSub* in_pSub, VxUInt16 in_key, VxUInt8 in_accum, VxReal32& io_fValue) const {
  VxStateGroupChunk* pFirst = FirstStateChunk();
  if (!pFirst) return false;
  const VxReal32 fBase = Base(in_accum);
  for (VxStateGroupChunk* p = pFirst; p; p = p->pNextChunk) {
    const VxStateGroupValue* e = m_bUseState ? p->GetGroupValue(in_key) : nullptr;
    const VxReal32 x = e ? e->fValue : fBase;
    if (in_pSub) in_pSub->StateAwareParamValue(in_key, in_accum, p->m_ulStateGroup, x);
    if (in_accum == kAccumMultiply)
      io_fValue *= x;
    else if (in_accum == kAccumMaximum)
      io_fValue = x > io_fValue ? x : io_fValue;
    else
      io_fValue += x;
  }
  return true;
}

bool CVxStateAware::CheckSyncTypes(VxUInt32 in_group, CVxStateSyncArray& io_array) const {
  const VxStateGroupChunk* p = FindChunk(in_group);
  if (!p) return false;
  // One immediate group settles the question for the whole set, hence true. A later call for
  // another group would still append its type after the immediate one.
  if (p->m_eStateSyncType == SyncTypeImmediate) {
    // The change applies at once: nothing collected before matters.
    io_array.RemoveAll();
    io_array.AddLast(SyncTypeImmediate);
    return true;
  }
  if (!io_array.Exists(p->m_eStateSyncType)) io_array.AddLast(p->m_eStateSyncType);
  return false;
}

// ---- Live edits -------------------------------------------------------------------------------

void CVxStateAware::AddStateGroup(VxUInt32 in_group) {
  if (!EnsureStateData() || FindChunk(in_group)) return;
  if (AddGroupChunk(in_group)) NotifyStateParametersModified();
}

void CVxStateAware::RemoveStateGroup(VxUInt32 in_group) {
  VxStateChunkList* pList = GetStateChunks();
  if (!pList) return;
  VxStateGroupChunk** pp = &pList->pFirst;
  while (*pp && (*pp)->m_ulStateGroup != in_group) pp = &(*pp)->pNextChunk;
  if (!*pp) return;
  RemoveGroupChunk(pp);
  // The values of the other groups live in their own chunks and do not depend on the removed one,
  // so the targets only need to read again.
  UpdateStateParamTargets();
}

void CVxStateAware::AddState(VxUInt32 in_group, VxUInt32 in_state) {
  if (!EnsureStateData()) return;
  VxStateGroupChunk* c = FindChunk(in_group);
  if (!c) {
    AddStateGroup(in_group);
    // AddStateGroup returns nothing, so a second lookup shows whether the chunk could be made.
    if (!(c = FindChunk(in_group))) return;
  }
  const VxUInt32 i = c->StateIndex(in_state);
  if (i < c->m_states.Length() && c->m_states[i]->stateID == in_state) return;
  // A new state has no values, so it gives every property its base until SetStateValue or
  // ReplaceStateValues fills it.
  if (c->AddState(in_state, i) && in_state == c->m_ulActualState) EvaluateAndNotify();
}

void CVxStateAware::RemoveState(VxUInt32 in_group, VxUInt32 in_state) {
  VxStateGroupChunk* c = FindChunk(in_group);
  if (!c) return;
  const VxUInt32 i = c->StateIndex(in_state);
  if (i >= c->m_states.Length() || c->m_states[i]->stateID != in_state) return;
  c->RemoveState(i);
  // The group stays in this state although its values are gone, so FindState returns null and the
  // properties go back to their bases. Adding the state again brings it back into force.
  if (in_state == c->m_ulActualState) EvaluateAndNotify();
}

void CVxStateAware::SetStateValue(VxUInt32 in_group, VxUInt32 in_state, VxUInt16 in_key, VxReal32 in_fValue,
                                  VxReal32 in_fDefault) {
  VxStateGroupChunk* c = FindChunk(in_group);
  VxStateValues* v = c ? c->FindState(in_state) : nullptr;
  if (!v) return;
  VxUInt32 pos = 0;
  while (pos < v->keys.Length() && v->keys[pos] < in_key) ++pos;
  const bool bPresent = pos < v->keys.Length() && v->keys[pos] == in_key;
  // A missing value is compared as in_fDefault. With a default of 0, setting 0 on an absent key
  // stores nothing, while setting -6 inserts it. A key already present is kept even when it is set
  // to the default.
  const VxReal32 fCurrent = bPresent ? v->values[pos] : in_fDefault;
  if (fCurrent == in_fValue) return;
  if (bPresent) {
    v->values[pos] = in_fValue;
  } else if (VxUInt16* k = pos < v->keys.Length() ? v->keys.Insert(pos) : v->keys.AddLast()) {
    *k = in_key;
    // Keys and values are parallel arrays matched by index. If the second insertion fails, the key
    // is taken out again so that both keep the same length.
    VxReal32* f = pos < v->values.Length() ? v->values.Insert(pos) : v->values.AddLast();
    if (f)
      *f = in_fValue;
    else
      v->keys.Erase(pos);  // memory short: the state keeps its old values
  }
  if (in_state == c->m_ulActualState) EvaluateAndNotify();
}

void CVxStateAware::ReplaceStateValues(VxUInt32 in_group, VxUInt32 in_state, VxUInt32 in_uSize, const VxUInt8* in_pData) {
  // A block too short to hold its count holds nothing to read: no change.
  if (in_uSize < 2 || !in_pData) return;
  VX::VxBankCursor cur(in_pData, in_uSize);
  const VxUInt16 n = cur.Read<VxUInt16>();
  // Two bytes for the count, then 2 for each key and 4 for each value: 3 values need exactly 20
  // bytes. A count of 0 is valid and empties the state.
  if (in_uSize != 2u + 6u * n) {
    VX_ASSERT_MSG("ReplaceStateValues: size does not match the count");
    return;
  }
  VxStateGroupChunk* c = FindChunk(in_group);
  VxStateValues* v = c ? c->FindState(in_state) : nullptr;
  if (!v) return;
  // The block is built and checked aside, so short memory or bad keys leave the state's present
  // values as they are.
  VxStateValues fresh;
  if (n && (!fresh.keys.Resize(n) || !fresh.values.Resize(n))) {
    fresh.Term();
    return;
  }
  for (VxUInt32 i = 0; i < n; ++i) fresh.keys[i] = cur.Read<VxUInt16>();
  for (VxUInt32 i = 0; i < n; ++i) fresh.values[i] = cur.Read<VxReal32>();
  bool bValid = true, bSame = fresh.keys.Length() == v->keys.Length();
  for (VxUInt32 i = 0; i < n; ++i) {
    if (i && fresh.keys[i] <= fresh.keys[i - 1]) bValid = false;
    // bSame starts from equal lengths, which is what allows v to be indexed with the same i.
    if (bSame && (fresh.keys[i] != v->keys[i] || fresh.values[i] != v->values[i])) bSame = false;
  }
  if (!bValid || bSame) {
    fresh.Term();
    return;
  }
  v->keys.Transfer(fresh.keys);
  v->values.Transfer(fresh.values);
  if (in_state == c->m_ulActualState) EvaluateAndNotify();
}

void CVxStateAware::SetStateProperties(VxUInt32 in_uCount, const VxStatePropertyUpdate* in_pUpdates) {
  if (in_uCount && !in_pUpdates) return;
  if (in_uCount && !EnsureStateData()) return;
  VxStatePropertyArray* pProps = GetStateProperties();
  if (!pProps) return;
  VxStatePropertyArray& props = *pProps;
  bool bSame = in_uCount == props.Length();
  // Compared by position, so the same properties in another order count as a change.
  for (VxUInt32 i = 0; bSame && i < in_uCount; ++i)
    bSame = props[i].key == (VxUInt16)(in_pUpdates[i].propertyId & 0xFFFF) && props[i].accum == in_pUpdates[i].accumType;
  if (bSame) return;  // decibel flags are not compared
  props.Term();
  // If the resize fails, the list stays empty and no property is driven by states; the
  // notifications below still run, so the targets learn of it.
  if (in_uCount && props.Resize(in_uCount)) {
    for (VxUInt32 i = 0; i < in_uCount; ++i) {
      props[i].key = (VxUInt16)(in_pUpdates[i].propertyId & 0xFFFF);
      props[i].accum = in_pUpdates[i].accumType;
      props[i].bInDb = in_pUpdates[i].inDb;
    }
  }
  // The subclass hears of the new list before the values are evaluated against it and the targets
  // are told.
  StatePropertiesChanged();
  NotifyStateParametersModified();
}

void CVxStateAware::SetStateSyncType(VxUInt32 in_group, VxSyncType in_eSyncType) {
  // A group not yet followed is joined by this call. Its chunk has no states, so there is no value
  // to announce.
  if (VxStateGroupChunk* c = AddGroupChunk(in_group)) c->m_eStateSyncType = (VxUInt8)in_eSyncType;
}

// Merges two lists sorted by ID, i in the chunk and k in the request. With states 10, 20, 40 and
// wanted 20, 30: 10 is removed, 20 matches and keeps its values, 30 is inserted before 40, and 40
// goes in the final loop.
bool CVxStateAware::UpdateStates(VxStateGroupChunk* c, VxUInt32 in_uCount, const VxStateUpdate* in_pStates, bool& out_bFailed) {
  bool bChanged = false;
  VxUInt32 i = 0, k = 0;
  while (k < in_uCount) {
    const VxUInt32 want = in_pStates[k].stateID;
    if (i < c->m_states.Length()) {
      const VxUInt32 have = c->m_states[i]->stateID;
      if (have == want) {
        ++i;
        ++k;
        continue;
      }
      if (want > have) {
        c->RemoveState(i);
        bChanged |= have == c->m_ulActualState;
        continue;
      }
    }
    if (!c->AddState(want, i)) {
      // The merge stops here with the steps done so far kept, and the caller still learns whether
      // the current state was affected.
      out_bFailed = true;
      return bChanged;
    }
    bChanged |= want == c->m_ulActualState;
    ++i;
    ++k;
  }
  while (i < c->m_states.Length()) {
    // The ID is read before RemoveState frees the state that holds it.
    bChanged |= c->m_states[i]->stateID == c->m_ulActualState;
    c->RemoveState(i);
  }
  return bChanged;
}

void CVxStateAware::UpdateStateGroups(VxUInt32 in_uGroups, const VxStateGroupUpdate* in_pGroups, VxUInt32 in_uStates,
                                      const VxStateUpdate* in_pStates) {
  // Validation first: nothing changes for a list that is out of order or whose counts do not add up.
  VxUInt32 uUsed = 0;
  bool bValid = (in_uGroups == 0 || in_pGroups) && (in_uStates == 0 || in_pStates);
  for (VxUInt32 g = 0; bValid && g < in_uGroups; ++g) {
    const VxStateGroupUpdate& gu = in_pGroups[g];
    // Comparing with the remainder cannot overflow as a sum of counts could, since uUsed stays at
    // or below in_uStates. With 5 states and 3 used, a count of 4 exceeds the remaining 2 and is
    // refused. It also keeps the state loop below inside the array.
    if (gu.groupID == 0 || (g && gu.groupID <= in_pGroups[g - 1].groupID) || gu.stateCount > in_uStates - uUsed) {
      bValid = false;
      break;
    }
    for (VxUInt32 s = 1; s < gu.stateCount; ++s)
      if (in_pStates[uUsed + s].stateID <= in_pStates[uUsed + s - 1].stateID) bValid = false;
    uUsed += gu.stateCount;
  }
  if (!bValid || uUsed != in_uStates) {
    VX_ASSERT_MSG("!\"VxStateAware::UpdateStateGroups: invalid argument!\"");
    return;
  }
  if (in_uGroups && !EnsureStateData()) return;
  VxStateChunkList* pList = GetStateChunks();
  if (!pList) return;
  bool bChanged = false, bFailed = false;
  VxStateGroupChunk** pp = &pList->pFirst;
  VxUInt32 g = 0, uOffset = 0;
  while (!bFailed && (*pp || g < in_uGroups)) {
    // An existing group below the next wanted one, or left over after the last, is no longer
    // wanted. pp stays put because its link now holds the next chunk.
    if (*pp && (g >= in_uGroups || (*pp)->m_ulStateGroup < in_pGroups[g].groupID)) {
      RemoveGroupChunk(pp);
      bChanged = true;
      continue;
    }
    VxStateGroupChunk* c = *pp;
    // Here the existing chunk, if there is one, has an ID equal to or above the wanted one; when
    // above, the new chunk goes in front of it and the existing one is examined again in the next
    // round.
    if (!c || c->m_ulStateGroup != in_pGroups[g].groupID) {
      if (!(c = AddGroupChunk(in_pGroups[g].groupID, pp))) break;
      bChanged = true;
    }
    bChanged |= UpdateStates(c, in_pGroups[g].stateCount, in_pStates + uOffset, bFailed);
    uOffset += in_pGroups[g].stateCount;
    ++g;
    pp = &c->pNextChunk;
  }
  // Also reached after a failure partway, so the targets hear of what was changed. Changes to
  // states that are not current set no flag and cause no notification.
  if (bChanged) NotifyStateParametersModified();
}

VXRESULT CVxStateAware::ReadStateChunk(VX::VxBankCursor& io_cursor) {
  const VxUInt32 uProps = io_cursor.ReadVariableSize();
  if (io_cursor.Failed()) return VX_BankReadError;
  // A record without properties leaves an existing list as it is instead of clearing it.
  if (uProps > 0) {
    // Each property takes at least 3 bytes: a count beyond the record is refused before sizing.
    if (!io_cursor.Expect(uProps, 3)) return VX_BankReadError;
    if (!EnsureStateData()) return VX_InsufficientMemory;
    VxStatePropertyArray& props = *GetStateProperties();
    props.RemoveAll();
    if (!props.Resize(uProps)) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < uProps; ++i) {
      props[i].key = (VxUInt16)io_cursor.ReadVariableSize();
      props[i].accum = io_cursor.Read<VxUInt8>();
      props[i].bInDb = io_cursor.Read<VxUInt8>() != 0;
    }
    if (io_cursor.Failed()) return VX_BankReadError;
  }
  const VxUInt32 uGroups = io_cursor.ReadVariableSize();
  if (io_cursor.Failed()) return VX_BankReadError;
  // Each group takes at least 6 bytes.
  if (!io_cursor.Expect(uGroups, 6)) return VX_BankReadError;
  // The storage must exist before the loop, which dereferences the chunk list without a test.
  if (uGroups > 0 && !EnsureStateData()) return VX_InsufficientMemory;
  for (VxUInt32 g = 0; g < uGroups; ++g) {
    const VxUInt32 groupID = io_cursor.Read<VxUInt32>();
    const VxUInt8 syncType = io_cursor.Read<VxUInt8>();
    const VxUInt32 uStates = io_cursor.ReadVariableSize() & 0xFFFF;
    if (io_cursor.Failed()) return VX_BankReadError;
    if (groupID == 0) return VX::RefuseBankContent("Bank load: an object's state group of ID 0");
    // Banks list groups in decreasing ID, so that each new chunk goes to the head.
    VxStateChunkList& list = *GetStateChunks();
    if (list.pFirst && groupID >= list.pFirst->m_ulStateGroup)
      return FindChunk(groupID) ? VX_BankReadError : VX_InsufficientMemory;
    // The head is the right place because IDs come in decreasing order: 30, 20, 10 are linked as
    // 10, 20, 30 without a search.
    VxStateGroupChunk* pChunk = AddGroupChunk(groupID, &list.pFirst);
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
      // Once it is in the array, the state belongs to the chunk. The error returns further down
      // therefore do not free it, and what was read so far stays linked until the groups are
      // removed.
      if (!pChunk->m_states.AddLast(pValues)) {
        VxDelete(VxMemID_Structure, pValues);
        return VX_InsufficientMemory;
      }
      if (uValues && (!pValues->keys.Resize(uValues) || !pValues->values.Resize(uValues))) return VX_InsufficientMemory;
      for (VxUInt32 v = 0; v < uValues; ++v) pValues->keys[v] = io_cursor.Read<VxUInt16>();
      for (VxUInt32 v = 0; v < uValues; ++v) pValues->values[v] = io_cursor.Read<VxReal32>();
      if (io_cursor.Failed()) return VX_BankReadError;
      // Strictly increasing keys are what the insertion scan in SetStateValue relies on, and they
      // exclude duplicates.
      for (VxUInt32 v = 1; v < uValues; ++v)
        if (pValues->keys[v] <= pValues->keys[v - 1]) return VX_InvalidParameter;
    }
    // Reserving first lets the evaluation, and later state changes, insert entries without growing
    // the array.
    pChunk->ReserveValues();
    pChunk->EvaluateValues();
  }
  // Notifies the targets once, after all groups have their values. The error returns above skip
  // it, so a failed read announces nothing.
  UseState(true);
  return VX_Success;
}
