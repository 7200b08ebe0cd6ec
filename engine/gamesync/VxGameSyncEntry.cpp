/*
 * Stores the values of one game sync per scope in a tree, with a default for keys that match no
 * item, and tells targets when the value they read changes. A target hangs on the item that best
 * matches its key, so creating or unsetting an item also moves targets between lists. SetValue
 * either applies a value at once or starts a transition, whose steps come back through SetValue.
 * Unsetting first brings an item to the broader value, then removes it. A binding makes one entry
 * follow another through a curve, and scopes remember which IDs to unset when they end.
 */
#include "gamesync/VxGameSyncEntry.h"

#include <cmath>

#include "base/VxAssert.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
// The delta-log reason of game-parameter changes.
constexpr VxUInt32 kDeltaReasonGameParameter = 9;

void PostSwitchChange(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_value) {
  if (in_id.type != VxGameSyncType_Switch) return;
  VxMonitor::Monitor_SwitchChanged(in_id.id, in_value.toInt(),
                                   in_key.GameObj() ? in_key.GameObj()->ID() : VX_INVALID_GAME_OBJECT);
}
}  // namespace

// ---- VxGameSyncValueTransition --------------------------------------------------------------------

VxGameSyncValueTransition::VxGameSyncValueTransition(VxGameSyncEntry& in_entry, const VxRTPCKey& in_key)
    : m_pEntry(&in_entry), m_pTransition(nullptr), m_key{in_key.GameObj(), in_key.PlayingID()},
      m_bUnsetWhenDone(false), m_bIsUpdatingTransition(false), m_pbDestroyed(nullptr) {
  // Only the game object and playing ID are kept, so a key with any narrower part could not be
  // rebuilt when a step is applied.
  VX_ASSERT(!in_key.MidiTargetID() && in_key.MidiChannelNo() == VX_INVALID_MIDI_CHANNEL &&
            in_key.MidiNoteNo() == VX_INVALID_MIDI_NOTE && !in_key.PBI());
}

// Stop comes first so that the transition manager no longer holds this object as a user. The flag
// then tells a TransUpdateValue still on the stack that its object is gone.
VxGameSyncValueTransition::~VxGameSyncValueTransition() {
  Stop();
  if (m_pbDestroyed) *m_pbDestroyed = true;
}

// Starts a transition or redirects the running one. True means the value will arrive in steps:
// io_fTarget is then absolute and the unset request has been taken over. False leaves both
// arguments untouched, and the caller applies the value at once.
bool VxGameSyncValueTransition::CreateOrUpdate(VxReal32 in_fStart, VxReal32& io_fTarget, const TransParams* in_pTransParams,
                                               const VxTransitionRamping* in_pRamping, VxValueMeaning in_eMeaning,
                                               bool& io_bUnsetWhenDone) {
  VxReal32 fTarget = io_fTarget;
  // An offset counts from where a running transition is heading, not from the current value: at 30
  // on the way to 50, an offset of 10 gives 60, not 40.
  if (in_eMeaning == VxValueMeaning_Offset) fTarget += m_pTransition ? m_pTransition->GetTargetValue() : in_fStart;
  const TransParams defaults;
  const TransParams& params = in_pTransParams ? *in_pTransParams : defaults;
  const VxInt32 iMin = in_pRamping ? in_pRamping->GetMinTransitionTime(in_fStart, fTarget) : 0;
  // The longer of the requested time and the ramping minimum wins: 200 requested with a minimum of
  // 500 takes 500. A result of 0 means no transition.
  const VxTimeMs time = params.TransitionTime > iMin ? params.TransitionTime : iMin;
  if (time <= 0 || !g_pTransitionManager) return false;
  if (m_pTransition) {
    // The target is already absolute here, so the offset meaning must not be passed on or it would
    // be added twice.
    g_pTransitionManager->ChangeParameter(m_pTransition, VxTransTarget_GameSyncValue, fTarget, time, params.eFadeCurve,
                                          VxValueMeaning_Default);
  } else if (fTarget != in_fStart) {
    const bool bFiltered = in_pRamping && in_pRamping->eType == VxTransitionRampingType_FilteringOverTime;
    m_pTransition = g_pTransitionManager->AddTransitionToList(
        TransitionParameters(this, VxTransTarget_GameSyncValue, in_fStart, fTarget, time, params.eFadeCurve,
                             kDeltaReasonGameParameter, false, false, bFiltered));
  }
  if (!m_pTransition) return false;
  // The latest call decides: a plain set during a fade towards an unset cancels that unset.
  // Clearing the caller's flag keeps the item alive until the last step.
  m_bUnsetWhenDone = io_bUnsetWhenDone;
  io_fTarget = fTarget;
  io_bUnsetWhenDone = false;
  return true;
}

// Detaches from the transition without applying its target; the value stays where the last step
// left it, and a pending unset is dropped.
void VxGameSyncValueTransition::Stop() {
  if (m_pTransition) {
    const VXRESULT eRes = g_pTransitionManager ? g_pTransitionManager->RemoveTransitionUser(m_pTransition, this) : VX_Fail;
    VX_ASSERT(eRes == VX_Success);
    (void)eRes;
    m_pTransition = nullptr;
  }
  m_bUnsetWhenDone = false;
}

// Applies one step as an ordinary SetValue on the entry. The unset request goes along with the
// final step alone, so the item lives for the whole fade.
void VxGameSyncValueTransition::TransUpdateValue(VxInt64 /*in_eTarget*/, VxReal32 in_fValue, bool in_bIsTerminated) {
  bool bUnset = false;
  if (in_bIsTerminated) {
    m_pTransition = nullptr;  // the manager ends it
    bUnset = m_bUnsetWhenDone;
  }
  // Makes HandleTransition let this step through as an immediate set. Without it the step would
  // start a new ramp or stop the transition it comes from.
  m_bIsUpdatingTransition = true;
  bool bDestroyed = false;
  // The flag lives on the stack because the object may be deleted during SetValue; no member may
  // be touched until it has been checked.
  m_pbDestroyed = &bDestroyed;
  bool bExisted = false;
  m_pEntry->SetValue(GetRTPCKey(), VxGSValue(in_fValue), bExisted, nullptr, VxValueMeaning_Default, bUnset);
  VX_ASSERT(bExisted);
  // Applying the step may have ended this value (a deferred or requested unset), and this object
  // with it.
  if (bDestroyed) return;
  m_pbDestroyed = nullptr;
  m_bIsUpdatingTransition = false;
}

// ---- VxGameSyncValueTreeItem ----------------------------------------------------------------------

VxGameSyncValueTreeItem& VxGameSyncValueTreeItem::operator=(VxGameSyncValueTreeItem&& io_o) noexcept {
  if (this == &io_o) return *this;
  // The pointer is overwritten, not deleted, so the destination must not own a transition. The
  // source gives up its transition and key, so a later Term on it neither deletes the transition
  // nor logs a removal.
  pTransition = io_o.pTransition;
  io_o.pTransition = nullptr;
  targets = std::move(io_o.targets);
  value = io_o.value;
  gameSyncID = io_o.gameSyncID;
  key = io_o.key;
  io_o.key = VxRTPCKey();
  return *this;
}

void VxGameSyncValueTreeItem::Init(VxGameSyncID in_id, const VxRTPCKey& in_key) {
  // A placeholder: the entry works out the previous value from the broader scope, and SetValue
  // then writes this field.
  value = 0.0f;
  gameSyncID = in_id;
  key = in_key;
  // A reused slot may still carry the flags of its last notification.
  targets = VxGameSyncTargetArray();
}

// The targets must have been moved to a broader list beforehand. Deleting the transition also
// stops it, and resetting the key keeps a second Term from logging the removal again.
void VxGameSyncValueTreeItem::Term() {
  if (pTransition) {
    VxDelete(VxMemID_SoundEngine, pTransition);
    pTransition = nullptr;
  }
  VX_ASSERT(targets.IsEmpty());
  targets.Term();
  // The global key belongs to the entry, which logs it itself.
  if (!key.IsGlobal()) VxDeltaMonitorEnabled::LogRtpcKeyRemoved(gameSyncID, key);
  key = VxRTPCKey();
}

// Without parameters the entry's ramping type decides. With them, bypass wins, and a key that had
// no value yet jumps straight to its first one unless bRampFirstValue is set.
bool VxGameSyncValueTreeItem::UseRamping(const VxGameSyncTransitionParams* in_pTransParams,
                                         const VxTransitionRamping& in_ramping, bool in_bKeyExisted) {
  if (!in_pTransParams) return in_ramping.eType != VxTransitionRampingType_None;
  if (in_pTransParams->bBypassRamping) return false;
  return in_bKeyExisted || in_pTransParams->bRampFirstValue;
}

// Returns true when a transition has taken over the change, false when the caller must set the
// value now. A failed allocation also gives false, so the change is then applied without a fade.
bool VxGameSyncValueTreeItem::HandleTransition(const VxGSValue& in_prev, VxGSValue& io_new, const SetValueParams& in_params,
                                               bool& io_bUnsetWhenDone, bool& out_bNotified) {
  const VxTransitionRamping& ramping = in_params.pEntry->m_ramping;
  const bool bRamping = UseRamping(in_params.pTransParams, ramping, in_params.bKeyExisted);
  if (in_params.pTransParams || bRamping) {
    if (!pTransition) {
      pTransition = VxNew(VxMemID_SoundEngine, VxGameSyncValueTransition(*in_params.pEntry, *in_params.pKey));
      if (!pTransition) return false;
    }
    if (pTransition->IsUpdatingTransition()) return false;
    VxReal32 fTarget = io_new.toFloat();
    const bool bRuns = pTransition->CreateOrUpdate(in_prev.toFloat(), fTarget,
                                                   in_params.pTransParams ? in_params.pTransParams->pTransParams : nullptr,
                                                   bRamping ? &ramping : nullptr, in_params.eValueMeaning, io_bUnsetWhenDone);
    if (bRuns) {
      out_bNotified = false;
      // Nothing has moved yet, so the caller sees the old value. Storing it matters for a new
      // item, which would otherwise read 0 until the first step instead of the broader value it
      // starts from.
      io_new = in_prev;
      value = in_prev;
      return true;
    }
    // The value is about to be set directly; a transition left running would overwrite it with its
    // next step.
    pTransition->Stop();
    return false;
  }
  // A direct set ends a running fade, except when the set is a step of that fade.
  if (pTransition && !pTransition->IsUpdatingTransition()) pTransition->Stop();
  return false;
}

// Returns true if a transition took the change. Otherwise io_new comes back absolute,
// out_bNotified tells whether the targets heard a change, and the unset flag says whether the item
// should go now.
bool VxGameSyncValueTreeItem::SetValue(const VxGSValue& in_prev, VxGSValue& io_new, const SetValueParams& in_params,
                                       bool& io_bUnsetWhenDone, bool& out_bNotified) {
  if (HandleTransition(in_prev, io_new, in_params, io_bUnsetWhenDone, out_bNotified)) return true;
  VX_ASSERT(gameSyncID.type == VxGameSyncType_Switch || (std::isfinite(in_prev.toFloat()) && std::isfinite(io_new.toFloat())));
  VxGSValue newValue = io_new;
  if (in_params.eValueMeaning == VxValueMeaning_Offset) newValue = in_prev.toFloat() + io_new.toFloat();
  // Stored before the targets are told, so a target that reads the value back during its callback
  // gets the new one.
  value = newValue;
  if (newValue != in_prev) {
    out_bNotified = true;
    VxDeltaMonitorGameSyncUpdateBrace brace(gameSyncID, key, newValue.toFloat());
    targets.NotifyValueChanged(gameSyncID, *in_params.pKey, in_prev, newValue);
  } else if (!in_params.bKeyExisted) {
    // A new key whose value equals the broader one changes nothing for its targets, but the log
    // still needs its value.
    VxDeltaMonitorEnabled::LogRtpcKeyValue(gameSyncID, key, newValue.toFloat());
  }
  io_new = newValue;
  // The target list has the final say on the unset, and is asked after the notification is over.
  io_bUnsetWhenDone = targets.DestroyIf(io_bUnsetWhenDone);
  return false;
}

// ---- VxGameSyncEntry ------------------------------------------------------------------------------

VxGameSyncEntry::VxGameSyncEntry(VxGameSyncID in_id) : m_gameSyncID(in_id) {
  VxDeltaMonitorEnabled::LogRtpcKeyAdded(m_gameSyncID, VxRTPCKey());
}

VxGameSyncEntry::~VxGameSyncEntry() {
  VxDeltaMonitorEnabled::LogRtpcKeyRemoved(m_gameSyncID, VxRTPCKey());
  // The binding goes first: it is registered with its leader and would otherwise still call
  // SetValue on this entry while the values are torn down.
  if (m_pBinding) {
    m_pBinding->Destroy();
    m_pBinding = nullptr;
  }
  m_values.Term();
  m_targets.Term();
  m_globalTargets.Term();
}

void VxGameSyncEntry::SetDefaultValue(const VxGSValue& in_value) {
  const VxGSValue old = m_defaultValue;
  m_defaultValue = in_value;
  VxDeltaMonitorEnabled::LogRtpcKeyValue(m_gameSyncID, VxRTPCKey(), in_value.toFloat());
  // These are the targets that match no item, so those reading a scoped value hear nothing of a
  // new default.
  if (old != in_value && !m_targets.IsEmpty()) m_targets.NotifyValueChanged(m_gameSyncID, VxRTPCKey(), old, in_value);
}

// The output is filled in either case; false means that no item matched and the default was used.
bool VxGameSyncEntry::GetValue(VxRTPCKey& io_key, VxReal32& out_fValue) {
  VxGameSyncValueTreeItem* pItem = m_values.FindBestMatch(io_key);
  if (pItem) {
    pItem->value.SafeBinaryCopy(out_fValue);
    return true;
  }
  m_defaultValue.SafeBinaryCopy(out_fValue);
  return false;
}

VXRESULT VxGameSyncEntry::AddTarget(IVxGameSyncTarget* in_pTarget, const VxGameSyncTargetKind* in_pKind) {
  VxRTPCKey key = in_pTarget->GetGameSyncTargetRtpcKey();
  VxGameSyncValueTreeItem* pItem = m_values.FindBestMatch(key);
  // Targets sit on the list of the item they read, so a change notifies them without searching by
  // key.
  return (pItem ? pItem->targets : m_targets).Add(in_pTarget, in_pKind);
}

// Repeats the lookup of AddTarget. It finds the right list because targets are moved whenever an
// item appears or is unset, and it relies on the target still reporting the same key.
VXRESULT VxGameSyncEntry::RemoveTarget(IVxGameSyncTarget* in_pTarget) {
  VxRTPCKey key = in_pTarget->GetGameSyncTargetRtpcKey();
  VxGameSyncValueTreeItem* pItem = m_values.FindBestMatch(key);
  return (pItem ? pItem->targets : m_targets).Remove(in_pTarget);
}

// Finds or creates the item for a key; null means out of memory. A new item takes over the targets
// its key covers from the broader item, or from the default's list if there is none.
VxGameSyncValueTreeItem* VxGameSyncEntry::SetKey(const VxRTPCKey& in_key, bool& out_bExisted,
                                                 VxGameSyncValueTreeItem*& out_pParent) {
  out_pParent = nullptr;
  VxGameSyncValueTreeItem* pItem = m_values.Set(in_key, out_bExisted, &out_pParent);
  if (!pItem || out_bExisted) return pItem;
  // Init must precede the move below, since it replaces the target list with an empty one.
  pItem->Init(m_gameSyncID, in_key);
  if (!in_key.IsGlobal()) VxDeltaMonitorEnabled::LogRtpcKeyAdded(m_gameSyncID, in_key);
  (out_pParent ? out_pParent->targets : m_targets).MoveMatchingTargetsTo(in_key, pItem->targets);
  return pItem;
}

// Global targets hear changes of any key of this entry. Bindings are among them, so this call can
// set values on follower entries before it returns.
void VxGameSyncEntry::NotifyGlobalTargets(const VxRTPCKey& in_key, const VxGSValue& in_old, const VxGSValue& in_new) {
  const VxGameSyncID id = m_gameSyncID;
  m_globalTargets.NotifyAll(
      [&](IVxGameSyncGlobalTarget* p) { p->OnGameSyncValueChanged(id, in_key, in_old, in_new); });
  PostSwitchChange(id, in_key, in_new);
}

VXRESULT VxGameSyncEntry::SetValue(const VxRTPCKey& in_key, VxGSValue in_value, bool& out_bKeyExisted,
                                   const VxGameSyncTransitionParams* in_pTransParams, VxValueMeaning in_eMeaning,
                                   bool in_bUnsetWhenDone) {
  VxGameSyncValueTreeItem* pParent = nullptr;
  VxGameSyncValueTreeItem* pItem = SetKey(in_key, out_bKeyExisted, pParent);
  if (!pItem) return VX_InsufficientMemory;
  const bool bExisted = out_bKeyExisted;
  // For a new key the previous value is the one its targets have been reading: with 40 on a game
  // object, setting 60 on a playing ID of it is a change from 40 to 60, even if the default is 0.
  const VxGSValue prev = bExisted ? pItem->value : (pParent ? pParent->value : m_defaultValue);
  VxGameSyncValueTreeItem::SetValueParams params{this, &in_key, in_pTransParams, in_eMeaning, bExisted};
  bool bUnset = in_bUnsetWhenDone;
  bool bNotified = false;
  VxGSValue newValue = in_value;
  // If a transition starts, bUnset and bNotified both come back false and the next two steps are
  // skipped.
  pItem->SetValue(prev, newValue, params, bUnset, bNotified);
  if (bNotified) NotifyGlobalTargets(in_key, prev, newValue);
  if (bUnset) {
    // Found again: the global targets may have set other values since.
    VxGameSyncValueTreeItem* pBroader = nullptr;
    VxGameSyncValueTreeItem* pNow = m_values.FindExact(in_key, &pBroader);
    if (pNow && FallbackToBroaderScope(in_key, pNow, pBroader, in_pTransParams)) {
      const VXRESULT eRes = UnsetKey(in_key);
      VX_ASSERT(eRes == VX_Success);
      (void)eRes;
    }
  }
  // The scope must know the ID to unset the value when it ends. If it cannot be recorded, the
  // value is taken back.
  if (!bExisted && !CVxGameSyncScope::AddGameSyncScopeUser(m_gameSyncID, in_key)) {
    UnsetValue(in_key, nullptr);
    return VX_InsufficientMemory;
  }
  return VX_Success;
}

// Brings an item to the value it would leave behind, the broader item's or the default, and then
// hands over its targets. False means a transition is now heading there, and its last step will
// finish the unset.
bool VxGameSyncEntry::FallbackToBroaderScope(const VxRTPCKey& in_key, VxGameSyncValueTreeItem* io_pItem,
                                             VxGameSyncValueTreeItem* in_pParent,
                                             const VxGameSyncTransitionParams* in_pTransParams) {
  bool bUnset = true;
  const VxGSValue current = io_pItem->value;
  const VxGSValue fallback = in_pParent ? in_pParent->value : m_defaultValue;
  // At the end of such a transition the two are equal, unless the broader value changed meanwhile;
  // the difference is then applied here.
  if (fallback != current) {
    VxGSValue newValue = fallback;
    bool bNotified = false;
    VxGameSyncValueTreeItem::SetValueParams params{this, &in_key, in_pTransParams, VxValueMeaning_Absolute, true};
    io_pItem->SetValue(current, newValue, params, bUnset, bNotified);
    NotifyGlobalTargets(in_key, current, newValue);
  }
  // Moved after the value has reached the fallback, so the targets need no further notification on
  // their new list. During a fade they stay and follow its steps.
  if (bUnset) io_pItem->targets.MoveAllTo(in_pParent ? in_pParent->targets : m_targets);
  return bUnset;
}

// Removes the item without notifying anyone; FallbackToBroaderScope must have moved its targets
// away first.
VXRESULT VxGameSyncEntry::UnsetKey(const VxRTPCKey& in_key) {
  if (!m_values.Unset(in_key)) return VX_Fail;
  if (m_values.IsEmpty()) m_values.Term();
  return VX_Success;
}

// VX_Fail means the exact key has no value. VX_Success may also mean that the item still exists
// and is fading towards the broader value.
VXRESULT VxGameSyncEntry::UnsetValue(const VxRTPCKey& in_key, const VxGameSyncTransitionParams* in_pTransParams) {
  VxGameSyncValueTreeItem* pParent = nullptr;
  VxGameSyncValueTreeItem* pItem = m_values.FindExact(in_key, &pParent);
  if (!pItem) return VX_Fail;
  if (!FallbackToBroaderScope(in_key, pItem, pParent, in_pTransParams)) return VX_Success;
  return UnsetKey(in_key);
}

void VxGameSyncEntry::UnsetValuesMatching(const VxRTPCKey& in_pattern) {
  // Works on the tree directly: no fallback value is set and no transition is started from here.
  m_values.UnsetMatchingIfNotGlobal(in_pattern);
  if (m_values.IsEmpty()) m_values.Term();
}

// Takes ownership of the new binding; null unbinds. Binding the same object again does nothing,
// which also keeps it from being destroyed below.
void VxGameSyncEntry::Bind(VxGameSyncBinding* in_pBinding) {
  if (in_pBinding == m_pBinding) return;
  VxGameSyncBinding* pOld = m_pBinding;
  m_pBinding = in_pBinding;
  if (!pOld && in_pBinding) {
    VxReal32 fLeaderDefault = 0.f;
    if (g_pGameSyncMgr) g_pGameSyncMgr->GetDefaultGameSyncValue(in_pBinding->SourceID(), fLeaderDefault);
    // The default must pass through the curve too: with a straight line from (0, 0) to (100, 1), a
    // leader default of 50 becomes 0.5.
    SetDefaultValue(in_pBinding->Convert(VxGSValue(fLeaderDefault)));
  }
  // The old binding must outlive this call, which asks it for the values the targets had before.
  RefreshBoundValueForAllTargets(pOld);
  if (pOld) pOld->Destroy();
}

void VxGameSyncEntry::RefreshBoundValueForAllTargets(VxGameSyncBinding* in_pOld) {
  VxGameSyncBinding* pNew = m_pBinding;
  m_values.ForEach([this, pNew](VxGameSyncValueTreeItem& io_item, const VxRTPCKey& in_key) {
    const VxRTPCKey key = in_key;
    // With no new binding the items keep the values they last received.
    const VxGSValue v = pNew ? pNew->GetValue(key) : io_item.value;
    bool bExisted;
    SetValue(key, v, bExisted, nullptr, VxValueMeaning_Default, false);
  });
  if (m_targets.IsEmpty()) return;
  const VxGameSyncID id = m_gameSyncID;
  const VxGSValue def = m_defaultValue;
  // Targets without an item are asked one by one, because the leader may hold different values for
  // their keys. On a first binding the default has already been converted and announced, so only
  // targets whose value differs from it are called.
  m_targets.Inner().NotifyAll([&](IVxGameSyncTarget* p) {
    const VxRTPCKey key = p->GetGameSyncTargetRtpcKey();
    const VxGSValue oldValue = in_pOld ? in_pOld->GetValue(key) : def;
    const VxGSValue newValue = pNew ? pNew->GetValue(key) : def;
    if (oldValue != newValue) p->OnGameSyncValueChanged(id, key, oldValue, newValue);
  });
}

// Writes the present state to the monitor again without calling any target. The default is logged
// under the global key first; a global item, if there is one, then adds just its value, as that
// key is already logged.
void VxGameSyncEntry::RecapValues() {
  const VxGameSyncID id = m_gameSyncID;
  const VxRTPCKey global;
  VxDeltaMonitorEnabled::LogRtpcKeyAdded(id, global);
  VxDeltaMonitorEnabled::LogRtpcKeyValue(id, global, m_defaultValue.toFloat());
  m_values.ForEach([id](VxGameSyncValueTreeItem& io_item, const VxRTPCKey& in_key) {
    if (!in_key.IsGlobal()) VxDeltaMonitorEnabled::LogRtpcKeyAdded(id, in_key);
    VxDeltaMonitorEnabled::LogRtpcKeyValue(id, in_key, io_item.value.toFloat());
    PostSwitchChange(id, in_key, io_item.value);
  });
}

// ---- VxGameSyncBinding ----------------------------------------------------------------------------

VxGameSyncBinding* VxGameSyncBinding::Create(VxGameSyncID in_leader, VxGameSyncEntry* in_pFollower,
                                             const VxGraphPointBase<VxReal32>* in_pPoints, VxUInt32 in_uCount) {
  VxGameSyncBinding* p = VxNew(VxMemID_SoundEngine, VxGameSyncBinding(in_leader, in_pFollower));
  if (!p) return nullptr;
  // The curve is set before registering, since a leader change may call Convert from then on.
  VXRESULT eRes = p->m_table.Set(in_pPoints, in_uCount, VxCurveScaling_None);
  if (eRes == VX_Success)
    eRes = g_pGameSyncMgr ? g_pGameSyncMgr->RegisterGameSyncGlobalTarget(in_leader, p) : VX_Fail;
  if (eRes != VX_Success) {
    // Destroy also serves a binding that never got registered.
    p->Destroy();
    return nullptr;
  }
  return p;
}

// Unregisters first so that the leader cannot call into freed memory. The object deletes itself,
// so the caller's pointer is dead afterwards.
void VxGameSyncBinding::Destroy() {
  if (g_pGameSyncMgr) g_pGameSyncMgr->UnregisterGameSyncGlobalTarget(m_LeaderID, this);
  m_table.Unset();
  VxDelete(VxMemID_SoundEngine, this);
}

void VxGameSyncBinding::OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& /*in_old*/,
                                               const VxGSValue& in_new) {
  VX_ASSERT(in_id == m_LeaderID);
  bool bExisted;
  // The leader's key is reused, so a value set on one game object reaches the follower for that
  // same object. No transition parameters are given, so the follower's own ramping decides whether
  // it fades.
  m_pFollower->SetValue(in_key, Convert(in_new), bExisted, nullptr, VxValueMeaning_Default, false);
}

// Reads the leader for this key rather than the follower's stored value. With no manager the curve
// is evaluated at 0, which need not give 0.
VxGSValue VxGameSyncBinding::GetValue(const VxRTPCKey& in_key) const {
  VxReal32 f = 0.f;
  VxRTPCKey key = in_key;
  if (g_pGameSyncMgr) g_pGameSyncMgr->GetGameSyncValue(m_LeaderID, key, f, nullptr);
  return Convert(VxGSValue(f));
}

// ---- CVxGameSyncScope -----------------------------------------------------------------------------

CVxGameSyncScope* GetNarrowestScope(const VxRTPCKey& in_key) {
  // Playback instances keep their own scope once they exist; playing IDs are recorded through
  // the playing manager, under its lock.
  if (in_key.PBI() || in_key.PlayingID()) return nullptr;
  if (in_key.GameObj()) return &in_key.GameObj()->GetGameSyncScope();
  return nullptr;
}

// Records the ID where it will be found when the scope ends. True also covers keys that need no
// record, such as the global one; false makes SetValue take the new value back.
bool CVxGameSyncScope::AddGameSyncScopeUser(VxGameSyncID in_id, const VxRTPCKey& in_key) {
  if (!in_key.PBI() && in_key.PlayingID())
    return g_pPlayingMgr ? g_pPlayingMgr->AddSyncScopeUser(in_key.PlayingID(), in_id) : true;
  CVxGameSyncScope* pScope = GetNarrowestScope(in_key);
  return pScope ? pScope->AddGameSyncScopeUser(in_id) : true;
}

void CVxGameSyncScope::RemoveGameSyncScope(const VxRTPCKey& in_key) {
  if (g_pGameSyncMgr) {
    // Two passes over one list: switches and modulators are unset first, the rest after. With a
    // game parameter ahead of a switch in the list, the switch still goes first.
    for (int pass = 0; pass < 2; ++pass) {
      for (VxUInt32 i = 0; i < m_ids.Length(); ++i) {
        const VxGameSyncID id = m_ids[i];
        const bool bFirst = id.type == VxGameSyncType_Switch || id.type == VxGameSyncType_Modulator;
        if (bFirst == (pass == 0)) g_pGameSyncMgr->UnsetValuesMatching(id, in_key);
      }
    }
  }
  m_ids.Term();
}
